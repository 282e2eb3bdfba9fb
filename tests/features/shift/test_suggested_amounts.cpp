// Amounts the program fills in (the opening cash from the last drawer, the handover figure,
// a goods' cost price, a stored price in the goods panel), driven offscreen with real clicks
// and keys: the first digit typed replaces the suggestion however the field got the focus,
// an amount the user typed himself is edited where the click puts the caret, and the
// thousands regroup as he types.
#include "test_env.h"
#include "test_shift_fixture.h"

#include "features/pembelian/controllers/pembelian_controller.h"
#include "features/pembelian/screens/pembelian_screen.h"
#include "features/product/controllers/product_controller.h"
#include "features/product/screens/product_detail_form.h"
#include "features/shift/screens/buka_shift_dialog.h"
#include "features/shift/screens/tutup_shift_dialog.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "ui/currency_line_edit.h"
#include "ui/icons.h"
#include "ui/ribuan_formatter.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// One money field on its real screen, and how the screen stores what the field holds.
class Medan {
public:
    virtual ~Medan() = default;
    virtual QWidget *jendela() = 0;
    virtual QLineEdit *field() = 0;
    // A widget before the field that takes the focus, for the Tab case.
    virtual QWidget *sebelum() = 0;
    // Stores the field the way the screen does and gives the amount stored.
    virtual double simpan() = 0;
};

// The opening dialog of the second shift: the last drawer's 200.000 is suggested.
class KasAwal : public Medan {
public:
    TestEnv env;
    BukaShiftDialog d{QStringLiteral("Budi"), 200000,
                      QVariantMap{{"nama_kasir", "Ani"}, {"waktu_tutup", fx::t("17:30")}, {"sisa_laci", 200000.0}}};
    QWidget *jendela() override { return &d; }
    QLineEdit *field() override { return d.field(); }
    QWidget *sebelum() override { return d.findChild<QPushButton *>("chipKosong"); }
    double simpan() override
    {
        QTest::keyClick(d.field(), Qt::Key_Return);
        return d.hasil().value_or(-1);
    }
};

// The closing dialog: 250.000 counted, "Setor semua" fills in the 150.000 above the opening cash.
class Setor : public Medan {
public:
    TestEnv env;
    QVariantMap row;
    std::unique_ptr<TutupShiftDialog> d;
    Setor()
    {
        Clock::set(QDateTime::fromString(fx::t("12:00"), Qt::ISODateWithMs));
        row = fx::shift({{"kas_awal", 100000.0}});
        d = std::make_unique<TutupShiftDialog>(row, std::nullopt);
    }
    ~Setor() override { Clock::reset(); }
    QWidget *jendela() override { return d.get(); }
    QLineEdit *field() override { return d->setorField(); }
    QWidget *sebelum() override { return d->fisikField(); }
    void isi()
    {
        QTest::keyClicks(d->fisikField(), "250000");
        QTest::mouseClick(d->findChild<QPushButton *>("btnSetorSemua"), Qt::LeftButton);
    }
    double simpan() override { return RibuanFormatter::baca(d->setorField()->text()); }
};

// The purchase page after picking goods whose cost price is 12.500.
class HargaBeli : public Medan {
public:
    TestEnv env;
    QString id;
    std::unique_ptr<PembelianScreen> s;
    HargaBeli()
    {
        id = fx::uuid();
        fx::db().execute(QStringLiteral("INSERT INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, "
                                        "satuan_dasar, stok, harga_modal) VALUES (?, 'T', 'D', 'G1', 'Gula', 'PCS', "
                                        "10, 12500)"),
                         {id});
        s = std::make_unique<PembelianScreen>();
        s->resize(700, 800);
    }
    PembelianController *c() const { return Registry::find<PembelianController>(); }
    QWidget *jendela() override { return s.get(); }
    QLineEdit *field() override { return s->hargaField(); }
    QWidget *sebelum() override { return s->qtyField(); }
    void isi()
    {
        const QVariantMap barang =
            fx::db().rawQuery(QStringLiteral("SELECT * FROM table_barang WHERE id = ?"), {id}).first();
        c()->pilihBarang(barang);
        c()->qtyCtrl.set(QStringLiteral("3"));
    }
    double simpan() override
    {
        // Enter adds the line to the cart, as the button does; the goods list is read off the
        // window's thread first.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(s->labelPemilih().startsWith("Gula"), 20000); }();
        QTest::keyClick(s->hargaField(), Qt::Key_Return);
        const QList<QVariantMap> lines = c()->keranjang.get();
        return lines.isEmpty() ? -1 : lines.last().value(QStringLiteral("harga_beli")).toDouble();
    }
};

// The goods panel in edit mode, its stored cost price 12.500 loaded into the field.
class ModalBarang : public Medan {
public:
    TestEnv env;
    QString id;
    QWidget window;
    ProductDetailForm *form = nullptr;
    ModalBarang()
    {
        id = fx::uuid();
        fx::db().execute(QStringLiteral("INSERT INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, "
                                        "satuan_dasar, stok, harga_modal) VALUES (?, 'T', 'D', 'K1', 'Kopi', 'PCS', "
                                        "10, 12500)"),
                         {id});
        fx::db().execute(QStringLiteral("INSERT INTO table_harga (id, id_tenant, id_device, id_barang, id_kemasan, "
                                        "tipe_pelanggan, min_qty, harga_jual) VALUES (?, 'T', 'D', ?, NULL, 'ECER', 1, "
                                        "15000)"),
                         {fx::uuid(), id});
        auto *lay = new QVBoxLayout(&window);
        form = new ProductDetailForm(barangRow(), &window);
        lay->addWidget(form);
        window.resize(400, 800);
        QTest::mouseClick(form->findChild<QPushButton *>("editButton"), Qt::LeftButton);
    }
    QVariantMap barangRow() const
    {
        return fx::db().rawQuery(QStringLiteral("SELECT * FROM table_barang WHERE id = ?"), {id}).first();
    }
    QWidget *jendela() override { return &window; }
    QLineEdit *field() override { return form->findChild<QLineEdit *>("hargaModalField"); }
    QWidget *sebelum() override { return form->findChild<QLineEdit *>("satuanField"); }
    double simpan() override
    {
        QTest::mouseClick(form->findChild<QPushButton *>("simpanButton"), Qt::LeftButton);
        [&] { QTRY_VERIFY_WITH_TIMEOUT(env.hasSnack("Sukses", "Perubahan berhasil disimpan"), 20000); }();
        return fx::db().scalar(QStringLiteral("SELECT harga_modal FROM table_barang WHERE id = ?"), {id}).toDouble();
    }
};

std::unique_ptr<Medan> buat(const QString &nama)
{
    if (nama == "kas awal")
        return std::make_unique<KasAwal>();
    if (nama == "setor")
        return std::make_unique<Setor>();
    if (nama == "harga beli")
        return std::make_unique<HargaBeli>();
    return std::make_unique<ModalBarang>();
}

// Filled in after the window is up, as the screens do it (a button, a pick).
void isi(Medan &m)
{
    if (auto *s = dynamic_cast<Setor *>(&m))
        s->isi();
    if (auto *h = dynamic_cast<HargaBeli *>(&m))
        h->isi();
}

// A point among the field's digits, after the first one.
QPoint diAntaraAngka(QLineEdit *f)
{
    const int x = f->textMargins().left() + f->fontMetrics().horizontalAdvance(f->text().left(2)) + 4;
    return QPoint(x, f->height() / 2);
}

// The focus arrives the given way; a click lands among the digits.
void fokus(Medan &m, const QString &cara)
{
    QLineEdit *f = m.field();
    if (cara == "klik") {
        QTest::mouseClick(f, Qt::LeftButton, {}, diAntaraAngka(f));
    } else if (cara == "klik di ujung") {
        QTest::mouseClick(f, Qt::LeftButton, {}, QPoint(f->width() - 6, f->height() / 2));
    } else if (cara == "klik ganda") {
        QTest::mouseClick(f, Qt::LeftButton, {}, diAntaraAngka(f));
        QTest::mouseDClick(f, Qt::LeftButton, {}, diAntaraAngka(f));
    } else if (cara == "tab") {
        m.sebelum()->setFocus(Qt::OtherFocusReason);
        for (int i = 0; i < 30 && !f->hasFocus(); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    } else {
        f->setFocus(Qt::OtherFocusReason);
    }
    QTRY_VERIFY(f->hasFocus());
}

void tampil(Medan &m)
{
    m.jendela()->show();
    QVERIFY(QTest::qWaitForWindowActive(m.jendela()));
}

} // namespace

class TestSuggestedAmounts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Icons::loadFonts(); }

    void typedDigitsReplaceTheSuggestion_data()
    {
        QTest::addColumn<QString>("medan");
        QTest::addColumn<QString>("saran");
        QTest::addColumn<QString>("cara");
        QTest::addColumn<QString>("ketik");
        QTest::addColumn<QString>("tampak");
        QTest::addColumn<double>("tersimpan");
        const struct {
            const char *medan;
            const char *saran;
        } medan[] = {
            {"kas awal", "200.000"}, {"setor", "150.000"}, {"harga beli", "12.500"}, {"modal barang", "12.500"}};
        const struct {
            const char *ketik;
            const char *tampak;
            double nilai;
        } ketik[] = {{"100000", "100.000", 100000}, {"12000", "12.000", 12000}, {"1234567", "1.234.567", 1234567}};
        for (const auto &m : medan)
            for (const char *cara : {"klik", "tab", "program", "klik ganda"})
                for (const auto &k : ketik)
                    QTest::addRow("%s, %s, %s", m.medan, cara, k.ketik)
                        << m.medan << m.saran << cara << k.ketik << k.tampak << k.nilai;
        // A goods picked while the cursor is in the price field: its cost price is a suggestion too.
        for (const auto &k : ketik)
            QTest::addRow("harga beli, terisi saat fokus, klik, %s", k.ketik)
                << "harga beli"
                << "12.500"
                << "terisi saat fokus, klik" << k.ketik << k.tampak << k.nilai;
        // Nothing typed: the suggestion is what is stored.
        for (const auto &m : medan)
            QTest::addRow("%s, klik, tanpa ketik", m.medan) << m.medan << m.saran << "klik"
                                                            << "" << m.saran << RibuanFormatter::baca(m.saran);
    }

    void typedDigitsReplaceTheSuggestion()
    {
        QFETCH(QString, medan);
        QFETCH(QString, saran);
        QFETCH(QString, cara);
        QFETCH(QString, ketik);
        QFETCH(QString, tampak);
        QFETCH(double, tersimpan);
        const std::unique_ptr<Medan> m = buat(medan);
        tampil(*m);
        if (cara == "terisi saat fokus, klik") {
            fokus(*m, "program");
            isi(*m);
            QCOMPARE(m->field()->text(), saran);
            fokus(*m, "klik");
        } else {
            isi(*m);
            QCOMPARE(m->field()->text(), saran);
            fokus(*m, cara);
        }
        // One key at a time, each regrouped before the next arrives.
        for (QChar c : ketik)
            QTest::keyClicks(m->field(), QString(c));
        QCOMPARE(m->field()->text(), tampak);
        if (!ketik.isEmpty())
            QCOMPARE(m->field()->cursorPosition(), int(tampak.size()));
        QCOMPARE(m->simpan(), tersimpan);
    }

    void ownAmountIsEditedWhereTheCaretIs_data()
    {
        QTest::addColumn<QString>("medan");
        for (const char *m : {"kas awal", "setor", "harga beli", "modal barang"})
            QTest::newRow(m) << m;
    }

    // The user's own amount is his: a click at its end and a digit extend it, a backspace
    // takes its last digit, and the thousands regroup.
    void ownAmountIsEditedWhereTheCaretIs()
    {
        QFETCH(QString, medan);
        const std::unique_ptr<Medan> m = buat(medan);
        tampil(*m);
        isi(*m);
        fokus(*m, "program");
        QTest::keyClicks(m->field(), "12000");
        QCOMPARE(m->field()->text(), QStringLiteral("12.000"));
        m->sebelum()->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(!m->field()->hasFocus());
        fokus(*m, "klik di ujung");
        QVERIFY(!m->field()->hasSelectedText());
        QTest::keyClicks(m->field(), "5");
        QCOMPARE(m->field()->text(), QStringLiteral("120.005"));
        QTest::keyClick(m->field(), Qt::Key_Backspace);
        QTest::keyClick(m->field(), Qt::Key_Backspace);
        QCOMPARE(m->field()->text(), QStringLiteral("1.200"));
        QCOMPARE(m->simpan(), 1200.0);
    }

    // A caret moved by key over a suggestion says the user edits it: the digit joins it there.
    void arrowKeyKeepsTheSuggestionForEditing()
    {
        const std::unique_ptr<Medan> m = buat("kas awal");
        tampil(*m);
        fokus(*m, "program");
        QTest::keyClick(m->field(), Qt::Key_End);
        QTest::keyClicks(m->field(), "5");
        QCOMPARE(m->field()->text(), QStringLiteral("2.000.005"));
        QCOMPARE(m->simpan(), 2000005.0);
    }
};

QTEST_MAIN(TestSuggestedAmounts)
#include "test_suggested_amounts.moc"
