/*
 * Runs the settings page's actions against the single row of table_pengaturan. It loads the row
 * (seeding defaults into an empty table), saves it through the background writer, checks the
 * owner's dashboard PIN off the window's thread, posts a support complaint, opens a WhatsApp chat
 * with support, and backs up or restores the whole database file. The form fields are members:
 * loadPengaturan fills them, simpanPengaturan reads them, and a successful save then runs every
 * listener in pengikutTersimpan. The save and the PIN check hold a QPointer to the controller and
 * touch members after an await only while it is still set, and their busy flags stop a second
 * click from starting a second run. Backup and restore first require the owner, and a successful
 * restore ends the program.
 */
#include "features/setting/controllers/setting_controller.h"

#include "core/async/off_thread.h"
#include "core/database/database_helper.h"
#include "core/database/penulis_latar.h"
#include "core/database/pesan_engine.h"
#include "core/database/shop_identity.h"
#include "core/money/money.h"
#include "core/security/pin_hash.h"
#include "core/util/teks_angka.h"
#include "features/auth/controllers/owner_access.h"
#include "features/auth/controllers/pin_throttle.h"
#include "features/auth/controllers/session_helper.h"
#include "features/backup/controllers/backup_controller.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/preferences.h"
#include "platform/snackbar.h"
#include "platform/url_launcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <QUuid>
#include <filesystem>
#include <sqlite3.h>
#include <stdexcept>
#include <system_error>

namespace {

const QString kTabel = QStringLiteral("table_pengaturan");
const QString kPesanStrukDefault = QStringLiteral("Terima Kasih Telah Berbelanja");

// Function-local statics hold the installable hooks. With an empty exit handler, restore calls
// QCoreApplication::exit instead.
std::function<void(int)> &exitHandler()
{
    static std::function<void(int)> h;
    return h;
}

// When set, restore calls this hook after the backup is staged and before the database file is
// replaced.
std::function<void()> &restoreFaultHook()
{
    static std::function<void()> h;
    return h;
}

// Thrown by the helper steps and caught as std::exception by the calling action, which shows the
// message in a snackbar.
class LangkahGagal : public std::runtime_error {
public:
    explicit LangkahGagal(const QString &m) : std::runtime_error(m.toStdString()) {}
};

// A stored value as text; a missing value gives the fallback.
QString teks(const QVariantMap &row, const QString &col, const QString &fallback)
{
    // A missing column (invalid variant) and SQL NULL both give the fallback; an empty string
    // stays empty.
    const QVariant v = row.value(col);
    if (!v.isValid() || v.isNull())
        return fallback;
    return v.toString();
}

// The point values are numbers; anything else stored there fails the load.
double angkaPoin(const QVariantMap &row, const QString &col, double fallback)
{
    const QVariant v = row.value(col);
    if (!v.isValid() || v.isNull())
        return fallback;
    // A stored value that bacaAngka cannot read fails the whole load instead of quietly using the
    // fallback; for example, "abc" in kelipatan_poin throws.
    const std::optional<double> d = Teks::bacaAngka(v, Teks::TakHingga::Dibiarkan);
    if (!d)
        throw LangkahGagal(QStringLiteral("%1 bukan angka: %2").arg(col, v.toString()));
    return *d;
}

// Goes through UTF-8 and char8_t so that non-ASCII folder and file names reach std::filesystem
// intact.
std::filesystem::path fsPath(const QString &p)
{
    const QByteArray u8 = p.toUtf8();
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t *>(u8.constData()), size_t(u8.size())));
}

// Puts `from` in place of `to` in one step, replacing a file of that name.
void gantiFile(const QString &from, const QString &to)
{
    std::error_code ec;
    // The error code form keeps rename from throwing its own exception; a failure becomes
    // LangkahGagal carrying the system's message.
    std::filesystem::rename(fsPath(from), fsPath(to), ec);
    if (ec)
        throw LangkahGagal(QString::fromLocal8Bit(ec.message().c_str()));
}

QString tempDi(const QString &path)
{
    // The temp name sits beside the target: the target's name, then .tmp-, then the first 12 hex
    // digits of a fresh UUID, so two runs never pick the same name.
    return path + QStringLiteral(".tmp-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

void hapusDiam(const QString &path)
{
    // An empty path means nothing was created or the file was already moved, so it is skipped; a
    // failed remove is ignored.
    if (!path.isEmpty() && QFile::exists(path))
        QFile::remove(path);
}

// A whole, consistent copy of the open database (SQLite's online backup), so a copy never
// holds half of a commit.
void salinDatabase(sqlite3 *src, const QString &dest)
{
    sqlite3 *out = nullptr;
    // Creates the destination if it is absent; the backup then overwrites whatever pages are
    // already in it.
    int rc = sqlite3_open_v2(dest.toUtf8().constData(), &out, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // If open failed but still returned a handle, that handle's message is more specific than
        // the generic text for the code; close_v2 on a null handle does nothing.
        const QString why = out ? QString::fromUtf8(sqlite3_errmsg(out)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(out);
        throw LangkahGagal(why);
    }
    sqlite3_backup *b = sqlite3_backup_init(out, "main", src, "main");
    if (!b) {
        const QString why = QString::fromUtf8(sqlite3_errmsg(out));
        sqlite3_close_v2(out);
        throw LangkahGagal(why);
    }
    // A count of -1 copies every page in a single step.
    rc = sqlite3_backup_step(b, -1);
    // finish and close both run before any result is checked, so no failure path leaves the output
    // connection open; if both steps fail, the copy error is reported.
    sqlite3_backup_finish(b);
    const int rcClose = sqlite3_close(out);
    if (rc != SQLITE_DONE)
        throw LangkahGagal(QString::fromUtf8(sqlite3_errstr(rc)));
    if (rcClose != SQLITE_OK)
        throw LangkahGagal(QString::fromUtf8(sqlite3_errstr(rcClose)));
}

} // namespace

SettingController::SettingController(QObject *parent) : QObject(parent)
{
}

void SettingController::onInit()
{
    loadPengaturan();
}

// Writes the time with hyphens instead of colons, so the name is valid on Windows and names sort
// by time.
QString SettingController::namaFileBackupLokal(const QDateTime &at)
{
    return QStringLiteral("Backup_Tendrel_") + at.toString(QStringLiteral("yyyy-MM-ddTHH-mm-ss")) +
           QStringLiteral(".db");
}

// Keeps only the digits and reads them as a whole number: "Rp 10.000" gives 10000, "1,5" gives 15,
// and text with no digits gives the fallback.
double SettingController::angkaDariField(const QString &text, double fallback)
{
    QString digits;
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    if (digits.isEmpty())
        return fallback;
    return digits.toDouble();
}

void SettingController::setExitHandler(std::function<void(int)> handler)
{
    exitHandler() = std::move(handler);
}

void SettingController::setRestoreFaultHook(std::function<void()> hook)
{
    restoreFaultHook() = std::move(hook);
}

// ---- load and save

void SettingController::loadPengaturan()
{
    // isLoading covers this synchronous load and is cleared even when the load fails.
    isLoading = true;
    try {
        Database &db = DatabaseHelper::instance().database();
        const QVariant ada = db.scalar(QStringLiteral("SELECT COUNT(*) FROM table_pengaturan"));
        // An empty table is seeded with defaults, so a row always exists before it is read.
        if (ada.toLongLong() == 0) {
            db.insert(kTabel, {
                                  {QStringLiteral("nama_toko"), QStringLiteral("Warung Saya")},
                                  {QStringLiteral("kelipatan_poin"), 10000.0},
                                  {QStringLiteral("nilai_tukar_poin"), 100.0},
                                  {QStringLiteral("id_tenant"), QStringLiteral("-")},
                                  {QStringLiteral("id_device"), QStringLiteral("KASIR-01")},
                                  {QStringLiteral("ukuran_printer"), QStringLiteral("58")},
                              });
        }
        // Only the first row is read. Columns that are NULL get fallbacks matching the seeded
        // defaults; pesan_struk, which is not seeded, falls back to the thank-you message.
        const QList<QVariantMap> rows = db.rawQuery(QStringLiteral("SELECT * FROM table_pengaturan LIMIT 1"));
        if (!rows.isEmpty()) {
            const QVariantMap &r = rows.first();
            idTenant = teks(r, QStringLiteral("id_tenant"), QStringLiteral("-"));
            idDevice = teks(r, QStringLiteral("id_device"), QStringLiteral("KASIR-01"));
            namaTokoController = teks(r, QStringLiteral("nama_toko"), {});
            alamatTokoController = teks(r, QStringLiteral("alamat_toko"), {});
            noWaTokoController = teks(r, QStringLiteral("no_wa_toko"), {});
            pesanStrukController = teks(r, QStringLiteral("pesan_struk"), kPesanStrukDefault);
            pinPairingController = teks(r, QStringLiteral("pin_pairing"), {});
            ukuranPrinter = teks(r, QStringLiteral("ukuran_printer"), QStringLiteral("58"));
            kelipatanPoinController = Money::angka(angkaPoin(r, QStringLiteral("kelipatan_poin"), 10000));
            nilaiTukarPoinController = Money::angka(angkaPoin(r, QStringLiteral("nilai_tukar_poin"), 100));
        }
    } catch (const std::exception &e) {
        Snackbar::showWhite(QStringLiteral("Error"), QStringLiteral("Gagal memuat pengaturan: ") + Teks::pesanDari(e), Tone::Red);
    }
    isLoading = false;
}

// Listeners that run after each successful save; the list is static, shared by every controller
// and kept for the life of the process.
QList<std::function<void()>> &SettingController::pengikutTersimpan()
{
    static QList<std::function<void()>> semua;
    return semua;
}

QCoro::Task<> SettingController::simpanPengaturan()
{
    // One save at a time: a second click while the first one waits stores nothing twice.
    if (m_menyimpan)
        co_return;
    m_menyimpan = true;
    isLoading = true;
    const QPointer<SettingController> self(this);
    // The fields are read before the first await, so edits typed while the write waits are not
    // part of this save.
    const double kelipatan = angkaDariField(kelipatanPoinController, 10000);
    const double nilaiTukar = angkaDariField(nilaiTukarPoinController, 100);
    const QString nomor = noWaTokoController.get().trimmed();
    const QVariantMap values{
        {QStringLiteral("nama_toko"), namaTokoController.get()},
        {QStringLiteral("alamat_toko"), alamatTokoController.get()},
        {QStringLiteral("pesan_struk"), pesanStrukController.get()},
        {QStringLiteral("no_wa_toko"), nomor},
        {QStringLiteral("kelipatan_poin"), kelipatan},
        {QStringLiteral("nilai_tukar_poin"), nilaiTukar},
        {QStringLiteral("pin_pairing"), pinPairingController.get()},
        {QStringLiteral("ukuran_printer"), ukuranPrinter.get()},
    };
    // The row and, with a new shop number, the shop id of every synced row are written on the
    // background writer: a file held by another connection never freezes the window.
    const auto tulis = [values, nomor](Database &db) -> QPair<QString, QString> {
        QString tenant;
        QString device;
        db.transaction([&] {
            // The row is normally seeded at load; should it be gone, the save writes it again
            // rather than reporting a save that stored nothing.
            if (db.update(kTabel, values) == 0) {
                // The rewritten row carries the placeholder tenant and a matching -UTAMA device id
                // alongside the form's values.
                QVariantMap seed = values;
                seed.insert(QStringLiteral("id_tenant"), QString::fromLatin1(DatabaseHelper::kPlaceholderTenant));
                seed.insert(QStringLiteral("id_device"),
                            QString::fromLatin1(DatabaseHelper::kPlaceholderTenant) + QStringLiteral("-UTAMA"));
                db.insert(kTabel, seed);
            }
            // The shop id comes from the number only while it is a stand-in: every synced row
            // carries it, so a later change of number would leave the unsent ones behind.
            const QVariantMap pair = DatabaseHelper::getTenantAndDevice(db);
            tenant = pair.value(QStringLiteral("id_tenant")).toString();
            device = pair.value(QStringLiteral("id_device")).toString();
            // Its digits only, the country code written as the leading 0: "0812-3456 789" and
            // "+62 812 3456 789" are one shop.
            QString idToko = Teks::nomorWA(nomor);
            // A number beginning with 62 has those two digits replaced by 0; for example, 628123
            // becomes 08123.
            if (idToko.startsWith(QLatin1String("62")))
                idToko = QLatin1Char('0') + idToko.mid(2);
            // The tenant is replaced only while it is the placeholder, and only when the number
            // gives some digits.
            if (ShopIdentity::isPlaceholder(tenant) && !idToko.isEmpty()) {
                tenant = idToko;
                device = idToko + QStringLiteral("-UTAMA");
                ShopIdentity::ganti(db, tenant, device);
            }
        });
        return {tenant, device};
    };
    try {
        // The coroutine suspends here and the controller may be deleted meanwhile, so every member
        // access below goes through self.
        const QPair<QString, QString> id = co_await PenulisLatar::instance().tulis(tulis);
        if (self) {
            self->idTenant = id.first;
            self->idDevice = id.second;
        }
        // The listeners are static, so they run even if the controller is already gone.
        for (const auto &ikut : pengikutTersimpan())
            ikut();
        if (self)
            Q_EMIT self->simpanSelesai();
        Snackbar::showWhite(QStringLiteral("Sukses"), QStringLiteral("Pengaturan berhasil disimpan!"), Tone::Green);
    } catch (const std::exception &e) {
        Snackbar::showWhite(QStringLiteral("Error"), QStringLiteral("Gagal menyimpan: ") + PesanEngine::alasan(e),
                            Tone::Red);
    }
    // When the controller still exists, both flags are cleared after success and failure alike, so
    // the next save can start.
    if (!self)
        co_return;
    m_menyimpan = false;
    isLoading = false;
}

// ---- owner's PIN

QCoro::Task<SettingController::HasilPin> SettingController::cekPinDashboard(QString typed)
{
    // Only an empty entry returns Kosong; a busy check, a non-owner, a lockout, a failed read and
    // a wrong PIN all return Salah.
    const QString pin = typed.trimmed();
    if (pin.isEmpty()) {
        Snackbar::showWhite(QStringLiteral("Peringatan"), QStringLiteral("PIN tidak boleh kosong!"), Tone::Orange);
        co_return HasilPin::Kosong;
    }
    // One check at a time: a second Enter while the stored PIN is read counts nothing.
    if (m_memeriksaPin)
        co_return HasilPin::Salah;
    // A non-owner stops here, before the throttle counts anything.
    if (!OwnerAccess::pastikan(QStringLiteral("Pemantauan cabang")))
        co_return HasilPin::Salah;
    // Counted against the signed-in owner's account, like that owner's sign-in.
    const QString akun = Preferences::getString(SessionHelper::kUserId).trimmed();
    // During a lockout the PIN is not read and this attempt is not counted.
    if (const int tunggu = PinThrottle::sisaDetik(akun); tunggu > 0) {
        Snackbar::showWhite(QStringLiteral("Akses Ditolak"), PinThrottle::pesanTunggu(tunggu), Tone::Red);
        co_return HasilPin::Salah;
    }
    // The stored PIN, never the form's field: an edit typed into the profile and not saved
    // must not open the dashboard. Read through a reader of its own off the window's thread,
    // and compared there too.
    const QPointer<SettingController> self(this);
    m_memeriksaPin = true;
    bool cocok = false;
    try {
        DatabaseHelper &helper = DatabaseHelper::instance();
        helper.database(); // opened (or created) here, as every reader of the file expects
        const std::optional<DatabaseHelper::Terbitan> t = helper.terbitan();
        if (!t)
            throw DbError(QStringLiteral("Database sedang tidak terbuka"));
        // The reader is copied into the worker lambda, which opens a Database of its own with it.
        const Database::Reader reader = t->reader;
        const auto periksa = [reader, pin] {
            Database r;
            reader.open(r);
            const QString cloud =
                r.scalar(QStringLiteral("SELECT pin_pairing FROM table_pengaturan LIMIT 1")).toString().trimmed();
            // An empty stored PIN never matches, so no entry opens the dashboard while the PIN is
            // unset.
            return !cloud.isEmpty() && PinHash::samaTeks(pin, cloud);
        };
        cocok = co_await offThread(periksa);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("⚠️ Gagal membaca PIN cloud: ") + Teks::pesanDari(e));
    }
    // The busy flag is cleared only if the controller still exists; the result is recorded and
    // returned either way.
    if (self)
        self->m_memeriksaPin = false;
    if (cocok) {
        PinThrottle::catatBenar(akun);
        co_return HasilPin::Cocok;
    }
    // A positive return means this miss starts a wait, and the wait message replaces the plain
    // refusal.
    const int tunggu = PinThrottle::catatSalah(akun);
    Snackbar::showWhite(QStringLiteral("Akses Ditolak"),
                        tunggu > 0 ? PinThrottle::pesanTunggu(tunggu)
                                   : QStringLiteral("PIN salah! Hanya Owner yang diizinkan masuk."),
                        Tone::Red);
    co_return HasilPin::Salah;
}

// ---- support

QNetworkAccessManager *SettingController::network()
{
    // Created on first use with the controller as parent, so it is deleted with the controller.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    return m_network;
}

void SettingController::kirimKeluhan()
{
    // Only truly empty fields are refused; fields holding only spaces pass.
    if (namaKeluhanController.get().isEmpty() || emailKeluhanController.get().isEmpty() ||
        pesanKeluhanController.get().isEmpty()) {
        Snackbar::showWhite(QStringLiteral("Peringatan"), QStringLiteral("Harap lengkapi semua form!"), Tone::Orange);
        return;
    }
    isLoading = true;

    // The single failure path for both a bad address and a missing HTTP answer: it shows the
    // connection message and clears isLoading.
    const auto tanpaJawaban = [this] {
        Snackbar::showWhite(QStringLiteral("Koneksi Gagal"), QStringLiteral("Periksa koneksi internet Anda."), Tone::Red);
        isLoading = false;
    };
    const QString base = Preferences::getString(kSupportBaseUrl).trimmed();
    const QUrl url(base + QStringLiteral("/api_kirim_keluhan.php"));
    const QString scheme = url.scheme().toLower();
    // An address that is empty, invalid, has no host or is not http/https is treated as a
    // connection failure, and nothing is sent.
    if (base.isEmpty() || !url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        tanpaJawaban();
        return;
    }

    // The keys go out in this order; QJsonObject would sort them.
    const auto str = [](const QString &s) {
        // Escapes one string for JSON by serialising a one-element array and cutting off the
        // brackets; the text a"b becomes "a\"b" with its quotes.
        return QString::fromUtf8(QJsonDocument::fromVariant(QVariantList{s}).toJson(QJsonDocument::Compact))
            .mid(1)
            .chopped(1);
    };
    const QByteArray body = (QStringLiteral("{\"nama\":") + str(namaKeluhanController) + QStringLiteral(",\"email\":") +
                             str(emailKeluhanController) + QStringLiteral(",\"pesan\":") +
                             str(pesanKeluhanController) + QLatin1Char('}'))
                                .toUtf8();

    QNetworkRequest req(url);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // A stalled request ends at the timeout without an HTTP status and so is reported as a
    // connection failure.
    req.setTransferTimeout(kSupportTimeoutMs);
    QNetworkReply *reply = network()->post(req, body);
    connect(reply, &QNetworkReply::finished, this, [this, reply, tanpaJawaban] {
        // deleteLater keeps the reply readable for the rest of this slot.
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // No status means no HTTP response arrived. Any status other than 200, other 2xx codes
        // included, is shown as a server error.
        if (!status.isValid()) {
            tanpaJawaban();
            return;
        }
        if (status.toInt() == 200) {
            Q_EMIT keluhanTerkirim();
            // The form is cleared only on success, so the text of a failed complaint stays for
            // another try.
            namaKeluhanController = QString();
            emailKeluhanController = QString();
            pesanKeluhanController = QString();
            Snackbar::showWhite(QStringLiteral("Sukses"), QStringLiteral("Keluhan Anda berhasil dikirim ke tim kami."), Tone::Green);
        } else {
            Snackbar::showWhite(QStringLiteral("Gagal"), QStringLiteral("Terjadi kesalahan pada server."), Tone::Red);
        }
        isLoading = false;
    });
}

void SettingController::hubungiAdminWA()
{
    QString digits;
    for (QChar c : Preferences::getString(kSupportWa))
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    // A leading 0 becomes 62: "0812-3456" gives 6281234 then 62812 3456, that is 628123456.
    if (digits.startsWith(QLatin1Char('0')))
        digits = QStringLiteral("62") + digits.mid(1);
    if (digits.isEmpty()) {
        Snackbar::showWhite(QStringLiteral("Peringatan"), QStringLiteral("Nomor WA Admin belum diatur di Pengaturan Perangkat."),
              Tone::Orange);
        return;
    }
    const QByteArray nomor = digits.toLatin1();
    // Percent-encodes the message, leaving the characters !*'() as they are.
    const QByteArray teks = QUrl::toPercentEncoding(kPesanSupportWA, QByteArrayLiteral("!*'()"));
    // The app link is tried first; the web link is opened only when the app link cannot be opened.
    if (UrlLauncher::open(QUrl::fromEncoded(QByteArrayLiteral("whatsapp://send?phone=") + nomor + "&text=" + teks)))
        return;
    UrlLauncher::open(QUrl::fromEncoded(QByteArrayLiteral("https://wa.me/") + nomor + "?text=" + teks));
}

// ---- narrow layout's backup and restore

QCoro::Task<> SettingController::backupDatabaseLokal()
{
    // Declared outside the try so the catch can delete a half-written copy. It is cleared after
    // the rename so the finished backup is never deleted.
    QString temp;
    try {
        const QString dbPath = DatabaseHelper::instance().filePath();
        // A missing database file is reported before the owner is asked.
        if (!QFileInfo::exists(dbPath)) {
            Snackbar::showWhite(QStringLiteral("Error"),
                  QStringLiteral("File database ") + QString::fromLatin1(DatabaseHelper::kFileName) +
                      QStringLiteral(" tidak ditemukan!"),
                  Tone::Red);
            co_return;
        }
        // The whole file, sign-in PINs included, leaves the PC: the owner's to do.
        if (!OwnerAccess::pastikan(QStringLiteral("Backup data")))
            co_return;
        const QString nama = namaFileBackupLokal(Clock::now());
        const QString folder = Paths::downloadsDir();
        if (!QFileInfo(folder).isDir()) {
            Snackbar::showWhite(QStringLiteral("Gagal"), QStringLiteral("Folder Download tidak ditemukan."), Tone::Red);
            co_return;
        }
        const QString target = QDir(folder).filePath(nama);
        // The copy is written under a temp name, so a failed copy never leaves a partial file
        // under the backup's name.
        temp = tempDi(target);
        // On a worker through a connection of its own: the window turns and the tills' sales
        // go on while a file of hundreds of MB is copied.
        const auto salin = [dbPath, temp] {
            Database sumber;
            sumber.open(dbPath);
            DatabaseHelper::checkpointQuietly(sumber);
            salinDatabase(sumber.handle(), temp);
        };
        {
            // The inner block ends the progress scope as soon as the worker returns, before the
            // rename and the message.
            ProgressScope progress(QStringLiteral("Mencadangkan database…"));
            co_await offThread(salin);
        }
        // The rename runs back on the window's thread once the worker has finished.
        gantiFile(temp, target);
        temp.clear();
        SnackMessage m;
        m.title = QStringLiteral("Backup Sukses");
        m.message = QStringLiteral("Semua data (Barang, Transaksi, Hutang) aman di:\n") + QDir::toNativeSeparators(target);
        m.tone = Tone::Green;
        m.textColor = Qt::white;
        m.durationMs = 5000;
        Snackbar::show(m);
    } catch (const std::exception &e) {
        hapusDiam(temp);
        Snackbar::showWhite(QStringLiteral("Error"), QStringLiteral("Gagal Backup: ") + Teks::pesanDari(e), Tone::Red);
    }
}

QCoro::Task<> SettingController::restoreDatabaseLokal()
{
    // The owner check runs before the file picker opens.
    if (!OwnerAccess::pastikan(QStringLiteral("Restore data")))
        co_return;
    // temp holds the staged copy until replaceWithStaged has used it; kept is that call's result,
    // shown to the user at the end.
    QString temp;
    QString kept;
    try {
        const QString chosen = Dialogs::openFile(QString(), {});
        if (chosen.isEmpty()) {
            Console::line(QStringLiteral("Batal memilih file backup."));
            co_return;
        }
        // Only the extension is checked here, and it is case-sensitive, so ".DB" is refused;
        // stageRestore checks the content.
        if (!chosen.endsWith(QLatin1String(".db"))) {
            Snackbar::showWhite(QStringLiteral("Gagal"), QStringLiteral("File tidak valid! Harap pilih file Backup yang berakhiran .db"),
                  Tone::Red);
            co_return;
        }
        Snackbar::showWhite(QStringLiteral("Memproses..."), QStringLiteral("Sedang memulihkan database..."), Tone::Orange);

        // The copy is checked before anything is closed or replaced: a file that is not a
        // database of this program would otherwise take the shop's data with it.
        const BackupController::Staged staged = co_await BackupController::stageRestore(chosen);
        // A cancelled staging ends quietly. A rejection text is thrown so the catch shows it and
        // discards the staged file.
        if (staged.cancelled)
            co_return;
        if (!staged.rejected.isEmpty())
            throw LangkahGagal(staged.rejected);
        temp = staged.temp;
        // An exception from the hook takes the catch path and discards the staged copy before
        // anything has been replaced.
        if (restoreFaultHook())
            restoreFaultHook()();
        kept = co_await BackupController::replaceWithStaged(temp);
        // Cleared once the staged file has been used, so the catch never discards it.
        temp.clear();
    } catch (const std::exception &e) {
        // Receives an empty path when staging never produced a file.
        BackupController::discardStaged(temp);
        Snackbar::showWhite(QStringLiteral("Error"), QStringLiteral("Gagal memulihkan data: ") + Teks::pesanDari(e), Tone::Red);
        co_return;
    }

    BackupController::showKeptCopy(kept);
    Dialogs::message(QStringLiteral("Restore Berhasil! 🎉"),
                     QStringLiteral("Semua data (Barang, Transaksi, Hutang) telah berhasil dipulihkan.\n\n"
                                    "Aplikasi akan ditutup otomatis. Silakan buka kembali aplikasi Tendrel.") +
                         BackupController::keptCopyText(kept),
                     QStringLiteral("Tutup Aplikasi"));
    // A successful restore always ends the program with code 0, through the installed handler or
    // QCoreApplication::exit.
    if (exitHandler())
        exitHandler()(0);
    else
        QCoreApplication::exit(0);
}
