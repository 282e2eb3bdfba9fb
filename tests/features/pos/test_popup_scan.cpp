// The success popup tells a scanner from a person by the keys' shape and pace on the program's
// clock: only a burst of an item code's digits closed by Enter at a scanner's speed finishes the
// sale and goes on to the till; a person's typing does nothing, and the Enter that ends it
// neither prints the receipt again nor hands the till a text the cashier never saw.
#include "features/pos/screens/sale_success_popup.h"
#include "test_env.h"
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
    void scanOnlyByShapeAndPace_data()
    {
        QTest::addColumn<QString>("keys"); // as ShownTill::scan writes them
        QTest::addColumn<int>("gapMs");    // between two keys
        QTest::addColumn<bool>("open");    // the popup still open after them
        QTest::addColumn<int>("prints");   // thermal jobs (the Thermal action is framed)
        QTest::addColumn<QStringList>("scans"); // what went on to the till
        const QStringList none;
        const QString code = k("8991234567890");
        QTest::newRow("digits at a scanner's pace") << code + k("\n") << 5 << false << 0 << QStringList{code};
        QTest::newRow("a short shop code at a scanner's pace") << k("1001\n") << 5 << false << 0
                                                               << QStringList{k("1001")};
        QTest::newRow("letters at a scanner's pace") << k("gula\n") << 5 << true << 0 << none;
        QTest::newRow("letters at 60 ms") << k("gula\n") << 60 << true << 0 << none;
        QTest::newRow("letters at 150 ms") << k("gula\n") << 150 << true << 0 << none;
        QTest::newRow("digits at 60 ms") << code + k("\n") << 60 << true << 0 << none;
        QTest::newRow("digits at 150 ms") << code + k("\n") << 150 << true << 0 << none;
        QTest::newRow("digits and letters at a scanner's pace") << k("899abc123\n") << 5 << true << 0 << none;
        QTest::newRow("digits with a space") << k("899 1234\n") << 5 << true << 0 << none;
        QTest::newRow("two digits at a scanner's pace") << k("12\n") << 5 << true << 0 << none;
        QTest::newRow("digits fast, a person's pause, Enter") << code + k(".\n") << 5 << true << 0 << none;
        QTest::newRow("a slow key inside fast digits") << k("8991.234567\n") << 5 << true << 0 << none;
        QTest::newRow("typing, a long pause, then Enter prints") << k("gula|\n") << 60 << true << 1 << none;
        QTest::newRow("Enter alone prints") << k("\n") << 5 << true << 1 << none;
        QTest::newRow("typing dropped, then a scan") << k("gula\n") + code + k("\n") << 5 << false << 0
                                                     << QStringList{code};
        QTest::newRow("typing and a held Enter") << k("gula\n~~~") << 60 << true << 0 << none;
    }

    void scanOnlyByShapeAndPace()
    {
        QFETCH(QString, keys);
        QFETCH(int, gapMs);
        QFETCH(bool, open);
        QFETCH(int, prints);
        QFETCH(QStringList, scans);
        TestEnv env;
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
