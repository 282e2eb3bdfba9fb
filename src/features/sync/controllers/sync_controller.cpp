#include "features/sync/controllers/sync_controller.h"

#include "core/cloud/cloud_json.h"
#include "core/cloud/cloud_request.h"
#include "core/cloud/cloud_rows.h"
#include "core/database/database_helper.h"
#include "platform/console.h"
#include "platform/preferences.h"
#include "platform/snackbar.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <exception>

namespace {
const QString kBaseUrlKey = QStringLiteral("cloud_base_url");
const QString kIdTenant = QStringLiteral("id_tenant");
const QString kIdDevice = QStringLiteral("id_device");

// The four master tables, parents before children.
const QStringList kMasterTables = {QStringLiteral("table_barang"), QStringLiteral("table_kemasan"),
                                   QStringLiteral("table_harga"), QStringLiteral("table_member")};
// Their keys in the cloud's bodies, in the same order.
const QStringList kMasterKeys = {QStringLiteral("barang"), QStringLiteral("kemasan"), QStringLiteral("harga"),
                                 QStringLiteral("member")};

// SQLite limits the bound parameters of one statement; sale lines are read in slices.
constexpr int kIdsPerQuery = 500;

QString errorText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

void showKoneksiGagalUpload()
{
    Snackbar::show(QStringLiteral("Koneksi Gagal"), QStringLiteral("Gagal mengirim Master Data."), Tone::Red);
}

void showKoneksiGagalDownload()
{
    Snackbar::show(QStringLiteral("Koneksi Gagal"), QStringLiteral("Gagal menarik data dari server."), Tone::Red);
}

QByteArray listOf(const QList<JsonRow> &rows)
{
    return CloudJson::array(rows);
}

// A sent master row is marked only while it is as it was sent: a row edited during the
// upload keeps is_sync 0 and goes up again with the next one.
struct SentRow {
    QVariant id;
    QVariant updatedAt;
};

// Cascades and restricting keys would take the stock ledger and the purchases with the goods
// being replaced, so keys are off for the replace and the received rows are checked instead.
class ForeignKeysOff {
public:
    explicit ForeignKeysOff(Database &db) : m_db(db) { m_db.execute(QStringLiteral("PRAGMA foreign_keys = OFF")); }
    ~ForeignKeysOff()
    {
        try {
            m_db.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
        } catch (const std::exception &e) {
            Console::line(QStringLiteral("⚠️ [Sync] Gagal menyalakan foreign key: ") + errorText(e));
        }
    }
    ForeignKeysOff(const ForeignKeysOff &) = delete;
    ForeignKeysOff &operator=(const ForeignKeysOff &) = delete;

private:
    Database &m_db;
};

void ensureReferencesHold(Database &db, const QString &table)
{
    const QList<QVariantMap> broken = db.rawQuery(QStringLiteral("PRAGMA foreign_key_check(%1)").arg(table));
    if (!broken.isEmpty())
        throw CloudError(
            QStringLiteral("%1 baris %2 dari server merujuk data yang tidak ada").arg(broken.size()).arg(table));
}
} // namespace

SyncController::SyncController(QObject *parent) : QObject(parent)
{
}

void SyncController::setTimeouts(int uploadMs, int downloadMs)
{
    m_uploadTimeoutMs = uploadMs;
    m_downloadTimeoutMs = downloadMs;
}

QNetworkAccessManager *SyncController::network()
{
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    return m_network;
}

bool SyncController::mulai()
{
    if (isSyncing.get())
        return false;
    isSyncing.set(true);
    return true;
}

void SyncController::akhiri()
{
    isSyncing.set(false);
    Q_EMIT selesai();
}

// ---------------------------------------------------------------- sales upload

void SyncController::uploadTransaksiTertunda()
{
    if (isSyncing.get())
        return;
    const QUrl url =
        CloudRequest::address(Preferences::getString(kBaseUrlKey), QStringLiteral("/api_upload_transaksi.php"));
    if (url.isEmpty())
        return;
    mulai();

    QVariantList sentIds;
    QByteArray body;
    try {
        Database &db = DatabaseHelper::instance().database();
        const QString tenant = DatabaseHelper::getTenantAndDevice().value(kIdTenant).toString();
        const RowSet sales =
            db.select(QStringLiteral("SELECT * FROM table_transaksi WHERE is_sync = 0 AND id_tenant = ?"), {tenant});
        const qint64 foreign =
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM table_transaksi WHERE is_sync = 0 AND id_tenant IS NOT ?"),
                      {tenant})
                .toLongLong();
        if (foreign > 0)
            Console::line(
                QStringLiteral("⚠️ [Sync] %1 transaksi berstempel toko lain dilewati (tidak ikut diunggah).")
                    .arg(foreign));
        if (sales.empty()) {
            akhiri();
            return;
        }

        const int idCol = sales.columnIndex(QStringLiteral("id"));
        const int tenantCol = sales.columnIndex(kIdTenant);
        const int deviceCol = sales.columnIndex(kIdDevice);
        QList<JsonRow> saleRows;
        for (size_t i = 0; i < sales.size(); ++i) {
            sentIds << sales.value(i, idCol);
            saleRows << CloudRows::toWire(CloudRows::fromRowSet(sales, i), CloudJson::fromDb(sales.value(i, tenantCol)),
                                          CloudJson::fromDb(sales.value(i, deviceCol)));
        }

        QList<JsonRow> lineRows;
        for (qsizetype from = 0; from < sentIds.size(); from += kIdsPerQuery) {
            const QVariantList slice = sentIds.mid(from, kIdsPerQuery);
            QStringList marks;
            marks.fill(QStringLiteral("?"), slice.size());
            const RowSet lines = db.select(
                QStringLiteral("SELECT * FROM table_detail_transaksi WHERE id_transaksi IN (%1)").arg(marks.join(',')),
                slice);
            const int lt = lines.columnIndex(kIdTenant);
            const int ld = lines.columnIndex(kIdDevice);
            for (size_t i = 0; i < lines.size(); ++i)
                lineRows << CloudRows::toWire(CloudRows::fromRowSet(lines, i), CloudJson::fromDb(lines.value(i, lt)),
                                              CloudJson::fromDb(lines.value(i, ld)));
        }

        body = CloudJson::object(
            {{QStringLiteral("transaksi"), listOf(saleRows)}, {QStringLiteral("detail_transaksi"), listOf(lineRows)}});
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("⚠️ [Sync] Gagal upload: ") + errorText(e));
        akhiri();
        return;
    }

    CloudRequest::post(network(), url, body, m_uploadTimeoutMs, this, [this, sentIds](const CloudAnswer &a) {
        try {
            if (!a.answered)
                throw CloudError(a.error);
            if (a.httpStatus == 200 && CloudRequest::isSuccess(CloudRequest::readObject(a.body))) {
                Database &db = DatabaseHelper::instance().database();
                db.transaction([&] {
                    for (const QVariant &id : sentIds)
                        db.execute(QStringLiteral("UPDATE table_transaksi SET is_sync = 1 WHERE id = ?"), {id});
                });
            }
        } catch (const std::exception &e) {
            Console::line(QStringLiteral("⚠️ [Sync] Gagal upload: ") + errorText(e));
        }
        akhiri();
    });
}

// ---------------------------------------------------------------- master upload

void SyncController::uploadMasterData()
{
    if (isSyncing.get())
        return;
    const QUrl url =
        CloudRequest::address(Preferences::getString(kBaseUrlKey), QStringLiteral("/api_upload_master.php"));
    if (url.isEmpty()) {
        showKoneksiGagalUpload();
        return;
    }
    mulai();

    QList<QList<SentRow>> sent;
    QByteArray body;
    try {
        Database &db = DatabaseHelper::instance().database();
        const QVariantMap pair = DatabaseHelper::getTenantAndDevice();
        const QJsonValue idToko = CloudJson::fromDb(pair.value(kIdTenant));
        const QJsonValue idCabang = CloudJson::fromDb(pair.value(kIdDevice));

        JsonRow profil;
        const RowSet setting = db.select(QStringLiteral("SELECT * FROM table_pengaturan LIMIT 1"));
        if (!setting.empty()) {
            profil = CloudRows::fromRowSet(setting, 0);
            profil.set(QStringLiteral("id_toko"), idToko);
            profil.set(QStringLiteral("id_cabang"), idCabang);
        }

        QList<QPair<QString, QByteArray>> members{{QStringLiteral("profil_toko"), profil.toJson()}};
        bool anything = false;
        for (qsizetype t = 0; t < kMasterTables.size(); ++t) {
            const QString &table = kMasterTables[t];
            const RowSet rs = db.select(QStringLiteral("SELECT * FROM %1 WHERE is_sync IS NOT 1").arg(table));
            const bool member = table == QLatin1String("table_member");
            const int idCol = rs.columnIndex(QStringLiteral("id"));
            const int updCol = rs.columnIndex(QStringLiteral("updated_at"));
            QList<JsonRow> rows;
            QList<SentRow> marks;
            for (size_t i = 0; i < rs.size(); ++i) {
                rows << CloudRows::toWire(CloudRows::fromRowSet(rs, i), idToko,
                                          member ? std::nullopt : std::optional<QJsonValue>(idCabang));
                marks << SentRow{rs.value(i, idCol), rs.value(i, updCol)};
            }
            anything = anything || !rows.isEmpty();
            members.append({kMasterKeys[t], listOf(rows)});
            sent << marks;
        }

        if (!anything) {
            Snackbar::show(QStringLiteral("Info"), QStringLiteral("Data Master sudah sinkron dengan Cloud."),
                           Tone::Blue);
            akhiri();
            return;
        }
        body = CloudJson::object(members);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("⚠️ [Sync] Gagal upload master: ") + errorText(e));
        showKoneksiGagalUpload();
        akhiri();
        return;
    }

    Snackbar::show(QStringLiteral("Sinkronisasi"), QStringLiteral("Mengirim Master Data ke Cloud..."), Tone::Orange);
    CloudRequest::post(network(), url, body, m_uploadTimeoutMs, this, [this, sent](const CloudAnswer &a) {
        try {
            if (!a.answered)
                throw CloudError(a.error);
            if (a.httpStatus == 200) {
                const QJsonObject answer = CloudRequest::readObject(a.body);
                if (CloudRequest::isSuccess(answer)) {
                    Database &db = DatabaseHelper::instance().database();
                    db.transaction([&] {
                        for (qsizetype t = 0; t < kMasterTables.size(); ++t) {
                            const QString sql =
                                QStringLiteral("UPDATE %1 SET is_sync = 1 WHERE id = ? AND updated_at IS ?")
                                    .arg(kMasterTables[t]);
                            for (const SentRow &r : sent[t])
                                db.execute(sql, {r.id, r.updatedAt});
                        }
                    });
                    Snackbar::show(QStringLiteral("Berhasil"), CloudRequest::message(answer), Tone::Green);
                } else {
                    Snackbar::show(QStringLiteral("Gagal Upload"), CloudRequest::message(answer), Tone::Red);
                }
            }
        } catch (const std::exception &e) {
            Console::line(QStringLiteral("⚠️ [Sync] Gagal upload master: ") + errorText(e));
            showKoneksiGagalUpload();
        }
        akhiri();
    });
}

// ---------------------------------------------------------------- master download

void SyncController::downloadMasterData(const QString &idDevice, const QString &idTenant, const QString &pin)
{
    if (isSyncing.get())
        return;
    const QUrl url =
        CloudRequest::address(Preferences::getString(kBaseUrlKey), QStringLiteral("/api_download_master.php"));
    if (url.isEmpty()) {
        showKoneksiGagalDownload();
        return;
    }
    mulai();

    QString shopId = idTenant.trimmed();
    QString branchId = idDevice.trimmed();
    QByteArray body;
    try {
        if (shopId.isEmpty() || branchId.isEmpty()) {
            // Either id missing: the pair of this PC goes instead, never a mix of the two.
            const RowSet rs = DatabaseHelper::instance().database().select(
                QStringLiteral("SELECT id_tenant, id_device FROM table_pengaturan LIMIT 1"));
            shopId = rs.empty() ? QString() : rs.value(0, 0).toString();
            branchId = rs.empty() ? QString() : rs.value(0, 1).toString();
        }
        body = CloudJson::object({{QStringLiteral("id_toko"), CloudJson::value(shopId)},
                                  {QStringLiteral("id_cabang"), CloudJson::value(branchId)},
                                  {QStringLiteral("pin_pairing"), CloudJson::value(pin)}});
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("⚠️ [Sync] Gagal download master: ") + errorText(e));
        showKoneksiGagalDownload();
        akhiri();
        return;
    }

    Snackbar::show(QStringLiteral("Menyambungkan..."), QStringLiteral("Memverifikasi PIN & Menarik data..."),
                   Tone::Orange);
    CloudRequest::post(network(), url, body, m_downloadTimeoutMs, this, [this, shopId, branchId](const CloudAnswer &a) {
        try {
            if (!a.answered)
                throw CloudError(a.error);
            if (a.httpStatus == 200) {
                const QJsonObject answer = CloudRequest::readObject(a.body);
                if (CloudRequest::isSuccess(answer)) {
                    const QJsonValue data = answer.value(QStringLiteral("data"));
                    // A service answers an empty map as []; a missing or other data is no answer
                    // to replace the catalogue with.
                    const bool emptyList = data.isArray() && data.toArray().isEmpty();
                    if (!data.isObject() && !emptyList)
                        throw CloudError(QStringLiteral("Jawaban server tanpa data"));
                    const QJsonObject lists = data.toObject();

                    Database &db = DatabaseHelper::instance().database();
                    ForeignKeysOff keysOff(db);
                    db.transaction([&] {
                        db.execute(QStringLiteral("UPDATE table_pengaturan SET id_tenant = ?, id_device = ? "
                                                  "WHERE rowid = (SELECT rowid FROM table_pengaturan LIMIT 1)"),
                                   {shopId, branchId});
                        for (qsizetype t = kMasterTables.size() - 1; t >= 0; --t)
                            db.execute(QStringLiteral("DELETE FROM %1").arg(kMasterTables[t]));
                        for (qsizetype t = 0; t < kMasterTables.size(); ++t) {
                            const QString &table = kMasterTables[t];
                            const QStringList columns = CloudRows::columnsOf(db, table);
                            for (const QJsonValue &row : CloudRows::list(lists, kMasterKeys[t])) {
                                const QVariantMap values = CloudRows::fromCloud(row, table, columns, shopId, branchId);
                                db.insert(table, values, Conflict::Replace);
                            }
                        }
                        ensureReferencesHold(db, QStringLiteral("table_kemasan"));
                        ensureReferencesHold(db, QStringLiteral("table_harga"));
                    });
                    Snackbar::show(QStringLiteral("Berhasil"),
                                   QStringLiteral("Verifikasi sukses! Data Cabang siap digunakan."), Tone::Green);
                } else {
                    Snackbar::show(QStringLiteral("Gagal"), CloudRequest::message(answer), Tone::Red, 4000);
                }
            }
        } catch (const std::exception &e) {
            Console::line(QStringLiteral("⚠️ [Sync] Gagal download master: ") + errorText(e));
            showKoneksiGagalDownload();
        }
        akhiri();
    });
}
