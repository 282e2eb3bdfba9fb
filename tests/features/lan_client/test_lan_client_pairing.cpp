// Pairing with answers a real shop or a hostile device could send, over loopback through the
// login screen's real panel: whatever arrives, the till either copies the master's whole data
// or changes nothing; a large answer neither holds the window nor swells the process; "Batal"
// stops the exchange at any point with nothing changed.
#include "core/database/database_helper.h"
#include "core/database/pemberitahu_perubahan.h"
#include "core/database/tulis_bertahap.h"
#include "core/security/pin_hash.h"
#include "features/auth/screens/login_screen.h"
#include "features/lan/controllers/lan_routes.h"
#include "features/lan_client/controllers/lan_client_controller.h"
#include "features/lan_client/controllers/lan_deflate.h"
#include "features/lan_client/controllers/lan_sync_service.h"
#include "features/lan_client/controllers/pembaca_jawaban_pairing.h"
#include "features/lan_client/controllers/salin_pairing.h"
#include "features/lan_client/screens/lan_client_panel.h"
#include "lan_fake_master.h"
#include "platform/preferences.h"
#include "test_env.h"
#include "window_turn_probe.h"

#include <QDialog>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QtTest>
#include <malloc.h>

namespace {

Database &db()
{
    return DatabaseHelper::instance().database();
}

double statusMb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// The kernel's peak-memory mark set back to the current size, so the next peak is the step's.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

QByteArray padat(QByteArrayView teks)
{
    LanDeflate::Penulis p;
    p.tulis(teks);
    return p.selesai();
}

// This PC's owner signs in with 2468, and so does the master's: its answer is this file's.
void pinOwner()
{
    db().execute("UPDATE users SET pin = ? WHERE role = 'OWNER'", {PinHash::hash(QStringLiteral("2468"), 1000)});
}

// `n` goods, each with two units and two prices per unit, as a shop's master holds them.
void isiBarang(int n)
{
    db().transaction([&] {
        for (int i = 0; i < n; ++i) {
            const QString b = QStringLiteral("b%1").arg(i);
            db().execute("INSERT INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, kategori, "
                         "satuan_dasar, stok, harga_modal) VALUES (?, 't', 'd', ?, ?, 'Sembako', 'PCS', ?, ?)",
                         {b, QStringLiteral("899%1").arg(1000000 + i), QStringLiteral("Barang %1 isi %2").arg(i).arg(i % 24),
                          i % 300, 1000 + i % 400 * 100});
            for (int u = 0; u < 2; ++u) {
                const QString k = b + QStringLiteral("k%1").arg(u);
                db().execute("INSERT INTO table_kemasan (id, id_tenant, id_device, id_barang, nama_kemasan, "
                             "faktor_konversi, barcode) VALUES (?, 't', 'd', ?, ?, ?, ?)",
                             {k, b, u == 0 ? "PCS" : "DUS", u == 0 ? 1 : 12, QStringLiteral("8990%1%2").arg(i).arg(u)});
                for (int r = 0; r < 2; ++r)
                    db().execute("INSERT INTO table_harga (id, id_tenant, id_device, id_barang, id_kemasan, "
                                 "tipe_pelanggan, min_qty, harga_jual) VALUES (?, 't', 'd', ?, ?, ?, ?, ?)",
                                 {k + QStringLiteral("h%1").arg(r), b, k, r == 0 ? "ECER" : "GROSIR", r == 0 ? 1 : 3,
                                  2000 + i % 50 * 100});
            }
        }
    });
}

// The real master's deflate answer for this file as it stands.
QByteArray jawabanMaster()
{
    const JawabanRute j = LanRoutes::handlePing(BentukPing::deflate);
    return j.body;
}

// A small answer the master would send, as text, with `sisip` put in right after its first
// key: the place for a hostile variant.
QByteArray jawabanKecil(const QByteArray &sisip = {})
{
    const QByteArray teks = LanDeflate::buka(jawabanMaster());
    const qsizetype koma = teks.indexOf(',');
    return teks.left(koma + 1) + sisip + teks.mid(koma + 1);
}

// The answer text with the row list `kunci` replaced by `nilai`.
QByteArray gantiDaftar(const QByteArray &teks, const QByteArray &kunci, const QByteArray &nilai)
{
    const qsizetype a = teks.indexOf("\"" + kunci + "\":[");
    const qsizetype b = teks.indexOf("],\"", a);
    return teks.left(a) + "\"" + kunci + "\":" + nilai + teks.mid(b + 1);
}

// Text of `n` bytes that is valid JSON space: a master may lay its answer out as it likes.
QByteArray padatSpasiRaksasa(qint64 n, const QByteArray &awal, const QByteArray &akhir)
{
    LanDeflate::Penulis p;
    p.tulis(awal);
    const QByteArray spasi(1024 * 1024, ' ');
    for (qint64 i = 0; i < n; i += spasi.size())
        p.tulis(spasi);
    p.tulis(akhir);
    return p.selesai();
}

struct Layar {
    LoginScreen screen;
    LanClientPanel *panel = nullptr;
    QStringList progres;
    Layar()
    {
        screen.resize(480, 900);
        screen.show();
        panel = screen.findChild<LanClientPanel *>();
        panel->controller()->mintaPinPemilik = [] { return std::optional<QString>(QStringLiteral("2468")); };
        // Every progress line the dialog was given, as the panel shows them.
        auto asli = panel->controller()->perbaruiProgres;
        panel->controller()->perbaruiProgres = [this, asli](const QString &t, qint64 nilai, qint64 maks) {
            if (progres.isEmpty() || progres.last() != t)
                progres << t;
            if (asli)
                asli(t, nilai, maks);
        };
        QTest::mouseClick(panel->toggleButton(), Qt::LeftButton);
        QTest::keyClicks(panel->ipField(), QStringLiteral("127.0.0.1"));
        QTest::keyClicks(panel->pinField(), QStringLiteral("4321"));
    }
    void hubungkan()
    {
        QTest::mouseClick(panel->hubungkanButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!panel->controller()->sedangMenghubungkan(), 60000);
    }
};

void nothingChanged(const TestEnv &env, const QString &sebelum)
{
    QCOMPARE(isiTabelSalinan(), sebelum);
    for (const char *kunci : {"is_client_mode", "master_ip", "master_pin"})
        QVERIFY2(!Preferences::contains(QLatin1String(kunci)), kunci);
    QVERIFY(env.nav.calls.isEmpty());
}

} // namespace

class TestLanClientPairing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { LanSyncService::resetUntukUji(); }
    void cleanup()
    {
        LanSyncService::resetUntukUji();
        LanClientController::setBatasPingUntukUji(0);
    }

    // The rows read piece by piece are exactly the rows of the whole text, wherever the pieces
    // break: inside a key, a string, an escape, a number or between rows.
    void readerGivesTheWholeTextsRows_data()
    {
        QTest::addColumn<int>("potongan");
        for (int n : {1, 2, 3, 7, 64, 4093, 1 << 30})
            QTest::newRow(qPrintable(QStringLiteral("pieces of %1").arg(n))) << n;
    }

    void readerGivesTheWholeTextsRows()
    {
        QFETCH(int, potongan);
        const QByteArray teks = QByteArrayLiteral(
            " {\"status\":\"success\", \"pengaturan\":[{\"nama_toko\":\"Toko \\\"A\\\" \\\\ \\u00e9\"}],\n"
            "\"users\":[{\"id\":\"u1\",\"hak\":{\"pos\":[true,false,{\"a\":\"]}\"}]},\"pin\":null}],"
            "\"barang\":[ {\"id\":\"b\\\"1\",\"stok\":-1.5e3,\"nama\":\"{[,:]}\"} , {\"id\":\"b2\",\"x\":12}\t],"
            "\"kemasan\":[],\"harga\":[{}],\"member\":[{\"id\":\"m\u00e9\",\"n\":0}],\"lain\":[1,\"2\",{}]}\r\n");
        const QJsonObject utuh = QJsonDocument::fromJson(teks).object();
        QVERIFY(!utuh.isEmpty());
        const QStringList kunci{"users", "barang", "kemasan", "harga", "member"};
        QList<QJsonArray> terbaca(kunci.size());
        PembacaJawabanPairing p(kunci, {QStringLiteral("pengaturan")},
                                [&](int d, const QJsonObject &baris) { terbaca[d].append(baris); });
        for (qsizetype i = 0; i < teks.size(); i += potongan)
            QVERIFY2(p.tambah(QByteArrayView(teks).sliced(i, std::min<qsizetype>(potongan, teks.size() - i))),
                     qPrintable(p.alasan()));
        QVERIFY2(p.selesai(), qPrintable(p.alasan()));
        for (int d = 0; d < kunci.size(); ++d) {
            QCOMPARE(terbaca[d], utuh.value(kunci[d]).toArray());
            QCOMPARE(p.jumlah(d), qint64(terbaca[d].size()));
        }
        QCOMPARE(p.nilai(QStringLiteral("pengaturan")), utuh.value(QStringLiteral("pengaturan")));
    }

    // The download opens the answer piece by piece and takes each piece's text away at once, so
    // the bound must hold on all the text opened so far, not on what is held: a bomb that
    // arrives in small pieces after megabytes of honest rows is refused as soon as the opened
    // text passes the bound of the bytes received, and an honest answer so read passes whole.
    void openedTextBoundedAcrossPieces_data()
    {
        QTest::addColumn<qint64>("spasi"); // blanks the bomb opens to; 0 for an honest answer
        QTest::addColumn<qsizetype>("potongan");
        QTest::newRow("honest rows, 16 KB pieces") << qint64(0) << qsizetype(16 * 1024);
        QTest::newRow("bomb after honest rows, 16 KB pieces") << (qint64(256) << 20) << qsizetype(16 * 1024);
        QTest::newRow("bomb after honest rows, 4 KB pieces") << (qint64(256) << 20) << qsizetype(4 * 1024);
    }

    void openedTextBoundedAcrossPieces()
    {
        QFETCH(qint64, spasi);
        QFETCH(qsizetype, potongan);
        QByteArray baris = "{\"barang\":[";
        for (int i = 0; baris.size() < 8 * 1024 * 1024; ++i)
            baris += "{\"id\":\"B" + QByteArray::number(i * 7919 % 100003) + "\",\"nama_barang\":\"Barang " +
                     QByteArray::number(i) + "\",\"stok\":" + QByteArray::number(i % 977) + "},";
        baris += "{}]";
        const QByteArray body = padatSpasiRaksasa(spasi, baris, "}");
        LanDeflate::Pembuka p(SalinPairing::batasTeks(0));
        qint64 diterima = 0;
        bool diterimaSemua = true;
        for (qsizetype i = 0; i < body.size() && diterimaSemua; i += potongan) {
            const QByteArrayView data = QByteArrayView(body).sliced(i, std::min(potongan, body.size() - i));
            diterima += data.size();
            p.setBatas(SalinPairing::batasTeks(diterima));
            diterimaSemua = p.tambah(data);
            p.ambilTeks();
            // One slice of inflate's output past the bound at most.
            QVERIFY2(p.panjangTeks() <= SalinPairing::batasTeks(diterima) + 256 * 1024,
                     qPrintable(QStringLiteral("%1 opened of %2 received").arg(p.panjangTeks()).arg(diterima)));
        }
        QCOMPARE(diterimaSemua, spasi == 0);
        if (spasi == 0) {
            QVERIFY(p.utuh());
            QCOMPARE(p.panjangTeks(), qint64(baris.size() + 1));
        }
    }

    // Whatever a device answering as master sends, an answer that is not the master's whole,
    // sound data is refused with one message and changes nothing; what it would open to
    // never swells the till.
    void hostileAnswerChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<qint64>("panjang"); // Content-Length sent; -1 for the body's own

        TestEnv env;
        pinOwner();
        const QByteArray teks = jawabanKecil();
        const QByteArray dipadatkan = padat(teks);
        const QByteArray tanpaTutup = teks.left(teks.size() - 1);

        // About 0.5 MB that opens to 512 MB of blanks, inside an answer that is otherwise sound.
        const qsizetype koma = teks.indexOf(',');
        const QByteArray bom = padatSpasiRaksasa(512LL << 20, teks.left(koma + 1), teks.mid(koma + 1));
        QTest::newRow("deflate bomb, 0.5 MB to 512 MB") << bom << QByteArray("deflate") << qint64(-1);
        QTest::newRow("gzip bomb") << LanDeflate::keGzip(bom, 0, 0) << QByteArray("gzip") << qint64(-1);
        // One string of 200 MB in a customer's name.
        LanDeflate::Penulis p;
        p.tulis(teks.left(teks.indexOf("\"nama_member\":\"") + 15));
        const QByteArray huruf(1024 * 1024, 'A');
        for (int i = 0; i < 200; ++i)
            p.tulis(huruf);
        p.tulis(teks.mid(teks.indexOf("\"nama_member\":\"") + 15));
        QTest::newRow("deflate, a 200 MB string") << p.selesai() << QByteArray("deflate") << qint64(-1);
        const QByteArray besar = gantiDaftar(
            teks, "member", "[{\"id\":\"m\",\"nama_member\":\"" + QByteArray(5 * 1024 * 1024, 'B') + "\"}]");
        QTest::newRow("plain, a 5 MB string") << besar << QByteArray() << qint64(-1);

        QTest::newRow("plain, cut short") << teks.left(teks.size() / 2) << QByteArray() << qint64(teks.size());
        QTest::newRow("plain, last brace missing") << tanpaTutup << QByteArray() << qint64(-1);
        QTest::newRow("deflate, frames cut") << dipadatkan.left(dipadatkan.size() / 2) << QByteArray("deflate")
                                             << qint64(dipadatkan.size());
        QTest::newRow("deflate, stream ends early") << dipadatkan.left(dipadatkan.size() - 6) << QByteArray("deflate")
                                                    << qint64(-1);
        QTest::newRow("deflate, text cut before the end") << padat(tanpaTutup) << QByteArray("deflate") << qint64(-1);
        QTest::newRow("deflate, another stream after it") << dipadatkan + padat("{}") << QByteArray("deflate")
                                                          << qint64(-1);

        QTest::newRow("bent, comma before a brace")
            << gantiDaftar(teks, "member", "[{\"id\":\"m1\",}]") << QByteArray() << qint64(-1);
        QTest::newRow("bent, unquoted key") << gantiDaftar(teks, "member", "[{id:\"m1\"}]") << QByteArray() << qint64(-1);
        QTest::newRow("bent, rows without a comma")
            << gantiDaftar(teks, "member", "[{\"id\":\"m1\"}{\"id\":\"m2\"}]") << QByteArray() << qint64(-1);
        QTest::newRow("bent, a value that is no JSON") << jawabanKecil("\"x\":tru,") << QByteArray() << qint64(-1);
        QTest::newRow("bent, text after the object") << teks + "{}" << QByteArray() << qint64(-1);
        QTest::newRow("bent, deflated") << padat(gantiDaftar(teks, "harga", "[{\"id\":\"h\" \"x\":1}]"))
                                        << QByteArray("deflate") << qint64(-1);

        QTest::newRow("wrong type, goods an object") << gantiDaftar(teks, "barang", "{}") << QByteArray() << qint64(-1);
        QTest::newRow("wrong type, goods null") << gantiDaftar(teks, "barang", "null") << QByteArray() << qint64(-1);
        QTest::newRow("wrong type, accounts a text")
            << gantiDaftar(teks, "users", "\"semua\"") << QByteArray() << qint64(-1);
        QTest::newRow("wrong type, a row a number") << gantiDaftar(teks, "member", "[1]") << QByteArray() << qint64(-1);
        QTest::newRow("wrong type, a row a list")
            << gantiDaftar(teks, "member", "[[\"id\",\"m\"]]") << QByteArray() << qint64(-1);
        QTest::newRow("goods listed twice") << jawabanKecil("\"barang\":[],") << QByteArray() << qint64(-1);

        // Values of the wrong type for their column, in rows that are otherwise whole: the
        // master's own sale route would refuse any of them.
        const auto baris = [&](const char *daftar, QJsonObject row, const char *kolom, const QJsonValue &nilai) {
            row[QLatin1String(kolom)] = nilai;
            return gantiDaftar(teks, daftar, "[" + QJsonDocument(row).toJson(QJsonDocument::Compact) + "]");
        };
        const QJsonObject gula{{"id", "b1"},         {"id_tenant", "t"},      {"id_device", "d"},
                               {"kode_item", "899"}, {"nama_barang", "Gula"}, {"satuan_dasar", "PCS"},
                               {"stok", 4}};
        const QJsonObject ani{{"id", "m"},         {"id_tenant", "t"},     {"id_device", "d"},
                              {"no_wa", "0812"},   {"nama_member", "Ani"}, {"kategori_member", "UMUM"},
                              {"kasbon_member", 0}};
        QTest::newRow("value type, stock a text")
            << baris("barang", gula, "stok", QStringLiteral("banyak")) << QByteArray() << qint64(-1);
        QTest::newRow("value type, id a number") << baris("barang", gula, "id", 5) << QByteArray() << qint64(-1);
        QTest::newRow("value type, name an object")
            << baris("barang", gula, "nama_barang", QJsonObject{{"a", 1}}) << QByteArray() << qint64(-1);
        QTest::newRow("value type, price a list")
            << baris("barang", gula, "harga_modal", QJsonArray{1000}) << QByteArray() << qint64(-1);
        QTest::newRow("value type, deflated, stock true")
            << padat(baris("barang", gula, "stok", true)) << QByteArray("deflate") << qint64(-1);
        QTest::newRow("value type, customer credit a text")
            << baris("member", ani, "kasbon_member", QStringLiteral("5000")) << QByteArray() << qint64(-1);
    }

    void hostileAnswerChangesNothing()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, encoding);
        QFETCH(qint64, panjang);

        TestEnv env;
        pinOwner();
        db().execute("INSERT INTO table_member (id, id_tenant, id_device, no_wa, nama_member, kategori_member) "
                     "VALUES ('ml', 't', 'd', '0899', 'Lokal', 'UMUM')");
        const QString sebelum = isiTabelSalinan();
        FakeMaster master;
        master.jawab = [&](const FakePermintaan &) {
            FakeBalasan b{200, body, false, encoding};
            b.panjang = panjang;
            return b;
        };
        LanSyncService::setPortMasterUntukUji(master.port());
        LanClientController::setBatasPingUntukUji(5000);
        Layar l;
        malloc_trim(0);
        const double awal = statusMb("VmRSS:");
        resetPeak();
        l.hubungkan();
        const double naik = statusMb("VmHWM:") - awal;

        QCOMPARE(env.snackTexts(), QStringList({"Data Tidak Sah|Data dari Master tidak sah. Tidak ada data yang diubah."}));
        QVERIFY(!l.panel->progressDialog());
        nothingChanged(env, sebelum);
        // Refused before it grows: far below what the answer would open to.
        QVERIFY2(naik < 120, qPrintable(QString::number(naik)));
    }

    // A master with 10,000 goods: every row arrives, the window keeps drawing, the process
    // stays small and gives back what the copy used.
    void largeAnswerKeepsTheWindowAndTheMemory()
    {
        TestEnv env;
        pinOwner();
        isiBarang(10000);
        const QByteArray body = jawabanMaster();
        const QString semua = isiTabelSalinan();
        // This till holds the goods already, some prices short, and one good of its own.
        db().execute("DELETE FROM table_harga WHERE id_barang IN ('b1', 'b2')");
        db().execute("INSERT INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, satuan_dasar) "
                     "VALUES ('lokal', 't', 'd', 'L-1', 'Barang Lokal', 'Pcs')");
        QVERIFY(isiTabelSalinan() != semua);
        FakeMaster master;
        master.jawab = [&](const FakePermintaan &) { return FakeBalasan{200, body, false, "deflate"}; };
        LanSyncService::setPortMasterUntukUji(master.port());
        Layar l;

        WindowTurnProbe detak;
        malloc_trim(0);
        const double awal = statusMb("VmRSS:");
        resetPeak();
        detak.start();
        l.hubungkan();
        detak.stop();
        const qint64 terlama = detak.longestOwnMs();
        const double naik = statusMb("VmHWM:") - awal;
        malloc_trim(0);
        const double sisa = statusMb("VmRSS:") - awal;

        qInfo("longest UI gap %lld ms (%lld ms on the wall), peak %.0f MB above the start, %.0f MB kept", terlama,
              detak.longestWallMs(), naik, sisa);
        // Generous bounds: the point is no stall of seconds and no growth with the answer. The
        // gap leaves out the time a busy machine kept the window's thread off the CPU.
        QVERIFY2(terlama < 250, qPrintable(QString::number(terlama)));
        QVERIFY2(naik < 75, qPrintable(QString::number(naik)));
        QVERIFY2(sisa < 40, qPrintable(QString::number(sisa)));
        QVERIFY(env.hasSnack(QStringLiteral("Sinkronisasi Sempurna! 🎉")));
        QCOMPARE(db().scalar("SELECT COUNT(*) FROM table_barang").toInt(), 10000);
        QCOMPARE(db().scalar("SELECT COUNT(*) FROM table_harga").toInt(), 40000);
        QCOMPARE(isiTabelSalinan(), semua);
        QVERIFY(Preferences::getBool(QStringLiteral("is_client_mode")));
        QVERIFY2(l.progres.contains(QStringLiteral("Mengunduh data dari Master…")), qPrintable(l.progres.join('|')));
        static const QRegularExpression salin(QStringLiteral("^Menyalin [0-9.]+ dari 10\\.000 barang…$"));
        QVERIFY2(l.progres.indexOf(salin) >= 0, qPrintable(l.progres.join('|')));
    }

    // A master on a slow link: the answer takes several times the time-out to arrive, but bytes
    // keep coming, and the pairing completes; one that stops sending mid-answer ends after the
    // time-out without a byte, saying so, with nothing changed.
    void slowLinkPairs_data()
    {
        QTest::addColumn<bool>("macet");
        QTest::newRow("mengalir pelan") << false;
        QTest::newRow("berhenti di tengah") << true;
    }

    void slowLinkPairs()
    {
        QFETCH(bool, macet);
        TestEnv env;
        pinOwner();
        isiBarang(300);
        const QByteArray body = jawabanMaster();
        const QString semua = isiTabelSalinan();
        db().execute("DELETE FROM table_harga");
        const QString sebelum = isiTabelSalinan();
        // About four times the time-out to send it all.
        const qint64 laju = body.size() / 4;
        FakeMaster master;
        master.jawab = [&](const FakePermintaan &) {
            FakeBalasan b{200, body, false, "deflate"};
            b.lajuPerDetik = laju;
            if (macet)
                b.berhentiSetelah = body.size() / 2;
            return b;
        };
        LanSyncService::setPortMasterUntukUji(master.port());
        LanClientController::setBatasPingUntukUji(1000);
        Layar l;
        l.hubungkan();
        if (macet) {
            QCOMPARE(
                env.snackTexts(),
                QStringList({"Koneksi Terputus 🛑|Master berhenti mengirim data. Tidak ada data yang diubah. Coba "
                             "lagi."}));
            nothingChanged(env, sebelum);
        } else {
            QVERIFY2(env.hasSnack(QStringLiteral("Sinkronisasi Sempurna! 🎉")), qPrintable(env.snackTexts().join('\n')));
            QCOMPARE(isiTabelSalinan(), semua);
        }
    }

    // A till paired again with a master whose goods it already holds: every row the master
    // still has stays where it is (its rowid), only the rows that differ are written (the
    // change notice names no other row of the copied tables), the ones the master no longer
    // has go, and the shop ends as the master's.
    void samePairingAgainLeavesSameRowsInPlace()
    {
        TestEnv env;
        pinOwner();
        isiBarang(60);
        const QByteArray body = jawabanMaster();
        const QString semua = isiTabelSalinan();
        db().execute("UPDATE table_barang SET nama_barang = 'Diubah di sini' WHERE id = 'b3'");
        db().execute("UPDATE table_harga SET harga_jual = 1 WHERE id = 'b5k1h0'");
        db().execute("INSERT INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, satuan_dasar) "
                     "VALUES ('lokal', 't', 'd', '111', 'Hanya di sini', 'PCS')");
        const auto letak = [](const QString &tabel) {
            QHash<QString, qint64> out;
            for (const QVariantMap &r : db().rawQuery("SELECT id, rowid AS r FROM " + tabel))
                out.insert(r.value("id").toString(), r.value("r").toLongLong());
            return out;
        };
        const QStringList tabel{"table_barang", "table_kemasan", "table_harga"};
        std::vector<QHash<QString, qint64>> sebelum;
        for (const QString &t : tabel)
            sebelum.push_back(letak(t));
        QCoreApplication::processEvents(); // the notices of the setup above
        PerubahanTabel ditulis;
        const QMetaObject::Connection dengar = connect(&PemberitahuPerubahan::instance(), &PemberitahuPerubahan::berubah,
                                                       this, [&](const PerubahanTabel &p) { ditulis.gabung(p); });
        FakeMaster master;
        master.jawab = [&](const FakePermintaan &) { return FakeBalasan{200, body, false, "deflate"}; };
        SalinPairing copy(QUrl(QStringLiteral("http://127.0.0.1:%1/api/ping").arg(master.port())),
                          QStringLiteral("4321"), 30000);
        QSignalSpy done(&copy, &SalinPairing::selesai);
        QVERIFY(done.wait(120000));
        QCOMPARE(int(copy.hasil().jenis), int(HasilSalinPairing::Jenis::sukses));
        QTRY_VERIFY_WITH_TIMEOUT(!TulisBertahap::adaYangTerbuka(db()), 60000);
        QCoreApplication::processEvents();
        disconnect(dengar);
        QCOMPARE(isiTabelSalinan(), semua);
        for (size_t i = 0; i < size_t(tabel.size()); ++i) {
            const QHash<QString, qint64> sesudah = letak(tabel[qsizetype(i)]);
            for (auto it = sesudah.cbegin(); it != sesudah.cend(); ++it)
                QVERIFY2(sebelum[i].value(it.key()) == it.value(), qPrintable(tabel[qsizetype(i)] + ' ' + it.key()));
        }
        QVERIFY(!ditulis.semua);
        const QHash<QString, QSet<qint64>> diharapkan{
            {"table_barang", {sebelum[0].value("b3"), sebelum[0].value("lokal")}},
            {"table_harga", {sebelum[2].value("b5k1h0")}},
        };
        for (const QString &t : tabel) {
            QCOMPARE(ditulis.tabel.contains(t), diharapkan.contains(t));
            if (diharapkan.contains(t)) {
                QVERIFY2(ditulis.baris.contains(t), qPrintable(t));
                QCOMPARE(ditulis.baris.value(t), diharapkan.value(t));
            }
        }
    }

    // "Batal" while the master is still answering and while rows are being copied: the
    // connect ends at once, saying so, and nothing is changed.
    void batalChangesNothing_data()
    {
        QTest::addColumn<bool>("saatSalin");
        QTest::newRow("while downloading") << false;
        QTest::newRow("while copying") << true;
    }

    void batalChangesNothing()
    {
        QFETCH(bool, saatSalin);
        TestEnv env;
        pinOwner();
        isiBarang(saatSalin ? 10000 : 10);
        const QByteArray body = jawabanMaster();
        db().execute("DELETE FROM table_harga WHERE id_barang = 'b1'");
        const QString sebelum = isiTabelSalinan();
        FakeMaster master;
        master.jawab = [&](const FakePermintaan &) {
            FakeBalasan b{200, body, false, "deflate"};
            b.tundaMs = saatSalin ? 0 : 60000;
            return b;
        };
        LanSyncService::setPortMasterUntukUji(master.port());
        Layar l;
        QTest::mouseClick(l.panel->hubungkanButton(), Qt::LeftButton);
        const QString tunggu = saatSalin ? QStringLiteral("Menyalin") : QStringLiteral("Mengunduh");
        QTRY_VERIFY_WITH_TIMEOUT(!l.progres.isEmpty() && l.progres.last().startsWith(tunggu), 20000);
        QVERIFY(l.panel->progressDialog());
        auto *batal = l.panel->progressDialog()->findChild<QPushButton *>(QStringLiteral("lanProgressBatal"));
        QVERIFY(batal);
        QCOMPARE(batal->text(), QStringLiteral("Batal"));
        QTest::mouseClick(batal, Qt::LeftButton);
        // A download not stopped would run until the master answers, a minute from now; a copy
        // not stopped would end in its own success message, checked below.
        QTRY_VERIFY_WITH_TIMEOUT(!l.panel->controller()->sedangMenghubungkan(), 30000);

        QCOMPARE(env.snackTexts(), QStringList({"Dibatalkan|Pairing dibatalkan. Tidak ada data yang diubah."}));
        QVERIFY(!l.panel->progressDialog());
        nothingChanged(env, sebelum);
    }
};

QTEST_MAIN(TestLanClientPairing)
#include "test_lan_client_pairing.moc"
