// The client speaks the master's own LAN server: the program's real server runs on
// 127.0.0.1 (port chosen by the system) in this process and serves the same database, so a
// pairing copies the tables onto themselves and a queued sale meets the duplicate check.
#include "../shift/test_shift_fixture.h"
#include "features/auth/controllers/pin_hash.h"
#include "features/lan/controllers/lan_services.h"
#include "features/lan_client/controllers/lan_client_controller.h"
#include "platform/preferences.h"
#include "test_env.h"

#include <QtTest>

namespace {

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

} // namespace

class TestLanClientWithMaster : public QObject {
    Q_OBJECT

private:
    // Starts the program's LAN server with `pinMaster`, and pairs the client side's
    // preferences with it using `pinClient`.
    void mulai(const QString &pinMaster, const QString &pinClient)
    {
        Preferences::setValue(QStringLiteral("lan_pin"), pinMaster);
        LocalServerController::setAlamatDengar(QHostAddress::LocalHost, 0);
        LocalServerController server;
        server.startServer();
        QVERIFY(server.isRunning());
        LanSyncService::setPortMasterUntukUji(LocalServerController::portBerjalan());
        LanSyncService::setBatasKirimUntukUji(3000);
        LanProfileSync::setBatasWaktuUntukUji(3000, 3000);
        Preferences::setValue(QStringLiteral("is_client_mode"), true);
        Preferences::setValue(QStringLiteral("master_ip"), QStringLiteral("127.0.0.1"));
        Preferences::setValue(QStringLiteral("master_pin"), pinClient);
    }

private Q_SLOTS:
    void init()
    {
        LanSyncService::resetUntukUji();
        LanProfileSync::resetUntukUji();
    }
    void cleanup()
    {
        LocalServerController::hentikanUntukTes();
        LanSyncService::resetUntukUji();
        LanProfileSync::resetUntukUji();
    }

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
        QCOMPARE(c.hubungkan(), LanClientController::Hasil::ditolak);

        c.masterPinController = QStringLiteral("246813");
        QCOMPARE(c.hubungkan(), LanClientController::Hasil::sukses);
        // Every row, value and type survives the trip through the master's answer.
        QCOMPARE(isiTabel(), sebelum);
        QCOMPARE(Preferences::getString(QStringLiteral("master_pin")), QStringLiteral("246813"));
    }

    void queueAndProfileWithTheMastersServer()
    {
        TestEnv env;
        mulai(QStringLiteral("2468"), QStringLiteral("2468"));
        const QString id = fx::jual(QStringLiteral("Budi"), fx::t("10:30"), 12000, 20000, 8000);
        LanSyncService::enqueue(
            id, QStringLiteral("INV-X"),
            {{QStringLiteral("transaksi"), fx::db().rawQuery("SELECT * FROM table_transaksi").first()},
             {QStringLiteral("detail_transaksi"), QVariantList()}});
        // The master holds this invoice already (it is the same database) and says so with 200.
        QCOMPARE(LanSyncService::kirim(id), LanKirimHasil::sukses);

        fx::login(QStringLiteral("u-budi"), QStringLiteral("Budi"));
        // A client's closed shift (this database is the master's too, so it gets an id of its own).
        QVariantMap shift = *ShiftService::shiftById(fx::shift().value("id").toString());
        const QString shiftId = QStringLiteral("SH-CLIENT");
        shift.insert(QStringLiteral("id"), shiftId);
        shift.insert(QStringLiteral("status"), ShiftService::kTutup);
        LanSyncService::enqueue(shiftId, QStringLiteral("SHIFT Budi"),
                                {{QStringLiteral("shift"), shift}, {QStringLiteral("perangkat"), QStringLiteral("Windows")}},
                                QStringLiteral("shift"));
        QCOMPARE(LanSyncService::kirim(shiftId), LanKirimHasil::sukses);

        QVERIFY(LanProfileSync::tarikDariMaster(true));
        QVERIFY(env.console.contains(QStringLiteral("🏪 Profil toko sudah sama dengan Master")));

        // A wrong PIN is a refusal, recorded in words the cashier can act on.
        Preferences::setValue(QStringLiteral("master_pin"), QStringLiteral("0000"));
        QCOMPARE(LanSyncService::kirim(id), LanKirimHasil::ditolak);
        const QString err =
            fx::db()
                .scalar(QStringLiteral("SELECT last_error FROM lan_sync_queue WHERE id_transaksi = ?"), {id})
                .toString();
        QCOMPARE(err, QStringLiteral("PIN LAN ditolak Master. Sambungkan ulang perangkat ini dari layar login."));
    }
};

QTEST_GUILESS_MAIN(TestLanClientWithMaster)
#include "test_lan_client_with_master.moc"
