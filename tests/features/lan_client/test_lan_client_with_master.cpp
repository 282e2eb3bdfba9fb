// The client speaks the master's own LAN server: the program's real server runs on
// 127.0.0.1 (port chosen by the system) in this process and serves the same database, so a
// pairing copies the tables onto themselves and a queued sale meets the duplicate check.
#include "../shift/test_shift_fixture.h"
#include "core/security/pin_hash.h"
#include "features/lan/controllers/local_server_controller.h"
#include "features/lan_client/controllers/lan_sync_service.h"
#include "features/lan_client/controllers/lan_client_controller.h"
#include "platform/preferences.h"
#include "test_env.h"

#include <QCoroTask>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

// Dumps every row of each table that tabelSalinan names, ordered by id, as lines of
// "table:column=value/type". A later comparison therefore catches a changed SQL type as well as a
// changed value. QVariantMap iterates in key order, so the column order is the same on every call.
QString isiTabel()
{
    QStringList out;
    for (const auto &[kunci, tabel] : LanClientController::tabelSalinan()) {
        Q_UNUSED(kunci);
        for (const QVariantMap &r : fx::db().rawQuery(QStringLiteral("SELECT * FROM ") + tabel + " ORDER BY id")) {
            QStringList cells;
            for (auto it = r.cbegin(); it != r.cend(); ++it)
                cells << it.key() + '=' + it.value().toString() + '/' + it.value().typeName();
            out << tabel + ':' + cells.join(',');
        }
    }
    return out.join('\n');
}

// Finds a header's value by name within a request or response head. Lines split on '\n' keep their
// trailing '\r', which trimmed() removes. Only the header side is lowercased, so `nama` must be
// passed in lowercase. c > 0 skips lines with no colon, such as the status line. A missing header
// gives an empty array, which later reads as 0 or as not chunked.
QByteArray nilaiHeader(const QByteArray &kepala, const QByteArray &nama)
{
    for (const QByteArray &baris : kepala.split('\n')) {
        const qsizetype c = baris.indexOf(':');
        if (c > 0 && baris.left(c).trimmed().toLower() == nama)
            return baris.mid(c + 1).trimmed();
    }
    return {};
}

// Stands between a client and the master's server on the loopback: passes the request on,
// reads the master's whole answer, lets `ubah` change its body and hands it to the client.
class Perantara {
public:
    // When left empty, the master's body is passed on unchanged.
    std::function<void(QByteArray &body)> ubah;
    QByteArray acceptEncoding;  // what the client asked for
    QByteArray contentEncoding; // what the master answered with

    // Port 0 lets the system choose a free loopback port, which port() reports. The loop drains
    // every pending connection, because one newConnection signal can stand for several.
    explicit Perantara(quint16 portMaster) : m_portMaster(portMaster)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *klien = m_server.nextPendingConnection())
                sambung(klien);
        });
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    // Each client connection gets its own state. It is held in shared_ptrs so that both lambdas
    // copy the same buffers. The master socket is parented to the client, so it goes away when the
    // client is deleted after it disconnects.
    void sambung(QTcpSocket *klien)
    {
        auto *master = new QTcpSocket(klien);
        auto permintaan = std::make_shared<QByteArray>();
        auto jawaban = std::make_shared<QByteArray>();
        auto terkirim = std::make_shared<bool>(false);
        QObject::connect(klien, &QTcpSocket::disconnected, klien, &QObject::deleteLater);
        QObject::connect(klien, &QTcpSocket::readyRead, klien, [=, this] {
            permintaan->append(klien->readAll());
            const qsizetype akhir = permintaan->indexOf("\r\n\r\n");
            // The proxy waits for the blank line that ends the request head. The state check means
            // a later readyRead cannot start a second connection to the master.
            if (akhir < 0 || master->state() != QAbstractSocket::UnconnectedState)
                return;
            acceptEncoding = nilaiHeader(permintaan->left(akhir), "accept-encoding");
            // The buffered request is written only once the connection is up, since a socket still
            // connecting cannot send.
            QObject::connect(master, &QTcpSocket::connected, klien, [=] { master->write(*permintaan); });
            master->connectToHost(QHostAddress::LocalHost, m_portMaster);
        });
        QObject::connect(master, &QTcpSocket::readyRead, klien, [=, this] {
            jawaban->append(master->readAll());
            const qsizetype akhir = jawaban->indexOf("\r\n\r\n");
            // The master's answer is buffered until it is complete. `terkirim` stops bytes that
            // arrive after the hand-over from producing a second answer.
            if (*terkirim || akhir < 0)
                return;
            const QByteArray kepala = jawaban->left(akhir);
            QByteArray body;
            if (nilaiHeader(kepala, "transfer-encoding").toLower() == "chunked") {
                // Sent as it is read: the chunks joined once the last one has come.
                qsizetype i = akhir + 4;
                bool utuh = false;
                // Example: for "5\r\nhello\r\n0\r\n\r\n", the size line gives n=5. The loop needs
                // baris+2+5+2 bytes, takes "hello", and moves i past the trailing CRLF. The next
                // size of 0 marks the body as complete.
                while (i < jawaban->size()) {
                    const qsizetype baris = jawaban->indexOf("\r\n", i);
                    if (baris < 0)
                        break;
                    const qint64 n = jawaban->mid(i, baris - i).toLongLong(nullptr, 16);
                    if (n == 0) {
                        utuh = true;
                        break;
                    }
                    // A chunk that is only partly received leaves the loop, and the function waits
                    // for the next readyRead.
                    if (jawaban->size() < baris + 2 + n + 2)
                        break;
                    body += jawaban->mid(baris + 2, n);
                    i = baris + 2 + n + 2;
                }
                if (!utuh)
                    return;
            } else {
                // A missing Content-Length reads as 0, so the body is taken as empty.
                const qint64 panjang = nilaiHeader(kepala, "content-length").toLongLong();
                if (jawaban->size() < akhir + 4 + panjang)
                    return;
                body = jawaban->mid(akhir + 4, panjang);
            }
            *terkirim = true;
            // This is recorded before `ubah` runs, so it reflects what the master actually sent.
            contentEncoding = nilaiHeader(kepala, "content-encoding");
            if (ubah)
                ubah(body);
            // The head is rebuilt without its framing headers, because `ubah` may change the
            // body's length. For example, a chop(10) makes the new Content-Length 10 smaller. The
            // trimmed lines, status line included, are re-ended with CRLF.
            QByteArray keluar;
            for (const QByteArray &baris : kepala.split('\n'))
                if (!baris.trimmed().toLower().startsWith("content-length:") &&
                    !baris.trimmed().toLower().startsWith("transfer-encoding:"))
                    keluar += baris.trimmed() + "\r\n";
            keluar += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
            klien->write(keluar);
            // The master connection is closed once its answer has been handed to the client.
            master->disconnectFromHost();
        });
    }

    quint16 m_portMaster;
    QTcpServer m_server;
};

} // namespace

// Every test runs against the program's real LAN server, started in this process, so the client
// and the master share one database.
class TestLanClientWithMaster : public QObject {
    Q_OBJECT

private:
    // Starts the program's LAN server with `pinMaster`, and pairs the client side's
    // preferences with it using `pinClient`.
    void mulai(const QString &pinMaster, const QString &pinClient)
    {
        // The master's PIN preference is set before the server starts.
        Preferences::setValue(QStringLiteral("lan_pin"), pinMaster);
        // Listening on loopback with port 0 leaves the port to the system; portBerjalan reports
        // the port that was bound.
        LocalServerController::setAlamatDengar(QHostAddress::LocalHost, 0);
        LocalServerController server;
        server.startServer();
        QVERIFY(server.isRunning());
        LanSyncService::setPortMasterUntukUji(LocalServerController::portBerjalan());
        LanSyncService::setBatasKirimUntukUji(3000);
        LanProfileSync::setBatasWaktuUntukUji(3000, 3000);
        Preferences::setValue(QStringLiteral("is_client_mode"), true);
        Preferences::setValue(QStringLiteral("master_ip"), QStringLiteral("127.0.0.1"));
        // The pairing tests pass an empty client PIN, so a successful pairing shows up as
        // master_pin being written.
        Preferences::setValue(QStringLiteral("master_pin"), pinClient);
    }

private Q_SLOTS:
    void init()
    {
        // Static sync state is reset so that nothing queued or configured by one test reaches the
        // next.
        LanSyncService::resetUntukUji();
        LanProfileSync::resetUntukUji();
    }
    void cleanup()
    {
        // The server is stopped here, so the next test's mulai starts it afresh on a new port.
        LocalServerController::hentikanUntukTes();
        LanSyncService::resetUntukUji();
        LanProfileSync::resetUntukUji();
    }

    // The wrong PIN "1111" must be refused before the right one pairs. The owner's PIN, checked by
    // mintaPinPemilik, is separate from the master's LAN PIN.
    void pairingWithTheMastersServer()
    {
        TestEnv env;
        fx::db().execute(QStringLiteral("INSERT INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, "
                                        "satuan_dasar, stok, harga_modal) VALUES ('b1', 't', 'd', '0012', 'Teh', "
                                        "'Pcs', 4.5, 3000)"));
        fx::db().execute(QStringLiteral("INSERT INTO table_kemasan (id, id_tenant, id_device, id_barang, "
                                        "nama_kemasan, faktor_konversi, barcode) VALUES ('k1', 't', 'd', 'b1', "
                                        "'Pcs', 1, '899')"));
        fx::member(QStringLiteral("0812"), QStringLiteral("Citra"));
        // The master hands over only with an owner who can sign in on the client.
        fx::db().execute(QStringLiteral("UPDATE users SET pin = ? WHERE role = 'OWNER'"),
                         {PinHash::hash(QStringLiteral("135790"), 1000)});
        mulai(QStringLiteral("246813"), QString());
        const QString sebelum = isiTabel();

        LanClientController c;
        c.mintaPinPemilik = [] { return std::optional<QString>(QStringLiteral("135790")); };
        c.masterIpController = QStringLiteral("127.0.0.1");
        c.masterPinController = QStringLiteral("1111");
        // A refused pairing leaves master_pin empty; the final check shows that only the
        // successful attempt stored it.
        QCOMPARE(QCoro::waitFor(c.hubungkan()), LanClientController::Hasil::ditolak);

        c.masterPinController = QStringLiteral("246813");
        QCOMPARE(QCoro::waitFor(c.hubungkan()), LanClientController::Hasil::sukses);
        // Every row, value and type survives the trip through the master's answer.
        QCOMPARE(isiTabel(), sebelum);
        QCOMPARE(Preferences::getString(QStringLiteral("master_pin")), QStringLiteral("246813"));
    }

    void pairingOpensTheMastersDeflate_data()
    {
        // Each row names how the proxy damages the master's compressed body. "whole" leaves it
        // alone, "potong" drops its last 10 bytes, "tanpaPenutup" drops its last 4, and "bengkok"
        // flips bit 0x08 of the middle byte.
        QTest::addColumn<QString>("ubah");
        QTest::addColumn<bool>("berhasil");
        QTest::newRow("whole") << QString() << true;
        QTest::newRow("cut short") << "potong" << false;
        QTest::newRow("checksum missing") << "tanpaPenutup" << false;
        QTest::newRow("a byte bent") << "bengkok" << false;
    }

    void pairingOpensTheMastersDeflate()
    {
        QFETCH(QString, ubah);
        QFETCH(bool, berhasil);
        TestEnv env;
        fx::db().execute(QStringLiteral("INSERT INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, "
                                        "satuan_dasar, stok, harga_modal) VALUES ('b1', 't', 'd', '0012', 'Teh', "
                                        "'Pcs', 4.5, 3000)"));
        fx::member(QStringLiteral("0812"), QStringLiteral("Citra"));
        fx::db().execute(QStringLiteral("UPDATE users SET pin = ? WHERE role = 'OWNER'"),
                         {PinHash::hash(QStringLiteral("135790"), 1000)});
        mulai(QStringLiteral("246813"), QString());
        // The master's real answer, passed on as sent or bent on the way.
        Perantara perantara(LocalServerController::portBerjalan());
        perantara.ubah = [ubah](QByteArray &body) {
            if (ubah == QLatin1String("potong"))
                body.chop(10);
            else if (ubah == QLatin1String("tanpaPenutup"))
                body.chop(4);
            else if (ubah == QLatin1String("bengkok"))
                body[body.size() / 2] = char(body[body.size() / 2] ^ 0x08);
        };
        // The client is pointed at the proxy only after mulai has pointed it at the master, so the
        // proxy stands between them.
        LanSyncService::setPortMasterUntukUji(perantara.port());
        const QString sebelum = isiTabel();
        // This database is the master's too: a pairing copies the tables onto themselves, so
        // whether it wrote anything shows in SQLite's count of changed rows.
        const qint64 perubahan = fx::db().scalar(QStringLiteral("SELECT total_changes()")).toLongLong();

        LanClientController c;
        c.mintaPinPemilik = [] { return std::optional<QString>(QStringLiteral("135790")); };
        c.masterIpController = QStringLiteral("127.0.0.1");
        c.masterPinController = QStringLiteral("246813");
        const LanClientController::Hasil hasil = QCoro::waitFor(c.hubungkan());
        // These two checks show that the damage was done to deflate-compressed bytes, not to plain
        // JSON.
        QCOMPARE(perantara.acceptEncoding, QByteArray("deflate"));
        QCOMPARE(perantara.contentEncoding, QByteArray("deflate"));
        // The table dump matches in every row, because a successful pairing rewrites the same
        // values. Only total_changes tells whether anything was written.
        QCOMPARE(isiTabel(), sebelum);
        const qint64 sesudah = fx::db().scalar(QStringLiteral("SELECT total_changes()")).toLongLong();
        if (berhasil) {
            QCOMPARE(hasil, LanClientController::Hasil::sukses);
            // total_changes counts rows that were written even when their values did not change,
            // so a successful copy raises it.
            QVERIFY(sesudah > perubahan);
            QCOMPARE(Preferences::getString(QStringLiteral("master_pin")), QStringLiteral("246813"));
        } else {
            // Any damaged body must be rejected as a whole. Nothing is written, no PIN is saved,
            // and the cashier sees both a snack message and a console line.
            QCOMPARE(hasil, LanClientController::Hasil::tidakSah);
            QCOMPARE(sesudah, perubahan);
            QCOMPARE(Preferences::getString(QStringLiteral("master_pin")), QString());
            QVERIFY(env.hasSnack(QStringLiteral("Data Tidak Sah")));
            QVERIFY(env.console.join('\n').contains(QStringLiteral("⚠️ Data pairing dari Master tidak sah: ")));
        }
    }

    // The master and the client use the same PIN here, so the queued sends are accepted.
    void queueAndProfileWithTheMastersServer()
    {
        TestEnv env;
        mulai(QStringLiteral("2468"), QStringLiteral("2468"));
        const QString id = fx::jual(QStringLiteral("Budi"), fx::t("10:30"), 12000, 20000, 8000);
        // The queued sale carries the transaction row from this database and no detail rows.
        LanSyncService::enqueue(
            id, QStringLiteral("INV-X"),
            {{QStringLiteral("transaksi"), fx::db().rawQuery("SELECT * FROM table_transaksi").first()},
             {QStringLiteral("detail_transaksi"), QVariantList()}});
        // The master holds this invoice already (it is the same database) and says so with 200.
        QCOMPARE(QCoro::waitFor(LanSyncService::kirim(id)), LanKirimHasil::sukses);

        fx::login(QStringLiteral("u-budi"), QStringLiteral("Budi"));
        // A client's closed shift (this database is the master's too, so it gets an id of its own).
        QVariantMap shift = *ShiftService::shiftById(fx::shift().value("id").toString());
        const QString shiftId = QStringLiteral("SH-CLIENT");
        shift.insert(QStringLiteral("id"), shiftId);
        shift.insert(QStringLiteral("status"), ShiftService::kTutup);
        // Nothing sold in it: what should be in the drawer is what it opened with.
        shift.insert(QStringLiteral("kas_seharusnya"), shift.value(QStringLiteral("kas_awal")));
        LanSyncService::enqueue(shiftId, QStringLiteral("SHIFT Budi"),
                                {{QStringLiteral("shift"), shift}, {QStringLiteral("perangkat"), QStringLiteral("Windows")}},
                                QStringLiteral("shift"));
        QCOMPARE(QCoro::waitFor(LanSyncService::kirim(shiftId)), LanKirimHasil::sukses);

        // The profile pull succeeds and logs that the profile is already equal, since the master's
        // profile is this database's own.
        QVERIFY(QCoro::waitFor(LanProfileSync::tarikDariMaster(true)));
        QVERIFY(env.console.contains(QStringLiteral("🏪 Profil toko sudah sama dengan Master")));

        // A wrong PIN is a refusal, recorded in words the cashier can act on.
        Preferences::setValue(QStringLiteral("master_pin"), QStringLiteral("0000"));
        // The queue row for the sale still exists after its earlier successful send. The refusal's
        // message is stored in that row's last_error.
        QCOMPARE(QCoro::waitFor(LanSyncService::kirim(id)), LanKirimHasil::ditolak);
        const QString err =
            fx::db()
                .scalar(QStringLiteral("SELECT last_error FROM lan_sync_queue WHERE id_transaksi = ?"), {id})
                .toString();
        QCOMPARE(err, QStringLiteral("PIN LAN ditolak Master. Sambungkan ulang perangkat ini dari layar login."));
    }
};

QTEST_GUILESS_MAIN(TestLanClientWithMaster)
#include "test_lan_client_with_master.moc"
