// Pairing this PC with a master from the login screen: pairing texts, the scan, and the
// connect against a fake master on 127.0.0.1, driven through the real panel's widgets.
#include "core/database/database_helper.h"
#include "core/security/pin_hash.h"
#include "features/auth/controllers/auth_controller.h"
#include "features/auth/screens/login_screen.h"
#include "features/lan_client/controllers/lan_deflate.h"
#include "features/lan_client/controllers/lan_client_controller.h"
#include "features/lan_client/controllers/lan_sync_service.h"
#include "features/lan_client/screens/lan_client_panel.h"
#include "lan_fake_master.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "test_env.h"

#include <QApplication>
#include <QCoroTask>
#include <QTimer>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QtTest>

namespace {

// The master owner's PIN in its stored form (made once: it takes a while on purpose).
const QString &pinOwnerMaster()
{
    // The function-local static makes the slow hash run only on the first call. Every later call
    // returns the same string, so the PIN written into the master's answer and the value later
    // compared with users.pin for 'u-owner' are one and the same.
    static const QString stored = PinHash::hash(QStringLiteral("2468"), 1000);
    return stored;
}

// Builds a JSON object from key/value pairs in the order given. insert replaces an existing key,
// so a repeated key keeps its last value, and an empty list gives {}. Used wherever a row literal
// is written.
QJsonObject row(std::initializer_list<std::pair<QString, QJsonValue>> v)
{
    QJsonObject o;
    for (const auto &[k, x] : v)
        o.insert(k, x);
    return o;
}

// The master's answer to GET /api/ping: two accounts (one deleted), one good with its unit
// and price, one customer; some rows carry keys the local tables do not have.
QJsonObject jawabanMaster()
{
    // Every row of the fake answer shares this tenant and device pair, so the copied rows all
    // carry the same two values.
    const QJsonValue t(QStringLiteral("08111")), d(QStringLiteral("08111-UTAMA"));
    QJsonObject o;
    o.insert("status", "success");
    o.insert("message", "ok");
    o.insert("pengaturan", QJsonArray{row({{"nama_toko", "Toko Master"}})});
    // The owner must stay first in this list, because ownerDiubah edits users[0] to build the
    // refused-owner cases. kolom_asing has no column in the local users table and must be dropped.
    // The third account has no pin, status_user 0 and a deleted_at, yet it is still copied; only
    // the login list leaves it out.
    o.insert("users", QJsonArray{row({{"id", "u-owner"},
                                      {"id_tenant", t},
                                      {"id_device", d},
                                      {"username", "ani"},
                                      {"password", "x"},
                                      {"nama_lengkap", "Ani Pemilik"},
                                      {"role", "OWNER"},
                                      {"pin", pinOwnerMaster()},
                                      {"status_user", 1},
                                      {"hak_akses", "{}"},
                                      {"kolom_asing", "buang"}}),
                                 row({{"id", "u-kasir"},
                                      {"id_tenant", t},
                                      {"id_device", d},
                                      {"username", "budi"},
                                      {"password", "x"},
                                      {"nama_lengkap", "Budi Kasir"},
                                      {"role", "KASIR"},
                                      {"pin", "hash-2"},
                                      {"status_user", 1},
                                      {"hak_akses", "{\"pos\":true}"}}),
                                 row({{"id", "u-lama"},
                                      {"id_tenant", t},
                                      {"id_device", d},
                                      {"username", "cici"},
                                      {"password", "x"},
                                      {"nama_lengkap", "Cici Keluar"},
                                      {"role", "KASIR"},
                                      {"status_user", 0},
                                      {"deleted_at", "2026-01-01T00:00:00.000"}})});
    // warna is another key with no local column. harga_modal 2500.5 is read back after the copy to
    // show the fraction survives as a double.
    o.insert("barang", QJsonArray{row({{"id", "b1"},
                                       {"id_tenant", t},
                                       {"id_device", d},
                                       {"kode_item", "K-1"},
                                       {"nama_barang", "Sabun Mandi"},
                                       {"satuan_dasar", "Pcs"},
                                       {"stok", 12},
                                       {"harga_modal", 2500.5},
                                       {"warna", "hijau"}})});
    // id_barang points at b1 in the same answer. The "unit without its good" case swaps this list
    // for one whose id_barang names no good, and the save then fails.
    o.insert("kemasan", QJsonArray{row({{"id", "k1"},
                                        {"id_tenant", t},
                                        {"id_device", d},
                                        {"id_barang", "b1"},
                                        {"nama_kemasan", "Pcs"},
                                        {"faktor_konversi", 1},
                                        {"barcode", "8991001"}})});
    // Links the price to both b1 and its unit k1. ECER and min_qty 1 are only fill-in values; no
    // check reads them.
    o.insert("harga", QJsonArray{row({{"id", "h1"},
                                      {"id_tenant", t},
                                      {"id_device", d},
                                      {"id_barang", "b1"},
                                      {"id_kemasan", "k1"},
                                      {"tipe_pelanggan", "ECER"},
                                      {"min_qty", 1},
                                      {"harga_jual", 3000}})});
    // poin_member 5 is a JSON number, which QJsonValue holds as a double. The connect test checks
    // that SQLite still stores it with type integer.
    o.insert("member", QJsonArray{row({{"id", "m1"},
                                       {"id_tenant", t},
                                       {"id_device", d},
                                       {"no_wa", "0812"},
                                       {"nama_member", "Citra"},
                                       {"kategori_member", "UMUM"},
                                       {"poin_member", 5}})});
    // Each call builds a fresh object. The refusal cases can then change their own copy without
    // touching the answer other tests use.
    return o;
}

QByteArray teks(const QJsonObject &o)
{
    // Compact output has no whitespace, so the size check in compressedAnswerGivesTheSameTables
    // measures the body the fake really sends.
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// A body as HTTP deflate, written in pieces of 256 bytes as the master writes it.
QByteArray padat(const QByteArray &teks)
{
    // The writer takes the body in pieces and selesai returns the whole compressed stream. For a
    // 1000-byte body the loop writes 256, 256, 256 and 232 bytes. An empty body calls tulis zero
    // times and only calls selesai.
    LanDeflate::Penulis p;
    for (qsizetype i = 0; i < teks.size(); i += 256)
        p.tulis(QByteArrayView(teks).sliced(i, std::min<qsizetype>(256, teks.size() - i)));
    return p.selesai();
}

Database &db()
{
    // All helpers and checks read and write through this one shared connection, so the
    // controller's writes are visible here without reopening anything.
    return DatabaseHelper::instance().database();
}

// This PC's own data before it becomes a client: a good with its unit and price, a customer.
void isiDataLokal()
{
    // These ids (lokal, kl, hl, ml) differ from every id in the master's answer. After a
    // successful connect, idDari shows whether they were removed. The good is inserted first
    // because the unit and the price reference its id.
    db().execute("INSERT INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, satuan_dasar) "
                 "VALUES ('lokal', 't', 'd', 'L-1', 'Barang Lokal', 'Pcs')");
    db().execute("INSERT INTO table_kemasan (id, id_tenant, id_device, id_barang, nama_kemasan, faktor_konversi) "
                 "VALUES ('kl', 't', 'd', 'lokal', 'Pcs', 1)");
    db().execute("INSERT INTO table_harga (id, id_tenant, id_device, id_barang, harga_jual) "
                 "VALUES ('hl', 't', 'd', 'lokal', 1000)");
    db().execute("INSERT INTO table_member (id, id_tenant, id_device, no_wa, nama_member, kategori_member) "
                 "VALUES ('ml', 't', 'd', '0899', 'Lokal', 'UMUM')");
}

// The table name is pasted straight into the SQL, so it is only ever given fixed names from this
// file. ORDER BY id makes the expected lists alphabetical rather than in insertion order, for
// example u-kasir, u-lama, u-owner.
QStringList idDari(const QString &tabel)
{
    QStringList out;
    for (const QVariantMap &r : db().rawQuery("SELECT id FROM " + tabel + " ORDER BY id"))
        out << r.value("id").toString();
    return out;
}

} // namespace

// Qt Test runs each private slot as one test, with init before it and cleanup after it. Slots with
// a _data partner run once per row added there.
class TestLanClientConnect : public QObject {
    Q_OBJECT

private:
    // Wraps a real LoginScreen so the tests press the same buttons and type into the same fields a
    // user would. panel stays nullptr if the screen holds no LanClientPanel, and
    // panelOpensAndClosesFromItsButton checks for that.
    struct Layar {
        LoginScreen screen;
        LanClientPanel *panel = nullptr;
        Layar()
        {
            // The screen must be shown: isVisible is false for any widget in a hidden window, so
            // the body checks and the mouse clicks need this.
            screen.resize(480, 900);
            screen.show();
            panel = screen.findChild<LanClientPanel *>();
        }
        // The same button both opens and closes the body, so calling buka a second time closes it
        // again.
        void buka() { QTest::mouseClick(panel->toggleButton(), Qt::LeftButton); }
        // Both fields are cleared first so a second call does not add to the old text. keyClicks
        // goes through the field's input filter, so the PIN field still drops anything that is not
        // a digit.
        void ketik(const QString &ip, const QString &pin)
        {
            panel->ipField()->clear();
            panel->pinField()->clear();
            QTest::keyClicks(panel->ipField(), ip);
            QTest::keyClicks(panel->pinField(), pin);
        }
        // Presses "Hubungkan" and waits for the connect to end.
        void hubungkan()
        {
            // The click only starts the connect. The checks that follow must wait until it has
            // finished.
            QTest::mouseClick(panel->hubungkanButton(), Qt::LeftButton);
            // QTRY polls while still processing events, for up to 20 seconds, until the controller
            // reports that no connect is running. Without this wait the request and the database
            // writes could still be pending when the checks run.
            QTRY_VERIFY_WITH_TIMEOUT(!panel || !panel->controller()->sedangMenghubungkan(), 20000);
        }
    };

    // Returns the first snack with this title, or nullptr when none has it. The pointer points
    // into env.snacks, so it is only good while env lives and its list does not change.
    static const SnackMessage *snack(const TestEnv &env, const QString &title)
    {
        for (const SnackMessage &m : env.snacks)
            if (m.title == title)
                return &m;
        return nullptr;
    }

private Q_SLOTS:
    // The service's test state is reset both before and after each test, so a port or state left
    // by one test cannot reach the next.
    void init() { LanSyncService::resetUntukUji(); }
    void cleanup()
    {
        LanSyncService::resetUntukUji();
        // The ping limit, the scanner hook and the service state are restored after each test. The
        // scanner lambdas capture a test's locals by reference, so a hook left in place would
        // point at dead variables.
        LanClientController::setBatasPingUntukUji(0);
        LanClientPanel::setScannerUntukUji({});
    }

    void pairingText_data()
    {
        QTest::addColumn<QString>("teks");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("pin");
        QTest::newRow("address, port and PIN") << "192.168.1.7|8080|4321"
                                               << "192.168.1.7"
                                               << "4321";
        QTest::newRow("address and PIN only") << "192.168.1.7|4321"
                                              << "192.168.1.7"
                                              << "4321";
        QTest::newRow("first and last of many parts") << "10.0.0.2|8080|x|99"
                                                      << "10.0.0.2"
                                                      << "99";
        QTest::newRow("spaces are kept here") << " 10.0.0.2 | 99"
                                              << " 10.0.0.2 "
                                              << " 99";
        QTest::newRow("empty PIN part") << "10.0.0.2|"
                                        << ""
                                        << "";
        QTest::newRow("no separator") << "192.168.1.7"
                                      << ""
                                      << "";
        QTest::newRow("json") << R"({"ip":"10.0.0.3","pin":"0007"})"
                              << "10.0.0.3"
                              << "0007";
        QTest::newRow("json numeric PIN") << R"({"ip":"10.0.0.3","pin":5678})"
                                          << "10.0.0.3"
                                          << "5678";
        QTest::newRow("json without ip") << R"({"pin":"1"})"
                                         << ""
                                         << "";
        QTest::newRow("broken json") << R"({"ip":"10.0.0.3")"
                                     << ""
                                     << "";
        QTest::newRow("json list") << R"(["10.0.0.3","1"])"
                                   << ""
                                   << "";
    }

    void pairingText()
    {
        QFETCH(QString, teks);
        QFETCH(QString, ip);
        QFETCH(QString, pin);
        const PairingMaster p = LanClientController::bacaTeksPairing(teks);
        // "Recognised" is expected only when both parts are non-empty. For refused texts, ip and
        // pin are not compared, so their contents don't matter.
        const bool dikenali = !ip.isEmpty() && !pin.isEmpty();
        QCOMPARE(p.dikenali(), dikenali);
        if (dikenali) {
            QCOMPARE(p.ip, ip);
            QCOMPARE(p.pin, pin);
        }
    }

    void panelOpensAndClosesFromItsButton()
    {
        TestEnv env;
        Layar l;
        QVERIFY(l.panel);
        QCOMPARE(l.panel->toggleButton()->text(), QStringLiteral("Jadikan Kasir Cabang (Koneksi LAN)"));
        QVERIFY(!l.panel->body()->isVisible());
        l.buka();
        QVERIFY(l.panel->body()->isVisible());
        QCOMPARE(l.panel->ipField()->placeholderText(), QStringLiteral("Contoh: 192.168.1.2"));
        QCOMPARE(l.panel->pinField()->echoMode(), QLineEdit::Password);
        // The PIN takes digits only.
        QTest::keyClicks(l.panel->pinField(), QStringLiteral("12a3-"));
        QCOMPARE(l.panel->pinField()->text(), QStringLiteral("123"));
        l.buka();
        QVERIFY(!l.panel->body()->isVisible());
    }

    void scanFillsTheFields_data()
    {
        // adaHasil false means the scanner closed with no code at all (nullopt). true with an
        // empty text means it returned an empty code. An empty snack column means no snack bar is
        // expected.
        QTest::addColumn<bool>("adaHasil");
        QTest::addColumn<QString>("teks");
        QTest::addColumn<QString>("snack"); // "" = no snack bar
        QTest::newRow("pairing text") << true << "192.168.1.7|8080|4321"
                                      << "Sukses";
        QTest::newRow("unknown text") << true << "TOKO-123"
                                      << "Format Salah";
        QTest::newRow("empty code") << true << ""
                                    << "";
        QTest::newRow("left without a code") << false << ""
                                             << "";
    }

    void scanFillsTheFields()
    {
        QFETCH(bool, adaHasil);
        QFETCH(QString, teks);
        QFETCH(QString, snack);
        TestEnv env;
        Layar l;
        l.buka();
        QTest::keyClicks(l.panel->ipField(), QStringLiteral("10.0.0.9"));
        int dibuka = 0;
        // This hook replaces the camera and calls done at once with the row's result. dibuka
        // counts how many times the scanner opened, and it must be exactly once per press.
        LanClientPanel::setScannerUntukUji([&](QWidget *, std::function<void(std::optional<QString>)> done) {
            ++dibuka;
            done(adaHasil ? std::optional<QString>(teks) : std::nullopt);
        });
        QTest::mouseClick(l.panel->scanButton(), Qt::LeftButton);
        QCOMPARE(dibuka, 1);
        if (snack.isEmpty()) {
            QVERIFY(env.snacks.isEmpty());
        } else {
            QCOMPARE(env.snacks.size(), 1);
            QCOMPARE(env.snacks.first().title, snack);
            QCOMPARE(env.snacks.first().textColor, QColor(Qt::white));
        }
        // Only a recognised pairing text overwrites the fields. Every other row falls through to
        // the check that the typed address is still there.
        if (snack == QLatin1String("Sukses")) {
            QCOMPARE(env.snacks.first().message, QStringLiteral("QR Code dikenali! Silakan klik Hubungkan."));
            QCOMPARE(l.panel->ipField()->text(), QStringLiteral("192.168.1.7"));
            QCOMPARE(l.panel->pinField()->text(), QStringLiteral("4321"));
        } else {
            QCOMPARE(l.panel->ipField()->text(), QStringLiteral("10.0.0.9"));
            QVERIFY(l.panel->pinField()->text().isEmpty());
        }
    }

    void scanOpensTheCameraScannerTitledForTheMaster()
    {
        TestEnv env;
        Layar l;
        l.buka();
        // cleanup left the scanner hook empty, so this press opens the real scanner dialog. The
        // dialog is found by object name among the screen's children and is closed at the end.
        QTest::mouseClick(l.panel->scanButton(), Qt::LeftButton);
        QDialog *dlg = l.screen.findChild<QDialog *>(QStringLiteral("barcodeScannerDialog"));
        QVERIFY(dlg);
        QCOMPARE(dlg->windowTitle(), QStringLiteral("Scan QR Master"));
        auto *title = dlg->findChild<QLabel *>(QStringLiteral("scanTitle"));
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("Scan QR Master"));
        dlg->close();
    }

    void emptyFieldsAskForBoth_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("pin");
        QTest::newRow("no address") << ""
                                    << "1234";
        QTest::newRow("no PIN") << "127.0.0.1"
                                << "";
        // A spaces-only address counts as empty, so the address is trimmed before the empty check.
        QTest::newRow("spaces only") << "   "
                                     << "1234";
    }

    void emptyFieldsAskForBoth()
    {
        QFETCH(QString, ip);
        QFETCH(QString, pin);
        TestEnv env;
        FakeMaster master;
        // The fake master is reachable on this port. Its empty request list therefore shows the
        // empty-field check stopped the connect before anything was sent.
        LanSyncService::setPortMasterUntukUji(master.port());
        Layar l;
        l.buka();
        l.ketik(ip, pin);
        l.hubungkan();
        QVERIFY(env.hasSnack(QStringLiteral("Peringatan"), QStringLiteral("IP Server dan PIN tidak boleh kosong!")));
        QVERIFY(master.permintaan.isEmpty());
        QVERIFY(!Preferences::contains(QStringLiteral("is_client_mode")));
    }

    void connectCopiesTheMastersData()
    {
        TestEnv env;
        isiDataLokal();
        FakeMaster master;
        bool progresSaatMinta = false;
        Layar *layar = nullptr;
        // jawab runs when the request arrives. It records whether the panel's progress dialog is
        // visible at that moment. layar is still null until the Layar below exists, so the check
        // guards against null.
        master.jawab = [&](const FakePermintaan &) {
            progresSaatMinta = layar && layar->panel->progressDialog() && layar->panel->progressDialog()->isVisible();
            return FakeBalasan{200, teks(jawabanMaster()), false};
        };
        LanSyncService::setPortMasterUntukUji(master.port());
        Layar l;
        layar = &l;
        l.buka();
        l.ketik(QStringLiteral("  127.0.0.1 "), QStringLiteral("4321"));
        l.hubungkan();

        QCOMPARE(master.permintaan.size(), 1);
        QCOMPARE(master.permintaan.first().method, QByteArray("GET"));
        QCOMPARE(master.permintaan.first().path, QByteArray("/api/ping"));
        QCOMPARE(master.permintaan.first().headers.value("x-lan-pin"), QByteArray("4321"));
        // The answer is asked for as deflate; a master that does not compress answers plainly.
        QCOMPARE(master.permintaan.first().headers.value("accept-encoding"), QByteArray("deflate"));
        // The progress dialog is visible while the master is being asked. Afterwards
        // progressDialog() returns null, so it is gone.
        QVERIFY(progresSaatMinta);
        QVERIFY(!l.panel->progressDialog());

        QVERIFY(Preferences::getBool(QStringLiteral("is_client_mode")));
        QCOMPARE(Preferences::getString(QStringLiteral("master_ip")), QStringLiteral("127.0.0.1"));
        QCOMPARE(Preferences::getString(QStringLiteral("master_pin")), QStringLiteral("4321"));

        // Local rows are gone, the master's are in, unknown keys dropped, deleted accounts kept.
        QCOMPARE(idDari("users"), QStringList({"u-kasir", "u-lama", "u-owner"}));
        QCOMPARE(idDari("table_barang"), QStringList({"b1"}));
        QCOMPARE(idDari("table_kemasan"), QStringList({"k1"}));
        QCOMPARE(idDari("table_harga"), QStringList({"h1"}));
        QCOMPARE(idDari("table_member"), QStringList({"m1"}));
        const QVariantMap b = db().rawQuery("SELECT * FROM table_barang").first();
        QCOMPARE(b.value("nama_barang").toString(), QStringLiteral("Sabun Mandi"));
        QCOMPARE(b.value("harga_modal").toDouble(), 2500.5);
        QCOMPARE(db().scalar("SELECT barcode FROM table_kemasan").toString(), QStringLiteral("8991001"));
        // The owner's PIN is stored exactly as the master sent it, not hashed again.
        QCOMPARE(db().scalar("SELECT pin FROM users WHERE id = 'u-owner'").toString(), pinOwnerMaster());
        QCOMPARE(db().scalar("SELECT typeof(poin_member) FROM table_member").toString(), QStringLiteral("integer"));

        const SnackMessage *s = snack(env, QStringLiteral("Sinkronisasi Sempurna! 🎉"));
        QVERIFY(s);
        QCOMPARE(s->message, QStringLiteral("Perangkat sukses terhubung sebagai Client."));
        QCOMPARE(s->tone, Tone::Green);

        // The login list shows the master's active accounts, the first one chosen.
        auto *auth = Registry::find<AuthController>();
        QVERIFY(auth);
        QCOMPARE(auth->users.get().size(), 2);
        QCOMPARE(auth->selectedUserId.get(), QStringLiteral("u-kasir"));
        // Exactly one navigation call, replacing the whole stack with a fresh LoginScreen.
        QCOMPARE(env.nav.calls.size(), 1);
        QCOMPARE(env.nav.calls.first().op, QStringLiteral("replaceAll"));
        QCOMPARE(env.nav.calls.first().screen, QStringLiteral("LoginScreen"));

        // A new login screen starts with the panel closed and empty.
        Layar baru;
        QVERIFY(!baru.panel->body()->isVisible());
        QVERIFY(baru.panel->ipField()->text().isEmpty());
        QVERIFY(baru.panel->pinField()->text().isEmpty());
    }

    void enterInAFieldConnects_data()
    {
        QTest::addColumn<bool>("diPin");
        QTest::newRow("PIN field") << true;
        QTest::newRow("address field") << false;
    }

    void enterInAFieldConnects()
    {
        QFETCH(bool, diPin);
        TestEnv env;
        FakeMaster master;
        // A 403 ends the connect quickly with a refusal, which is enough to show that Enter
        // started it.
        master.jawab = [](const FakePermintaan &) { return FakeBalasan{403, "{}", false}; };
        LanSyncService::setPortMasterUntukUji(master.port());
        Layar l;
        l.buka();
        l.ketik(QStringLiteral("127.0.0.1"), QStringLiteral("1111"));
        // Return is pressed in either the PIN field or the address field, depending on the row.
        // Both rows must send exactly one ping.
        QTest::keyClick(diPin ? l.panel->pinField() : l.panel->ipField(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!l.panel->controller()->sedangMenghubungkan(), 5000);
        QCOMPARE(master.paths(), QList<QByteArray>({"/api/ping"}));
        QVERIFY(env.hasSnack(QStringLiteral("Ditolak Master")));
    }

    // A second press while the master is still asked does nothing: no second request, no
    // second copy, and the first connect ends as it would alone.
    void secondConnectWhileOneRunsIsRefused()
    {
        TestEnv env;
        FakeMaster master;
        // tundaMs holds the answer back for 300 ms, so the first connect is still waiting when the
        // second call is made.
        master.jawab = [](const FakePermintaan &) {
            FakeBalasan b{200, teks(jawabanMaster()), false};
            b.tundaMs = 300;
            return b;
        };
        LanSyncService::setPortMasterUntukUji(master.port());
        LanClientController c;
        // The hook gives the master owner's PIN 2468 in case the controller asks for this PC's
        // owner PIN. No person at a keyboard is needed.
        c.mintaPinPemilik = [] { return std::optional<QString>(QStringLiteral("2468")); };
        c.masterIpController = QStringLiteral("127.0.0.1");
        c.masterPinController = QStringLiteral("4321");
        // The QCoro task starts at once and runs until its first suspension, so the request goes
        // out without being awaited. QTRY waits until the fake has seen it.
        QCoro::Task<LanClientController::Hasil> pertama = c.hubungkan();
        QTRY_COMPARE_WITH_TIMEOUT(master.permintaan.size(), 1, 5000);
        QVERIFY(c.sedangMenghubungkan());
        // While the first connect is still running, a second call returns sibuk straight away and
        // sends nothing.
        QCOMPARE(QCoro::waitFor(c.hubungkan()), LanClientController::Hasil::sibuk);
        // The first task is awaited only now and still ends in sukses. The request count of 1 and
        // the single success snack show the refused call added nothing.
        QCOMPARE(QCoro::waitFor(pertama), LanClientController::Hasil::sukses);
        QVERIFY(!c.sedangMenghubungkan());
        QCOMPARE(master.permintaan.size(), 1);
        // snackTexts entries read "title|message", so this counts the success snack by its full
        // text.
        QCOMPARE(env.snackTexts().count(QStringLiteral("Sinkronisasi Sempurna! 🎉|Perangkat sukses terhubung sebagai "
                                                       "Client.")),
                 1);
    }

    void connectingTwiceGivesTheSameTables()
    {
        TestEnv env;
        FakeMaster master;
        master.jawab = [](const FakePermintaan &) { return FakeBalasan{200, teks(jawabanMaster()), false}; };
        LanSyncService::setPortMasterUntukUji(master.port());
        LanClientController c;
        // After the first connect this PC has the master's owner, whose PIN the second one asks.
        c.mintaPinPemilik = [] { return std::optional<QString>(QStringLiteral("2468")); };
        c.masterIpController = QStringLiteral("127.0.0.1");
        c.masterPinController = QStringLiteral("4321");
        QCOMPARE(QCoro::waitFor(c.hubungkan()), LanClientController::Hasil::sukses);
        // The table snapshot after the first connect is kept. The second connect must give the
        // same text, which shows it replaces rows rather than adding duplicates.
        const QString sekali = isiTabelSalinan();
        QCOMPARE(QCoro::waitFor(c.hubungkan()), LanClientController::Hasil::sukses);
        QCOMPARE(isiTabelSalinan(), sekali);
        // The controller is used without a panel, so no progress dialog is ever opened.
        QCOMPARE(env.dialogs.progressOpen, 0);
    }

    void compressedAnswerGivesTheSameTables()
    {
        TestEnv env;
        FakeMaster master;
        bool padatKah = false;
        master.jawab = [&](const FakePermintaan &) {
            const QByteArray teksJawaban = teks(jawabanMaster());
            // The third field false means the fake answers. The fourth names the body's content
            // encoding, and it is set only on the second connect.
            if (!padatKah)
                return FakeBalasan{200, teksJawaban, false};
            return FakeBalasan{200, padat(teksJawaban), false, "deflate"};
        };
        LanSyncService::setPortMasterUntukUji(master.port());
        LanClientController c;
        c.mintaPinPemilik = [] { return std::optional<QString>(QStringLiteral("2468")); };
        c.masterIpController = QStringLiteral("127.0.0.1");
        c.masterPinController = QStringLiteral("4321");
        QCOMPARE(QCoro::waitFor(c.hubungkan()), LanClientController::Hasil::sukses);
        const QString polos = isiTabelSalinan();
        // Emptying the prices means the second connect must refill them from the compressed
        // answer. Otherwise the snapshot would differ from the plain one.
        db().execute("DELETE FROM table_harga");
        padatKah = true;
        // Written in pieces of 256 bytes: the answer comes from several.
        QVERIFY(teks(jawabanMaster()).size() > 3 * 256);
        QCOMPARE(QCoro::waitFor(c.hubungkan()), LanClientController::Hasil::sukses);
        QCOMPARE(isiTabelSalinan(), polos);
    }

    void refusedOrFailedConnectChangesNothing_data()
    {
        // "jawab", "mati", "diam", or "padat" (answered with the body as HTTP deflate)
        QTest::addColumn<QString>("master");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("snack");

        const QByteArray bagus = teks(jawabanMaster());
        QJsonObject salahList = jawabanMaster();
        // kemasan becomes a string instead of a list, which must be refused as invalid before
        // anything is written.
        salahList.insert("kemasan", "bukan list");
        QJsonObject salahBaris = jawabanMaster();
        // The harga list holds numbers instead of row objects.
        salahBaris.insert("harga", QJsonArray{1, 2});
        QJsonObject kurangKolom = jawabanMaster();
        // The member row has only an id. Its NOT NULL columns make the insert fail, so the snack
        // reports a save failure rather than invalid data.
        kurangKolom.insert("member", QJsonArray{row({{"id", "m9"}})}); // NOT NULL columns missing
        QJsonObject kemasanYatim = jawabanMaster();
        // The unit's id_barang names no good. The save fails, the whole copy is dropped, and the
        // local tables stay as they were.
        kemasanYatim.insert("kemasan", QJsonArray{row({{"id", "k9"},
                                                       {"id_tenant", "t"},
                                                       {"id_device", "d"},
                                                       {"id_barang", "tidak-ada"},
                                                       {"nama_kemasan", "Box"},
                                                       {"faktor_konversi", 12}})});

        // Removes one whole list from a fresh answer. Any of the five lists missing makes the
        // answer incomplete.
        const auto tanpa = [](const char *kunci) {
            QJsonObject o = jawabanMaster();
            o.remove(QLatin1String(kunci));
            return teks(o);
        };
        // QJsonArray and QJsonObject hand out copies, so the changed owner is written back into
        // users and users back into the answer. Without that, the edit would not reach the text.
        // An undefined value removes the key instead of setting it.
        const auto ownerDiubah = [](const char *kunci, const QJsonValue &nilai) {
            QJsonObject o = jawabanMaster();
            QJsonArray users = o.value("users").toArray();
            QJsonObject owner = users[0].toObject();
            if (nilai.isUndefined())
                owner.remove(QLatin1String(kunci));
            else
                owner.insert(QLatin1String(kunci), nilai);
            users[0] = owner;
            o.insert("users", users);
            return teks(o);
        };
        const QString tidakLengkap = QStringLiteral("Data Tidak Lengkap");
        const QString tidakSah = QStringLiteral("Data Tidak Sah");
        const QString gagalSimpan = QStringLiteral("Gagal Menyimpan Data");

        // 403, 429 and 500 all give the "Ditolak Master" title. The test checks that only 429 gets
        // the wait-a-minute message.
        QTest::newRow("wrong PIN") << "jawab" << 403 << QByteArray("{\"status\":\"error\"}") << "Ditolak Master";
        QTest::newRow("held back") << "jawab" << 429 << QByteArray("{\"status\":\"error\"}") << "Ditolak Master";
        QTest::newRow("server error") << "jawab" << 500 << bagus << "Ditolak Master";
        // "mati" points the service at FakeMaster::portMati(). "diam" reaches the fake, which
        // never answers, so the 300 ms ping limit set in the test ends the wait.
        QTest::newRow("master switched off") << "mati" << 0 << QByteArray() << "Koneksi Gagal 🛑";
        QTest::newRow("no answer in time") << "diam" << 0 << QByteArray() << "Koneksi Gagal 🛑";
        QTest::newRow("body not json") << "jawab" << 200 << QByteArray("<html>") << tidakSah;
        QTest::newRow("body a list") << "jawab" << 200 << QByteArray("[]") << tidakSah;
        // A device that answers 200 without the lists wipes nothing.
        QTest::newRow("empty object") << "jawab" << 200 << QByteArray("{}") << tidakLengkap;
        for (const char *kunci : {"users", "barang", "kemasan", "harga", "member"})
            QTest::newRow(qPrintable(QStringLiteral("no list ") + QLatin1String(kunci)))
                << "jawab" << 200 << tanpa(kunci) << tidakLengkap;
        QTest::newRow("list of the wrong kind") << "jawab" << 200 << teks(salahList) << tidakSah;
        QTest::newRow("row of the wrong kind") << "jawab" << 200 << teks(salahBaris) << tidakSah;
        // The owner must have a PIN in stored form, be active, not be deleted and have role OWNER.
        // Each case breaks one of these and gives "Data Tidak Lengkap".
        QTest::newRow("owner without PIN")
            << "jawab" << 200 << ownerDiubah("pin", QJsonValue::Undefined) << tidakLengkap;
        QTest::newRow("owner PIN not in stored form") << "jawab" << 200 << ownerDiubah("pin", "2468") << tidakLengkap;
        QTest::newRow("owner inactive") << "jawab" << 200 << ownerDiubah("status_user", 0) << tidakLengkap;
        QTest::newRow("owner deleted") << "jawab" << 200 << ownerDiubah("deleted_at", "2026-01-01T00:00:00.000")
                                       << tidakLengkap;
        QTest::newRow("no owner at all") << "jawab" << 200 << ownerDiubah("role", "KASIR") << tidakLengkap;
        QTest::newRow("row the table refuses") << "jawab" << 200 << teks(kurangKolom) << gagalSimpan;
        QTest::newRow("unit without its good") << "jawab" << 200 << teks(kemasanYatim) << gagalSimpan;
        // A compressed body is opened whole before anything is read from it.
        const QByteArray dipadatkan = padat(bagus);
        QByteArray bengkok = dipadatkan;
        // Flips one bit of the middle byte. For example, for a 600-byte stream byte 300 changes.
        // The damaged stream must be refused as a whole.
        bengkok[bengkok.size() / 2] = char(bengkok[bengkok.size() / 2] ^ 0x20);
        // Cutting 10 bytes, or only the last 4, from the stream must each be refused, rather than
        // read as a shorter body.
        QTest::newRow("deflate, cut short") << "padat" << 200 << dipadatkan.left(dipadatkan.size() - 10)
                                            << tidakSah;
        QTest::newRow("deflate, checksum missing") << "padat" << 200 << dipadatkan.left(dipadatkan.size() - 4)
                                                   << tidakSah;
        QTest::newRow("deflate, a bit bent") << "padat" << 200 << bengkok << tidakSah;
        // A plain JSON body sent with the deflate encoding cannot be inflated, so it is refused
        // even though the JSON itself is good.
        QTest::newRow("deflate, not compressed at all") << "padat" << 200 << bagus << tidakSah;
        // A well-formed stream that is missing the barang list gets past inflating and is then
        // refused as incomplete. This shows both checks run, in that order.
        QTest::newRow("deflate, the lists missing") << "padat" << 200 << padat(tanpa("barang")) << tidakLengkap;
    }

    void refusedOrFailedConnectChangesNothing()
    {
        QFETCH(QString, master);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, snack);

        TestEnv env;
        isiDataLokal();
        // Snapshot of this PC's tables before the connect. Every refused case must leave them
        // equal to it.
        const QString sebelum = isiTabelSalinan();
        FakeMaster fake;
        // The lambda captures the QFETCH locals by reference. They live until this test function
        // returns, which is after the connect has ended.
        fake.jawab = [&](const FakePermintaan &) {
            return FakeBalasan{status, body, master == QLatin1String("diam"),
                               master == QLatin1String("padat") ? QByteArray("deflate") : QByteArray()};
        };
        LanSyncService::setPortMasterUntukUji(master == QLatin1String("mati") ? FakeMaster::portMati() : fake.port());
        // Limits the wait for an answer so the "diam" rows end. cleanup sets it back to 0.
        LanClientController::setBatasPingUntukUji(300);
        Layar l;
        l.buka();
        l.ketik(QStringLiteral("127.0.0.1"), QStringLiteral("9999"));
        l.hubungkan();

        // Each failure shows exactly one snack, never a failure snack followed by another.
        QCOMPARE(env.snacks.size(), 1);
        QCOMPARE(env.snacks.first().title, snack);
        if (snack == QLatin1String("Ditolak Master")) {
            QCOMPARE(env.snacks.first().message, status == 429
                                                     ? QStringLiteral("Terlalu banyak PIN salah. Tunggu 1 menit, lalu "
                                                                      "coba lagi.")
                                                     : QStringLiteral("Server ditemukan, tetapi menolak koneksi."));
            QCOMPARE(env.snacks.first().tone, Tone::Orange);
        } else if (snack == QLatin1String("Data Tidak Lengkap")) {
            QCOMPARE(env.snacks.first().message,
                     QStringLiteral("Data dari Master tidak lengkap. Tidak ada data yang diubah."));
        } else if (snack == QLatin1String("Data Tidak Sah")) {
            QCOMPARE(env.snacks.first().message,
                     QStringLiteral("Data dari Master tidak sah. Tidak ada data yang diubah."));
            QCOMPARE(env.snacks.first().tone, Tone::Red);
        } else if (snack == QLatin1String("Gagal Menyimpan Data")) {
            // What failed, not that the master was out of reach.
            QVERIFY2(env.snacks.first().message.startsWith(QStringLiteral("Data Master tidak bisa disimpan: ")),
                     qPrintable(env.snacks.first().message));
            QVERIFY(!env.snacks.first().message.contains(QStringLiteral("Pastikan Master menyala")));
            QVERIFY(env.snacks.first().message.endsWith(QStringLiteral(". Tidak ada data yang diubah.")));
        } else {
            QCOMPARE(env.snacks.first().message,
                     QStringLiteral("Gagal menghubungi 127.0.0.1. Pastikan Master menyala dan jaringan stabil."));
            QCOMPARE(env.snacks.first().tone, Tone::Red);
        }
        QVERIFY(!l.panel->progressDialog());
        QCOMPARE(isiTabelSalinan(), sebelum);
        // The PC becomes a client only with the master's data in place.
        for (const char *kunci : {"is_client_mode", "master_ip", "master_pin"})
            QVERIFY2(!Preferences::contains(QLatin1String(kunci)), kunci);
        QVERIFY(env.nav.calls.isEmpty());
        // The typed address and PIN stay in the fields after a failure.
        QCOMPARE(l.panel->ipField()->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(l.panel->pinField()->text(), QStringLiteral("9999"));
    }

    // Only a plain IPv4 address or a host name is accepted. A port, path, query, scheme, user
    // part, spaces, an octet over 255, three octets or IPv6 are refused before any request.
    void onlyAPlainAddressIsAsked_data()
    {
        QTest::addColumn<QString>("alamat");
        QTest::addColumn<bool>("sah");
        QTest::newRow("IPv4") << "127.0.0.1" << true;
        QTest::newRow("host name") << "localhost" << true;
        QTest::newRow("port and path") << "127.0.0.1:8081/x?" << false;
        QTest::newRow("port") << "127.0.0.1:8081" << false;
        QTest::newRow("path") << "127.0.0.1/api" << false;
        QTest::newRow("query") << "127.0.0.1?a=1" << false;
        QTest::newRow("scheme") << "http://127.0.0.1" << false;
        QTest::newRow("user part") << "a@127.0.0.1" << false;
        QTest::newRow("words") << "10.0.0.1 lantai 2" << false;
        QTest::newRow("octet over 255") << "10.0.0.256" << false;
        QTest::newRow("three octets") << "10.0.1" << false;
        QTest::newRow("IPv6") << "::1" << false;
    }

    void onlyAPlainAddressIsAsked()
    {
        QFETCH(QString, alamat);
        QFETCH(bool, sah);
        TestEnv env;
        isiDataLokal();
        const QString sebelum = isiTabelSalinan();
        FakeMaster master;
        master.jawab = [](const FakePermintaan &) { return FakeBalasan{200, teks(jawabanMaster()), false}; };
        LanSyncService::setPortMasterUntukUji(master.port());
        // The controller is used directly so the returned Hasil can be compared. No owner-PIN hook
        // is set here.
        LanClientController c;
        c.masterIpController = alamat;
        c.masterPinController = QStringLiteral("4321");
        const LanClientController::Hasil h = QCoro::waitFor(c.hubungkan());
        if (sah) {
            QCOMPARE(h, LanClientController::Hasil::sukses);
            QCOMPARE(master.paths(), QList<QByteArray>({"/api/ping"}));
            QCOMPARE(Preferences::getString(QStringLiteral("master_ip")), alamat);
            return;
        }
        QCOMPARE(h, LanClientController::Hasil::alamatSalah);
        QVERIFY(env.hasSnack(QStringLiteral("Alamat Tidak Valid")));
        QVERIFY(master.permintaan.isEmpty());
        QCOMPARE(env.dialogs.progressOpen, 0);
        QCOMPARE(isiTabelSalinan(), sebelum);
        QVERIFY(!Preferences::contains(QStringLiteral("is_client_mode")));
        // A stored address with a port, path or query sends nothing either.
        if (alamat.contains(QRegularExpression(QStringLiteral("[:/?@ ]"))))
            QVERIFY(!LanHttp::urlMaster(alamat, QStringLiteral("ping")).isValid());
    }

    void thisPcsOwnerSaysYesFirst_data()
    {
        // The expected result is kept as an int and cast back to Hasil for the comparison.
        QTest::addColumn<QString>("jawaban"); // "" = the dialog is left
        QTest::addColumn<int>("hasil");
        QTest::addColumn<bool>("aktif"); // the owner's account is switched on
        QTest::newRow("left without a PIN") << QString() << int(LanClientController::Hasil::batal) << true;
        QTest::newRow("wrong PIN") << QStringLiteral("999999") << int(LanClientController::Hasil::pinPemilikSalah)
                                   << true;
        QTest::newRow("right PIN") << QStringLiteral("135790") << int(LanClientController::Hasil::sukses) << true;
        QTest::newRow("right PIN of a switched-off owner")
            << QStringLiteral("135790") << int(LanClientController::Hasil::pinPemilikSalah) << false;
    }

    void thisPcsOwnerSaysYesFirst()
    {
        QFETCH(QString, jawaban);
        QFETCH(int, hasil);
        QFETCH(bool, aktif);
        TestEnv env;
        isiDataLokal();
        // Every users row with role OWNER gets the hash of 135790 and, per row, an active or
        // switched-off status.
        db().execute("UPDATE users SET pin = ?, status_user = ? WHERE role = 'OWNER'",
                     {PinHash::hash(QStringLiteral("135790"), 1000), aktif ? 1 : 0});
        const QString sebelum = isiTabelSalinan();
        FakeMaster master;
        master.jawab = [](const FakePermintaan &) { return FakeBalasan{200, teks(jawabanMaster()), false}; };
        LanSyncService::setPortMasterUntukUji(master.port());
        Layar l;
        int ditanya = 0;
        // Replaces the prompt and counts calls. An empty answer returns nullopt, as if the dialog
        // were left.
        l.panel->controller()->mintaPinPemilik = [&]() -> std::optional<QString> {
            ++ditanya;
            if (jawaban.isEmpty())
                return std::nullopt;
            return jawaban;
        };
        l.buka();
        l.ketik(QStringLiteral("127.0.0.1"), QStringLiteral("4321"));
        // Calls hubungkan directly rather than pressing the button, so the returned Hasil can be
        // compared with the row.
        QCOMPARE(QCoro::waitFor(l.panel->controller()->hubungkan()), LanClientController::Hasil(hasil));
        // The owner is asked exactly once in every row, including the switched-off owner whose
        // right PIN is still refused.
        QCOMPARE(ditanya, 1);
        if (hasil == int(LanClientController::Hasil::sukses)) {
            QCOMPARE(master.paths(), QList<QByteArray>({"/api/ping"}));
            QCOMPARE(idDari("users"), QStringList({"u-kasir", "u-lama", "u-owner"}));
            return;
        }
        // Asked nothing of the master, changed nothing here.
        QVERIFY(master.permintaan.isEmpty());
        QCOMPARE(isiTabelSalinan(), sebelum);
        QVERIFY(!Preferences::contains(QStringLiteral("is_client_mode")));
        if (hasil == int(LanClientController::Hasil::pinPemilikSalah))
            QVERIFY(env.hasSnack(QStringLiteral("PIN Owner Salah"),
                                 QStringLiteral("PIN owner perangkat ini salah. Tidak ada data yang diubah.")));
        else
            QVERIFY(env.snacks.isEmpty());
    }

    void theOwnerPinPromptSpeaksIndonesian_data()
    {
        QTest::addColumn<QString>("tombol");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<bool>("dijawab");
        QTest::newRow("Lanjut with a PIN") << "Lanjut" << "135790" << true;
        QTest::newRow("Batal after typing") << "Batal" << "135790" << false;
        // Esc types "1", then presses Escape. tombol is empty, so no button click follows.
        QTest::newRow("Esc") << "" << "1" << false;
    }

    // The panel's own prompt: a title in the dialog, Indonesian buttons, the PIN hidden.
    void theOwnerPinPromptSpeaksIndonesian()
    {
        QFETCH(QString, tombol);
        QFETCH(QString, pin);
        QFETCH(bool, dijawab);
        TestEnv env;
        Layar l;
        QStringList buttons;
        QString text;
        bool hidden = false;
        // The zero-delay timer fires once mintaPinPemilik's modal dialog is running its own event
        // loop. QTRY waits until that dialog is the active modal widget.
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(qobject_cast<QDialog *>(QApplication::activeModalWidget()));
            QWidget *d = QApplication::activeModalWidget();
            // Only visible buttons are collected, so hidden ones in the dialog don't change the
            // list.
            for (auto *b : d->findChildren<QPushButton *>())
                if (b->isVisible())
                    buttons << b->text();
            // Every label's text is joined so the title can be found wherever it sits.
            for (auto *lb : d->findChildren<QLabel *>())
                text += lb->text();
            auto *field = d->findChild<QLineEdit *>();
            hidden = field && field->echoMode() == QLineEdit::Password;
            if (field)
                QTest::keyClicks(field, pin);
            if (tombol.isEmpty())
                QTest::keyClick(field ? static_cast<QWidget *>(field) : d, Qt::Key_Escape);
            // Clicks the button whose text matches the row. The Esc row's empty tombol matches
            // none.
            for (auto *b : d->findChildren<QPushButton *>())
                if (b->text() == tombol)
                    QTest::mouseClick(b, Qt::LeftButton);
            // A button not found leaves it open: close it so the checks below report that.
            QTimer::singleShot(500, d, [d] { static_cast<QDialog *>(d)->done(QDialog::Rejected); });
        });
        // Blocks until the dialog closes, then returns the typed PIN or nullopt.
        const std::optional<QString> answer = l.panel->controller()->mintaPinPemilik();
        // Sorted so the order of the buttons on screen doesn't matter.
        buttons.sort();
        QCOMPARE(buttons, QStringList({QStringLiteral("Batal"), QStringLiteral("Lanjut")}));
        QVERIFY2(text.contains(QStringLiteral("PIN Owner")), qPrintable(text));
        QVERIFY(hidden);
        QCOMPARE(answer.has_value(), dijawab);
        if (dijawab)
            QCOMPARE(*answer, pin);
    }

    void aPcWithoutAnOwnerPinIsNotAsked()
    {
        TestEnv env;
        FakeMaster master;
        master.jawab = [](const FakePermintaan &) { return FakeBalasan{200, teks(jawabanMaster()), false}; };
        LanSyncService::setPortMasterUntukUji(master.port());
        // No local data is inserted in this test. The hook records any call, and it must never be
        // called for the connect to count as passing.
        LanClientController c;
        bool ditanya = false;
        c.mintaPinPemilik = [&]() -> std::optional<QString> {
            ditanya = true;
            return std::nullopt;
        };
        c.masterIpController = QStringLiteral("127.0.0.1");
        c.masterPinController = QStringLiteral("4321");
        QCOMPARE(QCoro::waitFor(c.hubungkan()), LanClientController::Hasil::sukses);
        QVERIFY(!ditanya);
    }
};

// QTEST_MAIN creates the application and runs every private slot. The moc include is needed
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestLanClientConnect)
#include "test_lan_client_connect.moc"
