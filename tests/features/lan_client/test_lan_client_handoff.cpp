// A paired client till hands its closed shifts and its sales to the master through the send
// queue, against a fake master on 127.0.0.1.
#include "../shift/test_shift_fixture.h"
#include "features/lan_client/controllers/lan_sync_service.h"
#include "features/pos/controllers/checkout_service.h"
#include "lan_fake_master.h"
#include "platform/preferences.h"
#include "test_env.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

QVariantMap antrean(const QString &id)
{
    return fx::db().rawQuery(QStringLiteral("SELECT * FROM lan_sync_queue WHERE id_transaksi = ?"), {id}).value(0);
}

QJsonObject badan(const FakePermintaan &p)
{
    return QJsonDocument::fromJson(p.body).object();
}

} // namespace

class TestLanClientHandoff : public QObject {
    Q_OBJECT

private:
    void pasangMaster(quint16 port)
    {
        Preferences::setValue(QStringLiteral("is_client_mode"), true);
        Preferences::setValue(QStringLiteral("master_ip"), QStringLiteral("127.0.0.1"));
        Preferences::setValue(QStringLiteral("master_pin"), QStringLiteral("1357"));
        LanSyncService::setPortMasterUntukUji(port);
        LanSyncService::setBatasKirimUntukUji(1000);
        LanProfileSync::setBatasWaktuUntukUji(500, 500);
    }

private Q_SLOTS:
    void init()
    {
        LanSyncService::resetUntukUji();
        LanProfileSync::resetUntukUji();
    }
    void cleanup()
    {
        LanSyncService::resetUntukUji();
        LanProfileSync::resetUntukUji();
    }

    void closedShiftGoesToTheMaster()
    {
        TestEnv env;
        FakeMaster master;
        pasangMaster(master.port());
        fx::login(QStringLiteral("u-budi"), QStringLiteral("Budi"));
        const QVariantMap row = fx::shift();
        const QString id = row.value("id").toString();
        ShiftService::tutupShift(QStringLiteral("Aman"), id, 50000, 100000);

        QTRY_COMPARE_WITH_TIMEOUT(master.permintaan.size(), 1, 5000);
        const FakePermintaan &p = master.permintaan.first();
        QCOMPARE(p.path, QByteArray("/api/simpan_shift"));
        QCOMPARE(p.headers.value("x-lan-pin"), QByteArray("1357"));
        const QJsonObject body = badan(p);
        QCOMPARE(body.value("perangkat").toString(), QStringLiteral("Windows"));
        QCOMPARE(body.value("shift").toObject().value("id").toString(), id);
        QCOMPARE(body.value("shift").toObject().value("status").toString(), QStringLiteral("TUTUP"));
        QCOMPARE(body.value("shift").toObject().value("disetor").toDouble(), 50000.0);

        QTRY_COMPARE_WITH_TIMEOUT(antrean(id).value("status").toInt(), 1, 5000);
        QCOMPARE(antrean(id).value("no_faktur").toString(), QStringLiteral("SHIFT Budi"));
        QCOMPARE(antrean(id).value("jenis").toString(), QStringLiteral("shift"));
        QCOMPARE(LanSyncService::jumlahBelumTerkirim(QStringLiteral("shift")), 0);
    }

    void shiftClosedWhileTheMasterIsOffIsResentLater()
    {
        TestEnv env;
        pasangMaster(FakeMaster::portMati());
        fx::login(QStringLiteral("u-budi"), QStringLiteral("Budi"));
        const QString id = fx::shift().value("id").toString();
        ShiftService::tutupShift(QString(), id, 0, 100000);
        QTRY_COMPARE_WITH_TIMEOUT(antrean(id).value("status").toInt(), 2, 5000);
        QCOMPARE(LanSyncService::jumlahBelumTerkirim(QStringLiteral("shift")), 1);
        QCOMPARE(LanSyncService::jumlahBelumTerkirim(), 0);

        FakeMaster master;
        LanSyncService::setPortMasterUntukUji(master.port());
        const LanSyncRingkasan r = LanSyncService::syncSemua();
        QCOMPARE(r.berhasil, 1);
        QCOMPARE(master.paths(), QList<QByteArray>({"/api/simpan_shift"}));
        QCOMPARE(LanSyncService::jumlahBelumTerkirim(QStringLiteral("shift")), 0);
    }

    void closedShiftIsQueuedInTheClosesTransaction()
    {
        TestEnv env;
        pasangMaster(FakeMaster::portMati());
        fx::login(QStringLiteral("u-budi"), QStringLiteral("Budi"));
        const QString id = fx::shift().value("id").toString();
        QStringList sql;
        fx::db().beforeStatement = [&](const QString &q) { sql << q.left(40); };
        ShiftService::tutupShift(QString(), id, 0, 100000);
        fx::db().beforeStatement = nullptr;
        const qsizetype begin = sql.lastIndexOf(QStringLiteral("BEGIN IMMEDIATE"));
        qsizetype update = -1, antre = -1, commit = -1;
        for (qsizetype i = begin; begin >= 0 && i < sql.size(); ++i) {
            if (update < 0 && sql[i].startsWith(QStringLiteral("UPDATE table_shift")))
                update = i;
            if (antre < 0 && sql[i].startsWith(QStringLiteral("INSERT OR REPLACE INTO lan_sync_queue")))
                antre = i;
            if (commit < 0 && sql[i] == QStringLiteral("COMMIT"))
                commit = i;
        }
        QVERIFY2(begin >= 0 && begin < update && update < antre && antre < commit, qPrintable(sql.join('\n')));
        // Queued before the send has even started.
        QCOMPARE(antrean(id).value("status").toInt(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(antrean(id).value("status").toInt(), 2, 5000);
    }

    void deliveredSaleStartsAProfilePull()
    {
        TestEnv env;
        FakeMaster master;
        pasangMaster(master.port());
        const QString id = fx::jual(QStringLiteral("Budi"), fx::t("10:30"), 12000, 20000, 8000);
        const QString noFaktur =
            fx::db().scalar(QStringLiteral("SELECT no_faktur FROM table_transaksi WHERE id = ?"), {id}).toString();
        CheckoutService::kirimTransaksiKeMaster(QVariant(), 0, noFaktur, {}, 0, 0);

        QCOMPARE(master.permintaan.value(0).path, QByteArray("/api/simpan_transaksi"));
        QCOMPARE(badan(master.permintaan.value(0)).value("transaksi").toObject().value("no_faktur").toString(),
                 noFaktur);
        QCOMPARE(antrean(id).value("status").toInt(), 1);
        QVERIFY(env.console.contains(QStringLiteral("🚀 Transaksi LAN berhasil disetor ke Master PC! (") + noFaktur +
                                     QLatin1Char(')')));
        // The profile pull follows without being waited for.
        QTRY_VERIFY_WITH_TIMEOUT(master.paths().contains("/api/profil"), 5000);
        QVERIFY(env.snacks.isEmpty());
    }

    void refusedSaleStaysQueued()
    {
        TestEnv env;
        FakeMaster master;
        master.jawab = [](const FakePermintaan &) { return FakeBalasan{403, "{\"status\":\"error\"}", false}; };
        pasangMaster(master.port());
        const QString id = fx::jual(QStringLiteral("Budi"), fx::t("10:30"), 12000, 20000, 8000);
        const QString noFaktur =
            fx::db().scalar(QStringLiteral("SELECT no_faktur FROM table_transaksi WHERE id = ?"), {id}).toString();
        CheckoutService::kirimTransaksiKeMaster(QVariant(), 0, noFaktur, {}, 0, 0);

        QCOMPARE(antrean(id).value("status").toInt(), 2);
        // A changed PIN on the master is told as such, in the badge's text and the snack bar.
        const QString alasan =
            QStringLiteral("PIN LAN ditolak Master. Sambungkan ulang perangkat ini dari layar login.");
        QCOMPARE(antrean(id).value("last_error").toString(), alasan);
        QVERIFY(env.hasSnack(QStringLiteral("Ditolak Master"), alasan));
        QCOMPARE(LanSyncService::jumlahBelumTerkirim(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(master.paths(), QList<QByteArray>({"/api/simpan_transaksi"}));
    }
};

QTEST_GUILESS_MAIN(TestLanClientHandoff)
#include "test_lan_client_handoff.moc"
