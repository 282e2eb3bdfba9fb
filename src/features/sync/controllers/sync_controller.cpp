#include "features/sync/controllers/sync_controller.h"

#include "core/cloud/cloud_json.h"
#include "core/cloud/cloud_request.h"
#include "core/cloud/cloud_rows.h"
#include "core/database/database_helper.h"
#include "core/database/shop_identity.h"
#include "core/money/money.h"
#include "core/util/teks_angka.h"
#include "features/auth/controllers/owner_access.h"
#include "platform/console.h"
#include "platform/dialogs.h"
#include "platform/preferences.h"
#include "platform/snackbar.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSet>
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

constexpr auto &errorText = Teks::pesanDari;

void showKoneksiGagalUpload()
{
    Snackbar::show(QStringLiteral("Koneksi Gagal"), QStringLiteral("Gagal mengirim Master Data."), Tone::Red);
}

void showKoneksiGagalDownload()
{
    Snackbar::show(QStringLiteral("Koneksi Gagal"), QStringLiteral("Gagal menarik data dari server."), Tone::Red);
}

void showRed(const QString &title, const QString &message, int durationMs = 5000)
{
    Snackbar::showWhite(title, message, Tone::Red, durationMs);
}

// The till's upload runs after every sale; its failure is shown, and the sales stay unsent.
void showSalesUploadFailed(const QString &why)
{
    showRed(QStringLiteral("Upload Gagal"),
            QStringLiteral("Transaksi belum terkirim ke Cloud (") + why +
                QStringLiteral("). Transaksi tetap tersimpan dan dikirim lagi pada upload berikutnya."));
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

QList<std::function<void()>> &SyncController::pengikutMasterDiganti()
{
    static QList<std::function<void()>> semua;
    return semua;
}

namespace {
// The data is replaced already: a list that fails to read again is written down, never
// reported as a failed download.
void segarkanDaftar()
{
    for (const auto &ikut : SyncController::pengikutMasterDiganti()) {
        try {
            ikut();
        } catch (const std::exception &e) {
            Console::line(QStringLiteral("⚠️ [Sync] Gagal memuat ulang daftar: ") + QString::fromUtf8(e.what()));
        }
    }
}
} // namespace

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
        showSalesUploadFailed(errorText(e));
        akhiri();
        return;
    }

    CloudRequest::post(network(), url, body, m_uploadTimeoutMs, this, [this, sentIds](const CloudAnswer &a) {
        try {
            if (!a.answered)
                throw CloudError(a.error);
            if (a.httpStatus != 200) {
                Console::line(QStringLiteral("⚠️ [Sync] Upload ditolak: HTTP ") + QString::number(a.httpStatus));
                showSalesUploadFailed(CloudRequest::httpFailure(a.httpStatus));
            } else {
                const QJsonObject answer = CloudRequest::readObject(a.body);
                if (CloudRequest::isSuccess(answer)) {
                    Database &db = DatabaseHelper::instance().database();
                    db.transaction([&] {
                        for (const QVariant &id : sentIds)
                            db.execute(QStringLiteral("UPDATE table_transaksi SET is_sync = 1 WHERE id = ?"), {id});
                    });
                } else {
                    const QString why = CloudRequest::message(answer);
                    Console::line(QStringLiteral("⚠️ [Sync] Upload ditolak: ") + why);
                    showSalesUploadFailed(why.isEmpty() ? QStringLiteral("ditolak server") : why);
                }
            }
        } catch (const std::exception &e) {
            Console::line(QStringLiteral("⚠️ [Sync] Gagal upload: ") + errorText(e));
            showSalesUploadFailed(errorText(e));
        }
        akhiri();
    });
}

// ---------------------------------------------------------------- master upload

void SyncController::uploadMasterData()
{
    if (isSyncing.get())
        return;
    if (!OwnerAccess::pastikan(QStringLiteral("Upload Master Data")))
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
            } else {
                Console::line(QStringLiteral("⚠️ [Sync] Upload master ditolak: HTTP ") +
                              QString::number(a.httpStatus));
                showRed(QStringLiteral("Gagal Upload"), QStringLiteral("Master Data belum terkirim: ") +
                                                            CloudRequest::httpFailure(a.httpStatus) + QLatin1Char('.'));
            }
        } catch (const std::exception &e) {
            Console::line(QStringLiteral("⚠️ [Sync] Gagal upload master: ") + errorText(e));
            showKoneksiGagalUpload();
        }
        akhiri();
    });
}

// ---------------------------------------------------------------- master download

namespace {

// What the replace does to one of the four tables: rows edited here and not yet uploaded
// (is_sync not 1) stay as they are, and so do uploaded rows that one of them still needs and
// customers who owe credit or hold points; every other local row is replaced by the cloud's.
QString replaceableWhere(const QString &table)
{
    if (table == QLatin1String("table_barang"))
        return QStringLiteral("is_sync IS 1 AND id NOT IN (SELECT id_barang FROM table_kemasan WHERE is_sync IS NOT 1) "
                              "AND id NOT IN (SELECT id_barang FROM table_harga WHERE is_sync IS NOT 1)");
    if (table == QLatin1String("table_kemasan"))
        return QStringLiteral("is_sync IS 1 AND id NOT IN "
                              "(SELECT id_kemasan FROM table_harga WHERE is_sync IS NOT 1 AND id_kemasan IS NOT NULL)");
    if (table == QLatin1String("table_member"))
        return QStringLiteral("is_sync IS 1 AND COALESCE(kasbon_member, 0) = 0 AND COALESCE(poin_member, 0) = 0");
    return QStringLiteral("is_sync IS 1");
}

// A customer's figures that the cloud row may not carry; then the local figure stays.
const QStringList kMemberFigures = {QStringLiteral("total_belanja"), QStringLiteral("poin_member"),
                                    QStringLiteral("kasbon_member"), QStringLiteral("limit_kasbon")};

// The figures of each of the four tables that are summed and compared: a missing or null one
// is stored as 0, so no stock, price, credit or points reads as NULL afterwards.
const QList<QStringList> kFigures = {
    {QStringLiteral("stok"), QStringLiteral("stok_minimal"), QStringLiteral("harga_modal")},
    {},
    {QStringLiteral("harga_jual")},
    kMemberFigures,
};

// How many goods the confirmation names before "dan N lainnya".
constexpr int kStockNamesShown = 5;

struct Received {
    QList<QJsonObject> rows[4];
    QSet<QString> ids[4];
};

QString rowId(const QJsonObject &row)
{
    const QJsonValue v = row.value(QStringLiteral("id"));
    if (v.isString())
        return v.toString().trimmed();
    if (v.isDouble())
        return QString::number(qint64(v.toDouble()));
    return {};
}

Received readReceived(const QJsonObject &lists)
{
    Received r;
    for (qsizetype t = 0; t < kMasterTables.size(); ++t) {
        for (const QJsonValue &v : CloudRows::list(lists, kMasterKeys[t])) {
            if (!v.isObject())
                throw CloudError(QStringLiteral("Baris %1 dari server bukan objek JSON").arg(kMasterTables[t]));
            const QJsonObject row = v.toObject();
            const QString id = rowId(row);
            if (id.isEmpty())
                throw CloudError(QStringLiteral("Baris %1 dari server tanpa id").arg(kMasterTables[t]));
            r.rows[t] << row;
            r.ids[t].insert(id);
        }
    }
    return r;
}

struct ReplacePlan {
    qint64 unsent = 0;  // local rows not yet uploaded, all kept
    qint64 removed = 0; // local rows the cloud does not hold, removed
    QStringList stockChanges; // "name (local → cloud)" of the goods whose stock the cloud's replaces
    QStringList memberChanges; // "name (Rp local → Rp cloud)" of the customers whose credit or points it replaces
};

double cloudFigure(const QJsonObject &row, const QString &key)
{
    const QJsonValue v = row.value(key);
    return v.isString() ? Teks::angka(v.toString(), 0) : v.toDouble(0);
}

// The uploaded goods whose stock differs from the cloud's; unsent goods keep theirs.
QStringList stockChanges(Database &db, const Received &r)
{
    QStringList out;
    const QString sql = QStringLiteral("SELECT nama_barang, COALESCE(stok, 0) FROM table_barang WHERE id = ? AND "
                                       "is_sync IS 1");
    for (const QJsonObject &row : r.rows[0]) {
        const RowSet local = db.select(sql, {rowId(row)});
        if (local.empty())
            continue;
        const double before = Teks::angka(local.value(0, 1), 0);
        const double after = cloudFigure(row, QStringLiteral("stok"));
        if (before != after)
            out << QStringLiteral("%1 (%2 → %3)")
                       .arg(local.value(0, 0).toString(), Money::qty(before), Money::qty(after));
    }
    return out;
}

// The uploaded customers whose credit or points differ from the cloud's; unsent ones keep
// theirs, and a figure the cloud row does not carry stays as it is.
QStringList memberChanges(Database &db, const Received &r)
{
    QStringList out;
    const QString sql = QStringLiteral("SELECT nama_member, COALESCE(kasbon_member, 0), COALESCE(poin_member, 0) "
                                       "FROM table_member WHERE id = ? AND is_sync IS 1");
    const QString kasbon = QStringLiteral("kasbon_member"), poin = QStringLiteral("poin_member");
    for (const QJsonObject &row : r.rows[3]) {
        const RowSet local = db.select(sql, {rowId(row)});
        if (local.empty())
            continue;
        QStringList what;
        const double kasbonLocal = Teks::angka(local.value(0, 1), 0);
        if (row.contains(kasbon) && !row.value(kasbon).isNull() && kasbonLocal != cloudFigure(row, kasbon))
            what << QStringLiteral("%1 → %2").arg(Money::formatRupiah(kasbonLocal),
                                                  Money::formatRupiah(cloudFigure(row, kasbon)));
        const double poinLocal = Teks::angka(local.value(0, 2), 0);
        if (row.contains(poin) && !row.value(poin).isNull() && poinLocal != cloudFigure(row, poin))
            what << QStringLiteral("poin %1 → %2").arg(Money::qty(poinLocal), Money::qty(cloudFigure(row, poin)));
        if (!what.isEmpty())
            out << QStringLiteral("%1 (%2)").arg(local.value(0, 0).toString(), what.join(QStringLiteral(", ")));
    }
    return out;
}

ReplacePlan planReplace(Database &db, const Received &r)
{
    ReplacePlan p;
    p.stockChanges = stockChanges(db, r);
    p.memberChanges = memberChanges(db, r);
    for (qsizetype t = 0; t < kMasterTables.size(); ++t) {
        const QString &table = kMasterTables[t];
        p.unsent += db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE is_sync IS NOT 1").arg(table)).toLongLong();
        const RowSet gone = db.select(QStringLiteral("SELECT id FROM %1 WHERE %2").arg(table, replaceableWhere(table)));
        for (size_t i = 0; i < gone.size(); ++i)
            if (!r.ids[t].contains(gone.value(i, 0).toString()))
                ++p.removed;
    }
    return p;
}

QString confirmText(const Received &r, const ReplacePlan &p)
{
    QString text =
        QStringLiteral("Barang, kemasan, harga dan member di PC ini akan diganti dengan data Cloud: %1 barang, "
                       "%2 kemasan, %3 harga, %4 member.\n\n%5 baris di PC ini belum di-upload dan tetap "
                       "disimpan.\n%6 baris di PC ini tidak ada di Cloud dan akan dihapus.")
            .arg(r.rows[0].size())
            .arg(r.rows[1].size())
            .arg(r.rows[2].size())
            .arg(r.rows[3].size())
            .arg(p.unsent)
            .arg(p.removed);
    // Each list names its first few rows, then how many more.
    const auto sebut = [&](const QString &awal, const QStringList &daftar) {
        if (daftar.isEmpty())
            return;
        text += QStringLiteral("\n\n") + awal.arg(daftar.size()) +
                daftar.mid(0, kStockNamesShown).join(QStringLiteral(", "));
        if (daftar.size() > kStockNamesShown)
            text += QStringLiteral(" dan %1 lainnya").arg(daftar.size() - kStockNamesShown);
        text += QLatin1Char('.');
    };
    sebut(QStringLiteral("Stok %1 barang akan diganti dengan stok Cloud: "), p.stockChanges);
    sebut(QStringLiteral("Kasbon %1 pelanggan akan diganti dengan data Cloud: "), p.memberChanges);
    return text;
}

void applyReplace(Database &db, const Received &r, const QString &shopId, const QString &branchId)
{
    // Read before anything goes: the barcodes of the units and the customers' figures.
    QHash<QString, QString> barcodeById;
    QHash<QString, QString> barcodeByUnit; // id_barang + "|" + nama_kemasan
    const RowSet codes = db.select(QStringLiteral("SELECT id, id_barang, nama_kemasan, barcode FROM table_kemasan "
                                                  "WHERE barcode IS NOT NULL AND TRIM(barcode) != ''"));
    for (size_t i = 0; i < codes.size(); ++i) {
        barcodeById.insert(codes.value(i, 0).toString(), codes.value(i, 3).toString());
        barcodeByUnit.insert(codes.value(i, 1).toString() + QLatin1Char('|') + codes.value(i, 2).toString(),
                             codes.value(i, 3).toString());
    }
    QHash<QString, QVariantMap> figures;
    const RowSet members = db.select(
        QStringLiteral("SELECT id, total_belanja, poin_member, kasbon_member, limit_kasbon FROM table_member"));
    for (size_t i = 0; i < members.size(); ++i) {
        QVariantMap f;
        for (int c = 0; c < kMemberFigures.size(); ++c)
            f.insert(kMemberFigures[c], members.value(i, c + 1));
        figures.insert(members.value(i, 0).toString(), f);
    }

    ShopIdentity::ganti(db, shopId, branchId);
    for (qsizetype t = kMasterTables.size() - 1; t >= 0; --t)
        db.execute(QStringLiteral("DELETE FROM %1 WHERE %2").arg(kMasterTables[t], replaceableWhere(kMasterTables[t])));

    for (qsizetype t = 0; t < kMasterTables.size(); ++t) {
        const QString &table = kMasterTables[t];
        const bool unit = table == QLatin1String("table_kemasan");
        const bool member = table == QLatin1String("table_member");
        const QStringList columns = CloudRows::columnsOf(db, table);
        const QString keptSql = QStringLiteral("SELECT is_sync IS NOT 1 FROM %1 WHERE id = ?").arg(table);
        for (const QJsonObject &row : r.rows[t]) {
            QVariantMap values = CloudRows::fromCloud(row, table, columns, shopId, branchId);
            const QString id = rowId(row);
            values.insert(QStringLiteral("id"), id);
            // A row edited here and not yet uploaded is newer than the cloud's.
            const QVariant localUnsent = db.scalar(keptSql, {id});
            if (localUnsent.isValid() && localUnsent.toBool())
                continue;
            if (unit && values.value(QStringLiteral("barcode")).toString().trimmed().isEmpty()) {
                const QString key = values.value(QStringLiteral("id_barang")).toString() + QLatin1Char('|') +
                                    values.value(QStringLiteral("nama_kemasan")).toString();
                const QString code = barcodeById.value(id, barcodeByUnit.value(key));
                if (!code.isEmpty())
                    values.insert(QStringLiteral("barcode"), code);
            }
            if (member && figures.contains(id)) {
                for (const QString &col : kMemberFigures) {
                    const QJsonValue v = row.value(col);
                    if (v.isUndefined() || v.isNull())
                        values.insert(col, figures.value(id).value(col));
                }
            }
            for (const QString &col : kFigures[t])
                if (columns.contains(col) && values.value(col).isNull())
                    values.insert(col, 0);
            db.insert(table, values, Conflict::Replace);
        }
    }
    ensureReferencesHold(db, QStringLiteral("table_kemasan"));
    ensureReferencesHold(db, QStringLiteral("table_harga"));
}

} // namespace

void SyncController::downloadMasterData(const QString &idDevice, const QString &idTenant, const QString &pin)
{
    if (isSyncing.get())
        return;
    if (!OwnerAccess::pastikan(QStringLiteral("Tarik data master dari Cloud")))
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
            if (a.httpStatus != 200) {
                Console::line(QStringLiteral("⚠️ [Sync] Download master ditolak: HTTP ") +
                              QString::number(a.httpStatus));
                showRed(QStringLiteral("Gagal"),
                        QStringLiteral("Data tidak ditarik: ") + CloudRequest::httpFailure(a.httpStatus) +
                            QStringLiteral(". Data di PC ini tidak diubah."),
                        4000);
            } else {
                const QJsonObject answer = CloudRequest::readObject(a.body);
                if (CloudRequest::isSuccess(answer)) {
                    const QJsonValue data = answer.value(QStringLiteral("data"));
                    // A service answers an empty map as []; a missing or other data is no answer
                    // to replace the catalogue with.
                    const bool emptyList = data.isArray() && data.toArray().isEmpty();
                    if (!data.isObject() && !emptyList)
                        throw CloudError(QStringLiteral("Jawaban server tanpa data"));
                    const Received received = readReceived(data.toObject());

                    Database &db = DatabaseHelper::instance().database();
                    const ReplacePlan plan = planReplace(db, received);
                    if (!Dialogs::confirm(QStringLiteral("Ganti Data Master?"), confirmText(received, plan),
                                          QStringLiteral("Ya, Ganti Data"), QStringLiteral("Batal"), true)) {
                        Snackbar::show(QStringLiteral("Dibatalkan"), QStringLiteral("Data di PC ini tidak diubah."),
                                       Tone::Orange);
                    } else {
                        ForeignKeysOff keysOff(db);
                        db.transaction([&] { applyReplace(db, received, shopId, branchId); });
                        // The open lists of goods and customers read the new rows.
                        segarkanDaftar();
                        Snackbar::show(QStringLiteral("Berhasil"),
                                       QStringLiteral("Verifikasi sukses! Data Cabang siap digunakan."), Tone::Green);
                    }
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
