#include "features/history/controllers/history_controller.h"

#include "core/database/database_helper.h"
#include "core/database/pesan_engine.h"
#include "core/printing/desktop_print_helper.h"
#include "core/util/teks_angka.h"
#include "features/auth/controllers/owner_access.h"
#include "features/history/controllers/history_receipt.h"
#include "features/pos/controllers/receipt_service.h"
#include "features/sync/controllers/cloud_sales_pull.h"
#include "platform/console.h"
#include "platform/preferences.h"
#include "platform/snackbar.h"

#include <sqlite3.h>

#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace {

using Teks::k;

// A failure as the user reads it: an engine's failure in Indonesian, whichever statement met it.
QString pesanError(const std::exception &e)
{
    return PesanEngine::alasan(e);
}

// The history's own messages are written in white on their colour.
// The queue table as the send queue keeps it; the history reads it also on a master and
// on a till that never queued anything.
HistoryController::LanPort &portLan()
{
    static HistoryController::LanPort port;
    return port;
}

QJsonArray daftarDari(const QJsonObject &data, const char *key)
{
    const QJsonValue v = data.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isArray())
        throw std::runtime_error(std::string("\"") + key + "\" bukan daftar");
    return v.toArray();
}

// The columns of a sale with its queue row, and where they come from.
const char *const kPilihPenjualan = "SELECT t.*, q.status AS lan_status, q.last_error AS lan_error, "
                                    "q.attempts AS lan_attempts, q.last_try AS lan_last_try";
const char *const kDariPenjualan = " FROM table_transaksi t LEFT JOIN lan_sync_queue q ON q.id_transaksi = t.id";

// Rows of sales gathered from one or more statements. Texts that repeat from sale to sale (the
// tenant, the device, the cashier, the defaults) share one copy, which keeps a list of every
// sale of the PC small.
class PembacaPenjualan {
public:
    RowSet out;

    // Appends the current row of `st`, whose first `n` columns are the sale's.
    void baca(sqlite3_stmt *st, int n)
    {
        if (out.columns.isEmpty()) {
            static const QSet<QString> kUnik{k("id"),         k("no_faktur"), k("tanggal"),     k("created_at"),
                                             k("updated_at"), k("catatan"),   k("lan_last_try")};
            for (int i = 0; i < n; ++i) {
                out.columns << QString::fromUtf8(sqlite3_column_name(st, i));
                m_dibagi.push_back(!kUnik.contains(out.columns.last()));
            }
            m_kolam.resize(size_t(n));
        }
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i) {
            switch (sqlite3_column_type(st, i)) {
            case SQLITE_INTEGER:
                row.append(QVariant(qlonglong(sqlite3_column_int64(st, i))));
                break;
            case SQLITE_FLOAT:
                row.append(QVariant(sqlite3_column_double(st, i)));
                break;
            case SQLITE_TEXT: {
                QString text = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, i)),
                                                 sqlite3_column_bytes(st, i));
                if (m_dibagi[size_t(i)]) {
                    auto &pool = m_kolam[size_t(i)];
                    auto it = pool.constFind(text);
                    if (it == pool.constEnd())
                        it = pool.insert(text, text);
                    row.append(QVariant(*it));
                } else {
                    row.append(QVariant(std::move(text)));
                }
                break;
            }
            case SQLITE_BLOB:
                row.append(QVariant(
                    QByteArray(static_cast<const char *>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i))));
                break;
            default:
                row.append(QVariant());
            }
        }
        out.rows.push_back(std::move(row));
    }

private:
    std::vector<QHash<QString, QString>> m_kolam;
    std::vector<bool> m_dibagi;
};

// Every sale with its queue row, in one statement.
RowSet bacaPenjualan(Database &db, const QString &where, const QVariantList &args)
{
    PembacaPenjualan p;
    db.forEachRow(k(kPilihPenjualan) + k(kDariPenjualan) + where + k(" ORDER BY t.tanggal DESC"), args,
                  [&](sqlite3_stmt *st) { p.baca(st, sqlite3_column_count(st)); });
    return p.out;
}

struct Dibatalkan {};

// The same list as bacaPenjualan, read in slices of `irisan` sales, each its own short read:
// with the rollback journal a reader holds off a writer's commit for as long as its statement
// runs, and a sale being posted meanwhile must wait for one slice at most. Each slice goes on
// from the last sale of the previous one along the index on `tanggal`, whose ties run by rowid
// from the highest, the order the one statement gives. `batal` is asked at every row and stops
// the read when true.
RowSet bacaPenjualanBertahap(Database &db, int irisan, const std::function<bool()> &batal)
{
    PembacaPenjualan p;
    const QString pilih = k(kPilihPenjualan) + k(", t.rowid") + k(kDariPenjualan);
    const QString urut = k(" ORDER BY t.tanggal DESC, t.rowid DESC LIMIT ?");
    // The date is bound back with its own bytes: a text goes as a blob cast to text, so no
    // conversion can move the slice's start.
    const QString sesudahTeks = pilih + k(" WHERE (t.tanggal, t.rowid) < (CAST(? AS TEXT), ?)") + urut;
    const QString sesudahNilai = pilih + k(" WHERE (t.tanggal, t.rowid) < (?, ?)") + urut;

    int dibaca = 0;
    int kolomTanggal = -1;
    QVariant tanggal;
    bool tanggalTeks = false;
    qint64 rowid = 0;
    const auto baris = [&](sqlite3_stmt *st) {
        if (batal && batal())
            throw Dibatalkan{};
        const int n = sqlite3_column_count(st) - 1;
        p.baca(st, n);
        if (kolomTanggal < 0)
            kolomTanggal = p.out.columnIndex(k("tanggal"));
        tanggalTeks = sqlite3_column_type(st, kolomTanggal) == SQLITE_TEXT;
        tanggal = tanggalTeks ? QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(st, kolomTanggal)),
                                                    sqlite3_column_bytes(st, kolomTanggal)))
                              : Database::columnValue(st, kolomTanggal);
        rowid = sqlite3_column_int64(st, n);
        ++dibaca;
    };

    db.forEachRow(pilih + urut, {irisan}, baris);
    if (dibaca < irisan)
        return p.out; // every sale, with a date or without
    while (dibaca == irisan && !tanggal.isNull()) {
        dibaca = 0;
        db.forEachRow(tanggalTeks ? sesudahTeks : sesudahNilai, {tanggal, rowid, irisan}, baris);
    }
    // Sales without a date come last, as in the one statement's order; a row-value comparison
    // with a missing date is never true, so the slices after the first leave them out. When
    // the first slice ended among them, only those after its last one are left.
    if (tanggal.isNull())
        db.forEachRow(pilih + k(" WHERE t.tanggal IS NULL AND t.rowid < ? ORDER BY t.rowid DESC"), {rowid}, baris);
    else
        db.forEachRow(pilih + k(" WHERE t.tanggal IS NULL ORDER BY t.rowid DESC"), {}, baris);
    return p.out;
}
} // namespace

HistoryController::HistoryController(QObject *parent) : QObject(parent)
{
    onInit();
}

HistoryController::~HistoryController()
{
    // Every running load is overtaken and stops at its next row.
    m_muat.drop();
    tungguMuatLatar();
}

void HistoryController::onInit()
{
    fetchTransactionsNanti();
}

void HistoryController::setLanPort(LanPort port)
{
    portLan() = std::move(port);
}

HistoryController::LanPort HistoryController::lanPort()
{
    LanPort p = portLan();
    if (!p.ensureTable)
        p.ensureTable = [](Database &db) { LanSyncService::ensureTable(db); };
    if (!p.syncSemua)
        p.syncSemua = [] { return LanSyncService::syncSemua(); };
    if (!p.kirim)
        p.kirim = [](const QString &id) { return LanSyncService::kirim(id); };
    return p;
}

namespace {

int &barisSekaliBaca()
{
    static int n = HistoryController::kBarisSekaliBaca;
    return n;
}

// A second connection opens only a file: a database held in memory alone (":memory:", an
// empty name, an in-memory URI) is private to the connection that made it.
bool bisaDibacaTerpisah(const QString &path)
{
    return !path.isEmpty() && path != QLatin1String(":memory:") && !path.startsWith(QLatin1String("file:")) &&
           QFileInfo(path).isFile();
}

void gagalMuat(const QString &alasan)
{
    Snackbar::showWhite(k("Error"), k("Gagal memuat riwayat: ") + alasan, Tone::Red);
}

struct JumlahLan {
    int pending = 0, terkirim = 0, gagal = 0;
};

// The sales' queue rows by state: a shift's row is left out, an old row without jenis counts.
JumlahLan hitungJumlahLan(Database &db)
{
    JumlahLan j;
    const RowSet counts = db.select(k("SELECT status, COUNT(*) AS n FROM lan_sync_queue "
                                      "WHERE COALESCE(jenis, 'transaksi') = 'transaksi' GROUP BY status"));
    for (size_t i = 0; i < counts.size(); ++i) {
        const QVariant status = counts.value(i, 0);
        if (status.isNull())
            continue;
        const int n = counts.value(i, 1).toInt();
        switch (status.toInt()) {
        case LanSyncService::kMenunggu:
            j.pending = n;
            break;
        case LanSyncService::kTerkirim:
            j.terkirim = n;
            break;
        case LanSyncService::kGagal:
        case LanSyncService::kDitolak:
            j.gagal += n;
            break;
        default:
            break;
        }
    }
    return j;
}

} // namespace

// What a background load brings back: the list and the counts, or why it failed.
struct HistoryController::Muatan {
    RowSet rows;
    JumlahLan jumlah;
    std::optional<QString> error;
};

void HistoryController::setBarisSekaliBaca(int n)
{
    barisSekaliBaca() = std::max(1, n);
}

void HistoryController::fetchTransactionsNanti()
{
    if (m_muatTerjadwal)
        return;
    m_muatTerjadwal = true;
    QTimer::singleShot(0, this, [this] {
        if (m_muatTerjadwal)
            mulaiMuatLatar();
    });
}

void HistoryController::mulaiMuatLatar()
{
    m_muatTerjadwal = false;
    Database::Reader reader;
    try {
        // Opened (created or migrated) here, with the queue table in place, so the reader
        // finds the schema whole.
        Database &db = DatabaseHelper::instance().database();
        isLoading = true;
        isClientMode = Preferences::getBool(k("is_client_mode"));
        lanPort().ensureTable(db);
        reader = db.reader();
    } catch (const std::exception &e) {
        m_muat.drop();
        m_muatBerjalan = 0;
        m_tibaSaatMuat.clear();
        gagalMuat(pesanError(e));
        isLoading = false;
        return;
    }
    if (!bisaDibacaTerpisah(reader.path)) {
        fetchTransactions();
        return;
    }

    m_tibaSaatMuat.clear();
    const int irisan = barisSekaliBaca();
    // Sales written from this point on may be missing from what it reads.
    m_muatBerjalan = m_muat.start(
        this,
        [reader, irisan](const BackgroundLoad::Batal &batal) {
            Muatan muatan;
            try {
                Database db;
                reader.open(db);
                muatan.rows = bacaPenjualanBertahap(db, irisan, batal);
                muatan.jumlah = hitungJumlahLan(db);
            } catch (const Dibatalkan &) {
                // overtaken: a newer load answers
            } catch (const std::exception &e) {
                muatan.error = pesanError(e);
            } catch (...) {
                muatan.error = k("kesalahan tidak dikenal");
            }
            return muatan;
        },
        [this](Muatan &muatan) { terapkanMuatan(muatan); });
}

void HistoryController::terapkanMuatan(Muatan &muatan)
{
    m_muatBerjalan = 0;
    const QStringList tiba = std::exchange(m_tibaSaatMuat, {});
    if (muatan.error) {
        // The list shown stays as it was: the sales that came meanwhile are in it already, or,
        // before any list, come with the next load.
        gagalMuat(*muatan.error);
        isLoading = false;
        return;
    }
    jumlahPending = muatan.jumlah.pending;
    jumlahTerkirim = muatan.jumlah.terkirim;
    jumlahGagal = muatan.jumlah.gagal;
    transactions = std::move(muatan.rows);
    m_pernahDimuat = true;
    if (!tiba.isEmpty()) {
        // Sales written while the list was read: each may be in it or not, so each is put in
        // (or replaced), and the counts are read again, whichever of both they saw.
        try {
            Database &db = DatabaseHelper::instance().database();
            bool sendiri = true;
            for (const QString &id : tiba) {
                if (!(sendiri = sisipkanPenjualan(db, id)))
                    break;
            }
            if (sendiri)
                _hitungStatusLan(db);
        } catch (const std::exception &e) {
            gagalMuat(pesanError(e));
        }
    }
    isLoading = false;
}

void HistoryController::tungguMuatLatar()
{
    m_muat.wait();
}

void HistoryController::fetchTransactions()
{
    m_muatTerjadwal = false;
    // Read here and now, this list is newer than any a background load may still bring.
    m_muat.drop();
    m_muatBerjalan = 0;
    m_tibaSaatMuat.clear();
    isLoading = true;
    try {
        Database &db = DatabaseHelper::instance().database();
        isClientMode = Preferences::getBool(k("is_client_mode"));
        lanPort().ensureTable(db);
        // Sorted by date through the index on `tanggal`, which the database helper keeps.
        RowSet rows = bacaPenjualan(db, {}, {});
        _hitungStatusLan(db);
        transactions = std::move(rows);
        m_pernahDimuat = true;
    } catch (const std::exception &e) {
        gagalMuat(pesanError(e));
    } catch (...) {
        gagalMuat(k("kesalahan tidak dikenal"));
    }
    isLoading = false;
}

void HistoryController::terimaPenjualan(const QString &idTransaksi)
{
    if (m_muatBerjalan != 0) {
        // The load reading now may have passed the place of this sale already: it joins the
        // list that load brings. A list shown meanwhile takes it at once.
        if (!m_tibaSaatMuat.contains(idTransaksi))
            m_tibaSaatMuat << idTransaksi;
        if (!m_pernahDimuat)
            return;
    } else if (!m_pernahDimuat || m_muatTerjadwal) {
        // Before the first load, or with one waiting to start, that load brings the sale.
        fetchTransactionsNanti();
        return;
    }
    try {
        Database &db = DatabaseHelper::instance().database();
        lanPort().ensureTable(db);
        sisipkanPenjualan(db, idTransaksi);
    } catch (const std::exception &e) {
        gagalMuat(pesanError(e));
    }
}

bool HistoryController::sisipkanPenjualan(Database &db, const QString &idTransaksi)
{
    RowSet baru = bacaPenjualan(db, k(" WHERE t.id = ?"), {idTransaksi});
    if (baru.empty())
        return true;
    RowSet &rows = transactions.edit();
    if (rows.columns != baru.columns) {
        // The table's columns changed under the loaded list: read it whole.
        fetchTransactions();
        return false;
    }
    QVariantList row = std::move(baru.rows.front());
    const int cTanggal = rows.columnIndex(k("tanggal"));
    const int cId = rows.columnIndex(k("id"));
    const int cStatus = rows.columnIndex(k("lan_status"));
    const QString tanggal = row[cTanggal].toString();
    // Newest first: after every sale of the same time or later.
    const auto lebihBaru = [&](const QVariantList &r) { return r[cTanggal].toString() >= tanggal; };
    auto pos = std::partition_point(rows.rows.begin(), rows.rows.end(), lebihBaru);
    // The same sale loaded already (a load ran after it was written) sits among those of
    // its own time: it is replaced, not listed twice.
    for (auto it = pos; it != rows.rows.begin();) {
        --it;
        if ((*it)[cTanggal].toString() != tanggal)
            break;
        if ((*it)[cId] == row[cId]) {
            hitungStatus((*it)[cStatus], -1);
            hitungStatus(row[cStatus], +1);
            *it = std::move(row);
            transactions.refresh();
            return true;
        }
    }
    const int posisi = int(pos - rows.rows.begin());
    hitungStatus(row[cStatus], +1);
    rows.rows.insert(pos, std::move(row));
    Q_EMIT penjualanMasuk(posisi);
    return true;
}

void HistoryController::hitungStatus(const QVariant &status, int delta)
{
    if (status.isNull() || !status.isValid())
        return;
    switch (status.toInt()) {
    case LanSyncService::kMenunggu:
        jumlahPending = jumlahPending.get() + delta;
        break;
    case LanSyncService::kTerkirim:
        jumlahTerkirim = jumlahTerkirim.get() + delta;
        break;
    case LanSyncService::kGagal:
    case LanSyncService::kDitolak:
        jumlahGagal = jumlahGagal.get() + delta;
        break;
    default:
        break;
    }
}

void HistoryController::_hitungStatusLan(Database &db)
{
    const JumlahLan j = hitungJumlahLan(db);
    jumlahPending = j.pending;
    jumlahTerkirim = j.terkirim;
    jumlahGagal = j.gagal;
}

namespace {
QString kasirDari(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return {};
    const QString s = v.toString().trimmed();
    return s == QLatin1String("-") ? QString() : s;
}
} // namespace

QString HistoryController::namaKasirDari(const QVariantMap &row)
{
    return kasirDari(row.value(k("nama_kasir")));
}

QString HistoryController::namaKasirDari(size_t row) const
{
    return kasirDari(transactions.get().value(row, k("nama_kasir")));
}

QStringList HistoryController::daftarKasir() const
{
    const RowSet &rows = transactions.get();
    const int col = rows.columnIndex(k("nama_kasir"));
    QSet<QString> seen;
    QStringList out;
    for (size_t i = 0; i < rows.size(); ++i) {
        const QString n = kasirDari(rows.value(i, col));
        if (!n.isEmpty() && !seen.contains(n)) {
            seen.insert(n);
            out << n;
        }
    }
    std::sort(out.begin(), out.end(), [](const QString &a, const QString &b) { return a.toLower() < b.toLower(); });
    return out;
}

namespace {
// Both filters, read once for a walk over the rows.
struct Saringan {
    int kasirCol, lanCol;
    QString kasir;
    int wantLan = -1;

    bool lolos(const RowSet &rows, size_t i) const
    {
        if (kasir != HistoryController::kSemua) {
            const QString n = kasirDari(rows.value(i, kasirCol));
            if (kasir == HistoryController::kTidakDiketahui ? !n.isEmpty() : n != kasir)
                return false;
        }
        if (wantLan >= 0) {
            const QVariant s = rows.value(i, lanCol);
            if (s.isNull() || !s.isValid())
                return false;
            // A sale the master refused is among the failed ones.
            const int status = s.toInt() == LanSyncService::kDitolak ? LanSyncService::kGagal : s.toInt();
            if (status != wantLan)
                return false;
        }
        return true;
    }
};

Saringan saringanDari(const HistoryController &c)
{
    const RowSet &rows = c.transactions.get();
    Saringan f{rows.columnIndex(k("nama_kasir")), rows.columnIndex(k("lan_status")), c.filterKasir.get()};
    const QString lan = c.filterStatusLan.get();
    if (c.isClientMode.get()) {
        if (lan == HistoryController::kPending)
            f.wantLan = LanSyncService::kMenunggu;
        else if (lan == HistoryController::kGagal)
            f.wantLan = LanSyncService::kGagal;
        else if (lan == HistoryController::kSukses)
            f.wantLan = LanSyncService::kTerkirim;
    }
    return f;
}
} // namespace

bool HistoryController::lolosSaringan(size_t row) const
{
    return saringanDari(*this).lolos(transactions.get(), row);
}

std::vector<int> HistoryController::filteredIndexes() const
{
    const RowSet &rows = transactions.get();
    const Saringan f = saringanDari(*this);
    std::vector<int> out;
    out.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        if (f.lolos(rows, i))
            out.push_back(int(i));
    }
    return out;
}

QList<QVariantMap> HistoryController::filteredTransactions() const
{
    QList<QVariantMap> out;
    for (int i : filteredIndexes())
        out << transaksi(size_t(i));
    return out;
}

QCoro::Task<> HistoryController::syncSemuaLan()
{
    if (isSyncingLan.get())
        co_return;
    isSyncingLan = true;
    QPointer<HistoryController> self(this);
    const LanPort port = lanPort();
    try {
        const LanSyncRingkasan r = co_await port.syncSemua();
        if (!self)
            co_return;
        // The sends changed queue rows only: the list is read again off the UI thread.
        fetchTransactionsNanti();
        const QString berhasil = QString::number(r.berhasil);
        if (r.masterTakTerjangkau) {
            Snackbar::showWhite(k("Master Tidak Terjangkau"),
                  k("Cek Wi-Fi/LAN dan pastikan aplikasi di PC Master menyala. ") + berhasil + k(" berhasil, ") +
                      QString::number(r.gagal + r.sisa) + k(" belum terkirim."),
                  Tone::Red, 5000);
        } else if (r.gagal >= 1) {
            Snackbar::showWhite(k("Sebagian Gagal"),
                  berhasil + k(" berhasil, ") + QString::number(r.gagal) +
                      k(" gagal. Tap badge \"Gagal\" untuk melihat penyebabnya."),
                  Tone::Orange, 5000);
        } else if (r.berhasil > 0) {
            Snackbar::showWhite(k("Sync Selesai"), berhasil + k(" transaksi berhasil masuk ke Master."), Tone::Green);
        }
    } catch (const std::exception &e) {
        Console::line(k("⚠️ Sync LAN riwayat gagal: ") + pesanError(e));
    } catch (...) {
        Console::line(k("⚠️ Sync LAN riwayat gagal"));
    }
    if (self)
        isSyncingLan = false;
}

QCoro::Task<> HistoryController::syncSatuLan(QString idTransaksi)
{
    if (isSyncingLan.get())
        co_return;
    isSyncingLan = true;
    QPointer<HistoryController> self(this);
    const LanPort port = lanPort();
    try {
        const LanKirimHasil hasil = co_await port.kirim(idTransaksi);
        if (!self)
            co_return;
        fetchTransactionsNanti();
        if (hasil == LanKirimHasil::sukses && !LanSyncService::catatanMaster(idTransaksi).isEmpty())
            Snackbar::showWhite(k("Masuk ke Master"), LanSyncService::catatanMaster(idTransaksi), Tone::Orange, 8000);
        else if (hasil == LanKirimHasil::sukses)
            Snackbar::showWhite(k("Berhasil"), k("Transaksi masuk ke Master."), Tone::Green);
        else if (const QString alasan = LanSyncService::alasanDitolak(idTransaksi); !alasan.isEmpty())
            Snackbar::showWhite(k("Masih Gagal"), alasan, Tone::Red, 5000);
        else
            Snackbar::showWhite(k("Masih Gagal"), k("Tap badge \"Gagal\" untuk melihat penyebabnya."), Tone::Red);
    } catch (const std::exception &e) {
        Console::line(k("⚠️ Kirim ulang LAN gagal: ") + pesanError(e));
    } catch (...) {
        Console::line(k("⚠️ Kirim ulang LAN gagal"));
    }
    if (self)
        isSyncingLan = false;
}

QList<QVariantMap> HistoryController::getTransactionDetails(const QString &noFaktur)
{
    Database &db = DatabaseHelper::instance().database();
    const QList<QVariantMap> sale =
        db.rawQuery(k("SELECT id FROM table_transaksi WHERE no_faktur = ? LIMIT 1"), {noFaktur});
    if (sale.isEmpty())
        return {};
    return db.rawQuery(k("SELECT d.*, b.nama_barang AS nama_barang FROM table_detail_transaksi d "
                         "LEFT JOIN table_barang b ON b.id = d.id_barang WHERE d.id_transaksi = ?"),
                       {sale.first().value(k("id")).toString()});
}

void HistoryController::selesaiTarik()
{
    if (m_tarikBerjalan > 0)
        --m_tarikBerjalan;
    isLoading = false;
    Q_EMIT tarikCloudSelesai();
}

void HistoryController::downloadTransaksiCloud()
{
    if (!OwnerAccess::pastikan(k("Tarik transaksi dari Cloud"))) {
        Q_EMIT tarikCloudSelesai();
        return;
    }
    isLoading = true;
    ++m_tarikBerjalan;
    const auto gagalKoneksi = [](const QString &error) {
        Snackbar::showWhite(k("Koneksi Gagal"), k("Gagal menarik transaksi dari server: ") + error, Tone::Red);
    };
    QString idTenant;
    try {
        Database &db = DatabaseHelper::instance().database();
        const QList<QVariantMap> rows = db.rawQuery(k("SELECT id_tenant FROM table_pengaturan LIMIT 1"));
        if (rows.isEmpty()) {
            Snackbar::showWhite(k("Error"), k("Profil toko belum diatur."), Tone::Red);
            selesaiTarik();
            return;
        }
        idTenant = rows.first().value(k("id_tenant")).toString();
    } catch (const std::exception &e) {
        gagalKoneksi(pesanError(e));
        selesaiTarik();
        return;
    }

    Snackbar::showWhite(k("Sinkronisasi"), k("Menarik data transaksi dari Cloud..."), Tone::Orange);
    const QString base = Preferences::getString(k("cloud_pull_url")).trimmed();
    const QUrl url(base + kPullPath);
    if (base.isEmpty() || !url.isValid() || !(url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))) {
        gagalKoneksi(k("alamat server cloud belum diatur"));
        selesaiTarik();
        return;
    }

    if (!m_net)
        m_net = new QNetworkAccessManager(this);
    QNetworkRequest req(url);
    req.setHeader(QNetworkRequest::ContentTypeHeader, k("application/json"));
    req.setTransferTimeout(m_batasTarikMs);
    const QByteArray body = QJsonDocument(QJsonObject{{k("id_tenant"), idTenant}}).toJson(QJsonDocument::Compact);
    QNetworkReply *reply = m_net->post(req, body);

    // The limit is for the whole request, not only for a silent line.
    auto *batas = new QTimer(reply);
    batas->setSingleShot(true);
    auto habis = std::make_shared<bool>(false);
    connect(batas, &QTimer::timeout, reply, [reply, habis] {
        *habis = true;
        reply->abort();
    });
    batas->start(m_batasTarikMs);

    const int batasMs = m_batasTarikMs;
    connect(reply, &QNetworkReply::finished, this, [this, reply, habis, gagalKoneksi, batasMs] {
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (*habis || reply->error() == QNetworkReply::TimeoutError || reply->error() == QNetworkReply::OperationCanceledError) {
            gagalKoneksi(k("waktu tunggu habis (") + QString::number(batasMs / 1000.0) + k(" detik)"));
        } else if (status.isValid()) {
            if (status.toInt() == 200) {
                try {
                    terapkanTarikan(reply->readAll());
                } catch (const std::exception &e) {
                    gagalKoneksi(pesanError(e));
                } catch (...) {
                    gagalKoneksi(k("kesalahan tidak dikenal"));
                }
            } else {
                // Nothing was written: said so, rather than ending as if the pull had run.
                Snackbar::showWhite(k("Gagal"),
                      k("Gagal menarik transaksi dari server: server Cloud menjawab HTTP ") +
                          QString::number(status.toInt()) + k("."),
                      Tone::Red);
            }
        } else {
            gagalKoneksi(reply->errorString());
        }
        selesaiTarik();
    });
}

void HistoryController::terapkanTarikan(const QByteArray &body)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        throw std::runtime_error("jawaban server bukan JSON yang dikenal");
    const QJsonObject o = doc.object();
    if (o.value(k("status")).toString() != QLatin1String("success")) {
        const QJsonValue message = o.value(k("message"));
        if (!message.isString())
            throw std::runtime_error("jawaban server tanpa pesan");
        Snackbar::showWhite(k("Gagal"), message.toString(), Tone::Red);
        return;
    }
    const QJsonValue dataValue = o.value(k("data"));
    const QJsonObject data = dataValue.toObject();
    const QJsonArray sales = daftarDari(data, "transaksi");
    const QJsonArray lines = daftarDari(data, "detail_transaksi");

    Database &db = DatabaseHelper::instance().database();
    const QString idTenant = db.scalar(k("SELECT id_tenant FROM table_pengaturan LIMIT 1")).toString();
    const CloudSalesPullHasil h = CloudSalesPull::terapkan(db, sales, lines, idTenant);
    fetchTransactionsNanti();
    QString pesan = k("Tarik data selesai. ") + QString::number(h.disimpan) + k(" Transaksi ditarik dari HP Android!");
    if (h.ditolak > 0)
        pesan += k(" ") + QString::number(h.ditolak) + k(" baris ditolak (toko lain atau data tidak lengkap).");
    Snackbar::showWhite(k("Berhasil"), pesan, Tone::Green);
}

void HistoryController::prosesCetakUlang(const QVariantMap &row)
{
    QTimer::singleShot(0, this, [this, row] { _cetakThermalHybridDesktop(row); });
}

void HistoryController::_cetakThermalHybridDesktop(const QVariantMap &row)
{
    try {
        Database &db = DatabaseHelper::instance().database();
        const QString noFaktur = row.value(k("no_faktur")).toString();
        const QList<QVariantMap> lines = getTransactionDetails(noFaktur);
        const QVariantMap profil = HistoryReceipt::profilToko(db);
        const QString ukuran = profil.value(k("ukuran_printer")).toString();
        Snackbar::showWhite(k("Debug Ukuran Printer"), k("Nilai terbaca dari database: '") + ukuran + k("'"), Tone::Blue);

        HistoryReceiptData d = HistoryReceiptData::dariBaris(row, lines);
        HistoryReceipt::bacaPelanggan(db, d);
        const RollPage page = HistoryReceipt::halamanStruk(profil, d);
        DesktopPrintHelper::cetak(page);
    } catch (const std::exception &e) {
        Snackbar::showWhite(k("Gagal Cetak"), k("Error desktop print: ") + pesanError(e), Tone::Red);
    } catch (...) {
        Snackbar::showWhite(k("Gagal Cetak"), k("Error desktop print: kesalahan tidak dikenal"), Tone::Red);
    }
}

void HistoryController::shareToWhatsApp(const QVariantMap &row)
{
    const QVariant idMember = row.value(k("id_member"));
    const QString nomor = idMember.isNull() || !idMember.isValid() ? QString() : idMember.toString();
    if (nomor.isEmpty() || nomor == QLatin1String("-") || nomor == QLatin1String("null")) {
        Snackbar::showWhite(k("Informasi"), k("Transaksi ini UMUM (Tanpa Member / No. WA kosong)."), Tone::Orange);
        return;
    }
    try {
        Database &db = DatabaseHelper::instance().database();
        const QVariantMap profil = HistoryReceipt::profilToko(db);
        const QList<QVariantMap> lines = getTransactionDetails(row.value(k("no_faktur")).toString());
        HistoryReceiptData d = HistoryReceiptData::dariBaris(row, lines);
        HistoryReceipt::bacaPelanggan(db, d);
        const QString text = HistoryReceipt::teksWA(profil, d);
        ReceiptService::kirimStrukWA(nomor, text);
    } catch (const std::exception &e) {
        Snackbar::showWhite(k("Error"), k("Gagal menyiapkan struk WA: ") + pesanError(e), Tone::Red);
    } catch (...) {
        Snackbar::showWhite(k("Error"), k("Gagal menyiapkan struk WA: kesalahan tidak dikenal"), Tone::Red);
    }
}
