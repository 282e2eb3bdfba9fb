// The success popup judges what is typed on it against the catalogue: a text closed by Enter or
// Tab that is an item code or a unit barcode (any length, letters too, at any pace) finishes the
// sale and goes on to the till; anything else does nothing, and the Enter that ends it neither
// prints the receipt again nor hands the till a text the cashier never saw.
#include "features/pos/screens/sale_success_popup.h"
#include "test_env.h"
#include "test_pos_fixture.h"
#include "test_pos_screen_fixture.h"

#include <QApplication>
#include <QPointer>
#include <QtTest>

namespace {

QString k(const char *s)
{
    return QString::fromUtf8(s);
}

SuccessPopupArgs args()
{
    SuccessPopupArgs a;
    a.noFaktur = k("TRX-1765800000000");
    a.lines = {{{k("id_barang"), k("g-1")},
                {k("nama_barang"), k("Gula Pasir 1 Kg")},
                {k("satuan"), k("PCS")},
                {k("faktor_konversi"), 1.0},
                {k("harga_jual"), 16500.0},
                {k("qty"), 2.0},
                {k("subtotal"), 33000.0}}};
    a.profil = {{k("nama_toko"), k("Toko Berkah")}, {k("ukuran_printer"), k("58")}};
    a.namaKasir = k("Sari");
    a.grandTotal = 33000;
    a.bayar = 50000;
    return a;
}

} // namespace

class TestPopupScan : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void codesOfTheCatalogue_data()
    {
        QTest::addColumn<QString>("keys"); // as ShownTill::scan writes them
        QTest::addColumn<int>("gapMs");    // between two keys
        QTest::addColumn<bool>("open");    // the popup still open after them
        QTest::addColumn<int>("prints");   // thermal jobs (the Thermal action is framed)
        QTest::addColumn<QStringList>("scans"); // what went on to the till
        const QStringList none;
        const QString code = k("8991234567890");
        for (const char *suffix : {"\n", "\t"}) {
            const QString s = k(suffix);
            const QString by = s == k("\n") ? k(", Enter") : k(", Tab");
            QTest::newRow(qPrintable(k("13 digits at a scanner's pace") + by))
                << code + s << 2 << false << 0 << QStringList{code};
            QTest::newRow(qPrintable(k("13 digits at a busy window's pace") + by))
                << code + s << 80 << false << 0 << QStringList{code};
            QTest::newRow(qPrintable(k("a 3-digit shop code") + by))
                << k("123") + s << 2 << false << 0 << QStringList{k("123")};
            QTest::newRow(qPrintable(k("a 2-digit shop code") + by))
                << k("77") + s << 2 << false << 0 << QStringList{k("77")};
            QTest::newRow(qPrintable(k("letters and a dash") + by))
                << k("ABC-123") + s << 2 << false << 0 << QStringList{k("ABC-123")};
            QTest::newRow(qPrintable(k("a unit's barcode") + by))
                << k("BRG0042") + s << 2 << false << 0 << QStringList{k("BRG0042")};
            QTest::newRow(qPrintable(k("a word that is no code") + by)) << k("gula") + s << 2 << true << 0 << none;
            QTest::newRow(qPrintable(k("the start of a code") + by)) << k("899") + s << 2 << true << 0 << none;
            QTest::newRow(qPrintable(k("a code with one digit more") + by))
                << code + k("1") + s << 2 << true << 0 << none;
        }
        QTest::newRow("a code without its suffix stays held") << code << 2 << true << 0 << none;
        QTest::newRow("typing, a long pause, then Enter prints") << k("gula|\n") << 60 << true << 1 << none;
        QTest::newRow("Enter alone prints") << k("\n") << 5 << true << 1 << none;
        QTest::newRow("Tab alone does nothing") << k("\t") << 5 << true << 0 << none;
        QTest::newRow("typing dropped, then a scan") << k("gula\n") + code + k("\n") << 5 << false << 0
                                                     << QStringList{code};
        QTest::newRow("a stray key long before a scan")
            << k("7|") + code + k("\n") << 5 << false << 0 << QStringList{code};
        QTest::newRow("typing and a held Enter") << k("gula\n~~~") << 60 << true << 0 << none;
    }

    void codesOfTheCatalogue()
    {
        QFETCH(QString, keys);
        QFETCH(int, gapMs);
        QFETCH(bool, open);
        QFETCH(int, prints);
        QFETCH(QStringList, scans);
        TestEnv env;
        PosFixture::barang(k("g-13"), k("8991234567890"), k("Gula Pasir 1 Kg"), k("PCS"), 10);
        PosFixture::barang(k("g-3"), k("123"), k("Teh Celup"), k("PCS"), 10);
        PosFixture::barang(k("g-2"), k("77"), k("Kopi Tubruk"), k("PCS"), 10);
        PosFixture::barang(k("g-abc"), k("ABC-123"), k("Sabun Cair"), k("PCS"), 10);
        PosFixture::barang(k("g-dus"), k("G-DUS"), k("Mi Instan"), k("PCS"), 40);
        PosFixture::kemasan(k("k-dus"), k("g-dus"), k("DUS"), 40, k("BRG0042"));
        PrintRecorder printer;
        QStringList got;
        QPointer<SaleSuccessPopup> popup =
            SaleSuccessPopup::_showSuccessPopup(nullptr, args(), {}, [&got](const QString &s) { got << s; });
        QVERIFY(QTest::qWaitForWindowExposed(popup));
        popup->setAksiTerpilih(0); // Thermal: a second print is the worst a stray Enter can do
        ShownTill::scan(keys, popup, nullptr, gapMs);
        QTest::qWait(20);

        QCOMPARE(!popup.isNull() && popup->isVisible(), open);
        QCOMPARE(printer.jobs, prints);
        QCOMPARE(got, scans);
        if (popup)
            popup->reject();
    }
};

QTEST_MAIN(TestPopupScan)
#include "test_popup_scan.moc"
