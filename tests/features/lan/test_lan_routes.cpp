// The master's LAN routes: the PIN check and the pairing and profile answers driven directly;
// a client's sale and closed shift posted over HTTP to the running server, as a till posts them.
#include "lan_lewat_server.h"
#include "core/database/penulis_latar.h"
#include "features/dashboard/controllers/home_controller.h"
#include "features/history/controllers/history_controller.h"
#include "features/lan/controllers/kunci_perangkat.h"
#include "features/lan/controllers/lan_json.h"
#include "features/lan/controllers/lan_routes.h"
#include "features/lan/controllers/local_server_controller.h"
#include "features/lan/controllers/pembatas_pin.h"
#include "features/lan_client/controllers/lan_deflate.h"
#include "features/pos/controllers/pos_controller.h"
#include "features/shift/controllers/shift_service.h"
#include "lan_fixture.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "test_env.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>
#include <QtTest>

using namespace LanFixture;

// Most cases first build a TestEnv, which gives the case its own database, preferences and the
// captured console and snack lists that the checks read; cleanup stops the local server after each
// case, and init clears the process-wide PIN throttle before it. Data-driven cases pair a _data
// slot that adds named columns and rows with a slot of the same name that fetches them by those
// names.
class TestLanRoutes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The PIN throttle is process-wide; each case starts with a clean slate.
    void init() { PembatasPin::instance().reset(); }
    // The server the posts went to, with the PIN throttle.
    void cleanup() { LocalServerController::hentikanUntukTes(); }
    // Rows cover a blank or missing master PIN, which refuses every header, and a set PIN, which
    // accepts only the same digits once blanks around either side are dropped.
    void pinCheck_data();
    void pinCheck();
    void pinNeverReachesTheConsole();
    void guessesFromManyAddressesAreSlowedTogether_data();
    void guessesFromManyAddressesAreSlowedTogether();

    // The pairing and throttle cases fix the clock with Clock::set and move it with
    // Clock::advance, so the time windows are crossed without real waiting.
    void pairedTillIsHeldByItsOwnWrongPinsOnly();
    void newTillPairsWhileOthersGuess();
    // The sale cases post raw bytes to LanLewatServer::simpanTransaksi, the same handler a till
    // reaches over HTTP, and then read the tables back to see what was written.
    void saleIsAppliedWhole();
    void stockDecrement_data();
    void stockDecrement();
    void customerCreditAndPoints_data();
    void customerCreditAndPoints();
    void saleAgainstTheMastersBooks_data();
    void saleAgainstTheMastersBooks();
    void salesAreKnownByTheirId();
    void creditOnlyOnALiveCustomer_data();
    void creditOnlyOnALiveCustomer();
    void longListOfMissingGoodsIsAnsweredInTime();
    void badSaleWritesNothing_data();
    void badSaleWritesNothing();
    void failureHalfwayRollsBack();
    void anyFieldOfAnyTypeIsAllOrNothing();
    void screensRefreshAfterAnAppliedSale();
    void saleContradictingItselfIsRefused_data();
    void saleContradictingItselfIsRefused();
    void honestSaleAfterACatalogueChange_data();
    void honestSaleAfterACatalogueChange();
    void debtWithoutACustomerIsNamed_data();
    void debtWithoutACustomerIsNamed();

    // The ping cases check what the master hands a pairing till: which rows and columns go out, in
    // which order, and in which compressed form.
    void pingHandsOutMasterData();
    void pingFailureIsPlainText_data();
    void pingFailureIsPlainText();
    void pingWritesValuesAsTheRowsHoldThem_data();
    void pingWritesValuesAsTheRowsHoldThem();
    void pingCompressedWhenTheClientTakesIt();
    void acceptEncoding_data();
    void acceptEncoding();
    void pingFormFromAcceptEncoding_data();
    void pingFormFromAcceptEncoding();
    void deflateCarriesTheTextWhole_data();
    void deflateCarriesTheTextWhole();
    void bentDeflateIsRefused_data();
    void bentDeflateIsRefused();
    void deflateBeyondTheClientsBoundIsRefused();
    void profileServesTheSixColumns();

    // The shift cases post closed shifts to LanLewatServer::simpanShift and read table_shift back.
    void shiftIsStoredOnceAsLan();
    void badShiftWritesNothing_data();
    void badShiftWritesNothing();
    void clientShiftNeverReplacesTheMastersOwn();
    void shiftContradictingItselfIsRefused_data();
    void shiftContradictingItselfIsRefused();
};

void TestLanRoutes::pinCheck_data()
{
    QTest::addColumn<QString>("milikMaster");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<bool>("diterima");
    // With no PIN stored on the master, nothing is accepted, not even an empty header matching the
    // empty PIN.
    QTest::newRow("master tanpa PIN, klien tanpa PIN") << QString() << QByteArray() << false;
    QTest::newRow("master tanpa PIN, klien membawa PIN") << QString() << QByteArray("1234") << false;
    // A PIN of blanks only counts as no PIN, so the same blanks from the client are still refused.
    QTest::newRow("master PIN spasi saja") << QStringLiteral("   ") << QByteArray("   ") << false;
    QTest::newRow("klien tanpa header") << QStringLiteral("1234") << QByteArray() << false;
    QTest::newRow("PIN lain") << QStringLiteral("1234") << QByteArray("1235") << false;
    // The comparison is exact after trimming: a longer PIN or a mere prefix of the right one is
    // refused.
    QTest::newRow("PIN lebih panjang") << QStringLiteral("1234") << QByteArray("12345") << false;
    QTest::newRow("PIN awalan saja") << QStringLiteral("1234") << QByteArray("123") << false;
    QTest::newRow("PIN sama") << QStringLiteral("1234") << QByteArray("1234") << true;
    // Blanks are trimmed on the client's side and, in the next row, on the stored side, so either
    // side may carry them.
    QTest::newRow("PIN sama berspasi") << QStringLiteral("1234") << QByteArray("  1234 ") << true;
    QTest::newRow("PIN master tersimpan berspasi") << QStringLiteral(" 1234 ") << QByteArray("1234") << true;
}

// tolakPin returns an answer only when it refuses, so an empty optional is the accepted case the
// column expects.
void TestLanRoutes::pinCheck()
{
    QFETCH(QString, milikMaster);
    QFETCH(QByteArray, header);
    QFETCH(bool, diterima);
    TestEnv env;
    // The stored lan_pin preference is what the header is compared against, so it is set before
    // the call.
    Preferences::setValue(QStringLiteral("lan_pin"), milikMaster);
    const auto tolak = LanRoutes::tolakPin(header);
    QCOMPARE(!tolak.has_value(), diterima);
    if (tolak) {
        // A refusal is always a 403 JSON answer whose status field reads error.
        QCOMPARE(tolak->status, 403);
        QCOMPARE(tolak->contentType, QByteArray("application/json"));
        const QJsonObject o = json(tolak->body);
        QCOMPARE(o.value(QStringLiteral("status")).toString(), QStringLiteral("error"));
        QVERIFY(!o.value(QStringLiteral("message")).toString().isEmpty());
        // The message must not echo the stored PIN back, so a wrong guess learns nothing from the
        // text.
        QVERIFY(!o.value(QStringLiteral("message")).toString().contains(QStringLiteral("1234")));
    }
}

void TestLanRoutes::pinNeverReachesTheConsole()
{
    TestEnv env;
    // toko() fills the shop's goods and customers so the sale posted below can be applied and
    // logged.
    toko();
    Preferences::setValue(QStringLiteral("lan_pin"), QStringLiteral("918273"));
    // One refused and one accepted PIN both run while the console is captured, so either could
    // leak into a log line.
    QVERIFY(LanRoutes::tolakPin("555555"));
    QVERIFY(!LanRoutes::tolakPin("918273"));
    // A good sale and a broken body both write log lines, which gives the scan below lines from
    // each path to look through.
    LanLewatServer::simpanTransaksi(bytes(jual()));
    LanLewatServer::simpanTransaksi("{rusak");
    for (const QString &line : env.console) {
        QVERIFY2(!line.contains(QStringLiteral("918273")), qPrintable(line));
        QVERIFY2(!line.contains(QStringLiteral("555555")), qPrintable(line));
    }
}

// Wrong PINs from all addresses together are held back, the shop's own tills go on, and the
// owner is told once per run.
void TestLanRoutes::guessesFromManyAddressesAreSlowedTogether_data()
{
    // How many distinct addresses guess; each one gets its own third and fourth octet below.
    QTest::addColumn<int>("alamat");
    // Rounds of guessing; in each round every address guesses once, in address order.
    QTest::addColumn<int>("perAlamat");
    QTest::addColumn<int>("jedaMs"); // between two guesses
    // Bounds on how many wrong guesses were actually checked and answered 403, rather than held
    // back with 429.
    QTest::addColumn<int>("minDiperiksa");
    QTest::addColumn<int>("maksDiperiksa");
    // Whether the network-wide slowdown starts, which is also whether the owner's snack is shown
    // once.
    QTest::addColumn<bool>("melambat");
    // Beyond the first 20: one check a second for the guessers, and one once for an address
    // that had given no wrong PIN yet.
    QTest::newRow("500 alamat x 4 sekaligus") << 500 << 4 << 0 << 20 << 22 << true;
    // 200 guesses at 10 ms apart span 2 s: the first 20 are checked, then about one a second plus
    // an unseen address's first guess, so at most 24 pass.
    QTest::newRow("50 alamat x 4, tiap 10 ms") << 50 << 4 << 10 << 20 << 24 << true;
    // Guesses 2 s apart each fall past the one-a-second pace, so all 25 are checked; yet 25 wrong
    // PINs inside 50 s still cross the 20 that start the slowdown.
    QTest::newRow("25 alamat, tiap 2 detik") << 25 << 1 << 2000 << 25 << 25 << true;
    // With the till's own wrong PIN below: 19 within the minute, one short of slowing down.
    QTest::newRow("18 salah dalam semenit") << 18 << 1 << 1000 << 18 << 18 << false;
    // 40 guesses 4 s apart span 160 s, so no minute holds more than 15 of them plus the till's own
    // wrong PIN, and the slowdown never starts.
    QTest::newRow("40 salah, tiap 4 detik") << 40 << 1 << 4000 << 40 << 40 << false;
    // One address guessing 30 times is stopped by its own limit after 5 checks; that is a
    // per-address hold, not the network-wide slowdown, so no snack is shown.
    QTest::newRow("satu alamat, 30 tebakan") << 1 << 30 << 0 << 5 << 5 << false;
}

// Each guessing address and the known till run against one fixed clock, so which guesses fall in
// which second and minute is exact.
void TestLanRoutes::guessesFromManyAddressesAreSlowedTogether()
{
    QFETCH(int, alamat);
    QFETCH(int, perAlamat);
    QFETCH(int, jedaMs);
    QFETCH(int, minDiperiksa);
    QFETCH(int, maksDiperiksa);
    QFETCH(bool, melambat);
    TestEnv env;
    // The fixed clock makes the window arithmetic exact; the scope guard restores the real clock
    // even when a failed check returns from the case early.
    Clock::set(QDateTime(QDate(2026, 12, 15), QTime(9, 0)));
    auto pulihkan = qScopeGuard([] { Clock::reset(); });
    Preferences::setValue(QStringLiteral("lan_pin"), QStringLiteral("246813"));
    const QString till = QStringLiteral("127.0.0.1");
    // The till is accepted first, so it is an address that has already given the right PIN and
    // must keep working through the flood.
    QVERIFY(!LanRoutes::tolakPin("246813", till));

    int diperiksa = 0;
    int n = 0;
    for (int r = 0; r < perAlamat; ++r)
        for (int a = 0; a < alamat; ++a) {
            const QString dari = QStringLiteral("127.0.%1.%2").arg(1 + a / 250).arg(2 + a % 250);
            // Each guess is a distinct PIN counting up from 100000; with at most 2000 guesses it
            // stays below 102000 and never hits the real 246813.
            const auto j = LanRoutes::tolakPin(QByteArray::number(100000 + n++), dari);
            QVERIFY(j);
            // Only two refusals may come back: 403 for a PIN that was checked and found wrong, 429
            // for one held back unchecked.
            QVERIFY2(j->status == 403 || j->status == 429, qPrintable(QString::number(j->status)));
            diperiksa += j->status == 403;
            // The clock moves after each guess, so a zero interval puts every guess in the same
            // instant.
            Clock::advance(jedaMs);
        }
    // The bounds are on checked guesses only; held-back ones do not count toward them.
    QVERIFY2(diperiksa >= minDiperiksa && diperiksa <= maksDiperiksa,
             qPrintable(QStringLiteral("%1 PIN salah diperiksa").arg(diperiksa)));
    // The till that was accepted before goes on, its own wrong PIN still checked.
    QVERIFY(!LanRoutes::tolakPin("246813", till));
    // The accepted till's own wrong PIN still gets a checked 403, not 429, so the flood did not
    // lock it out or lift it above its own mistakes.
    QCOMPARE(LanRoutes::tolakPin("000000", till)->status, 403);
    // Blanks around the right PIN are still trimmed for the known till during the slowdown.
    QVERIFY(!LanRoutes::tolakPin(" 246813 ", till));
    // A new till with the right PIN gets through within a second.
    Clock::advance(1000);
    // A second later, a fresh address with the right PIN is accepted even while the guessers are
    // still being slowed.
    QVERIFY(!LanRoutes::tolakPin("246813", QStringLiteral("127.0.9.9")));

    // Counts the snacks carrying the repeated-wrong-PIN title, so other snacks raised during the
    // case do not disturb the count.
    const auto ledakan = [&] {
        return std::count_if(env.snacks.begin(), env.snacks.end(), [](const SnackMessage &m) {
            return m.title == QStringLiteral("Percobaan PIN LAN salah berulang");
        });
    };
    // The owner is told exactly once per run, however many guesses follow the first 20.
    QCOMPARE(ledakan(), melambat ? 1 : 0);
    if (melambat) {
        const QString pesan = env.snacks.first().message;
        QVERIFY2(pesan.contains(QStringLiteral("20 PIN salah")) && pesan.contains(QStringLiteral("127.0.1.2")),
                 qPrintable(pesan));
        for (const QString &pin : {QStringLiteral("246813"), QStringLiteral("100000")})
            QVERIFY(!pesan.contains(pin));
    }

    // A quiet minute ends the run: guesses are checked again, and the next run is told anew.
    Clock::advance(61 * 1000);
    // After 61 quiet seconds the run is over, so a new address's wrong PIN is checked again and
    // answered 403.
    QCOMPARE(LanRoutes::tolakPin("999999", QStringLiteral("127.0.8.1"))->status, 403);
    // Twenty-five fresh addresses then cross the 20 again within the same instant, starting a new
    // run, so one more snack follows whether or not the first run raised one.
    for (int i = 0; i < 25; ++i)
        LanRoutes::tolakPin("999998", QStringLiteral("127.0.7.%1").arg(i + 1));
    QCOMPARE(ledakan(), melambat ? 2 : 1);
}

// A till's key lifts it above the others' guesses, never above its own wrong PINs.
void TestLanRoutes::pairedTillIsHeldByItsOwnWrongPinsOnly()
{
    TestEnv env;
    Clock::set(QDateTime(QDate(2026, 12, 15), QTime(9, 0)));
    auto pulihkan = qScopeGuard([] { Clock::reset(); });
    Preferences::setValue(QStringLiteral("lan_pin"), QStringLiteral("246813"));
    const QString till = QStringLiteral("127.0.0.1");
    // The first acceptance carries KunciPerangkat::kMinta, after which terbitkan() yields the key
    // this till presents on every later call.
    QVERIFY(!LanRoutes::tolakPin("246813", till, KunciPerangkat::kMinta));
    const QByteArray kunci = KunciPerangkat::terbitkan();
    // Others guess, from many addresses and from the till's own.
    for (int i = 0; i < 40; ++i)
        LanRoutes::tolakPin(QByteArray::number(100000 + i), QStringLiteral("127.0.3.%1").arg(i % 20 + 2));
    // Six wrong PINs from the till's own address but without its key, to show that an address's
    // wrong guesses do not hold back a keyed till.
    for (int i = 0; i < 6; ++i)
        LanRoutes::tolakPin("999999", till);
    // With its key, the right PIN passes both from the till's address and from an address that
    // guessed, so the key, not the address, decides.
    QVERIFY(!LanRoutes::tolakPin("246813", till, kunci));
    QVERIFY(!LanRoutes::tolakPin("246813", QStringLiteral("127.0.3.2"), kunci));
    // Its own wrong PINs: checked a few times, then held back like anyone's.
    QList<int> status;
    // Thirty wrong PINs carrying the key, all from the till's address, fed against the key's own
    // limit.
    for (int i = 0; i < 30; ++i)
        status << LanRoutes::tolakPin(QByteArray::number(200000 + i), till, kunci)->status;
    // Exactly kBatasSalah of them are checked and answered 403; every later one is held back with
    // 429.
    QCOMPARE(status.count(403), PembatasPin::kBatasSalah);
    QCOMPARE(status.count(429), 30 - PembatasPin::kBatasSalah);
    // Once the key is held, the right PIN from a fresh address is still refused with 429, so
    // moving address does not lift the hold.
    QCOMPARE(LanRoutes::tolakPin("246813", QStringLiteral("127.0.4.4"), kunci)->status, 429);
    // After kBlokirMs the hold on the key ends and the right PIN passes again.
    Clock::advance(PembatasPin::kBlokirMs);
    QVERIFY(!LanRoutes::tolakPin("246813", till, kunci));
}

// While addresses that guessed keep the network slowed, an address that has given no wrong PIN
// is checked at once; the guessers stay at one check a second.
void TestLanRoutes::newTillPairsWhileOthersGuess()
{
    TestEnv env;
    Clock::set(QDateTime(QDate(2026, 12, 15), QTime(9, 0)));
    auto pulihkan = qScopeGuard([] { Clock::reset(); });
    Preferences::setValue(QStringLiteral("lan_pin"), QStringLiteral("246813"));
    int diperiksa = 0;
    // 30 rounds of 25 addresses, 10 ms apart: 750 guesses over 7.5 s, all from addresses in
    // 127.0.5.x.
    for (int r = 0; r < 30; ++r)
        for (int a = 0; a < 25; ++a) {
            const auto j =
                LanRoutes::tolakPin(QByteArray::number(100000 + r * 25 + a), QStringLiteral("127.0.5.%1").arg(a + 2));
            // A refusal that is not 403 (or no refusal) counts as not checked, so only real checks
            // are tallied.
            diperiksa += j && j->status == 403;
            Clock::advance(10);
        }
    // 7.5 s of guessing: the first 20, then about one a second.
    QVERIFY2(diperiksa <= 20 + 10, qPrintable(QString::number(diperiksa)));
    // An address with no wrong PIN behind it is accepted at once with the right PIN, without the
    // one-second wait the guessers get.
    QVERIFY(!LanRoutes::tolakPin("246813", QStringLiteral("127.0.9.9")));
}

void TestLanRoutes::saleIsAppliedWhole()
{
    TestEnv env;
    toko();
    QJsonObject body = jual();
    // Customer number 081111 belongs to M1 in the shop toko() builds, with 10000 credit and 5
    // points before this sale.
    body[QStringLiteral("id_member")] = QStringLiteral("081111");
    // The credit and points worked through below: 10000 + 7000 - 2000 = 15000 owed and 5 + 3 = 8
    // points on M1 afterwards.
    body[QStringLiteral("tambah_kasbon")] = 7000;
    body[QStringLiteral("potong_kasbon")] = 2000;
    body[QStringLiteral("net_poin")] = 3;
    // A key the master's table does not have is dropped, not refused.
    QJsonArray lines = body.value(QStringLiteral("detail_transaksi")).toArray();
    // Only the second line gets the extra key, so the first line shows an ordinary line stored
    // beside it.
    QJsonObject second = lines[1].toObject();
    second[QStringLiteral("kolom_lain")] = 1;
    lines[1] = second;
    body[QStringLiteral("detail_transaksi")] = lines;
    // selaraskan is run after the body's changes, so the added credit and points agree with the
    // sale's other figures instead of being refused as a contradiction.
    selaraskan(body);

    // The handler takes the raw bytes, exactly as the HTTP route passes the posted body.
    const JawabanRute j = LanLewatServer::simpanTransaksi(bytes(body));
    QCOMPARE(j.status, 200);
    QCOMPARE(j.contentType, QByteArray("application/json"));
    // The whole answer is compared byte for byte, so its key order and wording are part of what
    // the till reads.
    QCOMPARE(j.body, QByteArray(R"({"status":"success","message":"Transaksi berhasil disimpan di Master"})"));

    // The stored sale and each line take the master's own tenant and device, not whatever the till
    // sent.
    const QVariantMap pair = DatabaseHelper::getTenantAndDevice();
    const QVariantMap trx = db().query(QStringLiteral("table_transaksi")).value(0);
    QCOMPARE(trx.value(QStringLiteral("id")).toString(), QStringLiteral("TRX-ID-1"));
    QCOMPARE(trx.value(QStringLiteral("no_faktur")).toString(), QStringLiteral("TRX-1700000000001"));
    QCOMPARE(trx.value(QStringLiteral("id_tenant")), pair.value(QStringLiteral("id_tenant")));
    QCOMPARE(trx.value(QStringLiteral("id_device")), pair.value(QStringLiteral("id_device")));
    QCOMPARE(trx.value(QStringLiteral("grand_total")).toDouble(),
             body.value(QStringLiteral("transaksi")).toObject().value(QStringLiteral("grand_total")).toDouble());
    QCOMPARE(trx.value(QStringLiteral("nama_kasir")).toString(), QStringLiteral("Sari"));

    // Lines are ordered by id, so det[1] is the second line with its qty of 3.
    const QList<QVariantMap> det = db().query(QStringLiteral("table_detail_transaksi"), {}, {}, QStringLiteral("id"));
    QCOMPARE(det.size(), 2);
    QCOMPARE(det[0].value(QStringLiteral("id_tenant")), pair.value(QStringLiteral("id_tenant")));
    QCOMPARE(det[1].value(QStringLiteral("id_device")), pair.value(QStringLiteral("id_device")));
    QCOMPARE(det[1].value(QStringLiteral("qty")).toDouble(), 3.0);
    // B1 and B2 start at 50 and 20; the sale's cuts of 2 and 3 leave 48 and 17.
    QCOMPARE(stok(QStringLiteral("B1")), 48.0);
    QCOMPARE(stok(QStringLiteral("B2")), 17.0);
    const QVariantMap m1 = memberRow(QStringLiteral("M1"));
    QCOMPARE(m1.value(QStringLiteral("kasbon_member")).toDouble(), 15000.0);
    QCOMPARE(m1.value(QStringLiteral("poin_member")).toInt(), 8);
    // M2 is another customer and must not move when M1's number is used.
    QCOMPARE(memberRow(QStringLiteral("M2")).value(QStringLiteral("kasbon_member")).toDouble(), 0.0);
    // Both the receive line and the success line name the invoice number, not the internal id.
    QVERIFY(env.console.contains(QStringLiteral("📥 Master menerima transaksi LAN: TRX-1700000000001")));
    QVERIFY(env.console.contains(QStringLiteral("🔥 Master sukses menyimpan transaksi dari LAN: TRX-1700000000001")));
}

void TestLanRoutes::stockDecrement_data()
{
    // The body's stok_potong value, or Undefined to drop the key from the body altogether.
    QTest::addColumn<QJsonValue>("stokPotong");
    QTest::addColumn<QJsonValue>("qtyB1");
    // The stock expected after the sale follows from whichever cut the master uses: stok_potong
    // when it holds entries, the lines' own quantities otherwise.
    QTest::addColumn<QString>("satuanB1"); // B1 comes in PCS and in LUSIN of 12
    QTest::addColumn<double>("stokB1");
    QTest::addColumn<double>("stokB2");
    const QJsonValue dua(2);
    const QString pcs = QStringLiteral("PCS");
    const QString lusin = QStringLiteral("LUSIN");
    // With stok_potong present the master cuts what it says: 24 base units for 2 LUSIN of 12, so
    // B1 goes 50 - 24 = 26 and B2 20 - 3 = 17.
    QTest::newRow("stok_potong dipakai") << QJsonValue(QJsonObject{{"B1", 24}, {"B2", 3}}) << dua << lusin << 26.0
                                         << 17.0;
    // Fractional cuts are kept as they are: 50 - 1.5 = 48.5.
    QTest::newRow("stok_potong pecahan") << QJsonValue(QJsonObject{{"B1", 1.5}, {"B2", 3}}) << QJsonValue(1.5) << pcs
                                         << 48.5 << 17.0;
    // An empty map, a missing key and null each fall back to the lines: qty 2 PCS of B1 gives 50 -
    // 2 = 48.
    QTest::newRow("stok_potong kosong: per baris") << QJsonValue(QJsonObject{}) << dua << pcs << 48.0 << 17.0;
    QTest::newRow("stok_potong tidak ada: per baris")
        << QJsonValue(QJsonValue::Undefined) << dua << pcs << 48.0 << 17.0;
    QTest::newRow("stok_potong null: per baris") << QJsonValue(QJsonValue::Null) << dua << pcs << 48.0 << 17.0;
    // The per-line fallback also keeps fractions: 50 - 2.5 = 47.5.
    QTest::newRow("qty pecahan per baris") << QJsonValue(QJsonValue::Null) << QJsonValue(2.5) << pcs << 47.5 << 17.0;
    // A unit the master does not know (renamed since the till read it): any of the goods' units.
    QTest::newRow("satuan tak dikenal Master")
        << QJsonValue(QJsonObject{{"B1", 24}, {"B2", 3}}) << dua << QStringLiteral("DUS") << 26.0 << 17.0;
}

void TestLanRoutes::stockDecrement()
{
    QFETCH(QJsonValue, stokPotong);
    QFETCH(QJsonValue, qtyB1);
    QFETCH(QString, satuanB1);
    QFETCH(double, stokB1);
    QFETCH(double, stokB2);
    TestEnv env;
    toko();
    // B1 gets a LUSIN packaging of 12 PCS on the master, so the LUSIN rows name a unit the master
    // knows.
    kemasan(QStringLiteral("B1"), QStringLiteral("LUSIN"), 12);
    QJsonObject body = jual();
    // Undefined means the key is left out entirely, which differs from sending null or an empty
    // map.
    if (stokPotong.isUndefined())
        body.remove(QStringLiteral("stok_potong"));
    else
        body[QStringLiteral("stok_potong")] = stokPotong;
    QJsonArray lines = body.value(QStringLiteral("detail_transaksi")).toArray();
    QJsonObject first = lines[0].toObject();
    first[QStringLiteral("qty")] = qtyB1;
    first[QStringLiteral("satuan")] = satuanB1;
    // qty is a required column; a text that SQLite keeps as text is still a stored line.
    lines[0] = first;
    body[QStringLiteral("detail_transaksi")] = lines;
    // selaraskan runs after the line's qty and unit are changed, so the sale's totals follow from
    // the edited line.
    selaraskan(body);

    const JawabanRute j = LanLewatServer::simpanTransaksi(bytes(body));
    QCOMPARE(j.status, 200);
    // The stock is read back from the master's goods rows after the sale was applied.
    QCOMPARE(stok(QStringLiteral("B1")), stokB1);
    QCOMPARE(stok(QStringLiteral("B2")), stokB2);
}

void TestLanRoutes::customerCreditAndPoints_data()
{
    QTest::addColumn<QJsonValue>("idMember");
    QTest::addColumn<QJsonValue>("tambah");
    QTest::addColumn<QJsonValue>("potong");
    QTest::addColumn<QJsonValue>("netPoin");
    QTest::addColumn<double>("kasbonM1");
    QTest::addColumn<int>("poinM1");
    const QJsonValue nol(0);
    // Without a customer, credit and points land on nobody: M1 stays at 10000 and 5 points.
    QTest::newRow("tanpa pelanggan") << QJsonValue(QJsonValue::Null) << QJsonValue(5000) << nol << QJsonValue(4)
                                     << 10000.0 << 5;
    // A new credit of 5000 on M1: 10000 + 5000 = 15000.
    QTest::newRow("kasbon baru") << QJsonValue("081111") << QJsonValue(5000) << nol << nol << 15000.0 << 5;
    // Repaying 4000 out of the change: 10000 - 4000 = 6000.
    QTest::newRow("bayar kasbon dari kembalian")
        << QJsonValue("081111") << nol << QJsonValue(4000) << nol << 6000.0 << 5;
    // Equal credit and repayment cancel: 10000 + 3000 - 3000 = 10000.
    QTest::newRow("tambah sama dengan potong")
        << QJsonValue("081111") << QJsonValue(3000) << QJsonValue(3000) << nol << 10000.0 << 5;
    // Redeemed points come off: 5 - 3 = 2.
    QTest::newRow("poin ditukar") << QJsonValue("081111") << nol << nol << QJsonValue(-3) << 10000.0 << 2;
    // A missing tambah_kasbon and a null potong_kasbon both count as 0, so only the points move: 5
    // + 2 = 7.
    QTest::newRow("bagian tak dikirim dianggap 0") << QJsonValue("081111") << QJsonValue(QJsonValue::Undefined)
                                                   << QJsonValue(QJsonValue::Null) << QJsonValue(2) << 10000.0 << 7;
    // An unknown number books nothing on M1, whatever credit and points the body carries.
    QTest::newRow("nomor tidak dikenal") << QJsonValue("089999") << QJsonValue(5000) << nol << QJsonValue(9) << 10000.0
                                         << 5;
}

void TestLanRoutes::customerCreditAndPoints()
{
    QFETCH(QJsonValue, idMember);
    QFETCH(QJsonValue, tambah);
    QFETCH(QJsonValue, potong);
    QFETCH(QJsonValue, netPoin);
    QFETCH(double, kasbonM1);
    QFETCH(int, poinM1);
    TestEnv env;
    toko();
    QJsonObject body = jual();
    body[QStringLiteral("id_member")] = idMember;
    // Undefined drops the key, so the missing-field row really sends no tambah_kasbon at all.
    if (tambah.isUndefined())
        body.remove(QStringLiteral("tambah_kasbon"));
    else
        body[QStringLiteral("tambah_kasbon")] = tambah;
    body[QStringLiteral("potong_kasbon")] = potong;
    body[QStringLiteral("net_poin")] = netPoin;
    selaraskan(body);
    const JawabanRute j = LanLewatServer::simpanTransaksi(bytes(body));
    // The answer's body is printed on failure, so a refusal shows its own reason.
    QVERIFY2(j.status == 200, j.body.constData());
    const QVariantMap m1 = memberRow(QStringLiteral("M1"));
    QCOMPARE(m1.value(QStringLiteral("kasbon_member")).toDouble(), kasbonM1);
    QCOMPARE(m1.value(QStringLiteral("poin_member")).toInt(), poinM1);
    // M2 must stay at zero credit and points in every row.
    const QVariantMap m2 = memberRow(QStringLiteral("M2"));
    QCOMPARE(m2.value(QStringLiteral("kasbon_member")).toDouble(), 0.0);
    QCOMPARE(m2.value(QStringLiteral("poin_member")).toInt(), 0);
}

// A client's sale is stored whole against whatever the master holds now: goods deleted since,
// a number several customers share, a credit repaid here meanwhile. Figures never go below 0
// and move on exactly one customer.
void TestLanRoutes::saleAgainstTheMastersBooks_data()
{
    QTest::addColumn<QStringList>("hapus"); // goods deleted on the master before the sale
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<double>("stokB1"); // -1: the row is gone
    QTest::addColumn<double>("stokB2");
    QTest::addColumn<double>("kasbonM1"); // M1 and M3 share 081111; M1 is the older
    QTest::addColumn<int>("poinM1");
    QTest::addColumn<double>("kasbonM3");
    QTest::addColumn<QString>("log");   // a console line that must appear, or ""
    QTest::addColumn<QString>("snack"); // the owner's snack bar text, or "" for none

    // Builds a sale from jual(), applies the row's change, then runs selaraskan so the figures
    // agree with the change.
    auto body = [](const std::function<void(QJsonObject &)> &fn) {
        QJsonObject b = jual();
        fn(b);
        selaraskan(b);
        return b;
    };
    // Sets customer 081111 with the given credit and points; an Undefined row leaves id_member_row
    // out, as a till that sends no id does.
    auto member = [](QJsonObject &b, const QJsonValue &row, double tambah, double potong, int poin) {
        b[QStringLiteral("id_member")] = QStringLiteral("081111");
        if (!row.isUndefined())
            b[QStringLiteral("id_member_row")] = row;
        b[QStringLiteral("tambah_kasbon")] = tambah;
        b[QStringLiteral("potong_kasbon")] = potong;
        b[QStringLiteral("net_poin")] = poin;
    };
    const QStringList none;
    // B2 is deleted: B1 is still cut to 48, B2's row stays gone, and the console names the missing
    // goods; no snack is shown.
    QTest::newRow("barang dihapus di Master") << QStringList{"B2"} << jual() << 48.0 << -1.0 << 10000.0 << 5 << 1000.0
                                              << QStringLiteral("Barang B2 tidak ada di Master") << "";
    // The same with stok_potong removed so the cut comes from the lines, this time with B1 deleted
    // and B2 cut to 17.
    QTest::newRow("barang dihapus, stok per baris")
        << QStringList{"B1"} << body([](QJsonObject &b) { b.remove(QStringLiteral("stok_potong")); }) << -1.0 << 17.0
        << 10000.0 << 5 << 1000.0 << QStringLiteral("Barang B1 tidak ada di Master") << "";
    // With both goods deleted the sale is still stored; the log says their stock was skipped.
    QTest::newRow("semua barang dihapus") << QStringList{"B1", "B2"} << jual() << -1.0 << -1.0 << 10000.0 << 5 << 1000.0
                                          << QStringLiteral("stoknya dilewati") << "";
    // A shared number with no id goes to the older holder, M1: 10000 + 3000 = 13000 and 5 + 2 = 7
    // points.
    QTest::newRow("nomor bersama, till lama tanpa id")
        << none << body([&](QJsonObject &b) { member(b, QJsonValue::Undefined, 3000, 0, 2); }) << 48.0 << 17.0
        << 13000.0 << 7 << 1000.0 << ""
        << "";
    // id_member_row naming M3 picks the second holder: M3 goes 1000 + 3000 = 4000 and M1 does not
    // move.
    QTest::newRow("nomor bersama, id menyebut yang kedua")
        << none << body([&](QJsonObject &b) { member(b, QStringLiteral("M3"), 3000, 0, 2); }) << 48.0 << 17.0 << 10000.0
        << 5 << 4000.0 << ""
        << "";
    // An id the master does not have falls back to the number, which leads to M1: 13000.
    QTest::newRow("id tidak dikenal: nomornya dipakai")
        << none << body([&](QJsonObject &b) { member(b, QStringLiteral("M-HILANG"), 3000, 0, 0); }) << 48.0 << 17.0
        << 13000.0 << 5 << 1000.0 << ""
        << "";
    // A null id also falls back to the number: M1 repays 4000, 10000 - 4000 = 6000.
    QTest::newRow("id null: nomornya dipakai")
        << none << body([&](QJsonObject &b) { member(b, QJsonValue::Null, 0, 4000, 0); }) << 48.0 << 17.0 << 6000.0 << 5
        << 1000.0 << ""
        << "";
    // M3 owes 1000 here but the till repays 5000: the figure stops at 0, and the log and snack
    // name the 5000 - 1000 = 4000 not applied.
    QTest::newRow("kasbon sudah lunas di Master")
        << none << body([&](QJsonObject &b) { member(b, QStringLiteral("M3"), 0, 5000, 0); }) << 48.0 << 17.0 << 10000.0
        << 5 << 0.0 << QStringLiteral("melebihi sisa kasbon") << QStringLiteral("Rp 4.000");
    // M1 owes 10000, adds 2000 and repays 15000: 12000 owed, so 15000 - 12000 = 3000 is beyond it;
    // credit ends at 0 and the snack names Rp 3.000.
    QTest::newRow("bayar kasbon melebihi sisa, dengan kasbon baru")
        << none << body([&](QJsonObject &b) { member(b, QJsonValue::Undefined, 2000, 15000, 0); }) << 48.0 << 17.0
        << 0.0 << 5 << 1000.0 << QStringLiteral("melebihi sisa kasbon") << QStringLiteral("Rp 3.000");
    // Repaying exactly the 10000 owed leaves 0 with no log line and no snack.
    QTest::newRow("bayar kasbon tepat lunas")
        << none << body([&](QJsonObject &b) { member(b, QJsonValue::Undefined, 0, 10000, 0); }) << 48.0 << 17.0 << 0.0
        << 5 << 1000.0 << ""
        << "";
    // Redeemed at the till beyond what the master holds: used up, and the owner is told once.
    QTest::newRow("poin ditukar melebihi yang tersimpan")
        << none << body([&](QJsonObject &b) { member(b, QJsonValue::Undefined, 0, 0, -9); }) << 48.0 << 17.0 << 10000.0
        << 0 << 1000.0 << "tukar poin melebihi poin member di Master (5). Kelebihan 4 poin"
        << "Kelebihan 4 poin tidak dicatat";
    // The owner changed the customer's number since the till last read it: no customer holds
    // the sale's number any more, and the id still names them.
    QTest::newRow("nomor berubah di Master, id masih dikenal") << none << body([&](QJsonObject &b) {
        // The id names M3 while the number is changed to one nobody holds, so M3 takes the credit:
        // 1000 + 3000 = 4000, with no warning.
        member(b, QStringLiteral("M3"), 3000, 0, 0);
        b[QStringLiteral("id_member")] = QStringLiteral("089999");
    }) << 48.0 << 17.0 << 10000.0 << 5 << 4000.0 << ""
                                                               << "";
    // An unknown number and no id: nothing is booked on anyone, and the log and snack name the
    // number.
    QTest::newRow("nomor tidak dikenal") << none << body([&](QJsonObject &b) {
        member(b, QJsonValue::Undefined, 3000, 0, 2);
        b[QStringLiteral("id_member")] = QStringLiteral("089999");
    }) << 48.0 << 17.0 << 10000.0 << 5 << 1000.0
                                         << QStringLiteral("Pelanggan dengan nomor tersebut tidak ada")
                                         << QStringLiteral("nomor 089999 yang tidak ada di Master");
}

void TestLanRoutes::saleAgainstTheMastersBooks()
{
    QFETCH(QStringList, hapus);
    QFETCH(QJsonObject, body);
    QFETCH(double, stokB1);
    QFETCH(double, stokB2);
    QFETCH(double, kasbonM1);
    QFETCH(int, poinM1);
    QFETCH(double, kasbonM3);
    QFETCH(QString, log);
    QFETCH(QString, snack);
    TestEnv env;
    toko();
    // Adds M3 sharing 081111 with 1000 credit and no points, so M1 is the older holder of the
    // number.
    member(QStringLiteral("M3"), QStringLiteral("081111"), 1000, 0);
    // The goods rows were sent to the cloud before; the sale's stock change must be sent anew.
    db().execute(QStringLiteral("UPDATE table_barang SET is_sync = 1, updated_at = '2026-01-01T00:00:00.000'"));
    // Goods are deleted after the sync flags were set, so only the surviving rows can show the
    // reset.
    for (const QString &id : hapus)
        db().execute(QStringLiteral("DELETE FROM table_barang WHERE id = ?"), {id});
    // A till that believes its sale went to the cloud already: the master has not sent it.
    QJsonObject trx = body.value(QStringLiteral("transaksi")).toObject();
    trx[QStringLiteral("is_sync")] = 1;
    body[QStringLiteral("transaksi")] = trx;

    // The sale is posted once, then the same body is posted again at the end.
    const JawabanRute j = LanLewatServer::simpanTransaksi(bytes(body));
    QVERIFY2(j.status == 200, j.body.constData());
    QCOMPARE(json(j.body).value(QStringLiteral("message")).toString(),
             QStringLiteral("Transaksi berhasil disimpan di Master"));
    QCOMPARE(count(QStringLiteral("table_transaksi")), 1);
    QCOMPARE(count(QStringLiteral("table_detail_transaksi")), 2);
    // The stored sale and all its lines are marked unsent, whatever is_sync the till sent.
    QCOMPARE(db().scalar(QStringLiteral("SELECT is_sync FROM table_transaksi")).toInt(), 0);
    QCOMPARE(db().scalar(QStringLiteral("SELECT MAX(is_sync) FROM table_detail_transaksi")).toInt(), 0);
    for (const auto &[id, harus] : {std::pair{QStringLiteral("B1"), stokB1}, std::pair{QStringLiteral("B2"), stokB2}}) {
        const QList<QVariantMap> row =
            db().rawQuery(QStringLiteral("SELECT stok, is_sync, updated_at FROM table_barang WHERE id = ?"), {id});
        // An expected stock of -1 means the goods row must be absent; any other value means it
        // must still exist.
        QCOMPARE(row.isEmpty(), harus < 0);
        if (row.isEmpty())
            continue;
        QCOMPARE(row[0].value(QStringLiteral("stok")).toDouble(), harus);
        // A cut goods row is marked unsent and its updated_at moved past the old stamp, so its
        // stock change goes to the cloud again.
        QCOMPARE(row[0].value(QStringLiteral("is_sync")).toInt(), 0);
        QVERIFY(row[0].value(QStringLiteral("updated_at")).toString() > QStringLiteral("2026-01-01T00:00:00.000"));
    }
    const QVariantMap m1 = memberRow(QStringLiteral("M1"));
    QCOMPARE(m1.value(QStringLiteral("kasbon_member")).toDouble(), kasbonM1);
    QCOMPARE(m1.value(QStringLiteral("poin_member")).toInt(), poinM1);
    QCOMPARE(memberRow(QStringLiteral("M3")).value(QStringLiteral("kasbon_member")).toDouble(), kasbonM3);
    QCOMPARE(memberRow(QStringLiteral("M2")).value(QStringLiteral("kasbon_member")).toDouble(), 0.0);
    // The expected log line must also name this sale's invoice number.
    if (!log.isEmpty())
        QVERIFY2(std::any_of(env.console.begin(), env.console.end(),
                             [&](const QString &l) { return l.contains(log) && l.contains("TRX-1700000000001"); }),
                 qPrintable(env.console.join('\n')));
    if (snack.isEmpty()) {
        QVERIFY(env.snacks.isEmpty());
    } else {
        // At most one snack, and its title contains the word Client with blanks around it.
        QCOMPARE(env.snacks.size(), 1);
        QVERIFY2(env.snacks[0].title.contains(QStringLiteral(" Client ")), qPrintable(env.snacks[0].title));
        QVERIFY2(env.snacks[0].message.contains(snack), qPrintable(env.snacks[0].message));
    }
    // The same sale sent again changes nothing and tells the owner nothing more.
    QCOMPARE(LanLewatServer::simpanTransaksi(bytes(body)).status, 200);
    // The resend leaves M1's credit where the first post put it.
    QCOMPARE(memberRow(QStringLiteral("M1")).value(QStringLiteral("kasbon_member")).toDouble(), kasbonM1);
    QCOMPARE(env.snacks.size(), snack.isEmpty() ? 0 : 1);
}

// Goods the master lacks cost one look each: a sale of as many lines as it may have, nearly all
// naming goods deleted on the master, is stored and answered within a till's time-out of 8 s, the goods
// the master has lowered as usual.
void TestLanRoutes::longListOfMissingGoodsIsAnsweredInTime()
{
    TestEnv env;
    toko();
    QJsonObject b = jual();
    QJsonObject potong = b.value(QStringLiteral("stok_potong")).toObject();
    QJsonArray lines = b.value(QStringLiteral("detail_transaksi")).toArray();
    // As many lines as a sale may have, all but two naming goods deleted on the master.
    for (int i = 0; lines.size() < 2000; ++i) {
        // Ids run HILANG-000000 upward, zero-padded to six digits, so each line names a distinct
        // absent goods id and a distinct line id.
        const QString id = QStringLiteral("HILANG-%1").arg(i, 6, 10, QLatin1Char('0'));
        lines.append(detail(QStringLiteral("TRX-ID-1"), id + QStringLiteral("-D"), id, 1));
        // Each absent goods also gets a cut of 1 in stok_potong, matching its one-unit line so the
        // cut agrees with the lines.
        potong[id] = 1;
    }
    b[QStringLiteral("detail_transaksi")] = lines;
    b[QStringLiteral("stok_potong")] = potong;
    selaraskan(b);
    const QByteArray isi = bytes(b);
    // The 2000-line body is checked to stay below 8 MiB before it is posted.
    QVERIFY(isi.size() < 8 * 1024 * 1024);
    QElapsedTimer t;
    t.start();
    // The timer covers only the handler's call, not building the body.
    const JawabanRute j = LanLewatServer::simpanTransaksi(isi);
    const qint64 ms = t.elapsed();
    QVERIFY2(j.status == 200, j.body.constData());
    QVERIFY2(ms < 8000, qPrintable(QStringLiteral("%1 ms").arg(ms)));
    QCOMPARE(count(QStringLiteral("table_transaksi")), 1);
    // The two real lines still cut B1 and B2 to 48 and 17 among all the missing goods.
    QCOMPARE(stok(QStringLiteral("B1")), 48.0);
    QCOMPARE(stok(QStringLiteral("B2")), 17.0);
}

// M1 (older) and M3 share 081111; a deleted customer's row never takes credit or points,
// whether the till names it by id or only its number is left on it.
void TestLanRoutes::creditOnlyOnALiveCustomer_data()
{
    QTest::addColumn<QStringList>("dihapus");
    QTest::addColumn<QJsonValue>("idBaris");
    QTest::addColumn<double>("kasbonM1");
    QTest::addColumn<double>("kasbonM3");
    QTest::addColumn<int>("poinM3");
    const QJsonValue tanpa(QJsonValue::Undefined);
    // M1 is soft-deleted and no id is sent: M3, the live holder of the number, takes 1000 + 3000 =
    // 4000 and 0 + 2 points.
    QTest::newRow("yang lama dihapus: yang hidup") << QStringList{"M1"} << tanpa << 10000.0 << 4000.0 << 2;
    // The id names the deleted M1: it is passed over and the number leads to M3 as before.
    QTest::newRow("id menyebut yang dihapus: nomornya")
        << QStringList{"M1"} << QJsonValue("M1") << 10000.0 << 4000.0 << 2;
    // Both holders deleted: nobody takes anything, so M3 stays at 1000 credit and 0 points.
    QTest::newRow("semua dengan nomor itu dihapus")
        << QStringList{"M1", "M3"} << QJsonValue("M3") << 10000.0 << 1000.0 << 0;
}

void TestLanRoutes::creditOnlyOnALiveCustomer()
{
    QFETCH(QStringList, dihapus);
    QFETCH(QJsonValue, idBaris);
    QFETCH(double, kasbonM1);
    QFETCH(double, kasbonM3);
    QFETCH(int, poinM3);
    TestEnv env;
    toko();
    member(QStringLiteral("M3"), QStringLiteral("081111"), 1000, 0);
    // Deletion here is a deleted_at stamp; the rows stay in the table and are read back below.
    for (const QString &id : dihapus)
        db().execute(QStringLiteral("UPDATE table_member SET deleted_at = '2026-12-01T10:00:00.000' WHERE id = ?"),
                     {id});
    QJsonObject body = jual();
    body[QStringLiteral("id_member")] = QStringLiteral("081111");
    if (!idBaris.isUndefined())
        body[QStringLiteral("id_member_row")] = idBaris;
    body[QStringLiteral("tambah_kasbon")] = 3000;
    body[QStringLiteral("net_poin")] = 2;
    selaraskan(body);
    const JawabanRute j = LanLewatServer::simpanTransaksi(bytes(body));
    QVERIFY2(j.status == 200, j.body.constData());
    QCOMPARE(memberRow(QStringLiteral("M1")).value(QStringLiteral("kasbon_member")).toDouble(), kasbonM1);
    // M1 keeps its 5 points in every row, deleted or not.
    QCOMPARE(memberRow(QStringLiteral("M1")).value(QStringLiteral("poin_member")).toInt(), 5);
    QCOMPARE(memberRow(QStringLiteral("M3")).value(QStringLiteral("kasbon_member")).toDouble(), kasbonM3);
    QCOMPARE(memberRow(QStringLiteral("M3")).value(QStringLiteral("poin_member")).toInt(), poinM3);
}

void TestLanRoutes::salesAreKnownByTheirId()
{
    TestEnv env;
    toko();
    QJsonObject body = jual();
    body[QStringLiteral("id_member")] = QStringLiteral("081111");
    body[QStringLiteral("tambah_kasbon")] = 5000;
    selaraskan(body);
    // The first post applies the sale: M1's credit goes 10000 + 5000 = 15000.
    QCOMPARE(LanLewatServer::simpanTransaksi(bytes(body)).status, 200);

    // The same sale sent again (same id) is acknowledged and applied once.
    JawabanRute j = LanLewatServer::simpanTransaksi(bytes(body));
    QCOMPARE(j.status, 200);
    // A resend of a known id gets a different success message, so the till knows it was already
    // stored.
    QCOMPARE(j.body, QByteArray(R"({"status":"success","message":"Transaksi sudah ada di Master"})"));
    QCOMPARE(count(QStringLiteral("table_transaksi")), 1);
    QCOMPARE(count(QStringLiteral("table_detail_transaksi")), 2);
    QCOMPARE(stok(QStringLiteral("B1")), 48.0);
    // Still 15000, not 20000: the credit was applied once.
    QCOMPARE(memberRow(QStringLiteral("M1")).value(QStringLiteral("kasbon_member")).toDouble(), 15000.0);
    QVERIFY(env.console.contains(QStringLiteral("ℹ️ Transaksi TRX-1700000000001 sudah ada di Master, dilewati.")));

    // Another till's sale made in the same millisecond carries the same invoice number: it is
    // a sale of its own and is stored too.
    j = LanLewatServer::simpanTransaksi(
        bytes(jual(QStringLiteral("TRX-ID-LAIN"), QStringLiteral("TRX-1700000000001"))));
    // Sales are matched by their id alone; a shared invoice number does not make a second sale a
    // duplicate.
    QCOMPARE(j.status, 200);
    QCOMPARE(j.body, QByteArray(R"({"status":"success","message":"Transaksi berhasil disimpan di Master"})"));
    QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM table_transaksi WHERE no_faktur = ?"),
                         {QStringLiteral("TRX-1700000000001")})
                 .toInt(),
             2);
    QCOMPARE(count(QStringLiteral("table_detail_transaksi")), 4);
    // The second sale cuts B1 by 2 again: 48 - 2 = 46.
    QCOMPARE(stok(QStringLiteral("B1")), 46.0);
}

void TestLanRoutes::badSaleWritesNothing_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("pesan");
    // Each row starts from a valid second sale TRX-ID-2 for M1 with 5000 credit and 4 points, made
    // consistent by selaraskan before fn breaks one thing, so only fn's change can cause the 400.
    auto ubah = [](const std::function<void(QJsonObject &)> &fn) {
        QJsonObject b = jual(QStringLiteral("TRX-ID-2"), QStringLiteral("TRX-2"));
        b[QStringLiteral("id_member")] = QStringLiteral("081111");
        b[QStringLiteral("tambah_kasbon")] = 5000;
        b[QStringLiteral("net_poin")] = 4;
        selaraskan(b);
        fn(b);
        return bytes(b);
    };
    // Edits the transaksi object by copy, change and write back, since value() returns a copy.
    auto ubahTrx = [&](const std::function<void(QJsonObject &)> &fn) {
        return ubah([&](QJsonObject &b) {
            QJsonObject t = b.value(QStringLiteral("transaksi")).toObject();
            fn(t);
            b[QStringLiteral("transaksi")] = t;
        });
    };
    // Edits the second line the same way, leaving the first line untouched.
    auto ubahBaris = [&](const std::function<void(QJsonObject &)> &fn) {
        return ubah([&](QJsonObject &b) {
            QJsonArray lines = b.value(QStringLiteral("detail_transaksi")).toArray();
            QJsonObject d = lines[1].toObject();
            fn(d);
            lines[1] = d;
            b[QStringLiteral("detail_transaksi")] = lines;
        });
    };
    // Cut-off JSON, an empty body and an array are all refused as not a JSON object.
    QTest::newRow("bukan JSON") << QByteArray("{\"transaksi\": ") << QStringLiteral("bukan objek JSON");
    QTest::newRow("kosong") << QByteArray() << QStringLiteral("bukan objek JSON");
    QTest::newRow("daftar, bukan objek") << QByteArray("[1,2]") << QStringLiteral("bukan objek JSON");
    QTest::newRow("tanpa transaksi") << ubah([](QJsonObject &b) { b.remove(QStringLiteral("transaksi")); })
                                     << QStringLiteral("Data transaksi");
    QTest::newRow("transaksi bukan objek")
        << ubah([](QJsonObject &b) { b[QStringLiteral("transaksi")] = QStringLiteral("TRX-2"); })
        << QStringLiteral("Data transaksi");
    QTest::newRow("transaksi tanpa id") << ubahTrx([](QJsonObject &t) { t.remove(QStringLiteral("id")); })
                                        << QStringLiteral("tanpa id");
    // An id of blanks only counts as no id.
    QTest::newRow("id kosong") << ubahTrx([](QJsonObject &t) { t[QStringLiteral("id")] = QStringLiteral(" "); })
                               << QStringLiteral("tanpa id");
    QTest::newRow("tanpa no_faktur") << ubahTrx([](QJsonObject &t) { t.remove(QStringLiteral("no_faktur")); })
                                     << QStringLiteral("no_faktur");
    QTest::newRow("kolom wajib hilang") << ubahTrx([](QJsonObject &t) { t.remove(QStringLiteral("grand_total")); })
                                        << QStringLiteral("grand_total");
    // A nested object where a column value belongs is refused and named by its column.
    QTest::newRow("nilai kolom bertingkat") << ubahTrx([](QJsonObject &t) {
        t[QStringLiteral("catatan")] = QJsonObject{{"x", 1}};
    }) << QStringLiteral("catatan");
    QTest::newRow("detail bukan daftar") << ubah([](QJsonObject &b) {
        b[QStringLiteral("detail_transaksi")] = QJsonObject{};
    }) << QStringLiteral("detail_transaksi");
    QTest::newRow("baris detail bukan objek")
        << ubah([](QJsonObject &b) { b[QStringLiteral("detail_transaksi")] = QJsonArray{1}; })
        << QStringLiteral("detail_transaksi");
    // A line pointing at another sale's id is refused, so lines cannot be slipped onto a different
    // sale.
    QTest::newRow("baris kedua milik transaksi lain")
        << ubahBaris([](QJsonObject &d) { d[QStringLiteral("id_transaksi")] = QStringLiteral("TRX-LAIN"); })
        << QStringLiteral("milik transaksi lain");
    QTest::newRow("baris kedua tanpa satuan")
        << ubahBaris([](QJsonObject &d) { d.remove(QStringLiteral("satuan")); }) << QStringLiteral("satuan");
    // The pair is set only on lines that carry it; a line without it is not stored half-made.
    QTest::newRow("baris kedua tanpa id_tenant")
        << ubahBaris([](QJsonObject &d) { d.remove(QStringLiteral("id_tenant")); }) << QStringLiteral("id_tenant");
    // The second line reuses an id already taken within this sale.
    QTest::newRow("baris kedua id ganda")
        << ubahBaris([](QJsonObject &d) { d[QStringLiteral("id")] = QStringLiteral("TRX-ID-2-D1"); })
        << QStringLiteral("id yang sudah ada");
    // The second line reuses a line id already stored by the sale applied in setup.
    QTest::newRow("baris memakai id baris transaksi lain")
        << ubahBaris([](QJsonObject &d) { d[QStringLiteral("id")] = QStringLiteral("TRX-ID-1-D1"); })
        << QStringLiteral("id yang sudah ada");
    // An empty line list is refused as a sale without lines, while a missing one is named as
    // detail_transaksi.
    QTest::newRow("tanpa baris") << ubah([](QJsonObject &b) { b[QStringLiteral("detail_transaksi")] = QJsonArray{}; })
                                 << QStringLiteral("tanpa baris");
    QTest::newRow("detail tidak ada") << ubah([](QJsonObject &b) { b.remove(QStringLiteral("detail_transaksi")); })
                                      << QStringLiteral("detail_transaksi");
    // Numbers where numbers belong, texts where texts belong.
    QTest::newRow("grand_total teks") << ubahTrx([](QJsonObject &t) {
        t[QStringLiteral("grand_total")] = QStringLiteral("25000");
    }) << QStringLiteral("grand_total");
    // A number in a text column is refused like text in a number column.
    QTest::newRow("nama_kasir angka") << ubahTrx([](QJsonObject &t) { t[QStringLiteral("nama_kasir")] = 7; })
                                      << QStringLiteral("nama_kasir");
    // total_item must be whole, so 1.5 is refused.
    QTest::newRow("total_item pecahan") << ubahTrx([](QJsonObject &t) { t[QStringLiteral("total_item")] = 1.5; })
                                        << QStringLiteral("total_item");
    // A boolean is not accepted as a number.
    QTest::newRow("bayar benar/salah") << ubahTrx([](QJsonObject &t) { t[QStringLiteral("bayar")] = true; })
                                       << QStringLiteral("bayar");
    QTest::newRow("no_faktur angka") << ubahTrx([](QJsonObject &t) { t[QStringLiteral("no_faktur")] = 17; })
                                     << QStringLiteral("no_faktur");
    // A numeric id is refused as if there were none.
    QTest::newRow("id angka") << ubahTrx([](QJsonObject &t) { t[QStringLiteral("id")] = 17; })
                              << QStringLiteral("tanpa id");
    QTest::newRow("qty teks") << ubahBaris([](QJsonObject &d) { d[QStringLiteral("qty")] = QStringLiteral("2"); })
                              << QStringLiteral("qty");
    // qty must be above zero: both 0 and -3 are refused.
    QTest::newRow("qty nol") << ubahBaris([](QJsonObject &d) { d[QStringLiteral("qty")] = 0; })
                             << QStringLiteral("qty");
    QTest::newRow("qty negatif") << ubahBaris([](QJsonObject &d) { d[QStringLiteral("qty")] = -3; })
                                 << QStringLiteral("qty");
    QTest::newRow("harga_jual teks") << ubahBaris([](QJsonObject &d) {
        d[QStringLiteral("harga_jual")] = QStringLiteral("lima ribu");
    }) << QStringLiteral("harga_jual");
    QTest::newRow("id_barang angka") << ubahBaris([](QJsonObject &d) { d[QStringLiteral("id_barang")] = 2; })
                                     << QStringLiteral("id_barang");
    // A negative cut and a text cut in stok_potong are both refused and named by that key.
    QTest::newRow("stok_potong negatif") << ubah([](QJsonObject &b) {
        b[QStringLiteral("stok_potong")] = QJsonObject{{"B1", -40}, {"B2", 3}};
    }) << QStringLiteral("stok_potong");
    QTest::newRow("stok_potong teks") << ubah([](QJsonObject &b) {
        b[QStringLiteral("stok_potong")] = QJsonObject{{"B1", "banyak"}, {"B2", 3}};
    }) << QStringLiteral("stok_potong");
    // Finite but beyond any shop: a crafted body must not invert a debt or overflow a figure.
    QTest::newRow("tambah_kasbon 1e12+1")
        << ubah([](QJsonObject &b) { b[QStringLiteral("tambah_kasbon")] = 1e12 + 1; }) << QStringLiteral("batas");
    // Credit, repayment and points beyond their bounds are refused with a message mentioning
    // batas, whatever the sign.
    QTest::newRow("potong_kasbon 1e15") << ubah([](QJsonObject &b) { b[QStringLiteral("potong_kasbon")] = 1e15; })
                                        << QStringLiteral("batas");
    QTest::newRow("potong_kasbon 1.7e308")
        << ubah([](QJsonObject &b) { b[QStringLiteral("potong_kasbon")] = 1.7e308; }) << QStringLiteral("batas");
    QTest::newRow("net_poin 1e15") << ubah([](QJsonObject &b) { b[QStringLiteral("net_poin")] = 1e15; })
                                   << QStringLiteral("batas");
    QTest::newRow("net_poin -1e9-1") << ubah([](QJsonObject &b) { b[QStringLiteral("net_poin")] = -1e9 - 1; })
                                     << QStringLiteral("batas");
    QTest::newRow("stok_potong 1.7e308") << ubah([](QJsonObject &b) {
        b[QStringLiteral("stok_potong")] = QJsonObject{{"B1", 1.7e308}};
    }) << QStringLiteral("batas");
    // Oversized figures inside the sale record are named by their column instead.
    QTest::newRow("grand_total 1e300") << ubahTrx([](QJsonObject &t) { t[QStringLiteral("grand_total")] = 1e300; })
                                       << QStringLiteral("grand_total");
    QTest::newRow("kembalian -1e13") << ubahTrx([](QJsonObject &t) { t[QStringLiteral("kembalian")] = -1e13; })
                                     << QStringLiteral("kembalian");
    QTest::newRow("qty 1.7e308") << ubahBaris([](QJsonObject &d) { d[QStringLiteral("qty")] = 1.7e308; })
                                 << QStringLiteral("qty");
    QTest::newRow("harga_jual 1e12+1") << ubahBaris([](QJsonObject &d) { d[QStringLiteral("harga_jual")] = 1e12 + 1; })
                                       << QStringLiteral("harga_jual");
    // The text NaN is refused as not a number, not parsed into one.
    QTest::newRow("tambah_kasbon NaN sebagai teks")
        << ubah([](QJsonObject &b) { b[QStringLiteral("tambah_kasbon")] = QStringLiteral("NaN"); })
        << QStringLiteral("angka");
    // Figures a shop never has, and cuts its own lines do not explain.
    for (const char *kolom : {"grand_total", "bayar", "total_qty", "total_item"})
        QTest::newRow(qPrintable(QStringLiteral("%1 negatif").arg(QLatin1String(kolom))))
            << ubahTrx([&](QJsonObject &t) { t[QLatin1String(kolom)] = -25000; }) << QString::fromLatin1(kolom);
    // Negative line figures, one row per column; kolom is captured by reference, which holds
    // because ubahBaris runs fn before the loop moves on.
    for (const char *kolom : {"harga_jual", "harga_modal", "subtotal", "diskon"})
        QTest::newRow(qPrintable(QStringLiteral("baris kedua %1 negatif").arg(QLatin1String(kolom))))
            << ubahBaris([&](QJsonObject &d) { d[QLatin1String(kolom)] = -1; }) << QString::fromLatin1(kolom);
    // New credit may not exceed the sale's 25000 total: 25001 is one over.
    QTest::newRow("kasbon baru melebihi grand_total")
        << ubah([](QJsonObject &b) { b[QStringLiteral("tambah_kasbon")] = 25001; }) << QStringLiteral("grand_total");
    QTest::newRow("kasbon 1e12 pada jual 25.000")
        << ubah([](QJsonObject &b) { b[QStringLiteral("tambah_kasbon")] = 1e12; }) << QStringLiteral("grand_total");
    // Cutting 1e12 base units of B1 against a line selling 2 is refused and names the goods.
    QTest::newRow("stok_potong 1e12 untuk barang di baris") << ubah([](QJsonObject &b) {
        b[QStringLiteral("stok_potong")] = QJsonObject{{"B1", 1e12}, {"B2", 3}};
    }) << QStringLiteral("stok_potong untuk B1");
    // A cut of 3 for B1 while its line sells 2 is refused too.
    QTest::newRow("stok_potong lebih dari baris") << ubah([](QJsonObject &b) {
        b[QStringLiteral("stok_potong")] = QJsonObject{{"B1", 3}, {"B2", 3}};
    }) << QStringLiteral("stok_potong untuk B1");
    // A zero cut for goods that are on a line is refused.
    QTest::newRow("stok_potong nol untuk barang di baris") << ubah([](QJsonObject &b) {
        b[QStringLiteral("stok_potong")] = QJsonObject{{"B1", 0}, {"B2", 3}};
    }) << QStringLiteral("stok_potong untuk B1");
    // A cut for B9, which no line sells, is refused and names B9.
    QTest::newRow("stok_potong barang yang tak dijual") << ubah([](QJsonObject &b) {
        b[QStringLiteral("stok_potong")] = QJsonObject{{"B1", 2}, {"B2", 3}, {"B9", 1}};
    }) << QStringLiteral("stok_potong untuk B9");
    QTest::newRow("stok_potong hanya barang lain") << ubah([](QJsonObject &b) {
        b[QStringLiteral("stok_potong")] = QJsonObject{{"B9", 4}};
    }) << QStringLiteral("stok_potong untuk B9");
    // The placeholder 424242 is written and then swapped for the bare token NaN in the serialized
    // text, which JSON does not allow.
    QByteArray nanMentah = ubah([](QJsonObject &b) { b[QStringLiteral("potong_kasbon")] = 424242; });
    nanMentah.replace("424242", "NaN");
    QTest::newRow("potong_kasbon NaN mentah") << nanMentah << QStringLiteral("JSON");
    // A sale already marked deleted is refused.
    QTest::newRow("transaksi sudah dihapus")
        << ubahTrx([](QJsonObject &t) { t[QStringLiteral("deleted_at")] = QStringLiteral("2026-12-01T10:00:00.000"); })
        << QStringLiteral("dihapus");
    // 2001 lines is one past the 2000-line limit the message names.
    QTest::newRow("2.001 baris") << ubah([](QJsonObject &b) {
        QJsonArray banyak;
        for (int i = 0; i < 2001; ++i)
            banyak.append(
                detail(QStringLiteral("TRX-ID-2"), QStringLiteral("TRX-ID-2-B%1").arg(i), QStringLiteral("B1"), 1));
        b[QStringLiteral("detail_transaksi")] = banyak;
    }) << QStringLiteral("2000 baris");
    // id_member_row must be text; a number is refused.
    QTest::newRow("id_member_row angka") << ubah([](QJsonObject &b) { b[QStringLiteral("id_member_row")] = 1; })
                                         << QStringLiteral("id_member_row");
    // stok_potong must be an object; an array is refused.
    QTest::newRow("stok_potong daftar") << ubah([](QJsonObject &b) {
        b[QStringLiteral("stok_potong")] = QJsonArray{1, 2};
    }) << QStringLiteral("stok_potong");
    QTest::newRow("tambah_kasbon negatif")
        << ubah([](QJsonObject &b) { b[QStringLiteral("tambah_kasbon")] = -1e9; }) << QStringLiteral("tambah_kasbon");
    QTest::newRow("potong_kasbon negatif")
        << ubah([](QJsonObject &b) { b[QStringLiteral("potong_kasbon")] = -5; }) << QStringLiteral("potong_kasbon");
    QTest::newRow("tambah_kasbon teks") << ubah([](QJsonObject &b) {
        b[QStringLiteral("tambah_kasbon")] = QStringLiteral("1500");
    }) << QStringLiteral("tambah_kasbon");
    QTest::newRow("net_poin pecahan") << ubah([](QJsonObject &b) { b[QStringLiteral("net_poin")] = 2.5; })
                                      << QStringLiteral("net_poin");
    QTest::newRow("net_poin teks") << ubah([](QJsonObject &b) { b[QStringLiteral("net_poin")] = QStringLiteral("2"); })
                                   << QStringLiteral("net_poin");
    // A customer number sent as a number instead of text is refused.
    QTest::newRow("id_member angka") << ubah([](QJsonObject &b) { b[QStringLiteral("id_member")] = 81111; })
                                     << QStringLiteral("id_member");
    // JSON's text allows numbers that no double holds; such a body is refused whole.
    QByteArray takHingga = ubah([](QJsonObject &b) { b[QStringLiteral("tambah_kasbon")] = 123456; });
    // 1e999 is valid JSON text but overflows a double, so the whole body is refused as bad JSON.
    takHingga.replace("123456", "1e999");
    QTest::newRow("tambah_kasbon tak hingga") << takHingga << QStringLiteral("JSON");
    QByteArray qtyTakHingga = ubahBaris([](QJsonObject &d) { d[QStringLiteral("qty")] = 654321; });
    // The same for a line's qty at -1e999.
    qtyTakHingga.replace("654321", "-1e999");
    QTest::newRow("qty tak hingga") << qtyTakHingga << QStringLiteral("JSON");
}

// Each broken body is posted after one good sale, and every table the good sale touched must read
// the same afterwards.
void TestLanRoutes::badSaleWritesNothing()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, pesan);
    TestEnv env;
    toko();
    // One sale already applied, so a clash with its id can be tried.
    QCOMPARE(LanLewatServer::simpanTransaksi(bytes(jual())).status, 200);
    // Runs the refresh the first sale left pending, and the console is cleared, so the end of the
    // case sees only what the refused sale caused.
    LanRoutes::segarkanLayarMasterSekarang();
    env.console.clear();

    const JawabanRute j = LanLewatServer::simpanTransaksi(body);
    QCOMPARE(j.status, 400);
    QCOMPARE(j.contentType, QByteArray("application/json"));
    const QJsonObject o = json(j.body);
    QCOMPARE(o.value(QStringLiteral("status")).toString(), QStringLiteral("error"));
    const QString message = o.value(QStringLiteral("message")).toString();
    // The named field is matched case-insensitively, so message wording around it may vary.
    QVERIFY2(message.contains(pesan, Qt::CaseInsensitive), qPrintable(message));
    // The message must not carry SQL words or constraint text back to the till.
    for (const char *sql : {"INSERT", "UPDATE", "SELECT", "constraint"})
        QVERIFY2(!message.contains(QLatin1String(sql), Qt::CaseInsensitive), qPrintable(message));
    // Counts, stock and M1's figures are all exactly what the first sale left.
    QCOMPARE(count(QStringLiteral("table_transaksi")), 1);
    QCOMPARE(count(QStringLiteral("table_detail_transaksi")), 2);
    QCOMPARE(stok(QStringLiteral("B1")), 48.0);
    QCOMPARE(stok(QStringLiteral("B2")), 17.0);
    QCOMPARE(memberRow(QStringLiteral("M1")).value(QStringLiteral("kasbon_member")).toDouble(), 10000.0);
    QCOMPARE(memberRow(QStringLiteral("M1")).value(QStringLiteral("poin_member")).toInt(), 5);
    // Every refusal writes one console line starting with the warning prefix.
    QVERIFY(std::any_of(env.console.begin(), env.console.end(), [](const QString &l) {
        return l.startsWith(QStringLiteral("⚠️ Gagal menyimpan transaksi dari Client: "));
    }));
    // A refused sale refreshes nothing.
    LanRoutes::segarkanLayarMasterSekarang();
    // No refresh line appears, so a refused sale left nothing pending.
    QVERIFY(!env.console.contains(QStringLiteral("🔄 Beranda, Pos, dan Riwayat Master sukses di-refresh!")));
}

void TestLanRoutes::failureHalfwayRollsBack()
{
    TestEnv env;
    toko();
    QJsonObject body = jual();
    body[QStringLiteral("id_member")] = QStringLiteral("081111");
    body[QStringLiteral("tambah_kasbon")] = 5000;
    body[QStringLiteral("net_poin")] = 2;
    selaraskan(body);
    // The disk gives out at the last step, after the sale, its lines, the stock and the credit.
    // On the background writer's connection, which stores the client's sale.
    PenulisLatar::instance().hookUji = [](const QString &sql) {
        // Throwing only on the statement naming poin_member fails the write after the earlier
        // steps have run, so the rollback must undo them.
        if (sql.contains(QStringLiteral("poin_member")))
            throw DbError(QStringLiteral("disk I/O error"));
    };
    const JawabanRute j = LanLewatServer::simpanTransaksi(bytes(body));
    // The hook is cleared before any check, so a failing check cannot leave it armed for the
    // resend or later cases.
    PenulisLatar::instance().hookUji = nullptr;
    // A storage failure is 500, not 400, so the till knows to send the sale again.
    QCOMPARE(j.status, 500);
    // The database's own words stay in the log.
    QCOMPARE(json(j.body).value(QStringLiteral("message")).toString(),
             QStringLiteral("Transaksi TRX-1700000000001 belum bisa disimpan di Master. Coba kirim ulang nanti."));
    QVERIFY(std::any_of(env.console.begin(), env.console.end(),
                        [](const QString &l) { return l.contains(QStringLiteral("disk I/O error")); }));
    // Nothing of the sale survives: no sale, no lines, stock back at 50 and 20, credit at 10000.
    QCOMPARE(count(QStringLiteral("table_transaksi")), 0);
    QCOMPARE(count(QStringLiteral("table_detail_transaksi")), 0);
    QCOMPARE(stok(QStringLiteral("B1")), 50.0);
    QCOMPARE(stok(QStringLiteral("B2")), 20.0);
    QCOMPARE(memberRow(QStringLiteral("M1")).value(QStringLiteral("kasbon_member")).toDouble(), 10000.0);

    // The client's resend then goes through whole.
    QCOMPARE(LanLewatServer::simpanTransaksi(bytes(body)).status, 200);
    QCOMPARE(stok(QStringLiteral("B1")), 48.0);
    // The resend applies everything, points included: 5 + 2 = 7.
    QCOMPARE(memberRow(QStringLiteral("M1")).value(QStringLiteral("poin_member")).toInt(), 7);
}

void TestLanRoutes::anyFieldOfAnyTypeIsAllOrNothing()
{
    // Every field of the body, at every level, replaced by a value of each JSON type: the
    // handler answers 200 with the whole sale applied or 400 with nothing changed.
    TestEnv env;
    toko();
    // Eight replacement values: null, a boolean, a negative, a huge real, empty text, an
    // SQL-looking text, an array and an object.
    const QList<QJsonValue> ganti{QJsonValue(QJsonValue::Null),
                                  QJsonValue(true),
                                  QJsonValue(-1),
                                  QJsonValue(1e308),
                                  QJsonValue(""),
                                  QJsonValue("x'); DROP TABLE table_barang;--"),
                                  QJsonValue(QJsonArray{1}),
                                  QJsonValue(QJsonObject{{"a", 1}})};
    // Every mutation is a copy of this base sale; the base itself never changes.
    const QJsonObject dasar = jual();
    // One mutation per key at the top level, per key of the sale record and per key of the first
    // line.
    QList<std::function<QJsonObject(const QJsonValue &)>> mutasi;
    for (const QString &k : dasar.keys())
        mutasi << [dasar, k](const QJsonValue &v) {
            QJsonObject b = dasar;
            b[k] = v;
            return b;
        };
    for (const QString &k : dasar.value(QStringLiteral("transaksi")).toObject().keys())
        mutasi << [dasar, k](const QJsonValue &v) {
            QJsonObject b = dasar;
            QJsonObject t = b.value(QStringLiteral("transaksi")).toObject();
            t[k] = v;
            b[QStringLiteral("transaksi")] = t;
            return b;
        };
    for (const QString &k : dasar.value(QStringLiteral("detail_transaksi")).toArray().at(0).toObject().keys())
        mutasi << [dasar, k](const QJsonValue &v) {
            QJsonObject b = dasar;
            QJsonArray lines = b.value(QStringLiteral("detail_transaksi")).toArray();
            QJsonObject d = lines[0].toObject();
            d[k] = v;
            lines[0] = d;
            b[QStringLiteral("detail_transaksi")] = lines;
            return b;
        };

    // nomor numbers each case, so the fresh ids below never collide between cases.
    int nomor = 0;
    for (const auto &ubah : mutasi)
        for (const QJsonValue &v : ganti) {
            ++nomor;
            QJsonObject body = ubah(v);
            // A fresh invoice and id each time, unless the case itself replaced them.
            QJsonObject t = body.value(QStringLiteral("transaksi")).toObject();
            // When the case did not replace no_faktur or id, fresh ones are set, so an earlier
            // accepted case does not turn this one into a duplicate.
            if (t.value(QStringLiteral("no_faktur")) ==
                dasar.value(QStringLiteral("transaksi"))[QStringLiteral("no_faktur")])
                t[QStringLiteral("no_faktur")] = QStringLiteral("TRX-F%1").arg(nomor);
            if (t.value(QStringLiteral("id")) == dasar.value(QStringLiteral("transaksi"))[QStringLiteral("id")])
                t[QStringLiteral("id")] = QStringLiteral("ID-F%1").arg(nomor);
            // Written back only while transaksi is still an object; a case that replaced it with
            // another type keeps that type.
            if (body.value(QStringLiteral("transaksi")).isObject())
                body[QStringLiteral("transaksi")] = t;
            if (body.value(QStringLiteral("detail_transaksi")).isArray()) {
                QJsonArray lines = body.value(QStringLiteral("detail_transaksi")).toArray();
                for (int i = 0; i < lines.size(); ++i) {
                    if (!lines[i].isObject())
                        continue;
                    QJsonObject d = lines[i].toObject();
                    // Lines still pointing at the base sale's id are moved to the fresh id, and
                    // every line gets a fresh id of its own.
                    if (d.value(QStringLiteral("id_transaksi")) ==
                        dasar.value(QStringLiteral("transaksi"))[QStringLiteral("id")])
                        d[QStringLiteral("id_transaksi")] = t.value(QStringLiteral("id"));
                    d[QStringLiteral("id")] = QStringLiteral("D-F%1-%2").arg(nomor).arg(i);
                    lines[i] = d;
                }
                body[QStringLiteral("detail_transaksi")] = lines;
            }

            // The counts and stock before the post, so a refusal can be shown to have changed
            // nothing.
            const int trx = count(QStringLiteral("table_transaksi"));
            const int det = count(QStringLiteral("table_detail_transaksi"));
            const double b1 = stok(QStringLiteral("B1"));
            const double b2 = stok(QStringLiteral("B2"));
            const JawabanRute j = LanLewatServer::simpanTransaksi(bytes(body));
            // The first 300 characters of the body go into failure messages to name the case.
            const QString kasus = QString::fromUtf8(bytes(body)).left(300);
            QVERIFY2(j.status == 200 || j.status == 400, qPrintable(kasus + QString::fromUtf8(j.body)));
            QCOMPARE(j.contentType, QByteArray("application/json"));
            const QJsonObject o = json(j.body);
            QVERIFY2(!o.value(QStringLiteral("message")).toString().isEmpty(), qPrintable(kasus));
            // A body still found as a known sale counts as changing nothing, like a refusal.
            const bool sudahAda =
                o.value(QStringLiteral("message")).toString() == QStringLiteral("Transaksi sudah ada di Master");
            if (j.status == 400 || sudahAda) {
                QVERIFY2(count(QStringLiteral("table_transaksi")) == trx, qPrintable(kasus));
                QVERIFY2(count(QStringLiteral("table_detail_transaksi")) == det, qPrintable(kasus));
                QVERIFY2(stok(QStringLiteral("B1")) == b1 && stok(QStringLiteral("B2")) == b2, qPrintable(kasus));
            } else {
                // An accepted body adds exactly one sale.
                QVERIFY2(count(QStringLiteral("table_transaksi")) == trx + 1, qPrintable(kasus));
            }
            // Stock must stay a finite number, whatever value the case put in.
            QVERIFY(std::isfinite(stok(QStringLiteral("B1"))));
        }
    // The SQL-looking text never ran as SQL: table_barang still holds its two goods.
    QCOMPARE(count(QStringLiteral("table_barang")), 2);
}

void TestLanRoutes::screensRefreshAfterAnAppliedSale()
{
    TestEnv env;
    toko();
    // Registering the three controllers makes them the screens the refresh after a sale reaches.
    auto *pos = Registry::put<PosController>();
    auto *home = Registry::put<HomeController>();
    auto *history = Registry::put<HistoryController>();
    // One pass of the event loop lets the controllers start their first loads.
    QCoreApplication::processEvents();
    // Its first load reads off the UI thread.
    QTRY_VERIFY(!history->isLoading.get());
    // Before any sale, every screen shows zero.
    QCOMPARE(pos->totalTrx.get(), 0);
    QCOMPARE(home->jumlahTransaksiHariIni.get(), 0);
    QCOMPARE(history->transactions.get().size(), size_t(0));

    // Two sales in quick succession: the screens take both in one refresh, on their own.
    QCOMPARE(LanLewatServer::simpanTransaksi(bytes(jual())).status, 200);
    QCOMPARE(LanLewatServer::simpanTransaksi(bytes(jual(QStringLiteral("ID-2"), QStringLiteral("TRX-2")))).status,
             200);
    // QTRY waits for the refresh to land, which happens after the posts return.
    QTRY_COMPARE(pos->totalTrx.get(), 2);
    // Each sale totals 25000, so two give 50000 on the till screen and on the home screen.
    QCOMPARE(pos->totalSales.get(), 50000.0);
    QCOMPARE(home->jumlahTransaksiHariIni.get(), 2);
    QCOMPARE(home->omzetHariIni.get(), 50000.0);
    QCOMPARE(history->transactions.get().size(), size_t(2));
    // One refresh line for both sales: they were taken together.
    QCOMPARE(env.console.count(QStringLiteral("🔄 Beranda, Pos, dan Riwayat Master sukses di-refresh!")), 1);
    // Nothing is left waiting, and nothing refreshes twice.
    LanRoutes::segarkanLayarMasterSekarang();
    QCOMPARE(env.console.count(QStringLiteral("🔄 Beranda, Pos, dan Riwayat Master sukses di-refresh!")), 1);

    // Without any of them registered, the history's controller is made for the run and loads.
    Registry::reset();
    QCOMPARE(LanLewatServer::simpanTransaksi(bytes(jual(QStringLiteral("ID-3"), QStringLiteral("TRX-3")))).status,
             200);
    // No history controller is made during the post itself; it appears only once the pending
    // refresh is run.
    QVERIFY(!Registry::isRegistered<HistoryController>());
    // Running the refresh now makes only the history controller; the till and home controllers
    // stay unregistered.
    LanRoutes::segarkanLayarMasterSekarang();
    QVERIFY(!Registry::isRegistered<PosController>());
    QVERIFY(!Registry::isRegistered<HomeController>());
    history = Registry::find<HistoryController>();
    QVERIFY(history);
    // A history made here loads everything once, on the next turn of the event loop.
    QTRY_COMPARE(history->transactions.get().size(), size_t(3));
}

void TestLanRoutes::pingHandsOutMasterData()
{
    TestEnv env;
    toko();
    // A pairing PIN is set so the answer can be checked for leaking it.
    db().execute(QStringLiteral("UPDATE table_pengaturan SET pin_pairing = '918273'"));
    // A user PIN in its stored form, so the answer can be checked to carry it unchanged.
    db().execute(QStringLiteral("UPDATE users SET pin = 'pbkdf2-sha256$1$c2FsdA==$ZGlnZXN0'"));
    JawabanRute j = LanRoutes::handlePing();
    QCOMPARE(j.status, 200);
    QCOMPARE(j.contentType, QByteArray("application/json"));
    // Kept compressed, opened while it is sent.
    QVERIFY(j.bukaDeflate);
    // isiDikirim gives the bytes as sent, and panjangTeks must equal their length.
    j.body = LanRoutes::isiDikirim(j);
    QCOMPARE(j.panjangTeks, qint64(j.body.size()));
    QVERIFY(j.body.startsWith(R"({"status":"success","message":"Berhasil terhubung ke Master!","users":[)"));
    // Keys in the order the client's connect reads them.
    QStringList urutan;
    // Each key's offset in the text is taken; a missing key would give -1 and break the order
    // check.
    for (const char *k : {"\"users\"", "\"barang\"", "\"kemasan\"", "\"harga\"", "\"member\"", "\"pengaturan\""})
        urutan << QString::number(j.body.indexOf(k));
    // Offsets must rise strictly from users to pengaturan.
    for (int i = 1; i < urutan.size(); ++i)
        QVERIFY(urutan[i].toInt() > urutan[i - 1].toInt());

    const QJsonObject o = json(j.body);
    QCOMPARE(o.value(QStringLiteral("barang")).toArray().size(), 2);
    QCOMPARE(o.value(QStringLiteral("member")).toArray().size(), 2);
    QCOMPARE(o.value(QStringLiteral("kemasan")).toArray().size(), 0);
    // Users and settings go out whole, one entry per stored row.
    QCOMPARE(o.value(QStringLiteral("users")).toArray().size(), count(QStringLiteral("users")));
    QCOMPARE(o.value(QStringLiteral("pengaturan")).toArray().size(), count(QStringLiteral("table_pengaturan")));
    // Every column as stored, nulls included.
    const QJsonObject b1 = o.value(QStringLiteral("barang")).toArray().at(0).toObject();
    // A goods entry carries one key per column of table_barang.
    QCOMPARE(b1.keys().size(), db().rawQuery(QStringLiteral("PRAGMA table_info(table_barang)")).size());
    QVERIFY(b1.value(QStringLiteral("deleted_at")).isNull());
    QCOMPARE(b1.value(QStringLiteral("stok")).toDouble(), 50.0);
    const QJsonObject user = o.value(QStringLiteral("users")).toArray().at(0).toObject();
    QCOMPARE(user.keys().size(), db().rawQuery(QStringLiteral("PRAGMA table_info(users)")).size());
    // Users' PINs go in their stored form (the client checks them itself); the owner's cloud
    // and dashboard PIN does not go at all.
    QCOMPARE(user.value(QStringLiteral("pin")).toString(), QStringLiteral("pbkdf2-sha256$1$c2FsdA==$ZGlnZXN0"));
    const QJsonObject setelan = o.value(QStringLiteral("pengaturan")).toArray().at(0).toObject();
    QVERIFY(!setelan.isEmpty());
    QVERIFY(!setelan.contains(QStringLiteral("pin_pairing")));
    // Settings carry every column but one, the pairing PIN.
    QCOMPARE(setelan.keys().size(), db().rawQuery(QStringLiteral("PRAGMA table_info(table_pengaturan)")).size() - 1);
    QVERIFY(!j.body.contains("918273"));
    // Texts with quotes, backslashes and line breaks survive the trip.
    db().update(QStringLiteral("table_barang"), {{QStringLiteral("nama_barang"), QStringLiteral("Kopi \"A\"\\B\n\t✓")}},
                QStringLiteral("id = ?"), {QStringLiteral("B1")});
    // The goods name with quotes, backslash, line break, tab and a non-ASCII mark must read back
    // identical after a ping.
    const QJsonArray barang =
        json(LanRoutes::isiDikirim(LanRoutes::handlePing())).value(QStringLiteral("barang")).toArray();
    QStringList nama;
    for (const QJsonValue &v : barang)
        nama << v.toObject().value(QStringLiteral("nama_barang")).toString();
    QVERIFY(nama.contains(QStringLiteral("Kopi \"A\"\\B\n\t✓")));
}

void TestLanRoutes::pingFailureIsPlainText_data()
{
    QTest::addColumn<BentukPing>("bentuk");
    QTest::newRow("plain") << BentukPing::polos;
    QTest::newRow("deflate") << BentukPing::deflate;
    // Goods enough for a few pieces to be compressed before the failing table.
    QTest::newRow("gzip") << BentukPing::gzip;
}

void TestLanRoutes::pingFailureIsPlainText()
{
    QFETCH(BentukPing, bentuk);
    TestEnv env;
    // 6000 goods, each name carrying 400 hex characters of random bytes, make a body large enough
    // that compression has begun before the member table is read.
    db().execute(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6000) "
        "INSERT INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, satuan_dasar, stok) "
        "SELECT 'G' || i, 'T', 'T-UTAMA', 'K' || i, 'Barang nomor ' || i || ' ' || hex(randomblob(200)), 'PCS', i "
        "FROM n"));
    // The pairing reads on a reader connection of its own.
    db().readerHook = [](const QString &sql) {
        // The reader fails only on the member query, after goods have already been read and
        // written out.
        if (sql.contains(QStringLiteral("table_member")))
            throw DbError(QStringLiteral("database is locked"));
    };
    const JawabanRute j = LanRoutes::handlePing(bentuk);
    // The hook is cleared before the checks, so a failing check cannot leave it armed.
    db().readerHook = nullptr;
    QCOMPARE(j.status, 500);
    QVERIFY(j.contentType.startsWith("text/plain"));
    // Even for the deflate and gzip forms, the failure goes out uncompressed as plain text.
    QVERIFY(j.contentEncoding.isEmpty());
    QCOMPARE(j.body, QByteArray("Error: data Master tidak dapat dibaca"));
    QVERIFY(std::any_of(env.console.begin(), env.console.end(),
                        [](const QString &l) { return l.contains(QStringLiteral("database is locked")); }));
}

void TestLanRoutes::pingWritesValuesAsTheRowsHoldThem_data()
{
    QTest::addColumn<QString>("ekspresi");
    QTest::newRow("whole integer") << "42";
    // -9007199254740993 is one beyond 2^53 in magnitude, which a double cannot hold exactly.
    QTest::newRow("large integer") << "-9007199254740993";
    QTest::newRow("whole real") << "50.0";
    QTest::newRow("fraction") << "0.1 + 0.2";
    QTest::newRow("huge real") << "1e300";
    QTest::newRow("tiny real") << "-1.5e-7";
    // A real past the range where every whole number fits a double.
    QTest::newRow("real beyond whole range") << "9007199254740993.0 * 4";
    QTest::newRow("long fraction") << "2.0 / 3";
    QTest::newRow("null") << "NULL";
    QTest::newRow("plain text") << "'Kopi Kapal'";
    QTest::newRow("quotes, backslash, line breaks") << "'a\"b\\c' || char(10) || char(13) || char(9)";
    QTest::newRow("control characters") << "char(1) || char(31) || 'x'";
    // A NUL inside a text, which must not end the value early.
    QTest::newRow("NUL inside a text") << "'a' || char(0) || 'b'";
    QTest::newRow("non-ASCII") << "'Teh ✓ é 🍵'";
    // Bytes that are not valid UTF-8, stored as text.
    QTest::newRow("bytes that are not UTF-8") << "CAST(x'41ff42c3' AS TEXT)";
    // A blob value, to be written the same way by both paths.
    QTest::newRow("blob") << "x'4b6f7069'";
    QTest::newRow("empty text") << "''";
}

void TestLanRoutes::pingWritesValuesAsTheRowsHoldThem()
{
    // The answer is written straight from the statement; it must read as the rows themselves
    // written value by value.
    QFETCH(QString, ekspresi);
    TestEnv env;
    // The tested value sits between two plain columns, so its writing must not disturb its
    // neighbours.
    const QString sql = QStringLiteral("SELECT 'x' AS a, ") + ekspresi + QStringLiteral(" AS nilai, 7 AS b");
    QByteArray langsung;
    LanJson::tambahDaftarBaris(langsung, db(), sql);
    // tambahDaftarBaris writes straight from the statement and must give exactly what daftarBaris
    // gives over db().select's rows.
    QCOMPARE(langsung, LanJson::daftarBaris(db().select(sql)));
    // Whatever the value, the result must still parse as JSON.
    QVERIFY(!QJsonDocument::fromJson(langsung).isNull());
    QByteArray tanpaNilai;
    // The exclusion list drops the named column, leaving a and b as they were.
    LanJson::tambahDaftarBaris(tanpaNilai, db(), sql, {QStringLiteral("nilai")});
    QCOMPARE(tanpaNilai, QByteArray(R"([{"a":"x","b":7}])"));
}

void TestLanRoutes::pingCompressedWhenTheClientTakesIt()
{
    TestEnv env;
    toko();
    db().execute(QStringLiteral("UPDATE table_pengaturan SET pin_pairing = '987654'"));
    // The plain form has no encoding, and its body is what the compressed forms are compared
    // against.
    JawabanRute polos = LanRoutes::handlePing(BentukPing::polos);
    QCOMPARE(polos.status, 200);
    QVERIFY(polos.contentEncoding.isEmpty());
    polos.body = LanRoutes::isiDikirim(polos);
    // The owner's PIN is not handed out; every other column of the settings row is.
    QVERIFY(!polos.body.contains("pin_pairing"));
    QVERIFY(!polos.body.contains("987654"));
    const QJsonObject pengaturan = json(polos.body).value(QStringLiteral("pengaturan")).toArray().at(0).toObject();
    QCOMPARE(pengaturan.keys().size(), db().rawQuery(QStringLiteral("PRAGMA table_info(table_pengaturan)")).size() - 1);

    // The deflate form must be smaller than the plain body.
    const JawabanRute padat = LanRoutes::handlePing(BentukPing::deflate);
    QCOMPARE(padat.status, 200);
    QCOMPARE(padat.contentType, QByteArray("application/json"));
    QCOMPARE(padat.contentEncoding, QByteArray("deflate"));
    QVERIFY(padat.body.size() < polos.body.size());
    // An HTTP deflate body is a zlib stream: what qUncompress reads after its length prefix.
    QByteArray panjang(4, '\0');
    // The prefix holds the plain body's length big-endian, as qUncompress expects.
    qToBigEndian(quint32(polos.body.size()), panjang.data());
    QCOMPARE(qUncompress(panjang + padat.body), polos.body);

    // For a client that takes only gzip: the same compressed data in gzip's wrapper.
    const JawabanRute gz = LanRoutes::handlePing(BentukPing::gzip);
    QCOMPARE(gz.status, 200);
    QCOMPARE(gz.contentType, QByteArray("application/json"));
    QCOMPARE(gz.contentEncoding, QByteArray("gzip"));
    // A gzip member starts with its two magic bytes and the deflate method byte.
    QVERIFY(gz.body.startsWith("\x1f\x8b\x08"));
    // gzip wraps deflate data in a 10-byte header and an 8-byte trailer, zlib in a 2-byte header
    // and a 4-byte Adler-32; stripped of those, the compressed data must be identical.
    QCOMPARE(gz.body.mid(10, gz.body.size() - 18), padat.body.mid(2, padat.body.size() - 6));
    // gzip's last four bytes hold the plain length, little-endian.
    QCOMPARE(qFromLittleEndian<quint32>(gz.body.constData() + gz.body.size() - 4), quint32(polos.body.size()));
    // LanDeflate::buka opens the gzip form back to the plain body.
    QCOMPARE(LanDeflate::buka(gz.body), polos.body);
}

void TestLanRoutes::acceptEncoding_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<bool>("deflate");
    QTest::newRow("none") << QByteArray() << false;
    // Tokens are comma-separated and matched case-insensitively, as the next row shows.
    QTest::newRow("what Qt's client sends") << QByteArray("gzip, deflate") << true;
    QTest::newRow("only deflate") << QByteArray("deflate") << true;
    QTest::newRow("upper case, no blanks") << QByteArray("GZIP,DEFLATE") << true;
    // A non-zero weight still accepts deflate.
    QTest::newRow("with a weight") << QByteArray("gzip;q=1.0, deflate;q=0.5") << true;
    // A weight of 0 declines deflate even when listed.
    QTest::newRow("declined by weight") << QByteArray("deflate;q=0, gzip") << false;
    QTest::newRow("gzip only") << QByteArray("gzip") << false;
    QTest::newRow("identity") << QByteArray("identity") << false;
    // Only the exact token deflate counts; a longer name containing it does not.
    QTest::newRow("a longer name") << QByteArray("x-deflate") << false;
}

void TestLanRoutes::acceptEncoding()
{
    QFETCH(QByteArray, header);
    QFETCH(bool, deflate);
    QCOMPARE(LanRoutes::terimaDeflate(header), deflate);
}

void TestLanRoutes::pingFormFromAcceptEncoding_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<BentukPing>("bentuk");
    QTest::newRow("none") << QByteArray() << BentukPing::polos;
    // When both are offered, deflate is chosen over gzip.
    QTest::newRow("what Qt's client sends") << QByteArray("gzip, deflate") << BentukPing::deflate;
    QTest::newRow("what a client till sends") << QByteArray("deflate") << BentukPing::deflate;
    QTest::newRow("gzip only") << QByteArray("gzip") << BentukPing::gzip;
    QTest::newRow("upper case gzip") << QByteArray("GZIP") << BentukPing::gzip;
    // Declining deflate by weight falls back to gzip when gzip is offered.
    QTest::newRow("deflate declined, gzip taken") << QByteArray("deflate;q=0, gzip") << BentukPing::gzip;
    // Declining gzip with nothing else offered gives the plain form.
    QTest::newRow("gzip declined alone") << QByteArray("gzip;q=0") << BentukPing::polos;
    QTest::newRow("an unknown form") << QByteArray("x-tendrel-zframes") << BentukPing::polos;
    QTest::newRow("identity") << QByteArray("identity") << BentukPing::polos;
}

void TestLanRoutes::pingFormFromAcceptEncoding()
{
    QFETCH(QByteArray, header);
    QFETCH(BentukPing, bentuk);
    QCOMPARE(LanRoutes::bentukPing(header), bentuk);
}

namespace {

// A text of `n` bytes that compresses as JSON does, neither to nothing nor not at all.
QByteArray teksUji(qsizetype n)
{
    // Appends records until at least n bytes, then cuts to exactly n.
    QByteArray out;
    // The ids step by 7919 modulo 100003, so they vary: i = 1 gives B7919 and i = 13 gives 102947
    // - 100003 = 2944.
    for (int i = 0; out.size() < n; ++i)
        out += R"({"id":"B)" + QByteArray::number(i * 7919 % 100003) + R"(","nama_barang":"Barang )" +
               QByteArray::number(i) + R"("},)";
    // Truncation may cut mid-record; the cases compare bytes, so that is harmless.
    out.truncate(n);
    return out;
}

QByteArray padatkan(const QByteArray &teks)
{
    // Compresses the whole text in one write and returns the finished stream.
    LanDeflate::Penulis p;
    p.tulis(teks);
    return p.selesai();
}

// A client's reading of a body that arrives `langkah` bytes at a time; none when refused.
std::optional<QByteArray> bukaBertahap(const QByteArray &body, qsizetype langkah, qint64 batas = LanDeflate::kBatasTeks)
{
    // Opens with a bound on the plain text's size; a stream opening past it is refused.
    LanDeflate::Pembuka p(batas);
    // Slices of at most langkah bytes: a 10-byte body at 4 a time arrives as 4, 4 and 2.
    for (qsizetype i = 0; i < body.size(); i += langkah)
        if (!p.tambah(QByteArrayView(body).sliced(i, std::min(langkah, body.size() - i))))
            return std::nullopt;
    // The stream must also have ended whole; a cut stream fails here even if every slice was
    // taken.
    if (!p.utuh())
        return std::nullopt;
    return p.ambilTeks();
}

} // namespace

void TestLanRoutes::deflateCarriesTheTextWhole_data()
{
    QTest::addColumn<qsizetype>("panjang");
    QTest::addColumn<qsizetype>("langkah"); // bytes written, and bytes arriving, at a time
    // An empty text must still make a stream that opens to nothing.
    QTest::newRow("empty") << qsizetype(0) << qsizetype(1);
    // 999 and 1000 sit on either side of the 1000-byte pieces read below.
    QTest::newRow("under one piece") << qsizetype(999) << qsizetype(100);
    QTest::newRow("exactly one piece") << qsizetype(1000) << qsizetype(7);
    QTest::newRow("pieces and a rest") << qsizetype(3500) << qsizetype(333);
    // One write covering several pieces at once.
    QTest::newRow("one write of several pieces") << qsizetype(300000) << qsizetype(300000);
}

void TestLanRoutes::deflateCarriesTheTextWhole()
{
    QFETCH(qsizetype, panjang);
    QFETCH(qsizetype, langkah);
    const QByteArray teks = teksUji(panjang);
    LanDeflate::Penulis p;
    // The text is written in slices of langkah bytes, the last one shorter.
    for (qsizetype i = 0; i < teks.size(); i += langkah)
        p.tulis(QByteArrayView(teks).sliced(i, std::min(langkah, teks.size() - i)));
    // panjangTeks counts plain bytes written, not compressed ones.
    QCOMPARE(p.panjangTeks(), qint64(teks.size()));
    const QByteArray body = p.selesai();
    // Standard HTTP deflate: a zlib stream, what qUncompress reads after its length prefix.
    QByteArray prefiks(4, '\0');
    qToBigEndian(quint32(teks.size()), prefiks.data());
    QCOMPARE(qUncompress(prefiks + body), teks);
    // A client opens it as it arrives, whatever the pieces.
    QCOMPARE(bukaBertahap(body, langkah), std::optional<QByteArray>(teks));
    // Arriving one byte at a time must give the same text.
    QCOMPARE(bukaBertahap(body, 1), std::optional<QByteArray>(teks));

    // Opened piece by piece as a plain answer is sent: whole pieces, the same text.
    LanDeflate::Pembaca baca(body);
    QByteArray dibaca;
    // The loop ends on the first empty piece.
    for (QByteArray b = baca.berikutnya(1000); !b.isEmpty(); b = baca.berikutnya(1000)) {
        // Every piece holds 1000 bytes except possibly the last.
        QVERIFY(b.size() == 1000 || dibaca.size() + b.size() == teks.size());
        dibaca += b;
    }
    QCOMPARE(dibaca, teks);
    // Once at the end, further reads stay empty.
    QVERIFY(baca.berikutnya(1000).isEmpty());
}

void TestLanRoutes::bentDeflateIsRefused_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("bacaBerhenti"); // the master's own reader stops at it too
    // A valid stream of 4500 bytes of text, which every row below bends or cuts.
    const QByteArray utuh = padatkan(teksUji(4500));
    // Flips the given bits of one byte of the valid stream.
    const auto ubah = [&](qsizetype pos, char xorDengan) {
        QByteArray b = utuh;
        b[pos] = char(b[pos] ^ xorDengan);
        return b;
    };
    QTest::newRow("empty body") << QByteArray() << true;
    QTest::newRow("cut inside the header") << utuh.left(1) << true;
    QTest::newRow("cut inside the data") << utuh.left(utuh.size() / 2) << true;
    // The stream with its 4-byte checksum missing, then with one byte of it cut off.
    QTest::newRow("checksum missing") << utuh.left(utuh.size() - 4) << true;
    QTest::newRow("checksum cut short") << utuh.left(utuh.size() - 1) << true;
    QTest::newRow("a bit bent in the compressed text") << ubah(20, 0x10) << true;
    QTest::newRow("a bit bent in the checksum") << ubah(utuh.size() - 1, 0x01) << true;
    QTest::newRow("a bent header") << ubah(0, 0x40) << true;
    // Trailing bytes after a whole stream: the client refuses them, but the master's piece reader
    // does not stop there.
    QTest::newRow("bytes after the end") << utuh + QByteArray("x") << false;
    QTest::newRow("a second stream after the end") << utuh + padatkan("{}") << false;
    // Plain text that was never compressed.
    QTest::newRow("plain text") << teksUji(100) << true;
}

void TestLanRoutes::bentDeflateIsRefused()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, bacaBerhenti);
    // The client takes none of it, whichever way it arrives.
    QCOMPARE(bukaBertahap(body, std::max<qsizetype>(body.size(), 1)), std::optional<QByteArray>());
    QCOMPARE(bukaBertahap(body, 7), std::optional<QByteArray>());
    // buka gives an empty result for every bent body.
    QVERIFY(LanDeflate::buka(body).isEmpty());
    if (!bacaBerhenti)
        return;
    // Read piece by piece on the master, the piece that does not open stops the reading: the
    // socket is then cut, so no bent text is ever handed on whole.
    LanDeflate::Pembaca baca(body);
    bool berhenti = false;
    // The piece reader signals a piece that does not open by throwing std::runtime_error.
    try {
        while (!baca.berikutnya(1000).isEmpty()) {
        }
    } catch (const std::runtime_error &) {
        berhenti = true;
    }
    QVERIFY(berhenti);
}

void TestLanRoutes::deflateBeyondTheClientsBoundIsRefused()
{
    const QByteArray body = padatkan(teksUji(5000));
    // A bound equal to the text's 5000 bytes is accepted; one byte less refuses it.
    QCOMPARE(bukaBertahap(body, 100, 5000), std::optional<QByteArray>(teksUji(5000)));
    QCOMPARE(bukaBertahap(body, 100, 4999), std::optional<QByteArray>());
}

void TestLanRoutes::profileServesTheSixColumns()
{
    TestEnv env;
    // With no settings row, the profile is an empty object, still a 200.
    db().remove(QStringLiteral("table_pengaturan"));
    JawabanRute j = LanRoutes::handleProfil();
    QCOMPARE(j.status, 200);
    QCOMPARE(j.body, QByteArray(R"({"status":"success","profil":{}})"));

    // The row also holds ids and a pairing PIN, none of which may go out.
    db().insert(QStringLiteral("table_pengaturan"), {{QStringLiteral("id"), QStringLiteral("S1")},
                                                     {QStringLiteral("id_tenant"), QStringLiteral("0812")},
                                                     {QStringLiteral("id_device"), QStringLiteral("0812-UTAMA")},
                                                     {QStringLiteral("nama_toko"), QStringLiteral("Toko \"Maju\"")},
                                                     {QStringLiteral("no_wa_toko"), QStringLiteral("0812")},
                                                     {QStringLiteral("pin_pairing"), QStringLiteral("777")},
                                                     {QStringLiteral("kelipatan_poin"), 50000.0},
                                                     {QStringLiteral("nilai_tukar_poin"), 100.5}});
    j = LanRoutes::handleProfil();
    QCOMPARE(j.status, 200);
    // Null columns are left out, the rest keep their order; nothing beyond the six goes out.
    QCOMPARE(
        j.body,
        QByteArray("{\"status\":\"success\",\"profil\":{\"nama_toko\":\"Toko \\\"Maju\\\"\",\"no_wa_toko\":\"0812\","
                   "\"kelipatan_poin\":50000,\"nilai_tukar_poin\":100.5}}"));

    // Every read throws, so the profile answer must report failure instead of serving partial
    // data.
    db().readerHook = [](const QString &) { throw DbError(QStringLiteral("no such table: table_pengaturan")); };
    j = LanRoutes::handleProfil();
    db().readerHook = nullptr;
    QCOMPARE(j.status, 500);
    QCOMPARE(json(j.body).value(QStringLiteral("status")).toString(), QStringLiteral("error"));
    QCOMPARE(json(j.body).value(QStringLiteral("message")).toString(),
             QStringLiteral("Profil toko Master tidak dapat dibaca"));
}

namespace {
QJsonObject shiftBody(const QString &catatan)
{
    // A closed shift with id SH-1 and the given note, built by shiftTutup.
    return shiftTutup(QStringLiteral("SH-1"), catatan);
}
} // namespace

void TestLanRoutes::shiftIsStoredOnceAsLan()
{
    TestEnv env;
    JawabanRute j = LanLewatServer::simpanShift(bytes(shiftBody(QStringLiteral("pertama"))));
    QCOMPARE(j.status, 200);
    QCOMPARE(j.body, QByteArray(R"({"status":"success","message":"Shift tersimpan di Master"})"));
    QVERIFY(env.console.contains(QStringLiteral("📥 Master menerima tutup shift dari LAN: Sari")));

    // The same id sent again with another note and a null device replaces the stored row instead
    // of adding one.
    QJsonObject again = shiftBody(QStringLiteral("kedua"));
    again[QStringLiteral("perangkat")] = QJsonValue::Null;
    QCOMPARE(LanLewatServer::simpanShift(bytes(again)).status, 200);
    const QList<QVariantMap> rows = db().query(QStringLiteral("table_shift"));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].value(QStringLiteral("sumber")).toString(), QStringLiteral("LAN"));
    QCOMPARE(rows[0].value(QStringLiteral("catatan")).toString(), QStringLiteral("kedua"));
    // After the resend with a null device, the row still reads Windows.
    QCOMPARE(rows[0].value(QStringLiteral("perangkat")).toString(), QStringLiteral("Windows"));
    QCOMPARE(rows[0].value(QStringLiteral("sisa_laci")).toDouble(), 50000.0);
    // The stored row has no kolom_asing column.
    QVERIFY(!rows[0].contains(QStringLiteral("kolom_asing")));
}

void TestLanRoutes::badShiftWritesNothing_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("pesan");
    // A form-encoded body is not JSON at all.
    QTest::newRow("bukan JSON") << QByteArray("shift=1") << QStringLiteral("bukan objek JSON");
    QJsonObject tanpaShift = shiftBody(QString());
    tanpaShift.remove(QStringLiteral("shift"));
    QTest::newRow("tanpa shift") << bytes(tanpaShift) << QStringLiteral("Data shift");
    // Each required field is removed in turn and must be named in the message.
    for (const char *wajib : {"nama_kasir", "waktu_buka"}) {
        QJsonObject b = shiftBody(QString());
        QJsonObject s = b.value(QStringLiteral("shift")).toObject();
        s.remove(QLatin1String(wajib));
        b[QStringLiteral("shift")] = s;
        QTest::newRow(wajib) << bytes(b) << QString::fromLatin1(wajib);
    }
    QJsonObject tanpaId = shiftBody(QString());
    QJsonObject sid = tanpaId.value(QStringLiteral("shift")).toObject();
    sid.remove(QStringLiteral("id"));
    tanpaId[QStringLiteral("shift")] = sid;
    QTest::newRow("tanpa id") << bytes(tanpaId) << QStringLiteral("tanpa id");
    QJsonObject bertingkat = shiftBody(QString());
    QJsonObject s = bertingkat.value(QStringLiteral("shift")).toObject();
    s[QStringLiteral("omzet")] = QJsonArray{1, 2};
    bertingkat[QStringLiteral("shift")] = s;
    QTest::newRow("nilai bertingkat") << bytes(bertingkat) << QStringLiteral("omzet");
    // Undefined removes the key; any other value replaces it.
    const auto ubahShift = [](const char *kunci, const QJsonValue &nilai) {
        QJsonObject b = shiftBody(QString());
        QJsonObject s = b.value(QStringLiteral("shift")).toObject();
        if (nilai.isUndefined())
            s.remove(QLatin1String(kunci));
        else
            s[QLatin1String(kunci)] = nilai;
        b[QStringLiteral("shift")] = s;
        return bytes(b);
    };
    // Only closed shifts are taken: an open one and one without a status are both refused.
    QTest::newRow("shift masih buka") << ubahShift("status", QStringLiteral("BUKA")) << QStringLiteral("ditutup");
    QTest::newRow("tanpa status") << ubahShift("status", QJsonValue::Undefined) << QStringLiteral("ditutup");
    QTest::newRow("uang_fisik teks") << ubahShift("uang_fisik", QStringLiteral("350000"))
                                     << QStringLiteral("uang_fisik");
    QTest::newRow("nama_kasir angka") << ubahShift("nama_kasir", 12) << QStringLiteral("nama_kasir");
    // Figures no drawer holds: each refused, and the history never sees them.
    QTest::newRow("disetor 1e300") << ubahShift("disetor", 1e300) << QStringLiteral("disetor");
    QTest::newRow("disetor negatif") << ubahShift("disetor", -5000000) << QStringLiteral("disetor");
    QTest::newRow("kas_awal negatif") << ubahShift("kas_awal", -1) << QStringLiteral("kas_awal");
    QTest::newRow("uang_fisik 1e12+1") << ubahShift("uang_fisik", 1e12 + 1) << QStringLiteral("uang_fisik");
    QTest::newRow("selisih -1e13") << ubahShift("selisih", -1e13) << QStringLiteral("selisih");
    QTest::newRow("jml_transaksi negatif") << ubahShift("jml_transaksi", -4) << QStringLiteral("jml_transaksi");
    QTest::newRow("pengeluaran negatif") << ubahShift("pengeluaran", -250000) << QStringLiteral("pengeluaran");
    QTest::newRow("waktu_buka bukan waktu")
        << ubahShift("waktu_buka", QStringLiteral("kemarin sore")) << QStringLiteral("waktu_buka");
    // Month 13 is refused as not a time.
    QTest::newRow("waktu_tutup bulan 13")
        << ubahShift("waktu_tutup", QStringLiteral("2026-13-15T16:00:00.000")) << QStringLiteral("waktu_tutup");
    // perangkat sits at the top level of the body, outside the shift record.
    QJsonObject perangkatAngka = shiftBody(QString());
    perangkatAngka[QStringLiteral("perangkat")] = 3;
    QTest::newRow("perangkat angka") << bytes(perangkatAngka) << QStringLiteral("perangkat");
}

void TestLanRoutes::clientShiftNeverReplacesTheMastersOwn()
{
    TestEnv env;
    // The table is made first, so the master's own rows can be inserted before any post.
    ShiftService::ensureTable(db());
    // The master's own open shift, and one it closed itself.
    for (const auto &[id, status] : {std::pair{"SH-1", "BUKA"}, std::pair{"SH-2", "TUTUP"}})
        db().insert(QStringLiteral("table_shift"),
                    {{QStringLiteral("id"), QLatin1String(id)},
                     {QStringLiteral("nama_kasir"), QStringLiteral("Owner")},
                     {QStringLiteral("waktu_buka"), QStringLiteral("2026-12-15T07:00:00.000")},
                     {QStringLiteral("status"), QLatin1String(status)},
                     {QStringLiteral("kas_awal"), 75000},
                     {QStringLiteral("sumber"), QStringLiteral("LOKAL")}});
    // A client shift reusing either id, open or closed on the master, is refused with 409.
    for (const char *id : {"SH-1", "SH-2"}) {
        QJsonObject body = shiftBody(QStringLiteral("dari client"));
        QJsonObject s = body.value(QStringLiteral("shift")).toObject();
        s[QStringLiteral("id")] = QLatin1String(id);
        body[QStringLiteral("shift")] = s;
        const JawabanRute j = LanLewatServer::simpanShift(bytes(body));
        QCOMPARE(j.status, 409);
        QVERIFY(!json(j.body).value(QStringLiteral("message")).toString().isEmpty());
    }
    // Both master rows keep everything they held: status, cashier, opening cash and source.
    const QList<QVariantMap> rows = db().query(QStringLiteral("table_shift"), {}, {}, QStringLiteral("id"));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].value(QStringLiteral("status")).toString(), QStringLiteral("BUKA"));
    QCOMPARE(rows[0].value(QStringLiteral("nama_kasir")).toString(), QStringLiteral("Owner"));
    QCOMPARE(rows[0].value(QStringLiteral("sumber")).toString(), QStringLiteral("LOKAL"));
    QCOMPARE(rows[1].value(QStringLiteral("kas_awal")).toDouble(), 75000.0);
    QCOMPARE(rows[1].value(QStringLiteral("sumber")).toString(), QStringLiteral("LOKAL"));
}

void TestLanRoutes::badShiftWritesNothing()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, pesan);
    TestEnv env;
    const JawabanRute j = LanLewatServer::simpanShift(body);
    QCOMPARE(j.status, 400);
    const QJsonObject o = json(j.body);
    QCOMPARE(o.value(QStringLiteral("status")).toString(), QStringLiteral("error"));
    QVERIFY2(o.value(QStringLiteral("message")).toString().contains(pesan), qPrintable(o.value("message").toString()));
    // The table is made before counting, so the count works even if the refused post never created
    // it.
    ShiftService::ensureTable(db());
    QCOMPARE(count(QStringLiteral("table_shift")), 0);
    QVERIFY(std::any_of(env.console.begin(), env.console.end(), [](const QString &l) {
        return l.startsWith(QStringLiteral("⚠️ Gagal menyimpan shift dari Client: "));
    }));
}

namespace {
// jual() for customer M1 (081111), with the figures following from its lines.
QJsonObject jualMember(const std::function<void(QJsonObject &)> &ubah = {})
{
    // Changes go in before selaraskan, so they are brought in line, unlike the breaking changes
    // elsewhere that follow it.
    QJsonObject b = jual();
    b[QStringLiteral("id_member")] = QStringLiteral("081111");
    if (ubah)
        ubah(b);
    selaraskan(b);
    return b;
}

void ubahTransaksi(QJsonObject &b, const char *kunci, const QJsonValue &nilai)
{
    // Copy, change, write back: value() returns a copy, so editing it alone would leave the body
    // unchanged.
    QJsonObject t = b.value(QStringLiteral("transaksi")).toObject();
    t[QLatin1String(kunci)] = nilai;
    b[QStringLiteral("transaksi")] = t;
}

void ubahBaris(QJsonObject &b, int i, const char *kunci, const QJsonValue &nilai)
{
    // The same for one line of the list.
    QJsonArray lines = b.value(QStringLiteral("detail_transaksi")).toArray();
    QJsonObject l = lines[i].toObject();
    l[QLatin1String(kunci)] = nilai;
    lines[i] = l;
    b[QStringLiteral("detail_transaksi")] = lines;
}
} // namespace

// Each figure of an otherwise honest sale off in turn: the master refuses the sale and writes
// nothing, however plausible the figure is on its own.
void TestLanRoutes::saleContradictingItselfIsRefused_data()
{
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<QString>("pesan");
    using Ubah = std::function<void(QJsonObject &)>;
    // The change comes after jualMember's selaraskan, so the figure is left contradicting the rest
    // of the sale.
    const auto salah = [](const Ubah &ubah) {
        QJsonObject b = jualMember();
        ubah(b);
        return b;
    };
    // Large figures that agree with each other are still refused, since the lines do not explain
    // them.
    QTest::newRow("grand_total jauh di atas baris") << salah([](QJsonObject &b) {
        ubahTransaksi(b, "grand_total", 999999999);
        ubahTransaksi(b, "bayar", 0);
        ubahTransaksi(b, "kembalian", 0);
        b[QStringLiteral("tambah_kasbon")] = 999999999;
    }) << QStringLiteral("grand_total");
    // A total of 20000 below the lines' sum, with no points redeemed to explain the cut.
    QTest::newRow("grand_total kurang tanpa tukar poin")
        << salah([](QJsonObject &b) { ubahTransaksi(b, "grand_total", 20000); }) << QStringLiteral("grand_total");
    QTest::newRow("subtotal baris") << salah([](QJsonObject &b) { ubahBaris(b, 1, "subtotal", 10000); })
                                    << QStringLiteral("subtotal");
    // A line price or discount change breaks that line's subtotal.
    QTest::newRow("harga baris") << salah([](QJsonObject &b) { ubahBaris(b, 0, "harga_jual", 1); })
                                 << QStringLiteral("subtotal");
    QTest::newRow("diskon baris") << salah([](QJsonObject &b) { ubahBaris(b, 0, "diskon", 2000); })
                                  << QStringLiteral("subtotal");
    // Change below zero, and change above what was paid, are both refused.
    QTest::newRow("kembalian negatif") << salah([](QJsonObject &b) { ubahTransaksi(b, "kembalian", -5000); })
                                       << QStringLiteral("kembalian");
    QTest::newRow("kembalian lebih dari bayar")
        << salah([](QJsonObject &b) { ubahTransaksi(b, "kembalian", 50000); }) << QStringLiteral("kembalian");
    // Repaying 4000 must come out of the change; leaving the change as it was contradicts the
    // repayment.
    QTest::newRow("bayar kasbon tanpa mengurangi kembalian")
        << salah([](QJsonObject &b) { b[QStringLiteral("potong_kasbon")] = 4000; }) << QStringLiteral("kembalian");
    // A million points, and one point more than the rules give for this sale, are both refused.
    QTest::newRow("sejuta poin") << salah([](QJsonObject &b) { b[QStringLiteral("net_poin")] = 1000000; })
                                 << QStringLiteral("net_poin");
    QTest::newRow("poin satu lebih dari aturan")
        << salah([](QJsonObject &b) { b[QStringLiteral("net_poin")] = 25; }) << QStringLiteral("net_poin");
    // Redeemed points need a matching cut in the total.
    QTest::newRow("poin ditukar tanpa potongan")
        << salah([](QJsonObject &b) { b[QStringLiteral("net_poin")] = -3; }) << QStringLiteral("grand_total");
    // Counts that disagree with the lines are refused.
    QTest::newRow("total_item") << salah([](QJsonObject &b) { ubahTransaksi(b, "total_item", 3); })
                                << QStringLiteral("total_item");
    QTest::newRow("total_qty") << salah([](QJsonObject &b) { ubahTransaksi(b, "total_qty", 50); })
                               << QStringLiteral("total_qty");
    // A cut that skips B2 while it is on a line is refused and names B2.
    QTest::newRow("stok_potong melewatkan barang") << salah([](QJsonObject &b) {
        b[QStringLiteral("stok_potong")] = QJsonObject{{QStringLiteral("B1"), 2}};
    }) << QStringLiteral("B2");
    // The till's own factor says 12 a LUSIN; the master's catalogue (10) agrees with the cut.
    QTest::newRow("stok_potong bukan dari faktor baris") << salah([](QJsonObject &b) {
        ubahBaris(b, 0, "satuan", QStringLiteral("LUSIN"));
        ubahBaris(b, 0, "faktor_konversi", 12);
        b[QStringLiteral("stok_potong")] = QJsonObject{{QStringLiteral("B1"), 20}, {QStringLiteral("B2"), 3}};
    }) << QStringLiteral("stok_potong untuk B1");
    // Factors of 0, -12, text and 1e300 are each refused; the row name shows the value.
    for (const QJsonValue &f : {QJsonValue(0), QJsonValue(-12), QJsonValue(QStringLiteral("12")), QJsonValue(1e300)})
        QTest::newRow(qPrintable(QStringLiteral("faktor %1").arg(f.toVariant().toString())))
            << salah([f](QJsonObject &b) { ubahBaris(b, 0, "faktor_konversi", f); })
            << QStringLiteral("faktor_konversi");
}

void TestLanRoutes::saleContradictingItselfIsRefused()
{
    QFETCH(QJsonObject, body);
    QFETCH(QString, pesan);
    TestEnv env;
    toko();
    // The master's LUSIN for B1 is 10, the catalogue figure the factor row compares with.
    kemasan(QStringLiteral("B1"), QStringLiteral("LUSIN"), 10);
    // The honest sale the rows start from is stored.
    {
        // The honest sale gets its own id and line ids, so the contradicting body, which keeps
        // jual()'s ids, is not taken as a duplicate.
        QJsonObject jujur = jualMember();
        jujur[QStringLiteral("transaksi")] = [&] {
            QJsonObject t = jujur.value(QStringLiteral("transaksi")).toObject();
            t[QStringLiteral("id")] = QStringLiteral("TRX-JUJUR");
            return t;
        }();
        QJsonArray lines = jujur.value(QStringLiteral("detail_transaksi")).toArray();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QJsonObject l = lines[i].toObject();
            l[QStringLiteral("id")] = QStringLiteral("JUJUR-%1").arg(i);
            l[QStringLiteral("id_transaksi")] = QStringLiteral("TRX-JUJUR");
            lines[i] = l;
        }
        jujur[QStringLiteral("detail_transaksi")] = lines;
        const JawabanRute j = LanLewatServer::simpanTransaksi(bytes(jujur));
        QVERIFY2(j.status == 200, j.body.constData());
    }
    // Stock and M1's figures after the honest sale; the refusal must leave them as they are.
    const double stokB1 = stok(QStringLiteral("B1"));
    const QVariantMap m1 = memberRow(QStringLiteral("M1"));

    const JawabanRute j = LanLewatServer::simpanTransaksi(bytes(body));
    QCOMPARE(j.status, 400);
    const QString message = json(j.body).value(QStringLiteral("message")).toString();
    QVERIFY2(message.contains(pesan), qPrintable(message));
    // Still one sale and two lines, the honest one's.
    QCOMPARE(count(QStringLiteral("table_transaksi")), 1);
    QCOMPARE(count(QStringLiteral("table_detail_transaksi")), 2);
    QCOMPARE(stok(QStringLiteral("B1")), stokB1);
    QCOMPARE(memberRow(QStringLiteral("M1")).value(QStringLiteral("kasbon_member")), m1.value("kasbon_member"));
    QCOMPARE(memberRow(QStringLiteral("M1")).value(QStringLiteral("poin_member")), m1.value("poin_member"));
}

// The till sold 1 DUS of B1 at 10 PCS a DUS; the owner then changed the catalogue on the master.
// The sale carries its own factor and is stored with the cut it implies.
void TestLanRoutes::honestSaleAfterACatalogueChange_data()
{
    QTest::addColumn<QString>("ubahan"); // SQL run on the master after the till's sale
    QTest::addColumn<bool>("denganStokPotong");
    QTest::addColumn<double>("stokB1"); // -1: the goods are gone
    const QString faktor = QStringLiteral("UPDATE table_kemasan SET faktor_konversi = 12");
    // The till's factor of 10 is used even after the catalogue moved to 12: 50 - 10 = 40.
    QTest::newRow("faktor diubah") << faktor << true << 40.0;
    // Without stok_potong the cut still comes from the line's own factor, giving 40.
    QTest::newRow("faktor diubah, till tanpa stok_potong") << faktor << false << 40.0;
    QTest::newRow("faktor dikecilkan") << QStringLiteral("UPDATE table_kemasan SET faktor_konversi = 6") << true
                                       << 40.0;
    QTest::newRow("harga diubah") << QStringLiteral("UPDATE table_barang SET harga_modal = 99999") << true << 40.0;
    QTest::newRow("satuan diganti nama") << QStringLiteral("UPDATE table_kemasan SET nama_kemasan = 'KARTON'") << true
                                         << 40.0;
    QTest::newRow("kemasan dihapus") << QStringLiteral("DELETE FROM table_kemasan") << true << 40.0;
    // With B1 deleted the sale is still stored; only its stock row is gone.
    QTest::newRow("barang dihapus") << QStringLiteral("DELETE FROM table_barang WHERE id = 'B1'") << true << -1.0;
}

void TestLanRoutes::honestSaleAfterACatalogueChange()
{
    QFETCH(QString, ubahan);
    QFETCH(bool, denganStokPotong);
    QFETCH(double, stokB1);
    TestEnv env;
    toko();
    // The master's DUS of 10 is the factor the till read when it sold.
    kemasan(QStringLiteral("B1"), QStringLiteral("DUS"), 10);
    // One DUS of B1 at 48000 with factor 10 and 63 points earned; B2's line keeps factor 1 and a
    // cut of 3.
    QJsonObject body = jualMember([](QJsonObject &b) {
        ubahBaris(b, 0, "qty", 1);
        ubahBaris(b, 0, "satuan", QStringLiteral("DUS"));
        ubahBaris(b, 0, "harga_jual", 48000);
        ubahBaris(b, 0, "faktor_konversi", 10);
        ubahBaris(b, 1, "faktor_konversi", 1);
        b[QStringLiteral("net_poin")] = 63;
        b[QStringLiteral("stok_potong")] = QJsonObject{{QStringLiteral("B1"), 10}, {QStringLiteral("B2"), 3}};
    });
    if (!denganStokPotong)
        body.remove(QStringLiteral("stok_potong"));
    // The catalogue changes after the sale was built, as if made between the till's sale and its
    // post.
    db().execute(ubahan);

    const JawabanRute j = LanLewatServer::simpanTransaksi(bytes(body));
    QVERIFY2(j.status == 200, j.body.constData());
    QCOMPARE(count(QStringLiteral("table_transaksi")), 1);
    if (stokB1 < 0)
        QCOMPARE(db().scalar(QStringLiteral("SELECT COUNT(*) FROM table_barang WHERE id = 'B1'")).toInt(), 0);
    else
        QCOMPARE(stok(QStringLiteral("B1")), stokB1);
    QCOMPARE(stok(QStringLiteral("B2")), 17.0);
    // The points land on M1: 5 + 63 = 68.
    QCOMPARE(memberRow(QStringLiteral("M1")).value(QStringLiteral("poin_member")).toInt(), 5 + 63);
}

// Credit or points for nobody the master holds: the sale is kept, and the till's answer and the
// owner's one message name the invoice, the number and what was not booked.
void TestLanRoutes::debtWithoutACustomerIsNamed_data()
{
    QTest::addColumn<QJsonValue>("noWa");
    QTest::addColumn<QString>("hapus"); // SQL run before the sale, or ""
    QTest::addColumn<QStringList>("disebut");
    // An unknown number: the warning names it, the 7000 credit and the 20 points not booked.
    QTest::newRow("nomor tidak dikenal") << QJsonValue(QStringLiteral("089999")) << QString()
                                         << QStringList{"089999", "Rp 7.000", "20 poin"};
    // M1 soft-deleted: its number is named along with what was not booked.
    QTest::newRow("pelanggan dihapus") << QJsonValue(QStringLiteral("081111"))
                                       << QStringLiteral(
                                              "UPDATE table_member SET deleted_at = '2026-12-01' WHERE id = 'M1'")
                                       << QStringList{"081111", "Rp 7.000", "20 poin"};
    // No customer: no points are sent, so only the credit is named.
    QTest::newRow("pelanggan umum") << QJsonValue(QJsonValue::Null) << QString()
                                    << QStringList{"tanpa pelanggan", "Rp 7.000"};
}

void TestLanRoutes::debtWithoutACustomerIsNamed()
{
    QFETCH(QJsonValue, noWa);
    QFETCH(QString, hapus);
    QFETCH(QStringList, disebut);
    TestEnv env;
    toko();
    if (!hapus.isEmpty())
        db().execute(hapus);
    QJsonObject body = jualMember([&](QJsonObject &b) {
        b[QStringLiteral("id_member")] = noWa;
        b[QStringLiteral("tambah_kasbon")] = 7000;
        // No points when there is no customer, so the body does not contradict itself.
        b[QStringLiteral("net_poin")] = noWa.isNull() ? 0 : 20;
    });
    const JawabanRute j = LanLewatServer::simpanTransaksi(bytes(body));
    QVERIFY2(j.status == 200, j.body.constData());
    QCOMPARE(count(QStringLiteral("table_transaksi")), 1);
    // The warning travels in its own field beside the usual success message.
    const QString peringatan = json(j.body).value(QStringLiteral("peringatan")).toString();
    QCOMPARE(json(j.body).value(QStringLiteral("message")).toString(),
             QStringLiteral("Transaksi berhasil disimpan di Master"));
    // Each named part, and the invoice number, must appear in the warning.
    for (const QString &teks : disebut + QStringList{QStringLiteral("TRX-1700000000001")})
        QVERIFY2(peringatan.contains(teks), qPrintable(peringatan));
    QCOMPARE(env.snacks.size(), 1);
    // The owner's one snack carries the same text as the till's warning.
    QCOMPARE(env.snacks[0].message, peringatan);
    // Sent again: known already, nothing more for the owner.
    QCOMPARE(LanLewatServer::simpanTransaksi(bytes(body)).status, 200);
    QCOMPARE(env.snacks.size(), 1);
}

// Each figure of an honest closed shift off in turn.
void TestLanRoutes::shiftContradictingItselfIsRefused_data()
{
    QTest::addColumn<QJsonObject>("ubah");
    QTest::addColumn<QString>("pesan");
    // Huge expected cash and difference figures are refused, named by kas_seharusnya.
    QTest::newRow("kas seharusnya dan selisih raksasa")
        << QJsonObject{{"kas_seharusnya", -5e11}, {"selisih", -1e12}} << QStringLiteral("kas_seharusnya");
    QTest::newRow("kas seharusnya") << QJsonObject{{"kas_seharusnya", 340000}, {"selisih", 10000}}
                                    << QStringLiteral("kas_seharusnya");
    QTest::newRow("selisih") << QJsonObject{{"selisih", -19173}} << QStringLiteral("selisih");
    QTest::newRow("pengeluaran tak dihitung")
        << QJsonObject{{"pengeluaran", 50000}} << QStringLiteral("kas_seharusnya");
    // Depositing more than the counted cash is refused.
    QTest::newRow("setoran melebihi uang fisik")
        << QJsonObject{{"disetor", 400000}, {"sisa_laci", 0}} << QStringLiteral("melebihi uang fisik");
    QTest::newRow("sisa laci") << QJsonObject{{"sisa_laci", 90000}} << QStringLiteral("sisa_laci");
    // A close time before the open time is refused.
    QTest::newRow("tutup sebelum buka") << QJsonObject{{"waktu_tutup", "2026-12-15T07:00:00.000"}}
                                        << QStringLiteral("Waktu tutup");
    // A shift in 2099 is far past the fixed clock and refused.
    QTest::newRow("tahun 2099") << QJsonObject{{"waktu_buka", "2099-12-15T08:00:00.000"},
                                               {"waktu_tutup", "2099-12-15T16:00:00.000"}}
                                << QStringLiteral("waktu_buka");
    // An update stamp two days and a second past the fixed clock is refused.
    QTest::newRow("diubah lusa") << QJsonObject{{"updated_at", "2026-12-17T18:00:01.000"}}
                                 << QStringLiteral("updated_at");
}

void TestLanRoutes::shiftContradictingItselfIsRefused()
{
    QFETCH(QJsonObject, ubah);
    QFETCH(QString, pesan);
    TestEnv env;
    // A fixed clock at 18:00, so the time checks have a known now.
    Clock::set(QDateTime(QDate(2026, 12, 15), QTime(18, 0)));
    // An honest shift is stored first, so the count after the refusal stays at exactly one.
    QCOMPARE(LanLewatServer::simpanShift(bytes(shiftTutup(QStringLiteral("SH-JUJUR")))).status, 200);
    QJsonObject body = shiftTutup(QStringLiteral("SH-1"));
    QJsonObject s = body.value(QStringLiteral("shift")).toObject();
    // Each field of the row overlays the shift, keeping the rest honest.
    for (auto it = ubah.begin(); it != ubah.end(); ++it)
        s[it.key()] = it.value();
    body[QStringLiteral("shift")] = s;
    const JawabanRute j = LanLewatServer::simpanShift(bytes(body));
    QCOMPARE(j.status, 400);
    const QString message = json(j.body).value(QStringLiteral("message")).toString();
    QVERIFY2(message.contains(pesan), qPrintable(message));
    QCOMPARE(count(QStringLiteral("table_shift")), 1);
}

// Runs the cases with a non-GUI application object, so the event loop and timers work without a
// display.
QTEST_GUILESS_MAIN(TestLanRoutes)
#include "test_lan_routes.moc"
