// The pairing panel: waits until the server runs, then shows the address and PIN as lines
// and as a QR code that reads back as the pairing text.
#include "app/screen_catalog.h"
#include "ui/screen_factories.h"
#include "core/barcode/barcode_decoder.h"
#include "features/lan/controllers/local_server_controller.h"
#include "features/lan/screens/lan_setting_section.h"
#include "owner_session.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "test_env.h"

#include <QLabel>
#include <QTcpServer>
#include <QtTest>

namespace {

// Reads the pairing code back the way a camera would. It grabs the QR box as it is drawn now,
// decodes it, and returns the first code's text, or an empty string.
QString bacaQr(LanSettingSection &panel)
{
    // grab() renders only what is visible. A code that is hidden or covered by the "Khusus Owner"
    // label therefore decodes to nothing.
    const QList<std::optional<QString>> codes = BarcodeDecoder::decode(panel.qrBox()->grab().toImage());
    // Both "no code found" and "a code with no value" come back as an empty QString. The
    // owner-only test compares against exactly that.
    return codes.isEmpty() || !codes.first() ? QString() : *codes.first();
}

// Every text the panel shows at the moment.
QStringList teksTerlihat(const QWidget &panel)
{
    QStringList out;
    // findChildren searches nested widgets too. isVisibleTo skips labels the panel hides, so the
    // waiting text counts only while the panel is waiting.
    for (const QLabel *l : panel.findChildren<QLabel *>())
        if (l->isVisibleTo(&panel))
            out << l->text();
    return out;
}

} // namespace

class TestLanSettingSection : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void waitsWhileTheServerIsNotRunning();
    void serverStartingWhileOpenShowsThePairing();
    void savedPinShowsAtOnce_data();
    void savedPinShowsAtOnce();
    void builtByNameWithTheRegisteredServer();
    void onlyTheOwnerSeesThePin_data();
    void onlyTheOwnerSeesThePin();
};

// Runs after every test and after every data row.
void TestLanSettingSection::cleanup()
{
    // Stops the server so the next test starts with none running. waitsWhileTheServerIsNotRunning
    // needs a panel that opens before any server exists.
    LocalServerController::hentikanUntukTes();
}

void TestLanSettingSection::waitsWhileTheServerIsNotRunning()
{
    TestEnv env;
    LanSettingSection panel;
    panel.resize(700, 300);
    panel.show();
    QVERIFY(!panel.menampilkanDetail());
    QVERIFY(panel.waitingLabel()->isVisible());
    QCOMPARE(panel.waitingLabel()->text(), QStringLiteral("Menyiapkan Server Lokal..."));
    QVERIFY(teksTerlihat(panel).contains(QStringLiteral("KONEKSI & PAIRING LOKAL (LAN)")));

    // A failed start keeps the panel waiting; its failure text is not shown here.
    QTcpServer lain;
    QVERIFY(lain.listen(QHostAddress::LocalHost, 0));
    LocalServerController::setAlamatDengar(QHostAddress::LocalHost, lain.serverPort());
    // The controller the panel follows is looked up rather than created. Starting this instance is
    // what the panel must react to.
    auto *server = Registry::find<LocalServerController>();
    QVERIFY(server);
    server->startServer();
    QCOMPARE(server->ipAddress(), QStringLiteral("Gagal memuat IP"));
    QVERIFY(!panel.menampilkanDetail());
    QVERIFY(panel.waitingLabel()->isVisible());
    // The controller reports the failure, but the panel keeps to its waiting text and shows none
    // of it.
    for (const QString &t : teksTerlihat(panel))
        QVERIFY2(!t.contains(QStringLiteral("Gagal")), qPrintable(t));
}

void TestLanSettingSection::serverStartingWhileOpenShowsThePairing()
{
    TestEnv env;
    OwnerSession::masukOwner();
    Preferences::setValue(QStringLiteral("lan_pin"), QStringLiteral("4321"));
    LanSettingSection panel;
    panel.resize(700, 300);
    panel.show();
    QVERIFY(!panel.menampilkanDetail());

    // Port 0 lets the system pick any free port. The pairing text still names 8080, so the
    // advertised port is LocalServerController::kPort, not the bound one.
    LocalServerController::setAlamatDengar(QHostAddress::LocalHost, 0);
    auto *server = Registry::find<LocalServerController>();
    server->startServer();
    // startServer is checked at once with no wait, so the panel must update during the call
    // itself.
    QVERIFY(panel.menampilkanDetail());
    QVERIFY(!panel.waitingLabel()->isVisible());
    const QString ip = server->ipAddress();
    QCOMPARE(panel.ipLine()->text(), QStringLiteral("IP Server   : ") + ip);
    QCOMPARE(panel.pinLine()->text(), QStringLiteral("PIN Validasi : 4321"));
    QCOMPARE(panel.qrView()->text(), ip + QStringLiteral("|8080|4321"));
    QCOMPARE(panel.qrView()->size(), QSize(140, 140));
    QCOMPARE(bacaQr(panel), ip + QStringLiteral("|8080|4321"));
    const QStringList teks = teksTerlihat(panel);
    QVERIFY(teks.contains(QStringLiteral("Instruksi Perangkat Client:")));
    QVERIFY(teks.contains(QStringLiteral("1. Pastikan perangkat Client terhubung ke Wi-Fi / LAN yang sama.\n"
                                         "2. Scan QR Code di samping menggunakan aplikasi Client, atau ketik data "
                                         "berikut:")));
}

void TestLanSettingSection::savedPinShowsAtOnce_data()
{
    QTest::addColumn<QString>("diketik");
    QTest::addColumn<QString>("pin");
    QTest::newRow("PIN baru") << QStringLiteral("9876") << QStringLiteral("9876");
    // The PIN is saved trimmed, so "  55 " shows and encodes as "55".
    QTest::newRow("berspasi disimpan rapi") << QStringLiteral("  55 ") << QStringLiteral("55");
    // Saving an empty PIN leaves the pairing text ending in "|8080|" with nothing after it.
    QTest::newRow("dikosongkan") << QString() << QString();
}

void TestLanSettingSection::savedPinShowsAtOnce()
{
    QFETCH(QString, diketik);
    QFETCH(QString, pin);
    TestEnv env;
    OwnerSession::masukOwner();
    Preferences::setValue(QStringLiteral("lan_pin"), QStringLiteral("1111"));
    LocalServerController::setAlamatDengar(QHostAddress::LocalHost, 0);
    // Here the server is registered and running before the panel exists. The panel must show the
    // saved PIN as soon as it is built, with no start signal to wait for.
    auto *server = Registry::put<LocalServerController>();
    server->startServer();
    LanSettingSection panel;
    panel.resize(700, 300);
    panel.show();
    QCOMPARE(panel.pinLine()->text(), QStringLiteral("PIN Validasi : 1111"));

    server->simpanPinLan(diketik);
    // The expected text comes from the panel's own teksPairing. This row therefore checks that the
    // panel refreshes on a new PIN, not the text format.
    const QString teks = LanSettingSection::teksPairing(server->ipAddress(), pin);
    QCOMPARE(panel.pinLine()->text(), QStringLiteral("PIN Validasi : ") + pin);
    QCOMPARE(panel.qrView()->text(), teks);
    QCOMPARE(bacaQr(panel), teks);
    if (pin.isEmpty())
        QVERIFY(bacaQr(panel).endsWith(QStringLiteral("|8080|")));
}

void TestLanSettingSection::builtByNameWithTheRegisteredServer()
{
    TestEnv env;
    // Registers the screen factories so build() can create the panel by its name, with no
    // arguments.
    ScreenCatalog::defineAll();
    auto *server = Registry::put<LocalServerController>();
    std::unique_ptr<QWidget> w(ScreenFactories::build(QStringLiteral("LanSettingSection"), {}));
    auto *panel = qobject_cast<LanSettingSection *>(w.get());
    QVERIFY(panel);
    // Building the panel must not replace the controller already in the registry.
    QCOMPARE(Registry::find<LocalServerController>(), server);
    // No server was started, so a panel built by name still waits.
    QVERIFY(!panel->menampilkanDetail());
}

// The PIN, as text or inside the code, shows only to an active owner signed in; anyone else
// sees "Khusus Owner" in both places, also after the PIN is changed while the panel is open.
void TestLanSettingSection::onlyTheOwnerSeesThePin_data()
{
    QTest::addColumn<QString>("sesi");
    QTest::addColumn<bool>("terlihat");
    QTest::newRow("owner") << "owner" << true;
    QTest::newRow("staff with every right") << "staff" << false;
    QTest::newRow("nobody signed in") << "kosong" << false;
    QTest::newRow("staff account calling itself owner") << "staffMengaku" << false;
    QTest::newRow("owner account made inactive") << "ownerNonaktif" << false;
    QTest::newRow("owner account deleted") << "ownerDihapus" << false;
}

void TestLanSettingSection::onlyTheOwnerSeesThePin()
{
    QFETCH(QString, sesi);
    QFETCH(bool, terlihat);
    TestEnv env;
    Preferences::setValue(QStringLiteral("lan_pin"), QStringLiteral("4321"));
    auto &db = DatabaseHelper::instance().database();
    if (sesi == QLatin1String("owner")) {
        OwnerSession::masukOwner();
    } else if (sesi == QLatin1String("staff")) {
        OwnerSession::masukStaff();
    } else if (sesi == QLatin1String("staffMengaku")) {
        // A staff account writes a session that claims the OWNER role. The PIN must stay hidden,
        // so the claimed role alone does not grant access.
        OwnerSession::tulisSesi(OwnerSession::masukStaff(), QStringLiteral("Budi"), QStringLiteral("OWNER"));
    } else if (sesi == QLatin1String("ownerNonaktif")) {
        // The owner signs in and the account is then made inactive in the database. The PIN must
        // stay hidden for an inactive owner.
        db.execute(QStringLiteral("UPDATE users SET status_user = 0 WHERE id = ?"), {OwnerSession::masukOwner()});
    } else if (sesi == QLatin1String("ownerDihapus")) {
        db.execute(QStringLiteral("UPDATE users SET deleted_at = '2026-01-01T00:00:00.000' WHERE id = ?"),
                   {OwnerSession::masukOwner()});
    }
    LocalServerController::setAlamatDengar(QHostAddress::LocalHost, 0);
    auto *server = Registry::put<LocalServerController>();
    server->startServer();
    LanSettingSection panel;
    panel.resize(700, 300);
    panel.show();
    QVERIFY(panel.menampilkanDetail());
    const QString ip = server->ipAddress();

    // The first pass checks the PIN already saved. The second changes it while the panel is open,
    // so the hidden state must survive a refresh.
    for (const QString &pin : {QStringLiteral("4321"), QStringLiteral("8765")}) {
        if (pin != QLatin1String("4321"))
            server->simpanPinLan(pin);
        QCOMPARE(panel.ipLine()->text(), QStringLiteral("IP Server   : ") + ip);
        if (terlihat) {
            QCOMPARE(panel.pinLine()->text(), QStringLiteral("PIN Validasi : ") + pin);
            QCOMPARE(bacaQr(panel), ip + QStringLiteral("|8080|") + pin);
            QVERIFY(!panel.qrTertutup()->isVisible());
            continue;
        }
        QCOMPARE(panel.pinLine()->text(), QStringLiteral("PIN Validasi : Khusus Owner"));
        QVERIFY(panel.qrTertutup()->isVisible());
        QCOMPARE(panel.qrTertutup()->text(), QStringLiteral("Khusus Owner"));
        QVERIFY(!panel.qrView()->isVisible());
        // The hidden QR view holds no text at all, so the PIN is not kept in a widget nobody sees.
        QVERIFY(panel.qrView()->text().isEmpty());
        QCOMPARE(bacaQr(panel), QString());
        for (const QString &t : teksTerlihat(panel))
            QVERIFY2(!t.contains(pin), qPrintable(t));
    }
}

// QTEST_MAIN creates a QApplication, which the panel's widgets need.
QTEST_MAIN(TestLanSettingSection)
#include "test_lan_setting_section.moc"
