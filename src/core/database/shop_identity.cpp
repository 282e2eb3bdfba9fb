#include "core/database/shop_identity.h"

#include "core/database/database_helper.h"
#include "core/util/teks_angka.h"
#include "platform/console.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QUuid>
#include <exception>

namespace ShopIdentity {

namespace {
const QString kKasir = QStringLiteral("-KASIR-");

constexpr auto &teks = Teks::teksJson;
} // namespace

bool isPlaceholder(const QString &tenant)
{
    const QString t = tenant.trimmed();
    return t.isEmpty() || t == QLatin1String("-") || t == QLatin1String(DatabaseHelper::kPlaceholderTenant);
}

void ganti(Database &db, const QString &tenant, const QString &device)
{
    const QVariant old = db.scalar(QStringLiteral("SELECT id_tenant FROM table_pengaturan LIMIT 1"));
    const QString oldTenant =
        old.isValid() && !old.isNull() ? old.toString() : QString::fromLatin1(DatabaseHelper::kPlaceholderTenant);
    db.execute(QStringLiteral("UPDATE table_pengaturan SET id_tenant = ?, id_device = ? "
                              "WHERE rowid = (SELECT rowid FROM table_pengaturan LIMIT 1)"),
               {tenant, device});
    // With the same shop id, only the settings row changes, and stamped sales keep their device
    // id.
    if (oldTenant == tenant)
        return;
    // Lines first: they are found through their sale's old stamp.
    db.execute(QStringLiteral("UPDATE table_detail_transaksi SET id_tenant = ?, id_device = ? "
                              "WHERE id_tenant IS ? AND id_transaksi IN "
                              "(SELECT id FROM table_transaksi WHERE is_sync = 0 AND id_tenant IS ?)"),
               {tenant, device, oldTenant, oldTenant});
    // IS matches a NULL stamp as well as equal text. Only sales with is_sync = 0 move, and the
    // count of moved sales feeds the log line.
    const int moved = db.execute(
        QStringLiteral("UPDATE table_transaksi SET id_tenant = ?, id_device = ? WHERE is_sync = 0 AND id_tenant IS ?"),
        {tenant, device, oldTenant});
    if (moved > 0)
        Console::line(
            QStringLiteral("🔁 %1 transaksi belum terkirim ikut pindah ke ID toko %2.").arg(moved).arg(tenant));
}

QString deviceKlien(const QString &masterDevice, const QString &current)
{
    QString prefix = masterDevice.trimmed();
    static const QRegularExpression utama(QStringLiteral("-UTAMA$"), QRegularExpression::CaseInsensitiveOption);
    prefix.remove(utama);
    QString code;
    // Example: master "T1-UTAMA" and current "T1-KASIR-AB12" give prefix "T1" and code "AB12", so
    // the result is "T1-KASIR-AB12" again. The last "-KASIR-" in current is the one used.
    const qsizetype at = current.lastIndexOf(kKasir);
    if (at >= 0)
        code = current.mid(at + kKasir.size()).trimmed();
    // An empty code, or one holding '-', is replaced by four upper-case hex digits of a new UUID.
    if (code.isEmpty() || code.contains(QLatin1Char('-')))
        code = QUuid::createUuid().toString(QUuid::Id128).left(4).toUpper();
    return prefix + kKasir + code;
}

bool ambilDariMaster(const QJsonObject &jawaban)
{
    try {
        const QJsonObject row = jawaban.value(QStringLiteral("pengaturan")).toArray().first().toObject();
        const QString tenant = teks(row.value(QStringLiteral("id_tenant")));
        QString masterDevice = teks(row.value(QStringLiteral("id_device")));
        if (tenant.isEmpty()) {
            Console::line(QStringLiteral("⚠️ Jawaban Master tanpa ID toko; ID perangkat ini tidak diubah."));
            return false;
        }
        if (masterDevice.isEmpty())
            masterDevice = tenant;
        Database &db = DatabaseHelper::instance().database();
        // The insert and ganti commit together. A throw inside rolls both back and ends in the
        // catch below with false.
        db.transaction([&] {
            const QVariant current = db.scalar(QStringLiteral("SELECT id_device FROM table_pengaturan LIMIT 1"));
            const QString device = deviceKlien(masterDevice, current.toString());
            if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM table_pengaturan")).toLongLong() == 0)
                db.insert(QStringLiteral("table_pengaturan"),
                          {{QStringLiteral("id_tenant"), QString::fromLatin1(DatabaseHelper::kPlaceholderTenant)},
                           {QStringLiteral("id_device"), device}});
            ganti(db, tenant, device);
        });
        return true;
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("⚠️ Gagal mengambil ID toko dari Master: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

} // namespace ShopIdentity
