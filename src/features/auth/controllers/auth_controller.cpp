/*
 * Drives sign-in. The constructor reads the active accounts into `users`, marks a database that is
 * busy or damaged, and notes an owner with no PIN yet. `simpanPinPemilik` stores that owner's
 * first PIN. `login` checks a typed PIN against the stored hash under the per-account throttle,
 * writes the session preferences and routes by role and rights. `logout` closes any open shift
 * before it clears the session. Neighbouring services come through `layanan()`, a working copy of
 * `terpasang()` that `resetLayanan` restores.
 */
#include "features/auth/controllers/auth_controller.h"

#include "core/async/off_thread.h"
#include "core/database/database_helper.h"
#include "core/database/penulis_latar.h"
#include "core/database/pesan_engine.h"
#include "core/security/pin_hash.h"
#include "core/util/teks_angka.h"
#include "features/auth/controllers/pin_throttle.h"
#include "features/auth/controllers/session_helper.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/navigation.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "platform/snackbar.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTimer>
#include <stdexcept>

namespace {

const QString kUsers = QStringLiteral("users");

// Orange warning for input the user can correct: no account chosen, an empty PIN, or a first PIN
// that `pinDitolak` refuses.
void warn(const QString &message)
{
    Snackbar::show(QStringLiteral("Peringatan"), message, Tone::Orange);
}

} // namespace

// The single instance that start-up fills. It is returned by reference, so installers write
// straight into it; until then every service is an empty function.
AuthController::Layanan &AuthController::terpasang()
{
    static Layanan l;
    return l;
}

// A separate static, copied from `terpasang()` only on its first call. Services installed into
// `terpasang()` after that call do not reach it until `resetLayanan()` copies them again.
AuthController::Layanan &AuthController::layanan()
{
    static Layanan l = terpasang();
    return l;
}

// Replaces whatever was put into the working copy, such as test recorders, with the installed
// services.
void AuthController::resetLayanan()
{
    layanan() = terpasang();
}

AuthController::AuthController(QObject *parent) : QObject(parent)
{
    loadUsersForLogin();
}

// Works in two stages. If opening fails, the flag set is either busy or damaged. If the open
// succeeds, both flags are cleared, and a failure to read the accounts then sets damaged.
// `isLoading` ends false on every path.
void AuthController::loadUsersForLogin()
{
    isLoading = true;
    Database *opened = nullptr;
    try {
        // The database reference is taken inside its own try, so a failure to open is told apart
        // from a failure of the queries that follow.
        opened = &DatabaseHelper::instance().database();
    } catch (const std::exception &e) {
        // The engine's words help the one who repairs the PC, not the cashier.
        Console::line(QStringLiteral("⚠️ Database tidak bisa dibuka: ") + QString::fromUtf8(e.what()));
        users = QList<QVariantMap>();
        // Only a `DbError` that reports busy counts as a lock held elsewhere. Any other exception,
        // including one that is not a `DbError`, marks the file damaged; for example, a plain
        // `std::runtime_error` sets `databaseRusak`.
        const auto *db = dynamic_cast<const DbError *>(&e);
        const bool sibuk = db && db->isBusy();
        databaseSibuk = sibuk;
        databaseRusak = !sibuk;
        isLoading = false;
        return;
    }
    // Cleared before the read, so a retry that now opens drops the message left by the earlier
    // busy or damaged result.
    databaseSibuk = false;
    databaseRusak = false;
    try {
        Database &db = *opened;
        // Only active, undeleted accounts are read, ordered by role and then by name. The first
        // row becomes the default choice; with no rows, `selectedUserId` keeps its earlier value.
        const QList<QVariantMap> rows = db.query(kUsers, QStringLiteral("deleted_at IS NULL AND status_user = 1"), {},
                                                 QStringLiteral("role ASC, nama_lengkap ASC"));
        users = rows;
        if (!rows.isEmpty())
            selectedUserId = rows.first().value(QStringLiteral("id")).toString();
        // Inside the same try, so a failing owner query also marks the file damaged.
        periksaPinPemilik();
    } catch (const std::exception &e) {
        // A file that opens but whose accounts cannot be read leaves nobody a way in but the
        // restore: it is a damaged file like one that does not open.
        Console::line(QStringLiteral("⚠️ Daftar user tidak terbaca: ") + QString::fromUtf8(e.what()));
        users = QList<QVariantMap>();
        databaseRusak = true;
    }
    isLoading = false;
}

// Finds the earliest-created active owner whose PIN is NULL or empty. Database errors are not
// caught here; each caller handles them.
void AuthController::periksaPinPemilik()
{
    Database &db = DatabaseHelper::instance().database();
    const QVariant id = db.scalar(QStringLiteral("SELECT id FROM users WHERE role = 'OWNER' AND deleted_at IS NULL AND status_user = 1 "
                                                 "AND (pin IS NULL OR pin = '') ORDER BY created_at ASC LIMIT 1"));
    // An invalid value, meaning no matching owner, leaves the field empty, and login is then
    // allowed.
    pemilikTanpaPin = id.isValid() ? id.toString() : QString();
}

// The checks run in this order and the first failure wins. For example, "12a" with "" gives the
// empty-PIN message, and "12a4" twice gives the digits-only message. Only the first entry is
// checked for digits and length; the second only has to equal it after trimming, so " 1234"
// matches "1234".
std::optional<QString> AuthController::pinDitolak(const QString &pin, const QString &ulang)
{
    const QString a = pin.trimmed();
    const QString b = ulang.trimmed();
    if (a.isEmpty() || b.isEmpty())
        return QStringLiteral("PIN tidak boleh kosong!");
    for (QChar c : a)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return QStringLiteral("PIN hanya boleh berisi angka.");
    if (a.size() < PinHash::kMinDigits)
        return PinHash::kTerlaluPendek;
    if (a != b)
        return QStringLiteral("Kedua PIN tidak sama. Ketik ulang PIN Anda.");
    return std::nullopt;
}

QCoro::Task<bool> AuthController::simpanPinPemilik(QString pin, QString ulang)
{
    // A save already running returns false at once, with no message.
    if (menyimpanPin.get())
        co_return false;
    if (const std::optional<QString> tolak = pinDitolak(pin, ulang)) {
        warn(*tolak);
        co_return false;
    }
    // The trimmed PIN is hashed, the same text that `pinDitolak` checked and that `login` later
    // trims before verifying.
    const QString a = pin.trimmed();
    // The controller may be destroyed while the task is suspended. After an await, members are
    // touched only through `self` and only after checking it.
    const QPointer<AuthController> self(this);
    menyimpanPin.set(true);
    bool ok = false;
    QString id;
    QString stored;
    try {
        // The owner is read again just before hashing. If a PIN was stored since the screen
        // loaded, `id` is empty, nothing is written and false is returned without a message.
        periksaPinPemilik();
        id = pemilikTanpaPin.get();
        if (!id.isEmpty()) {
            // The hash is slow by design and the write may wait for another connection's lock:
            // neither runs on the window's thread.
            const auto hash = [a] { return PinHash::hash(a); };
            stored = co_await offThread(hash);
            const QString now = Clock::isoNow();
            // Captures by value because the writer runs it off this thread. The same hash goes
            // into both `pin` and `password`, and `is_sync` is set to 0.
            const auto tulis = [id, stored, now](Database &db) {
                // The condition keeps this unauthenticated path from ever replacing a PIN that is set.
                return db.update(kUsers,
                                 {{QStringLiteral("pin"), stored},
                                  {QStringLiteral("password"), stored},
                                  {QStringLiteral("updated_at"), now},
                                  {QStringLiteral("is_sync"), 0}},
                                 QStringLiteral("id = ? AND role = 'OWNER' AND (pin IS NULL OR pin = '')"), {id});
            };
            // Success means exactly one row changed. Zero rows, when the condition found a PIN
            // already set, counts as a failure and shows no message.
            ok = co_await PenulisLatar::instance().tulis(tulis) == 1;
        }
    } catch (const std::exception &e) {
        // Errors become a red snackbar, and `ok` stays false.
        Snackbar::show(QStringLiteral("Error"), QStringLiteral("Gagal menyimpan PIN: ") + PesanEngine::alasan(e),
                       Tone::Red);
    }
    // Cleared on every path past the guards, before any success handling, so a failed save can be
    // tried again.
    if (self)
        self->menyimpanPin.set(false);
    if (!ok)
        co_return false;
    Console::line(QStringLiteral("🔐 PIN pemilik toko tersimpan."));
    Snackbar::show(QStringLiteral("Berhasil"), QStringLiteral("PIN pemilik tersimpan. Silakan masuk dengan PIN tersebut."),
                   Tone::Green);
    if (self) {
        // Only the owner's row changed: the list takes its new PIN without reading every account again.
        QList<QVariantMap> daftar = self->users.get();
        for (QVariantMap &row : daftar)
            if (row.value(QStringLiteral("id")).toString() == id) {
                row.insert(QStringLiteral("pin"), stored);
                row.insert(QStringLiteral("password"), stored);
            }
        self->users = daftar;
        // Expected to empty `pemilikTanpaPin` now that the row has a PIN, which lets login
        // proceed. If it fails, the field is emptied anyway, because the PIN is already stored.
        try {
            self->periksaPinPemilik();
        } catch (const std::exception &e) {
            Console::line(QStringLiteral("⚠️ Daftar user tidak terbaca: ") + Teks::pesanDari(e));
            self->pemilikTanpaPin = QString();
        }
        // Selects the owner and empties the PIN field, so the owner signs in by typing the new
        // PIN.
        self->selectedUserId = id;
        self->pinController = QString();
    }
    co_return true;
}

// The guards run in order: a login already in progress, no account chosen, an empty PIN, then the
// throttle.
QCoro::Task<> AuthController::login()
{
    if (isLoggingIn)
        co_return;
    if (selectedUserId.get().isEmpty()) {
        warn(QStringLiteral("Pilih user terlebih dahulu!"));
        co_return;
    }
    const QString pin = pinController.get().trimmed();
    if (pin.isEmpty()) {
        warn(QStringLiteral("PIN tidak boleh kosong!"));
        co_return;
    }
    const QString akun = selectedUserId.get();
    if (const int tunggu = PinThrottle::sisaDetik(akun); tunggu > 0) {
        Snackbar::show(QStringLiteral("Akses Ditolak"), PinThrottle::pesanTunggu(tunggu), Tone::Red);
        // A throttled attempt only clears the field. The PIN is not checked and is not counted as
        // another wrong try.
        pinController = QString();
        co_return;
    }
    isLoggingIn = true;
    const QPointer<AuthController> self(this);
    bool sesiDitulis = false;
    try {
        Database &db = DatabaseHelper::instance().database();
        // The chosen account is read again instead of trusting `users`. An account deactivated or
        // deleted since the list loaded finds no row, and that is counted as a wrong PIN.
        const QList<QVariantMap> rows =
            db.query(kUsers, QStringLiteral("id = ? AND deleted_at IS NULL AND status_user = 1"),
                     {akun}, {}, 1);
        const QString tersimpan = rows.isEmpty() ? QString() : rows.first().value(QStringLiteral("pin")).toString();
        // An empty stored PIN never verifies.
        const auto periksa = [pin, tersimpan] { return !tersimpan.isEmpty() && PinHash::verify(pin, tersimpan); };
        // With no row, the `&&` skips the hash check entirely.
        const bool pinBenar = !rows.isEmpty() && co_await offThread(periksa);
        if (!self)
            co_return;
        if (pinBenar) {
            // A right PIN clears this account's throttle before the session is written.
            PinThrottle::catatBenar(akun);
            const QVariantMap account = rows.first();
            // Set before `tulisSesi`, so a throw partway through the writes still removes the keys
            // already written.
            sesiDitulis = true;
            tulisSesi(account);
            pinController = QString();
            // Runs alongside the routing; it reports its own outcome and never fails the login.
            if (auto pull = layanan().tarikProfil)
                QTimer::singleShot(0, this, [pull] { pull(); });
            // Routing is awaited inside the try, so a failure while routing also removes the
            // session.
            co_await _arahKanBerdasarkanHakAkses(account);
            if (!self)
                co_return;
        } else {
            // Returns 0 while tries remain. The fifth wrong PIN in a row returns the new wait, and
            // that wait message replaces "salah".
            const int tunggu = PinThrottle::catatSalah(akun);
            Snackbar::show(QStringLiteral("Akses Ditolak"),
                           tunggu > 0 ? PinThrottle::pesanTunggu(tunggu) : QStringLiteral("PIN yang Anda masukkan salah!"),
                           Tone::Red);
            pinController = QString();
        }
    } catch (const std::exception &e) {
        // Nobody stays half logged in: a failure after the session was written takes it back.
        if (sesiDitulis)
            _hapusSesi();
        Console::line(QStringLiteral("⚠️ Login gagal: ") + Teks::pesanDari(e));
        Snackbar::show(QStringLiteral("Error"), QStringLiteral("Terjadi kesalahan sistem: ") + PesanEngine::alasan(e),
                       Tone::Red);
    }
    isLoggingIn = false;
}

// Writes five session keys. A missing or NULL `jabatan` is stored as "Staff" and a missing
// `hak_akses` as "{}", the same defaults that `SessionHelper` gives when its keys are absent.
void AuthController::tulisSesi(const QVariantMap &account)
{
    const QVariant jabatan = account.value(QStringLiteral("jabatan"));
    const QVariant hak = account.value(QStringLiteral("hak_akses"));
    const QList<std::pair<QString, QString>> values = {
        {SessionHelper::kUserId, account.value(QStringLiteral("id")).toString()},
        {SessionHelper::kNama, account.value(QStringLiteral("nama_lengkap")).toString()},
        {SessionHelper::kRole, account.value(QStringLiteral("role")).toString()},
        {SessionHelper::kJabatan, jabatan.isNull() ? QStringLiteral("Staff") : jabatan.toString()},
        {SessionHelper::kHakAkses, hak.isNull() ? QStringLiteral("{}") : hak.toString()},
    };
    // Throws on the first key that fails to save. Keys saved before it stay until the caller's
    // `_hapusSesi`.
    for (const auto &[key, value] : values)
        if (!Preferences::setValue(key, value))
            throw std::runtime_error("preferensi sesi tidak dapat disimpan");
}

// For example, `{"pos":true}` with "pos" gives true. `{"pos":1}` gives false because 1 is not a
// boolean, and invalid JSON or an array gives false.
bool AuthController::hakDipegang(const QString &hakAkses, const QString &key)
{
    const QJsonDocument doc = QJsonDocument::fromJson(hakAkses.toUtf8());
    if (!doc.isObject())
        return false;
    const QJsonValue v = doc.object().value(key);
    return v.isBool() && v.toBool();
}

namespace {
void sambut(const QVariantMap &account)
{
    Snackbar::show(QStringLiteral("Berhasil"),
                   QStringLiteral("Selamat datang, ") + account.value(QStringLiteral("nama_lengkap")).toString() +
                       QLatin1Char('!'),
                   Tone::Green);
}
} // namespace

// A plain cashier is a non-owner who holds `pos` and none of `barang`, `stok`, `laporan` or
// `setting`. For example, `{"pos":true,"stok":false}` is a plain cashier; adding `"laporan":true`
// sends the account to MainLayout.
bool AuthController::kasirMurni(const QVariantMap &account)
{
    const bool owner = account.value(QStringLiteral("role")).toString() == QLatin1String("OWNER");
    const QString hak = account.value(QStringLiteral("hak_akses")).toString();
    auto held = [&hak](const char *key) { return hakDipegang(hak, QString::fromLatin1(key)); };
    return !owner && held("pos") && !held("barang") && !held("stok") && !held("laporan") && !held("setting");
}

// The account is taken by value so that it survives the suspension. Any account that is not a
// plain cashier goes to MainLayout without passing the shift gate.
QCoro::Task<> AuthController::_arahKanBerdasarkanHakAkses(QVariantMap account)
{
    if (!kasirMurni(account)) {
        sambut(account);
        Navigation::replaceAll(QStringLiteral("MainLayout"));
        Q_EMIT diarahkan();
        co_return;
    }
    const auto gerbang = layanan().gerbangShift;
    const QPointer<AuthController> self(this);
    // When no gate is installed, the result counts as `ok`.
    const ShiftGate gate = gerbang ? co_await gerbang() : ShiftGate::ok;
    if (!self)
        co_return;
    // A cashier kept out by another's open shift is not welcomed: the block is the only answer.
    if (gate == ShiftGate::terblokir) {
        // Only the session is removed. No navigation happens and `diarahkan` is not emitted.
        Snackbar::closeAll();
        _hapusSesi();
        co_return;
    }
    sambut(account);
    // Registration happens before `replaceAll`, so the till screen opens with its controllers
    // already registered.
    if (layanan().daftarkanControllerKasir)
        layanan().daftarkanControllerKasir();
    Navigation::replaceAll(QStringLiteral("PosDesktopScreen"));
    Q_EMIT diarahkan();
}

// Removes every key that carries the session prefix, not only the five that `tulisSesi` writes.
bool AuthController::_hapusSesi()
{
    bool ok = true;
    const QStringList keys = Preferences::keys();
    for (const QString &key : keys)
        if (key.startsWith(SessionHelper::kPrefix))
            ok = Preferences::remove(key) && ok;
    return ok;
}

// If `tutupShiftJikaAda` returns false or throws, logout is cancelled and the session stays. Only
// when that service is absent or returns true are the session and the PIN field cleared and the
// login screen shown. The result of `_hapusSesi` is ignored.
void AuthController::logout()
{
    try {
        if (layanan().tutupShiftJikaAda && !layanan().tutupShiftJikaAda())
            return;
    } catch (const std::exception &e) {
        Snackbar::show(QStringLiteral("Error"), QStringLiteral("Terjadi kesalahan sistem: ") + Teks::pesanDari(e), Tone::Red);
        return;
    }
    _hapusSesi();
    pinController = QString();
    Navigation::replaceAll(QStringLiteral("LoginScreen"));
}
