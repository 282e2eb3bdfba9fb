// The sale success popup driven by real keys and clicks: the selection frame, the three
// outputs, the WhatsApp number prompt and the finish that readies the till.
#include "core/database/database_helper.h"
#include "core/printing/desktop_print_helper.h"
#include "features/pos/controllers/checkout_service.h"
#include "features/pos/controllers/pos_controller.h"
#include "features/pos/screens/receipt_wa_dialog.h"
#include "features/pos/screens/sale_success_popup.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "test_env.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

// Turns a UTF-8 literal into a QString. Every map key, label and expected text below goes through
// it, so each comparison uses the same decoding.
QString k(const char *s)
{
    return QString::fromUtf8(s);
}

// Builds one row in the shape the popup reads. The id is "g-" plus the name, id_kemasan is null,
// the conversion factor is 1 and subtotal is harga × qty. For example, 2500 × 2 gives 5000, the
// grandTotal the tests pass to args.
QVariantMap line(const QString &nama, double harga, double qty)
{
    return {{k("id_barang"), k("g-") + nama}, {k("id_kemasan"), QVariant()},  {k("nama_barang"), nama},
            {k("satuan"), k("Pcs")},          {k("faktor_konversi"), 1.0},    {k("harga_jual"), harga},
            {k("qty"), qty},                  {k("subtotal"), harga * qty},   {k("harga_modal_dasar"), 500.0}};
}

// The default address is non-empty, so emptyAddress passes an empty QString to reach the
// unset-address text. ukuran_printer is "58" here, while the thermal test sets the table to '80'.
// That test's 80 mm job shows the paper size is taken from the table, not from this map.
QVariantMap profil(const QString &alamat = k("Jl. Melati 3"))
{
    return {{k("nama_toko"), k("Warung Bu Sari")}, {k("alamat_toko"), alamat}, {k("telp_toko"), k("0812")},
            {k("pesan_struk"), k("Terima kasih")},  {k("ukuran_printer"), k("58")}};
}

// Member with no_wa "0811" and poin 7. customerNumberNeedsNoPrompt expects phone=62811, so the
// leading 0 is replaced by 62.
QVariantMap budi(const QString &noWa = k("0811"))
{
    return {{k("no_wa"), noWa}, {k("nama_member"), k("Budi")}, {k("poin_member"), 7}, {k("kasbon_member"), 0.0}};
}

// Total and payment are passed apart from the single 2 × 2500 line, so they need not agree with
// it. With (5000, 20000) the preview shows "Rp 15.000" under KEMBALI.
SuccessPopupArgs args(double total, double bayar, double potong = 0, double baru = 0, double lalu = 0,
                      const QVariantMap &p = profil())
{
    SuccessPopupArgs a;
    a.noFaktur = k("TRX-1765800000000");
    a.lines = {line(k("Kopi Bubuk"), 2500, 2)};
    a.profil = p;
    a.namaKasir = k("Sari");
    a.grandTotal = total;
    a.bayar = bayar;
    a.potongKasbon = potong;
    a.kasbonBaru = baru;
    a.kasbonLalu = lalu;
    return a;
}

// findChildren searches recursively, so labels nested inside layouts and sub-widgets are included.
// emptyAddress relies on this list's order through indexOf.
QStringList labelTexts(QWidget *w)
{
    QStringList out;
    for (QLabel *l : w->findChildren<QLabel *>())
        out << l->text();
    return out;
}

// After a finish, tests read back which of these fields were reset: the cart, member and bayar
// text are cleared, while qty keeps "3".
struct Fixture {
    // Member initializers run before the constructor body, so pos is registered before the body
    // fills its fields.
    PosController *pos = Registry::put<PosController>();
    CheckoutService *checkout = CheckoutService::instance();

    Fixture(bool member)
    {
        pos->keranjang.set({line(k("Kopi Bubuk"), 2500, 2)});
        pos->qtyController.set(k("3"));
        pos->bayarController.set(k("20.000"));
        if (member)
            pos->selectedMember.set(budi());
    }
};

// A pixel counts when it is mostly opaque (alpha > 60) and dark (gray < 160). Only the top two
// rows are scanned, and one such pixel is enough to report a frame.
bool framed(XpWrap *w)
{
    // The dashed frame shows as dark pixels along the wrap's top edge, outside the button.
    const QImage img = w->grab().toImage();
    int dark = 0;
    for (int x = 0; x < img.width(); ++x)
        for (int y = 0; y < 2; ++y)
            if (qAlpha(img.pixel(x, y)) > 60 && qGray(img.pixel(x, y)) < 160)
                ++dark;
    return dark > 0;
}

} // namespace

class TestReceiptPopup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The QPointer turns null once the popup is deleted, so the later isNull check proves that
    // finishing destroys the popup. The lambda is the focus callback passed to _showSuccessPopup.
    void opensOnTheFinishButtonAndEnterFinishes()
    {
        TestEnv env;
        Fixture f(true);
        bool fokus = false;
        QPointer<SaleSuccessPopup> popup =
            SaleSuccessPopup::_showSuccessPopup(nullptr, args(5000, 20000), [&] { fokus = true; });
        QVERIFY(QTest::qWaitForWindowExposed(popup));
        QCOMPARE(popup->windowTitle(), k("Transaksi Berhasil!"));
        // aksiTerpilih returns an int, so the enum value is cast before comparing.
        QCOMPARE(popup->aksiTerpilih(), int(SaleSuccessPopup::Selesai));
        QVERIFY(popup->bingkai(SaleSuccessPopup::Selesai)->isSelected());
        QCOMPARE(popup->tombol(SaleSuccessPopup::Selesai)->text(), k("SELESAI [ESC]"));

        // Return acts on whatever is framed, here Selesai, so it finishes the sale.
        QTest::keyClick(popup, Qt::Key_Return);
        QTRY_VERIFY(popup.isNull());
        QVERIFY(f.pos->keranjang.get().isEmpty());
        QVERIFY(!f.pos->hasMember());
        QVERIFY(f.pos->bayarController.get().isEmpty());
        // qty is the one field a finish leaves untouched; the cart, member and bayar were cleared
        // above.
        QCOMPARE(f.pos->qtyController.get(), k("3"));
        // The focus callback may run after the popup is gone, hence the retrying check.
        QTRY_VERIFY(fokus);
    }

    // Up then Right moves the frame to index 1, away from Selesai. Escape still finishes and
    // empties the cart.
    void escapeFinishesWhateverIsFramed()
    {
        TestEnv env;
        Fixture f(false);
        QPointer<SaleSuccessPopup> popup = SaleSuccessPopup::_showSuccessPopup(nullptr, args(5000, 20000));
        QVERIFY(QTest::qWaitForWindowExposed(popup));
        QTest::keyClick(popup, Qt::Key_Up);
        QTest::keyClick(popup, Qt::Key_Right);
        QTest::keyClick(popup, Qt::Key_Escape);
        QTRY_VERIFY(popup.isNull());
        QVERIFY(f.pos->keranjang.get().isEmpty());
    }

    // Each key string is replayed as U/D/L/R. Expected indexes are 0 Thermal, 1 Kirim JPG, 2 Teks
    // and 3 Selesai. Left and Right stop at the row ends instead of wrapping. Down from any output
    // lands on 3, and Up from 3 lands on 0 whatever was framed before. Up on an output stays put;
    // for example, "URU" ends at 1.
    void arrowKeys_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("framed");
        QTest::newRow("up -> Thermal") << k("U") << 0;
        QTest::newRow("right twice -> Teks") << k("URR") << 2;
        QTest::newRow("stops at Teks") << k("URRR") << 2;
        QTest::newRow("left stops at Thermal") << k("URLLL") << 0;
        QTest::newRow("down from Kirim JPG") << k("URD") << 3;
        QTest::newRow("down from Teks") << k("URRD") << 3;
        QTest::newRow("up again goes to Thermal") << k("URRDU") << 0;
        QTest::newRow("left on finish") << k("L") << 3;
        QTest::newRow("right on finish") << k("R") << 3;
        QTest::newRow("up on a small button") << k("URU") << 1;
    }
    // Any character other than U, D or L is sent as Right. The loop checks that exactly one frame
    // is selected, and that arrows alone never close the popup or touch the cart.
    void arrowKeys()
    {
        QFETCH(QString, keys);
        QFETCH(int, framed);
        TestEnv env;
        Fixture f(false);
        // Built directly rather than through _showSuccessPopup, so the popup lives on the stack
        // and no finish callback is set.
        SaleSuccessPopup popup(args(5000, 20000), QColor(Qt::darkMagenta));
        popup.show();
        QVERIFY(QTest::qWaitForWindowExposed(&popup));
        for (QChar c : keys) {
            const Qt::Key key = c == QLatin1Char('U')   ? Qt::Key_Up
                                : c == QLatin1Char('D') ? Qt::Key_Down
                                : c == QLatin1Char('L') ? Qt::Key_Left
                                                        : Qt::Key_Right;
            QTest::keyClick(&popup, key);
        }
        QCOMPARE(popup.aksiTerpilih(), framed);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(popup.bingkai(i)->isSelected(), i == framed);
        QVERIFY(popup.isVisible());
        QVERIFY(!f.pos->keranjang.get().isEmpty());
    }

    // The trace runs from Selesai (3): the letter 'a' leaves it at 3, Up moves to 0 and the event
    // is accepted, and the auto-repeated Right is ignored, so the frame stays at 0.
    void otherKeysDoNothing()
    {
        TestEnv env;
        Fixture f(false);
        SaleSuccessPopup popup(args(5000, 20000), QColor());
        popup.show();
        QVERIFY(QTest::qWaitForWindowExposed(&popup));
        // A letter is held as possible typing and acts on nothing: the popup stays as it was.
        const int framed = popup.aksiTerpilih();
        QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, k("a"));
        QApplication::sendEvent(&popup, &a);
        QVERIFY(popup.isVisible());
        QCOMPARE(popup.aksiTerpilih(), framed);
        QVERIFY(!f.pos->keranjang.get().isEmpty());
        QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
        QApplication::sendEvent(&popup, &up);
        QVERIFY(up.isAccepted());
        // A held key does not repeat.
        QKeyEvent held(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(&popup, &held);
        QCOMPARE(popup.aksiTerpilih(), 0);
    }

    // The popup opens with only Selesai framed, and one Up moves the frame to Thermal alone.
    void dashedFrameIsDrawnOnlyAroundTheSelection()
    {
        TestEnv env;
        Fixture f(false);
        SaleSuccessPopup popup(args(5000, 20000), QColor());
        popup.show();
        QVERIFY(QTest::qWaitForWindowExposed(&popup));
        QVERIFY(framed(popup.bingkai(SaleSuccessPopup::Selesai)));
        QVERIFY(!framed(popup.bingkai(SaleSuccessPopup::Thermal)));
        QTest::keyClick(&popup, Qt::Key_Up);
        QVERIFY(framed(popup.bingkai(SaleSuccessPopup::Thermal)));
        QVERIFY(!framed(popup.bingkai(SaleSuccessPopup::Selesai)));

        // Dashes of 4 px with gaps of 4 px: half the outline is inked, the last dash cut short.
        DashedRectPainter painter;
        painter.radius = 10;
        QPainterPath outline;
        outline.addRoundedRect(QRectF(0, 0, 203, 40), 10, 10);
        // For a 203 × 40 outline with radius 10, the length is about 2·183 + 2·20 + 2π·10 ≈ 468.8.
        // That gives floor(468.8 / 8) = 58 cycles and a remainder of about 4.8, so the inked
        // length is about 58·4 + min(4, 4.8) = 236, within 0.5.
        const qreal inked = painter.dashes(QSizeF(203, 40)).length();
        const qreal full = outline.length();
        const qreal cycles = std::floor(full / 8);
        QVERIFY2(qAbs(inked - (cycles * 4 + qMin<qreal>(4, full - cycles * 8))) < 0.5,
                 qPrintable(QString::number(inked) + QLatin1Char('/') + QString::number(full)));
    }

    // With no member the customer shows as UMUM/CASH. Qty shows as "2.0", and lalu 0 leaves out
    // the SISA HUTANG block.
    void walkInSale()
    {
        TestEnv env;
        Fixture f(false);
        SaleSuccessPopup popup(args(5000, 20000), QColor());
        popup.show();
        QVERIFY(QTest::qWaitForWindowExposed(&popup));
        const QStringList texts = labelTexts(popup.preview());
        QVERIFY(texts.contains(k("Pelanggan: <b>UMUM/CASH</b>")));
        QVERIFY(texts.contains(k("FAKTUR : TRX-1765800000000")));
        QVERIFY(texts.contains(k("KEMBALI")));
        QVERIFY(texts.contains(k("Rp 15.000")));
        QVERIFY(texts.contains(k("2.0"))); // the plain number on screen
        QVERIFY(!texts.contains(k("SISA HUTANG")));
        QVERIFY(popup.teksStrukWA().contains(k("Pel. : UMUM/CASH\n")));

        // The WhatsApp action asks for a number; closing the prompt sends nothing.
        int prompts = 0;
        // Replaces the number prompt with a stub that counts calls and returns nothing, as a
        // closed prompt would.
        popup.setPromptNomor([&]() -> std::optional<QString> {
            ++prompts;
            return std::nullopt;
        });
        // Up, Right, Right frames Teks (2), and Return runs its action. The empty answer opens no
        // URL and leaves the popup open.
        QTest::keyClick(&popup, Qt::Key_Up);
        QTest::keyClick(&popup, Qt::Key_Right);
        QTest::keyClick(&popup, Qt::Key_Right);
        QTest::keyClick(&popup, Qt::Key_Return);
        QCOMPARE(prompts, 1);
        QVERIFY(env.openedUrls.isEmpty());
        QVERIFY(popup.isVisible());
    }

    // The first row has only an old debt of 8000: SISA HUTANG shows it, with no payment or
    // new-credit lines. The second pays 30000 of debt from the change, and the third is a sale
    // where 30000 stays on credit. Each row lists texts that must appear and texts that must not.
    void customerBlock_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("bayar");
        QTest::addColumn<double>("potong");
        QTest::addColumn<double>("baru");
        QTest::addColumn<double>("lalu");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("no debt paid, no new credit")
            << 5000.0 << 20000.0 << 0.0 << 0.0 << 8000.0 << QStringList{k("SISA HUTANG"), k("Rp 8.000")}
            << QStringList{k("Bayar Utang"), k("KASBON BARU"), k("Sisa Kasbon Sebelumnya")};
        QTest::newRow("debt paid from the change")
            << 50000.0 << 100000.0 << 30000.0 << 0.0 << 30000.0
            << QStringList{k("Rp 50.000"), k("Bayar Utang"), k("Rp 30.000"), k("Sisa Kasbon Sebelumnya"), k("Rp 0")}
            << QStringList{k("KASBON BARU")};
        QTest::newRow("credit sale") << 50000.0 << 20000.0 << 0.0 << 30000.0 << 0.0
                                     << QStringList{k("KASBON BARU"), k("Rp 30.000")} << QStringList{k("Bayar Utang")};
    }
    // The popup is never shown, because the preview's labels already exist after construction.
    // args carries no member, so Budi and poin 7 reach the popup through the selectedMember that
    // Fixture(true) set.
    void customerBlock()
    {
        QFETCH(double, total);
        QFETCH(double, bayar);
        QFETCH(double, potong);
        QFETCH(double, baru);
        QFETCH(double, lalu);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        TestEnv env;
        Fixture f(true);
        SaleSuccessPopup popup(args(total, bayar, potong, baru, lalu), QColor());
        const QStringList texts = labelTexts(popup.preview());
        QVERIFY(texts.contains(k("Pelanggan: <b>Budi</b>")));
        for (const QString &t : present)
            QVERIFY2(texts.contains(t), qPrintable(t));
        for (const QString &t : absent)
            QVERIFY2(!texts.contains(t), qPrintable(t));
        QCOMPARE(popup.data().poin, 7);
    }

    void emptyAddress()
    {
        TestEnv env;
        Fixture f(false);
        // profil(QString()) gives an empty address, which the preview replaces with its unset
        // text. The WA line follows directly after the shop name in label order.
        SaleSuccessPopup popup(args(5000, 20000, 0, 0, 0, profil(QString())), QColor());
        const QStringList texts = labelTexts(popup.preview());
        QVERIFY(texts.contains(k("Alamat belum diatur")));
        QVERIFY(texts.contains(k("WA: 0812")));
        QCOMPARE(texts.indexOf(k("WA: 0812")), texts.indexOf(k("Warung Bu Sari")) + 1);
    }

    // Thirty extra rows make the preview taller than its scroll viewport. The saved PNG must match
    // the full widget at three times its size, not just the visible part. Up then Right frames
    // Kirim JPG.
    void imageOfTheWholeReceipt()
    {
        TestEnv env;
        Fixture f(false);
        SuccessPopupArgs a = args(5000, 20000);
        for (int i = 0; i < 30; ++i) // taller than the scroll area
            a.lines << line(k("Barang ") + QString::number(i), 1000, 1);
        SaleSuccessPopup popup(a, QColor());
        popup.show();
        QVERIFY(QTest::qWaitForWindowExposed(&popup));
        QTest::keyClick(&popup, Qt::Key_Up);
        QTest::keyClick(&popup, Qt::Key_Right);
        QTest::keyClick(&popup, Qt::Key_Return);
        const QString path = QDir(Paths::documentsDir()).filePath(k("Struk_TRX-1765800000000.png"));
        QVERIFY(QFile::exists(path));
        const QImage img(path);
        QCOMPARE(img.size(), popup.preview()->size() * 3);
        QVERIFY(popup.preview()->height() > popup.preview()->parentWidget()->height());
        QVERIFY(env.hasSnack(k("Sukses!"), k("Struk berhasil disimpan di folder Documents: Struk_TRX-1765800000000.png")));
        QVERIFY(popup.isVisible());
    }

    // A null preview is passed directly to the static export. It must produce exactly one snack,
    // starting with the failure text, and no fixture is needed.
    void imageOfAHiddenPreviewFails()
    {
        TestEnv env;
        SaleSuccessPopup::prosesKirimJPG(nullptr, k("TRX-1"));
        QCOMPARE(env.snacks.size(), 1);
        QVERIFY(env.snacks.first().message.startsWith(k("Gagal memproses file gambar: ")));
    }

    // The fake port lists one printer, picks the first one and records each job's page size in
    // millimetres. The table is set to '80' while the profile says '58', so the expected width of
    // 80 shows the stored setting is used.
    void thermalPrintsWithTheCurrentProfile()
    {
        TestEnv env;
        Fixture f(true);
        struct Port : DesktopPrintHelper::Port {
            QList<QSizeF> jobs;
            QList<PrinterEntry> printers() override { return {{k("POS-80"), true}}; }
            bool printPdf(const QString &, const QByteArray &, const QString &, const QPageSize &ps) override
            {
                jobs << ps.size(QPageSize::Millimeter);
                return true;
            }
            std::optional<PrinterEntry> choosePrinter(const QList<PrinterEntry> &l) override { return l.first(); }
            void printDialog(const PrintDocument &, const QString &) override {}
        } port;
        DesktopPrintHelper::setPort(&port);
        DatabaseHelper::instance().database().execute(k("UPDATE table_pengaturan SET ukuran_printer = '80'"));

        SaleSuccessPopup popup(args(5000, 20000), QColor());
        popup.show();
        QVERIFY(QTest::qWaitForWindowExposed(&popup));
        // A click both frames Thermal and prints one job. The Return below prints a second one.
        QTest::mouseClick(popup.tombol(SaleSuccessPopup::Thermal), Qt::LeftButton);
        QCOMPARE(popup.aksiTerpilih(), int(SaleSuccessPopup::Thermal));
        QTest::keyClick(&popup, Qt::Key_Return); // twice: two jobs
        // The port is cleared before the stack-held fake goes out of scope, so later code cannot
        // call into it.
        DesktopPrintHelper::setPort(nullptr);
        QCOMPARE(port.jobs.size(), 2);
        QCOMPARE(qRound(port.jobs.first().width()), 80);
        QVERIFY(env.console.contains(k("Cetak PC: Menggunakan kertas 80 mm")));
        QVERIFY(popup.isVisible());
    }

    void whatsAppPromptDialog()
    {
        TestEnv env;
        Fixture f(false);
        SaleSuccessPopup popup(args(5000, 20000), QColor());
        popup.show();
        QVERIFY(QTest::qWaitForWindowExposed(&popup));
        bool seen = false;
        // A zero-delay timer runs inside the modal prompt's own event loop, which the button click
        // starts. The click does not return until the prompt closes, so `seen` is checked
        // afterwards.
        QTimer::singleShot(0, [&] {
            auto *dlg = qobject_cast<ReceiptWaDialog *>(QApplication::activeModalWidget());
            if (!dlg)
                return;
            seen = dlg->windowTitle() == k("Kirim WhatsApp") &&
                   dlg->field()->placeholderText() == k("Masukkan Nomor WA Pelanggan");
            QTest::keyClicks(dlg->field(), k("0857 11"));
            QTest::mouseClick(dlg->kirimButton(), Qt::LeftButton);
        });
        // The typed "0857 11" becomes phone=6285711: the space is dropped and the leading 0
        // becomes 62. The text opens with the shop name in asterisks, followed by an encoded
        // newline (%0A).
        QTest::mouseClick(popup.tombol(SaleSuccessPopup::Teks), Qt::LeftButton);
        QVERIFY(seen);
        QCOMPARE(popup.aksiTerpilih(), int(SaleSuccessPopup::Teks));
        QCOMPARE(env.openedUrls.size(), 1);
        QVERIFY(QString::fromLatin1(env.openedUrls.first().toEncoded())
                    .startsWith(k("whatsapp://send?phone=6285711&text=*WARUNG%20BU%20SARI*%0A")));

        // Escape closes the prompt without a number: nothing is sent.
        QTimer::singleShot(0, [] {
            if (QWidget *dlg = QApplication::activeModalWidget())
                QTest::keyClick(dlg, Qt::Key_Escape);
        });
        // Teks is still framed, so Return opens the prompt again. The queued Escape closes it, and
        // the URL count stays at 1.
        QTest::keyClick(&popup, Qt::Key_Return);
        QCOMPARE(env.openedUrls.size(), 1);
        QVERIFY(popup.isVisible());
    }

    void customerNumberNeedsNoPrompt()
    {
        TestEnv env;
        Fixture f(true);
        SaleSuccessPopup popup(args(5000, 20000), QColor());
        // The member's own number gives phone=62811. The stub's "999" never reaches the URL, so no
        // prompt is used when the member has a number.
        popup.setPromptNomor([]() -> std::optional<QString> { return k("999"); });
        popup.aksiTeks();
        QCOMPARE(env.openedUrls.size(), 1);
        QVERIFY(QString::fromLatin1(env.openedUrls.first().toEncoded()).startsWith(k("whatsapp://send?phone=62811&")));
    }
};

QTEST_MAIN(TestReceiptPopup)
#include "test_receipt_popup.moc"
