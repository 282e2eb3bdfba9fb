#include "features/sync/controllers/sync_controller.h"

#include "core/async/off_thread.h"
#include "core/cloud/cloud_json.h"
#include "core/cloud/cloud_request.h"
#include "core/cloud/cloud_rows.h"
#include "core/database/database_helper.h"
#include "core/database/penulis_latar.h"
#include "core/database/shop_identity.h"
#include "core/database/tahap_tulis.h"
#include "core/database/tulis_bertahap.h"
#include "core/money/money.h"
#include "core/util/teks_angka.h"
#include "features/auth/controllers/owner_access.h"
#include "platform/console.h"
#include "platform/dialogs.h"
#include "platform/preferences.h"
#include "platform/snackbar.h"

#include <QCoroFuture>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QPromise>
#include <QScopeGuard>
#include <QSet>
#include <array>
#include <exception>
#include <sqlite3.h>
#include <utility>
#include <vector>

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

} // namespace

SyncController::SyncController(QObject *parent) : QObject(parent)
{
}

QList<std::function<void()>> &SyncController::pengikutMasterDiganti()
{
    static QList<std::function<void()>> semua;
    return semua;
}

std::function<void()> &SyncController::hookJawabanDibacaUntukUji()
{
    static std::function<void()> hook;
    return hook;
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

namespace {

// A shop whose cloud was out of reach for weeks keeps many thousands of unsent sales: they go
// up in pages, each read, encoded and marked off the window's thread, so the upload holds one
// page in memory, never all of them. A page ends at this many sales or bytes, whichever first.
constexpr int kSalesPerPage = 500;
constexpr qsizetype kPageBytes = 4 * 1024 * 1024;

// What one upload sends: this shop's unsent sales that were stored when it began (a sale made
// meanwhile starts an upload of its own once this one ends).
struct SalesScope {
    QString tenant;
    qint64 lastRow = 0;
    qint64 foreign = 0; // unsent sales stamped with another shop, left out
};

struct SalesPage {
    QByteArray body;
    QVariantList ids; // none when nothing is left to send
    qint64 lastRow = 0;
};

SalesScope readSalesScope(const Database::Reader &reader)
{
    Database db;
    reader.open(db);
    SalesScope scope;
    scope.tenant = DatabaseHelper::getTenantAndDevice(db).value(kIdTenant).toString();
    scope.lastRow = db.scalar(QStringLiteral("SELECT COALESCE(MAX(rowid), 0) FROM table_transaksi")).toLongLong();
    scope.foreign =
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM table_transaksi WHERE is_sync = 0 AND id_tenant IS NOT ?"),
                  {scope.tenant})
            .toLongLong();
    return scope;
}

void appendRow(QByteArray &list, const RowSet &rs, size_t row, const QString &skip = {})
{
    JsonRow r = CloudRows::fromRowSet(rs, row);
    if (!skip.isEmpty())
        r.remove(skip);
    list += list.isEmpty() ? '[' : ',';
    list += CloudRows::toWire(std::move(r), CloudJson::fromDb(rs.value(row, kIdTenant)),
                              CloudJson::fromDb(rs.value(row, kIdDevice)))
                .toJson();
}

// The next page of the scope's unsent sales after the row `after`, with every line of each.
SalesPage readSalesPage(const Database::Reader &reader, const SalesScope &scope, qint64 after)
{
    Database db;
    reader.open(db);
    const QString rowKey = QStringLiteral("_baris");
    const RowSet sales = db.select(QStringLiteral("SELECT rowid AS _baris, * FROM table_transaksi WHERE is_sync = 0 "
                                                  "AND id_tenant = ? AND rowid > ? AND rowid <= ? ORDER BY rowid "
                                                  "LIMIT ?"),
                                   {scope.tenant, after, scope.lastRow, kSalesPerPage});
    SalesPage page;
    // Room for a whole page from the start: a list grown step by step is copied at every step.
    QByteArray saleList, lineList;
    saleList.reserve(kPageBytes / 4);
    lineList.reserve(kPageBytes + kPageBytes / 4);
    const int idCol = sales.columnIndex(QStringLiteral("id"));
    const QString linesSql = QStringLiteral("SELECT * FROM table_detail_transaksi WHERE id_transaksi = ?");
    for (size_t i = 0; i < sales.size() && saleList.size() + lineList.size() < kPageBytes; ++i) {
        appendRow(saleList, sales, i, rowKey);
        const RowSet lines = db.select(linesSql, {sales.value(i, idCol)});
        for (size_t l = 0; l < lines.size(); ++l)
            appendRow(lineList, lines, l);
        page.ids << sales.value(i, idCol);
        page.lastRow = sales.value(i, rowKey).toLongLong();
    }
    if (page.ids.isEmpty())
        return page;
    saleList += ']';
    lineList += lineList.isEmpty() ? QByteArrayLiteral("[]") : QByteArrayLiteral("]");
    page.body =
        CloudJson::object({{QStringLiteral("transaksi"), saleList}, {QStringLiteral("detail_transaksi"), lineList}});
    return page;
}

// The connection background work writes through: a commit of the till or a long import is
// waited for as long as the longest legitimate write takes, off the window's thread.
constexpr int kBackgroundBusyMs = 30000;
void writeInBackground(const Database::Reader &file, const std::function<void(Database &)> &fn)
{
    Database db;
    db.open(file.path);
    sqlite3_busy_timeout(db.handle(), kBackgroundBusyMs);
    DatabaseHelper::configure(db);
    db.beforeStatement = file.hook;
    db.transaction([&] { fn(db); });
}

void markSalesSent(const Database::Reader &file, const QVariantList &ids)
{
    writeInBackground(file, [&](Database &db) {
        for (const QVariant &id : ids)
            db.execute(QStringLiteral("UPDATE table_transaksi SET is_sync = 1 WHERE id = ?"), {id});
    });
}

// The request's answer, awaited.
QCoro::Task<CloudAnswer> postAwaited(QNetworkAccessManager *nam, QUrl url, QByteArray body, int timeoutMs,
                                     QObject *context)
{
    auto answer = std::make_shared<CloudAnswer>();
    auto ended = std::make_shared<QPromise<void>>();
    ended->start();
    const QFuture<void> future = ended->future();
    CloudRequest::post(nam, url, body, timeoutMs, context, [answer, ended](const CloudAnswer &a) {
        *answer = a;
        ended->finish();
    });
    co_await future; // also ends, with no answer, when the context goes first
    co_return *answer;
}

} // namespace

void SyncController::uploadTransaksiTertunda()
{
    if (isSyncing.get())
        return;
    const QUrl url =
        CloudRequest::address(Preferences::getString(kBaseUrlKey), QStringLiteral("/api_upload_transaksi.php"));
    if (url.isEmpty())
        return;
    mulai();
    try {
        kirimTransaksi(url, DatabaseHelper::instance().database().reader());
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("⚠️ [Sync] Gagal upload: ") + errorText(e));
        showSalesUploadFailed(errorText(e));
        akhiri();
    }
}

QCoro::Task<> SyncController::kirimTransaksi(QUrl url, Database::Reader file)
{
    QPointer<SyncController> self(this);
    try {
        const auto scopeWork = [file] { return readSalesScope(file); };
        const SalesScope scope = co_await offThread(scopeWork);
        if (!self)
            co_return;
        if (scope.foreign > 0)
            Console::line(
                QStringLiteral("⚠️ [Sync] %1 transaksi berstempel toko lain dilewati (tidak ikut diunggah).")
                    .arg(scope.foreign));
        for (qint64 after = 0;;) {
            const auto pageWork = [file, scope, after] { return readSalesPage(file, scope, after); };
            const SalesPage page = co_await offThread(pageWork);
            if (!self)
                co_return;
            if (page.ids.isEmpty())
                break;
            const CloudAnswer a = co_await postAwaited(network(), url, page.body, m_uploadTimeoutMs, this);
            if (!self)
                co_return;
            if (!a.answered)
                throw CloudError(a.error);
            if (a.httpStatus != 200) {
                Console::line(QStringLiteral("⚠️ [Sync] Upload ditolak: HTTP ") + QString::number(a.httpStatus));
                showSalesUploadFailed(CloudRequest::httpFailure(a.httpStatus));
                break;
            }
            const QJsonObject answer = CloudRequest::readObject(a.body);
            if (!CloudRequest::isSuccess(answer)) {
                const QString why = CloudRequest::message(answer);
                Console::line(QStringLiteral("⚠️ [Sync] Upload ditolak: ") + why);
                showSalesUploadFailed(why.isEmpty() ? QStringLiteral("ditolak server") : why);
                break;
            }
            // Accepted: this page is marked before the next goes, so a failure further on
            // leaves only the pages not yet accepted for the next upload.
            const QVariantList ids = page.ids;
            const auto markWork = [file, ids] { markSalesSent(file, ids); };
            co_await offThread(markWork);
            if (!self)
                co_return;
            after = page.lastRow;
        }
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        Console::line(QStringLiteral("⚠️ [Sync] Gagal upload: ") + errorText(e));
        showSalesUploadFailed(errorText(e));
    }
    akhiri();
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
// Asked for each row, each answered from an index (the replace goes through the table in short
// batches, and a list of the unsent rows built at every batch would read a whole table).
QString replaceableWhere(const QString &table)
{
    if (table == QLatin1String("table_barang"))
        return QStringLiteral("is_sync IS 1 AND NOT EXISTS (SELECT 1 FROM table_kemasan k WHERE k.id_barang = "
                              "table_barang.id AND k.is_sync IS NOT 1) AND NOT EXISTS (SELECT 1 FROM table_harga h "
                              "WHERE h.id_barang = table_barang.id AND h.is_sync IS NOT 1)");
    if (table == QLatin1String("table_kemasan"))
        return QStringLiteral("is_sync IS 1 AND NOT EXISTS (SELECT 1 FROM table_harga h WHERE h.id_kemasan = "
                              "table_kemasan.id AND h.is_sync IS NOT 1)");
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

// One row as the replace writes it: the statement of its set of columns and its values in
// that order.
struct PreparedRow {
    int statement = 0;
    QString id;
    QVariantList values;
    QList<int> localFigures; // customers: where the figures the cloud left out go
};

struct PreparedTable {
    QStringList statements; // INSERT OR REPLACE, one per set of columns
    QList<QStringList> columns;
    std::vector<PreparedRow> rows;
};

using PreparedReplace = std::array<PreparedTable, 4>;

// Every row the replace writes, checked and converted before its transaction begins, so the
// file is locked only while the rows go in. The received rows are let go as they are converted.
PreparedReplace prepareReplace(Database &db, Received &r, const QString &shopId, const QString &branchId)
{
    // The units' barcodes that the cloud's rows leave empty stay as they are here.
    QHash<QString, QString> barcodeById;
    QHash<QString, QString> barcodeByUnit; // id_barang + "|" + nama_kemasan
    const RowSet codes = db.select(QStringLiteral("SELECT id, id_barang, nama_kemasan, barcode FROM table_kemasan "
                                                  "WHERE barcode IS NOT NULL AND TRIM(barcode) != ''"));
    for (size_t i = 0; i < codes.size(); ++i) {
        barcodeById.insert(codes.value(i, 0).toString(), codes.value(i, 3).toString());
        barcodeByUnit.insert(codes.value(i, 1).toString() + QLatin1Char('|') + codes.value(i, 2).toString(),
                             codes.value(i, 3).toString());
    }

    PreparedReplace out;
    for (qsizetype t = 0; t < kMasterTables.size(); ++t) {
        const QString &table = kMasterTables[t];
        const bool unit = table == QLatin1String("table_kemasan");
        const bool member = table == QLatin1String("table_member");
        const QStringList columns = CloudRows::columnsOf(db, table);
        PreparedTable &p = out[size_t(t)];
        QHash<QString, int> statementOf;
        p.rows.reserve(size_t(r.rows[t].size()));
        for (QJsonObject &row : r.rows[t]) {
            QVariantMap values = CloudRows::fromCloud(row, table, columns, shopId, branchId);
            const QString id = rowId(row);
            values.insert(QStringLiteral("id"), id);
            if (unit && values.value(QStringLiteral("barcode")).toString().trimmed().isEmpty()) {
                const QString key = values.value(QStringLiteral("id_barang")).toString() + QLatin1Char('|') +
                                    values.value(QStringLiteral("nama_kemasan")).toString();
                const QString code = barcodeById.value(id, barcodeByUnit.value(key));
                if (!code.isEmpty())
                    values.insert(QStringLiteral("barcode"), code);
            }
            QStringList leftOut;
            if (member)
                for (const QString &col : kMemberFigures)
                    if (row.value(col).isUndefined() || row.value(col).isNull())
                        leftOut << col;
            for (const QString &col : kFigures[t])
                if (columns.contains(col) && values.value(col).isNull())
                    values.insert(col, 0);

            const QStringList cols = values.keys();
            const QString key = cols.join(QLatin1Char(','));
            auto s = statementOf.constFind(key);
            if (s == statementOf.constEnd()) {
                // Column names are the table's own (PRAGMA table_info), never the cloud's.
                s = statementOf.insert(key, int(p.statements.size()));
                p.statements << QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
                                    .arg(table, key, QStringList(cols.size(), QStringLiteral("?")).join(','));
                p.columns << cols;
            }
            PreparedRow prepared{*s, id, values.values(), {}};
            for (const QString &col : leftOut)
                if (cols.contains(col))
                    prepared.localFigures << int(cols.indexOf(col));
            p.rows.push_back(std::move(prepared));
            row = QJsonObject();
        }
    }
    return out;
}

// One cloud row into its table, inside a batch: a row edited here and not yet uploaded is newer
// than the cloud's and stays; a customer's figures that the cloud left out are read from the
// row here at this moment, since a sale moves them.
void writeCloudRow(Database &db, const TulisBertahap &run, int t, const PreparedTable &p, const PreparedRow &row)
{
    const QString &table = kMasterTables[t];
    const RowSet live = db.select(QStringLiteral("SELECT is_sync IS NOT 1 FROM %1 WHERE id = ?").arg(table), {row.id});
    if (!live.empty() && live.value(0, 0).toInt() != 0)
        return;
    if (row.localFigures.isEmpty() || live.empty()) {
        run.tulis(db, t, row.id, p.statements[row.statement], row.values);
        return;
    }
    const RowSet local = db.select(
        QStringLiteral("SELECT total_belanja, poin_member, kasbon_member, limit_kasbon FROM table_member WHERE id = ?"),
        {row.id});
    QVariantList values = row.values;
    const QStringList &cols = p.columns[row.statement];
    for (const int slot : row.localFigures) {
        const QVariant v = local.empty() ? QVariant() : local.rows[0].value(int(kMemberFigures.indexOf(cols[slot])));
        values[slot] = v.isNull() ? QVariant(0) : v;
    }
    run.tulis(db, t, row.id, p.statements[row.statement], values);
}

// Where the batches of a replace have got to.
struct ReplaceProgress {
    // The rows still to write, let go once written.
    std::shared_ptr<const PreparedReplace> prepared;
    int table = 0;
    size_t row = 0;
    qint64 fromRowid = 0;
    int batch = 0;
};

// Frees a large set of rows on a worker of the pool: 300,000 of them take a few hundred ms,
// too long for a turn of the window's thread or for the writer, whom the sales wait for.
template <class T> void freeOffThread(std::shared_ptr<T> &rows)
{
    if (!rows)
        return;
    auto held = std::make_shared<std::shared_ptr<T>>(std::move(rows));
    auto free = [held] { held->reset(); };
    OffThread::mulai(free);
}

// Cascades and restricting keys would take the stock ledger and the purchases with the goods
// being replaced, so keys are off for the replace (TulisBertahap::batch) and the references of
// the units and prices are checked after it instead, read off the window's thread.
QString brokenReferences(const Database::Reader &file)
{
    Database db;
    file.open(db);
    for (const QString &table : {QStringLiteral("table_kemasan"), QStringLiteral("table_harga")}) {
        const QList<QVariantMap> broken = db.rawQuery(QStringLiteral("PRAGMA foreign_key_check(%1)").arg(table));
        if (!broken.isEmpty())
            return QStringLiteral("%1 baris %2 dari server merujuk data yang tidak ada").arg(broken.size()).arg(table);
    }
    return {};
}

// The replace in short batches through the background writer, a sale between any two of them:
// the cloud's rows go in, then the rows here that the cloud no longer has are taken out, the
// references are checked, and the last step moves the unsent sales to the shop's ids and keeps
// it all. A failure takes every row of the run back out and puts back what it replaced; it is
// rethrown.
QCoro::Task<> replaceInBatches(std::shared_ptr<const PreparedReplace> prepared, QString shopId, QString branchId)
{
    const TulisBertahap run(QStringLiteral("download"), kMasterTables);
    PenulisLatar &writer = PenulisLatar::instance();
    std::exception_ptr failure;
    auto at = std::make_shared<ReplaceProgress>();
    at->prepared = std::move(prepared);
    try {
        auto open = [run](Database &db) { run.buka(db); };
        co_await writer.tulis(open);
        auto rows = [run, at](Database &db) {
            TulisBertahap::batch(db, "download", ++at->batch, [&] {
                QElapsedTimer clock;
                clock.start();
                for (int n = 0; at->table < kMasterTables.size() && n < TulisBertahap::barisPerBatch() &&
                                clock.elapsed() < TulisBertahap::kBatasBatchMs;) {
                    const PreparedTable &p = (*at->prepared)[size_t(at->table)];
                    if (at->row >= p.rows.size()) {
                        ++at->table;
                        at->row = 0;
                        continue;
                    }
                    writeCloudRow(db, run, at->table, p, p.rows[at->row++]);
                    ++n;
                }
            });
        };
        while (at->table < kMasterTables.size())
            co_await writer.tulis(rows);
        freeOffThread(at->prepared);
        // Children before their goods: a good is kept while a unit not yet uploaded names it.
        for (int t = int(kMasterTables.size()) - 1; t >= 0; --t) {
            at->fromRowid = 0;
            auto rest = [run, at, t](Database &db) {
                TulisBertahap::batch(db, "download", ++at->batch, [&] {
                    at->fromRowid = run.singkirkan(db, t, replaceableWhere(kMasterTables[t]), at->fromRowid);
                });
            };
            while (at->fromRowid >= 0)
                co_await writer.tulis(rest);
        }
        const Database::Reader file = DatabaseHelper::instance().database().reader();
        auto check = [file] { return brokenReferences(file); };
        const QString broken = co_await offThread(check);
        if (!broken.isEmpty())
            throw CloudError(broken);
        auto last = [shopId, branchId](Database &db) {
            db.transaction([&] {
                ShopIdentity::ganti(db, shopId, branchId);
                TulisBertahap::tandaiSelesai(db);
            });
        };
        co_await writer.tulis(last);
    } catch (...) {
        failure = std::current_exception();
    }
    // What a failure here leaves is finished at the next start.
    freeOffThread(at->prepared);
    auto more = [](Database &db) { return TulisBertahap::lanjutkan(db); };
    try {
        while (co_await writer.tulis(more)) {
        }
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("⚠️ [Sync] Catatan penggantian data belum dibereskan: ") + errorText(e));
    }
    if (failure)
        std::rethrow_exception(failure);
}

// The cloud's answer as read off the window's thread: its rows and the question to ask, or
// the cloud's own message when it did not succeed.
struct ReadAnswer {
    bool success = false;
    QString message;
    std::shared_ptr<Received> received;
    QString question;
};

// Reads and checks the answer and plans the replace against the file as it is now.
ReadAnswer readAnswer(const QByteArray &body, const Database::Reader &file)
{
    ReadAnswer out;
    const QJsonObject answer = CloudRequest::readObject(body);
    if (!CloudRequest::isSuccess(answer)) {
        out.message = CloudRequest::message(answer);
        return out;
    }
    const QJsonValue data = answer.value(QStringLiteral("data"));
    // A service answers an empty map as []; a missing or other data is no answer to replace the
    // catalogue with.
    const bool emptyList = data.isArray() && data.toArray().isEmpty();
    if (!data.isObject() && !emptyList)
        throw CloudError(QStringLiteral("Jawaban server tanpa data"));
    out.received = std::make_shared<Received>(readReceived(data.toObject()));
    Database db;
    file.open(db);
    out.question = confirmText(*out.received, planReplace(db, *out.received));
    out.success = true;
    if (const auto &hook = SyncController::hookJawabanDibacaUntukUji())
        hook();
    return out;
}

// A successful answer: read, planned, asked, prepared and then replaced, every step that reads
// the answer or the file off the window's thread (100,000 goods take seconds to read and
// convert); the window's thread only asks and reports. `done` ends the download's busy state.
QCoro::Task<> replaceFromAnswer(QByteArray body, QString shopId, QString branchId, QPointer<SyncController> controller,
                                std::function<void()> done)
{
    try {
        const Database::Reader file = DatabaseHelper::instance().database().reader();
        // What the work captured lives on in this frame: the answer and the rows read from it are
        // let go by the work itself once they are used.
        auto answerBody = std::make_shared<QByteArray>(std::move(body));
        auto read = [answerBody, file] { return readAnswer(std::exchange(*answerBody, {}), file); };
        ReadAnswer answer = co_await offThread(read);
        if (!controller) {
            freeOffThread(answer.received);
            co_return;
        }
        if (!answer.success) {
            Snackbar::show(QStringLiteral("Gagal"), answer.message, Tone::Red, 4000);
        } else if (!Dialogs::confirm(QStringLiteral("Ganti Data Master?"), answer.question,
                                     QStringLiteral("Ya, Ganti Data"), QStringLiteral("Batal"), true)) {
            Snackbar::show(QStringLiteral("Dibatalkan"), QStringLiteral("Data di PC ini tidak diubah."), Tone::Orange);
            freeOffThread(answer.received);
        } else {
            auto prepare = [received = std::move(answer.received), file, shopId, branchId] {
                // The rows read go with this work, converted or not.
                const auto letGo = qScopeGuard([&] { *received = Received(); });
                Database db;
                file.open(db);
                auto prepared =
                    std::make_shared<const PreparedReplace>(prepareReplace(db, *received, shopId, branchId));
                TahapTulis::siap("download");
                return prepared;
            };
            std::shared_ptr<const PreparedReplace> prepared = co_await offThread(prepare);
            co_await replaceInBatches(std::move(prepared), shopId, branchId);
            // The open lists of goods and customers read the new rows.
            segarkanDaftar();
            Snackbar::show(QStringLiteral("Berhasil"), QStringLiteral("Verifikasi sukses! Data Cabang siap digunakan."),
                           Tone::Green);
        }
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("⚠️ [Sync] Gagal download master: ") + errorText(e));
        showKoneksiGagalDownload();
    }
    if (controller)
        done();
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
                replaceFromAnswer(a.body, shopId, branchId, QPointer<SyncController>(this), [this] { akhiri(); });
                return;
            }
        } catch (const std::exception &e) {
            Console::line(QStringLiteral("⚠️ [Sync] Gagal download master: ") + errorText(e));
            showKoneksiGagalDownload();
        }
        akhiri();
    });
}
