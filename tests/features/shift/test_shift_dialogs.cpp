// The shift dialogs driven offscreen with real keys and clicks: the amount formatter, the
// opening and blocked dialogs, the result and detail dialogs and the breakdown tile.
#include "jaga_jendela_uji.h"
#include "test_env.h"
#include "test_shift_fixture.h"

#include "features/shift/screens/buka_shift_dialog.h"
#include "features/shift/screens/shift_detail_dialog.h"
#include "features/shift/screens/shift_hasil_dialog.h"
#include "features/shift/screens/shift_terblokir_dialog.h"
#include "features/shift/screens/shift_views.h"
#include "platform/clock.h"
#include "ui/icons.h"
#include "ui/ribuan_formatter.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {

// Collects the texts of the push buttons inside the "shiftAksi" bar in the order findChildren
// returns them, so the tests check both which actions exist and their order.
QStringList aksi(const ShiftDialogShell &d)
{
    QStringList out;
    for (QPushButton *b : d.findChild<QWidget *>("shiftAksi")->findChildren<QPushButton *>())
        out << b->text();
    return out;
}

// Returns the first push button anywhere under root whose text matches exactly, or nullptr when
// none does.
QPushButton *tombol(const QWidget &root, const QString &text)
{
    for (QPushButton *b : root.findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Keeps only labels that are visible relative to root and have text, so hidden notes and empty
// placeholders do not count as shown.
QStringList teksTerlihat(const QWidget &root)
{
    QStringList out;
    for (QLabel *l : root.findChildren<QLabel *>())
        if (l->isVisibleTo(const_cast<QWidget *>(&root)) && !l->text().isEmpty())
            out << l->text();
    return out;
}

// The value label of a figure line with this caption.
QLabel *nilaiBaris(const QWidget &root, const QString &label)
{
    // The caption and its value share a parent, so the value is the sibling "barisNilai" of the
    // matching "barisLabel"; nullptr when no caption matches.
    for (QLabel *l : root.findChildren<QLabel *>("barisLabel"))
        if (l->text() == label)
            return l->parentWidget()->findChild<QLabel *>("barisNilai");
    return nullptr;
}

// Showing, waiting for exposure and flushing events lets layout and focus settle, so the keys and
// clicks that follow reach the intended widget.
void tampil(QWidget &w)
{
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QApplication::processEvents();
}

// Builds a closed shift row with 100000 opening cash; the physical count and drawer remainder are
// 100000 + selisih, e.g. selisih -2500 gives 97500. disetor is 0, so "Diserahkan ke owner" shows
// Rp 0.
QVariantMap tutup(double selisih, const QVariant &catatan = {})
{
    return {{"id", "s-1"},
            {"nama_kasir", "Budi"},
            {"waktu_buka", fx::t("08:00")},
            {"waktu_tutup", fx::t("16:00")},
            {"status", "TUTUP"},
            {"kas_awal", 100000.0},
            {"kas_seharusnya", 100000.0},
            {"uang_fisik", 100000.0 + selisih},
            {"selisih", selisih},
            {"disetor", 0.0},
            {"sisa_laci", 100000.0 + selisih},
            {"catatan", catatan},
            {"sumber", "LOKAL"}};
}

} // namespace

class TestShiftDialogs : public QObject {
    Q_OBJECT

private slots:
    // Icon fonts are loaded once, before any dialog is built.
    void initTestCase() { Icons::loadFonts(); }

    // --- amount formatter ----------------------------------------------------------------

    void formatterTyping_data()
    {
        // Only digits survive typing, leading zeros are dropped, and dots group every three digits
        // from the right.
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letters") << "abc"
                                 << "";
        QTest::newRow("leading zeros") << "0012"
                                       << "12";
        QTest::newRow("grouping") << "1234567"
                                  << "1.234.567";
        QTest::newRow("zero") << "0"
                              << "0";
        // The minus sign and the comma are discarded as they are typed, leaving the digits 125.
        QTest::newRow("minus and comma") << "-12,5"
                                         << "125";
        // The largest qint64 is accepted in full; a twentieth digit is refused and the previous
        // text stays.
        QTest::newRow("largest whole number") << "9223372036854775807"
                                              << "9.223.372.036.854.775.807";
        QTest::newRow("one digit too many is refused") << "92233720368547758079"
                                                       << "9.223.372.036.854.775.807";
    }

    void formatterTyping()
    {
        QFETCH(QString, keys);
        QFETCH(QString, shown);
        QLineEdit field;
        RibuanFormatter::pasang(&field);
        tampil(field);
        QTest::keyClicks(&field, keys);
        QCOMPARE(field.text(), shown);
        // After every row the cursor sits at the end of the formatted text.
        QCOMPARE(field.cursorPosition(), int(shown.size()));
    }

    void formatterEditsInTheMiddle()
    {
        QLineEdit field;
        RibuanFormatter::pasang(&field);
        tampil(field);
        QTest::keyClicks(&field, "1234567");
        field.setCursorPosition(2); // after "1."
        // The backspace just after the dot leaves "1.234.567" unchanged, and the cursor is
        // expected at 9, the end of that text.
        QTest::keyClick(&field, Qt::Key_Backspace);
        QCOMPARE(field.text(), QStringLiteral("1.234.567"));
        QCOMPARE(field.cursorPosition(), 9);

        field.setCursorPosition(1);
        // Inserting 9 after the first digit gives the digits 19234567, regrouped as "19.234.567"
        // with the cursor at 10, the end.
        QTest::keyClick(&field, Qt::Key_9);
        QCOMPARE(field.text(), QStringLiteral("19.234.567"));
        QCOMPARE(field.cursorPosition(), 10);

        field.selectAll();
        // Clearing every character leaves an empty field rather than "0".
        QTest::keyClick(&field, Qt::Key_Delete);
        QCOMPARE(field.text(), QString());
    }

    void formatterPaste_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<QString>("shown");
        // Pasted text keeps only its digits: "Rp 1.250.000" becomes 1250000, and "12,50" becomes
        // 1250, so no decimal part survives.
        QTest::newRow("rupiah text") << "Rp 1.250.000"
                                     << "1.250.000";
        QTest::newRow("decimal comma") << "12,50"
                                       << "1.250";
    }

    void formatterPaste()
    {
        QFETCH(QString, clip);
        QFETCH(QString, shown);
        QLineEdit field;
        RibuanFormatter::pasang(&field);
        tampil(field);
        QGuiApplication::clipboard()->setText(clip);
        QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(field.text(), shown);
        // The static formatEditUpdate, given an empty old text and the clipboard text, gives the
        // same result as the key-driven paste.
        QCOMPARE(RibuanFormatter::formatEditUpdate(QString(), clip), shown);
    }

    void formatterReadWrite_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("readBack");
        // Zero and negative amounts are written as empty text, and empty text reads back as 0, so
        // -5 comes back as 0.
        QTest::newRow("zero") << 0.0 << "" << 0.0;
        QTest::newRow("negative") << -5.0 << "" << 0.0;
        QTest::newRow("million") << 1250000.0 << "1.250.000" << 1250000.0;
        // 999.5 is rounded to the whole number 1000 before grouping, giving "1.000".
        QTest::newRow("half rounds up") << 999.5 << "1.000" << 1000.0;
    }

    void formatterReadWrite()
    {
        QFETCH(double, amount);
        QFETCH(QString, text);
        QFETCH(double, readBack);
        QCOMPARE(RibuanFormatter::tulis(amount), text);
        QCOMPARE(RibuanFormatter::baca(text), readBack);
        QCOMPARE(RibuanFormatter::baca(QString()), 0.0);
    }

    void shortTime_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        // A missing value shows "-", an ISO timestamp shows as day/month hour:minute, and text
        // that does not parse as a time is returned as is.
        QTest::newRow("none") << QVariant() << "-";
        QTest::newRow("stored") << QVariant("2024-05-01T08:05:00.000") << "01/05 08:05";
        QTest::newRow("not a time") << QVariant("besok") << "besok";
    }

    void shortTime()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QCOMPARE(ShiftDialogShell::jamPendek(value), text);
    }

    // --- opening dialog ------------------------------------------------------------------

    void openingWithoutPreviousShift()
    {
        // With no previous shift and 0 offered, the field opens empty, with no previous-shift
        // block, no suggestion chip and the difference note hidden.
        BukaShiftDialog d("Budi", 0, std::nullopt);
        tampil(d);
        QCOMPARE(d.judul(), QStringLiteral("Buka Shift"));
        QCOMPARE(d.subjudul(), QStringLiteral("Kasir: Budi"));
        QCOMPARE(aksi(d), (QStringList{"Batal", "Mulai Shift"}));
        QVERIFY(!d.findChild<QWidget *>("shiftSebelumnya"));
        QVERIFY(!d.findChild<QPushButton *>("chipSaran"));
        QCOMPARE(d.field()->text(), QString());
        QTRY_VERIFY(d.field()->hasFocus());
        QVERIFY(!d.findChild<QWidget *>("catatanBeda")->isVisible());

        // An empty field is refused with a message whether Mulai Shift is clicked or Return
        // pressed, and the dialog stays open.
        QTest::mouseClick(tombol(d, "Mulai Shift"), Qt::LeftButton);
        QCOMPARE(d.error(), QStringLiteral("Isi kas awal (isi 0 jika laci kosong)"));
        QVERIFY(d.isVisible());
        QTest::keyClick(d.field(), Qt::Key_Return);
        QVERIFY(d.isVisible());

        // Typing "0" clears the message, and Return then accepts 0.0 as an opening count distinct
        // from no result.
        QTest::keyClicks(d.field(), "0");
        QCOMPARE(d.error(), QString());
        QTest::keyClick(d.field(), Qt::Key_Return);
        QVERIFY(!d.isVisible());
        QCOMPARE(d.hasil(), std::optional<double>(0.0));
    }

    void openingWithDrawerLeftFromTheLastShift()
    {
        const QVariantMap terakhir{
            {"nama_kasir", "Ani"}, {"waktu_tutup", "2024-05-01T17:30:00.000"}, {"sisa_laci", 250000.0}};
        // The last shift left 250000, so the field opens pre-filled with "250.000" and a chip
        // offers that amount.
        BukaShiftDialog d("Budi", 250000, terakhir);
        tampil(d);
        const QStringList teks = teksTerlihat(d);
        QVERIFY(teks.contains("Shift sebelumnya"));
        QVERIFY(teks.contains("Ani • ditutup 01/05 17:30"));
        QVERIFY(teks.contains("Sisa di laci: Rp 250.000"));
        QCOMPARE(d.field()->text(), QStringLiteral("250.000"));
        auto *saran = d.findChild<QPushButton *>("chipSaran");
        QCOMPARE(saran->text(), QStringLiteral("Sesuai sisa laci (Rp 250.000)"));
        auto *note = d.findChild<QWidget *>("catatanBeda");
        QVERIFY(!note->isVisible());

        // The empty-drawer chip sets the field to "0" and reveals the note stating the 250.000
        // difference.
        QTest::mouseClick(d.findChild<QPushButton *>("chipKosong"), Qt::LeftButton);
        QCOMPARE(d.field()->text(), QStringLiteral("0"));
        QVERIFY(note->isVisible());
        QVERIFY(teksTerlihat(d).contains("Berbeda Rp 250.000 dari sisa laci shift sebelumnya. Perbedaan ini akan "
                                         "dicatat di shift."));

        // Taking the suggestion again restores "250.000", and the note hides because there is no
        // difference.
        QTest::mouseClick(saran, Qt::LeftButton);
        QCOMPARE(d.field()->text(), QStringLiteral("250.000"));
        QVERIFY(!note->isVisible());

        d.field()->selectAll();
        // Typing over the selection gives 250001, one more than the remainder, so the note reports
        // a difference of Rp 1.
        QTest::keyClicks(d.field(), "250001");
        QCOMPARE(d.field()->text(), QStringLiteral("250.001"));
        QVERIFY(teksTerlihat(d).contains("Berbeda Rp 1 dari sisa laci shift sebelumnya. Perbedaan ini akan dicatat "
                                         "di shift."));
        QTest::mouseClick(tombol(d, "Mulai Shift"), Qt::LeftButton);
        QCOMPARE(d.hasil(), std::optional<double>(250001.0));
    }

    void countTypedOverTheSuggestion_data()
    {
        QTest::addColumn<double>("saran");
        QTest::addColumn<QString>("diketik");
        QTest::addColumn<double>("kasAwal");
        QTest::newRow("sisa laci, hitungan lebih kecil") << 200000.0 << "100000" << 100000.0;
        QTest::newRow("sisa laci, hitungan lebih besar") << 50000.0 << "750000" << 750000.0;
        QTest::newRow("sisa laci, laci kosong") << 200000.0 << "0" << 0.0;
        QTest::newRow("tanpa sisa") << 0.0 << "125000" << 125000.0;
    }

    // From the second shift on the field opens with the last drawer remainder: the count the
    // cashier types replaces it, it never joins its digits.
    void countTypedOverTheSuggestion()
    {
        QFETCH(double, saran);
        QFETCH(QString, diketik);
        QFETCH(double, kasAwal);
        const QVariantMap terakhir{{"nama_kasir", "Ani"}, {"waktu_tutup", fx::t("17:30")}, {"sisa_laci", saran}};
        BukaShiftDialog d("Budi", saran, terakhir);
        tampil(d);
        // Waiting for focus ensures the typed keys land in the field rather than being lost.
        QTRY_VERIFY(d.field()->hasFocus());
        QTest::keyClicks(d.field(), diketik);
        // Return accepts the typed count; for example, a 200000 suggestion with "0" typed gives
        // 0.0, not a sum or a join of digits.
        QTest::keyClick(d.field(), Qt::Key_Return);
        QVERIFY(!d.isVisible());
        QCOMPARE(d.hasil(), std::optional<double>(kasAwal));
    }

    // No drawer holds a trillion: such a count is refused with a message, and the next count
    // typed replaces it.
    void countBeyondAnyDrawerIsRefused()
    {
        BukaShiftDialog d("Budi", 200000, std::nullopt);
        tampil(d);
        QTRY_VERIFY(d.field()->hasFocus());
        // 1000000000001 is one over the limit: the dialog stays open, gives no result and shows
        // the maximum in its message.
        QTest::keyClicks(d.field(), "1000000000001");
        QTest::keyClick(d.field(), Qt::Key_Return);
        QVERIFY(d.isVisible());
        QVERIFY(!d.hasil().has_value());
        QVERIFY2(d.error().startsWith(QStringLiteral("Kas awal terlalu besar (maksimal Rp 1.000.000.000.000)")),
                 qPrintable(d.error()));
        // Typed without selecting first, the new count replaces the refused one, and exactly 1e12
        // is accepted, so the limit is inclusive.
        QTest::keyClicks(d.field(), "1000000000000");
        QTest::keyClick(d.field(), Qt::Key_Return);
        QVERIFY(!d.isVisible());
        QCOMPARE(d.hasil(), std::optional<double>(1e12));
    }

    void openingAfterAnEmptiedDrawer()
    {
        // A remainder of 0 is still shown as Rp 0, but the field stays empty and no chip is
        // offered, so the cashier must type a count.
        const QVariantMap terakhir{{"nama_kasir", "Ani"}, {"waktu_tutup", fx::t("17:30")}, {"sisa_laci", 0.0}};
        BukaShiftDialog d("Budi", 0, terakhir);
        tampil(d);
        QVERIFY(teksTerlihat(d).contains("Sisa di laci: Rp 0"));
        QCOMPARE(d.field()->text(), QString());
        QVERIFY(!d.findChild<QPushButton *>("chipSaran"));
    }

    void leavingTheOpeningDialogGivesNothing_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Batal") << false;
        QTest::newRow("Esc") << true;
    }

    void leavingTheOpeningDialogGivesNothing()
    {
        QFETCH(bool, escape);
        BukaShiftDialog d("Budi", 50000, std::nullopt);
        tampil(d);
        // A click on the dialog's own area at (3, 3) leaves the opening dialog open; the detail
        // dialog below behaves the other way.
        QTest::mouseClick(&d, Qt::LeftButton, {}, QPoint(3, 3)); // outside the card: nothing happens
        QVERIFY(d.isVisible());
        // Esc and Batal both close the dialog without a result.
        if (escape)
            QTest::keyClick(d.field(), Qt::Key_Escape);
        else
            QTest::mouseClick(tombol(d, "Batal"), Qt::LeftButton);
        QVERIFY(!d.isVisible());
        QVERIFY(!d.hasil().has_value());
    }

    // --- blocked dialog --------------------------------------------------------------------

    void blockedDialog_data()
    {
        // A cashier may only acknowledge; an owner also gets a button to close the other cashier's
        // shift.
        QTest::addColumn<bool>("owner");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("advice");
        QTest::newRow("cashier") << false << QStringList{"Mengerti"}
                                 << "Minta Budi untuk login dan menutup shiftnya, atau minta owner menutupkannya.";
        QTest::newRow("owner") << true << QStringList{"Mengerti", "Tutup Shift Budi"}
                               << "Sebagai owner, Anda dapat menutup shift ini (hitung uang di laci bersama kasir "
                                  "yang bersangkutan).";
    }

    void blockedDialog()
    {
        QFETCH(bool, owner);
        QFETCH(QStringList, buttons);
        QFETCH(QString, advice);
        const QVariantMap shift{{"nama_kasir", "Budi"}, {"waktu_buka", "2024-05-01T08:05:00.000"}};
        {
            // Each dialog lives in its own scope, so the first is destroyed before the owner's
            // second dialog is built.
            ShiftTerblokirDialog d(shift, owner);
            tampil(d);
            QCOMPARE(d.judul(), QStringLiteral("Shift Masih Terbuka"));
            QCOMPARE(d.subjudul(), QStringLiteral("Perangkat ini masih dipakai Budi"));
            QCOMPARE(aksi(d), buttons);
            const QStringList teks = teksTerlihat(d);
            QVERIFY(teks.contains("Shift Budi dibuka 01/05 08:05 dan belum ditutup."));
            QVERIFY(teks.contains(advice));
            QTest::mouseClick(tombol(d, "Mengerti"), Qt::LeftButton);
            QVERIFY(!d.isVisible());
            // Acknowledging gives false; only the owner's close button gives true.
            QVERIFY(!d.hasil());
        }
        if (owner) {
            ShiftTerblokirDialog d(shift, owner);
            tampil(d);
            QTest::mouseClick(tombol(d, "Tutup Shift Budi"), Qt::LeftButton);
            QVERIFY(!d.isVisible());
            QVERIFY(d.hasil());
        }
    }

    // --- result dialog ---------------------------------------------------------------------

    void resultDialog_data()
    {
        // An even drawer shows a green check; any difference, short or over, shows the info icon
        // with the sign spelled out in words.
        QTest::addColumn<double>("selisih");
        QTest::addColumn<QString>("subjudul");
        QTest::addColumn<QString>("ikon");
        QTest::addColumn<QString>("teksSelisih");
        QTest::addColumn<QString>("warnaSelisih");
        QTest::newRow("even") << 0.0 << "Uang di laci sesuai."
                              << "check_circle"
                              << "Pas" << ShiftWarna::hijau().name();
        QTest::newRow("short") << -2500.0 << "Ada selisih, lihat rincian di bawah."
                               << "info"
                               << "Kurang Rp 2.500" << ShiftWarna::merahTua().name();
        QTest::newRow("over") << 2500.0 << "Ada selisih, lihat rincian di bawah."
                              << "info"
                              << "Lebih Rp 2.500" << ShiftWarna::merahTua().name();
    }

    void resultDialog()
    {
        QFETCH(double, selisih);
        QFETCH(QString, subjudul);
        QFETCH(QString, ikon);
        QFETCH(QString, teksSelisih);
        QFETCH(QString, warnaSelisih);
        TestEnv env;
        // The note is only spaces, so no note label is built; the false second argument leaves out
        // the client-till label.
        ShiftHasilDialog d(tutup(selisih, "  "), false);
        tampil(d);
        QCOMPARE(d.judul(), QStringLiteral("Shift Ditutup"));
        QCOMPARE(d.subjudul(), subjudul);
        QCOMPARE(d.ikon(), ikon);
        // The dialog's colour is orange for any difference, while the Selisih value itself is
        // coloured dark red.
        QCOMPARE(d.warna(), selisih == 0 ? ShiftWarna::hijau() : ShiftWarna::oranye());
        QLabel *v = nilaiBaris(d, "Selisih");
        QCOMPARE(v->text(), teksSelisih);
        // The value label's colour is read from its "warna" property as a colour name.
        QCOMPARE(v->property("warna").toString(), warnaSelisih);
        QCOMPARE(nilaiBaris(d, "Diserahkan ke owner")->text(), QStringLiteral("Rp 0"));
        QVERIFY(!d.findChild<QLabel *>("shiftCatatan"));
        QVERIFY(!d.findChild<QLabel *>("catatanKirim"));
        QCOMPARE(aksi(d), (QStringList{"Bagikan", "Cetak Slip", "Selesai"}));
        QTest::mouseClick(tombol(d, "Selesai"), Qt::LeftButton);
        QVERIFY(!d.isVisible());
    }

    void resultDialogOnAClientTillSharesTheSlip()
    {
        TestEnv env;
        const QVariantMap row = tutup(0, "Kas awal beda");
        // The true second argument shows the client-till label, and a non-blank note is shown
        // prefixed with "Catatan: ".
        ShiftHasilDialog d(row, true);
        tampil(d);
        QVERIFY(d.findChild<QLabel *>("catatanKirim")->isVisible());
        QCOMPARE(d.findChild<QLabel *>("shiftCatatan")->text(), QStringLiteral("Catatan: Kas awal beda"));

        QTest::mouseClick(tombol(d, "Bagikan"), Qt::LeftButton);
        // Bagikan puts exactly ShiftService::teksSlip(row) on the clipboard and shows a snack.
        QCOMPARE(QGuiApplication::clipboard()->text(), ShiftService::teksSlip(row));
        QVERIFY(env.hasSnack("Teks Disalin"));
        QVERIFY(d.isVisible()); // the slip can still be printed
    }

    // --- detail dialog ---------------------------------------------------------------------

    void detailDialogButtons_data()
    {
        // The close button appears only for an owner, and only on an open shift with sumber
        // "LOKAL"; a closed shift offers sharing and printing instead.
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("sumber");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("subjudul");
        QTest::newRow("open, cashier") << "KASIR"
                                       << "BUKA"
                                       << "LOKAL" << QStringList{"Tutup"} << "Masih terbuka";
        QTest::newRow("open, owner") << "OWNER"
                                     << "BUKA"
                                     << "LOKAL" << QStringList{"Tutup Shift Ini", "Tutup"} << "Masih terbuka";
        // An open shift with sumber "LAN" offers no close button, even to an owner.
        QTest::newRow("open client shift, owner") << "OWNER"
                                                  << "BUKA"
                                                  << "LAN" << QStringList{"Tutup"} << "Masih terbuka";
        QTest::newRow("closed") << "OWNER"
                                << "TUTUP"
                                << "LOKAL" << QStringList{"Bagikan", "Cetak Slip", "Tutup"} << "Sudah ditutup";
    }

    void detailDialogButtons()
    {
        QFETCH(QString, role);
        QFETCH(QString, status);
        QFETCH(QString, sumber);
        QFETCH(QStringList, buttons);
        QFETCH(QString, subjudul);
        TestEnv env;
        fx::login("u-x", "Ani", role);
        const QVariantMap row = fx::shift({{"status", status}, {"sumber", sumber}});
        ShiftDetailDialog d(row);
        tampil(d);
        QCOMPARE(d.judul(), QStringLiteral("Shift Budi"));
        QCOMPARE(d.subjudul(), subjudul);
        QCOMPARE(aksi(d), buttons);
        // The label explaining running figures is present only while the shift is open.
        QCOMPARE(d.findChild<QLabel *>("catatanBerjalan") != nullptr, status == "BUKA");
    }

    void detailOfAnOpenShiftShowsRunningFigures()
    {
        TestEnv env;
        // The clock is fixed at 12:00 so the running figures for an open shift are taken up to a
        // known moment.
        Clock::set(QDateTime::fromString(fx::t("12:00"), Qt::ISODateWithMs));
        const QVariantMap row = fx::shift({{"kas_awal", 50000.0}});
        fx::jual("Budi", fx::t("10:30"), 40000, 50000, 10000);
        fx::pengeluaran(fx::t("11:00"), 5000, "Es");
        ShiftDetailDialog d(row);
        tampil(d);
        // The expected total, Rp 85.000, equals the 50.000 opening cash plus the 40.000 sale minus
        // the 5.000 expense.
        QCOMPARE(d.findChild<QLabel *>("shiftTotalNilai")->text(), QStringLiteral("Rp 85.000"));
        QCOMPARE(nilaiBaris(d, "Omzet penjualan (1 transaksi)")->text(), QStringLiteral("Rp 40.000"));
        QCOMPARE(nilaiBaris(d, "Buka")->text(), QStringLiteral("02/03 10:00"));
        QVERIFY(teksTerlihat(d).contains("Angka berjalan, shift ini masih terbuka dan belum dihitung uang fisiknya."));
    }

    void ownerClosesFromTheDetail()
    {
        TestEnv env;
        fx::Dialogs dialogs;
        fx::login("u-ani", "Ani", "OWNER");
        const QVariantMap row = fx::shift();
        ShiftDetailDialog d(row);
        tampil(d);
        TanpaTungguDiJendela jaga;
        QTest::mouseClick(tombol(d, "Tutup Shift Ini"), Qt::LeftButton);
        // The closing dialog is requested with the shift's cashier and the logged-in owner; with
        // the default handler it is left, so the detail stays open.
        QCOMPARE(dialogs.log, QStringList{"tutup:Budi|Ani"});
        QVERIFY(d.isVisible()); // the closing dialog was left

        // Once the closing handler reports a completed close, the detail dialog closes too.
        dialogs.onTutup = [](const QVariantMap &, const std::optional<QString> &) { return true; };
        QTest::mouseClick(tombol(d, "Tutup Shift Ini"), Qt::LeftButton);
        QVERIFY(!d.isVisible());
        VERIFY_JENDELA_BERSIH(jaga);
    }

    void detailClosesOnAClickOutside()
    {
        TestEnv env;
        ShiftDetailDialog d(fx::shift({{"status", "TUTUP"}}));
        tampil(d);
        // A click inside the card keeps the detail open; a click on the surrounding area at (3, 3)
        // closes it.
        QTest::mouseClick(d.kartu(), Qt::LeftButton, {}, QPoint(30, 30));
        QVERIFY(d.isVisible());
        QTest::mouseClick(&d, Qt::LeftButton, {}, QPoint(3, 3));
        QVERIFY(!d.isVisible());
    }

    // --- breakdown -------------------------------------------------------------------------

    void breakdownTileReadsAgainAtEveryOpening()
    {
        TestEnv env;
        Clock::set(QDateTime::fromString(fx::t("12:00"), Qt::ISODateWithMs));
        const QVariantMap row = fx::shift();
        fx::member("0811", "Sari");
        fx::jual("Budi", fx::t("10:30"), 100000, 30000, 0); // credit without a customer
        fx::bayarKasbon(fx::t("10:40"), 25000, "0811", "");
        ShiftRincianTile tile(row);
        tampil(tile);
        // No breakdown view exists until the tile is opened.
        QVERIFY(!tile.findChild<ShiftRincianView *>());
        // shown with one ampersand, not as a shortcut letter
        QCOMPARE(tile.tombol()->text(), QStringLiteral("Lihat rincian kasbon && pengeluaran"));

        QTest::mouseClick(tile.tombol(), Qt::LeftButton);
        QVERIFY(tile.terbuka());
        QStringList teks = teksTerlihat(tile);
        // The 100.000 sale with 30.000 paid leaves Rp 70.000 on credit, listed under "Umum", and
        // the invoice number is matched by pattern.
        QVERIFY(teks.contains("Dijual secara kasbon (1)"));
        QVERIFY(teks.contains("Rp 70.000"));
        QCOMPARE(teks.filter(QRegularExpression("^02/03 10:30 • INV-\\d+ • Umum$")).size(), 1);
        QVERIFY(teks.contains("Pembayaran kasbon (menu Kasbon) (1)"));
        QVERIFY(teks.contains("02/03 10:40 • Sari • "));
        // A section with no entries shows no heading at all.
        QVERIFY(!teks.contains("Pengeluaran laci (0)"));

        // This expense is added while the tile is open, so it is not in the breakdown already
        // shown.
        fx::pengeluaran(fx::t("11:00"), 4000, "");
        QTest::mouseClick(tile.tombol(), Qt::LeftButton);
        // Closing removes the view, and reopening reads the data again, so the new expense appears
        // with "-" for its empty description.
        QVERIFY(!tile.findChild<ShiftRincianView *>());
        QTest::mouseClick(tile.tombol(), Qt::LeftButton);
        teks = teksTerlihat(tile);
        QVERIFY(teks.contains("Pengeluaran laci (1)"));
        QVERIFY(teks.contains("02/03 11:00 • -"));
    }

    void emptyBreakdown_data()
    {
        QTest::addColumn<QString>("sumber");
        QTest::addColumn<QString>("line");
        QTest::newRow("this PC") << "LOKAL"
                                 << "Tidak ada kasbon atau pengeluaran pada shift ini.";
        QTest::newRow("from a client") << "LAN"
                                       << "Rincian kasbon dan pengeluaran dari perangkat kasir tidak tersimpan di "
                                          "Master (hanya totalnya).";
    }

    void emptyBreakdown()
    {
        QFETCH(QString, sumber);
        QFETCH(QString, line);
        TestEnv env;
        // An expense exists on this PC before the shift row is built; for a shift from a client it
        // is never listed.
        fx::pengeluaran(fx::t("10:30"), 9000, "Master's own expense");
        QVariantMap row = fx::shift();
        row.insert("sumber", sumber);
        row.insert("nama_kasir", "Dewi");
        if (sumber == "LOKAL")
            fx::db().execute("DELETE FROM table_pengeluaran");
        ShiftRincianView view(row);
        // Exactly one visible text is expected: the sentence matching the shift's source.
        QCOMPARE(teksTerlihat(view), QStringList{line});
    }
};

QTEST_MAIN(TestShiftDialogs)
#include "test_shift_dialogs.moc"
