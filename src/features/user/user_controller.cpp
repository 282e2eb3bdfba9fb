/*
 * Keeps the users list and a loading flag that the screens watch, and carries out saves and
 * deletes. fetchUsers reads on the calling thread, while muatUlangLatar reads through a separate
 * reader connection off the window's thread. simpanUser checks input, permission and name clashes,
 * hashes any new PIN off thread and writes through PenulisLatar before reloading; hapusUser marks
 * the row deleted through the same writer. Each failure ends in a snack bar, and simpanUser's bool
 * tells the form whether to close.
 */
#include "features/user/user_controller.h"

#include "core/async/off_thread.h"
#include "core/database/database_helper.h"
#include "core/database/penulis_latar.h"
#include "core/database/pesan_engine.h"
#include "core/security/pin_hash.h"
#include "core/util/teks_angka.h"
#include "features/auth/controllers/session_helper.h"
#include "platform/clock.h"
#include "platform/snackbar.h"

#include <QPointer>
#include <QUuid>
#include <stdexcept>

namespace {

const QString kUsers = QStringLiteral("users");

// Accepts only ASCII 0 to 9; an empty string passes, leaving emptiness to the checks in
// simpanUser.
bool digitsOnly(const QString &s)
{
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace

UserController::UserController(QObject *parent) : QObject(parent) {}

void UserController::onInit()
{
    fetchUsers();
}

// Lower-cased with every whitespace character removed: " Budi Santoso " becomes "budisantoso".
QString UserController::usernameDari(const QString &nama)
{
    QString out;
    for (QChar c : nama.trimmed().toLower())
        if (!c.isSpace())
            out.append(c);
    return out;
}

bool UserController::isOwner(const QVariantMap &row)
{
    return row.value(QStringLiteral("role")).toString() == QLatin1String("OWNER");
}

bool UserController::bolehUbah(const QVariantMap &row)
{
    // Any caller may change a staff row; an owner row only while the session itself is the
    // owner's.
    return !isOwner(row) || SessionHelper::isOwner();
}

void UserController::fetchUsers()
{
    // The read runs synchronously, so listeners see the flag go true, then the new list, then
    // false, all before this returns.
    isLoading = true;
    try {
        Database &db = DatabaseHelper::instance().database();
        users = db.query(kUsers, QStringLiteral("deleted_at IS NULL"), {}, QStringLiteral("created_at ASC"));
    } catch (const std::exception &e) {
        Snackbar::show(QStringLiteral("Error"), QStringLiteral("Gagal memuat data user: ") + Teks::pesanDari(e), Tone::Red);
    }
    isLoading = false;
}

QCoro::Task<bool> UserController::simpanUser(std::optional<QString> id, QString namaInput, QString jabatanInput,
                                             QString pinInput, HakAkses::Peta hakAkses)
{
    const QString nama = namaInput.trimmed();
    const QString jabatan = jabatanInput.trimmed();
    const QString pin = pinInput.trimmed();
    // When editing, an empty PIN is allowed and keeps the stored one; a new account needs one.
    if (nama.isEmpty() || jabatan.isEmpty() || (!id && pin.isEmpty())) {
        Snackbar::show(QStringLiteral("Peringatan"), QStringLiteral("Nama, Jabatan, dan PIN tidak boleh kosong!"),
                       Tone::Orange);
        co_return false;
    }
    if (!digitsOnly(pin)) {
        Snackbar::show(QStringLiteral("Peringatan"), QStringLiteral("PIN hanya boleh berisi angka."), Tone::Orange);
        co_return false;
    }
    // Length is checked only after the digits check, and an empty PIN skips it.
    if (!pin.isEmpty() && pin.size() < PinHash::kMinDigits) {
        Snackbar::show(QStringLiteral("Peringatan"), PinHash::kTerlaluPendek, Tone::Orange);
        co_return false;
    }
    // The awaits below may outlast this controller; the final reload checks this pointer first.
    const QPointer<UserController> self(this);
    try {
        Database &db = DatabaseHelper::instance().database();

        HakAkses::Peta rights = hakAkses;
        if (id) {
            const QList<QVariantMap> rows =
                db.query(kUsers, QStringLiteral("id = ? AND deleted_at IS NULL"), {*id}, {}, 1);
            // A row already marked deleted counts as missing.
            if (rows.isEmpty())
                throw std::runtime_error("data user tidak ditemukan");
            // Staff with the settings right manage staff; the owner's record, PIN included,
            // stays the owner's own, or anyone could take the owner account over.
            if (!bolehUbah(rows.first())) {
                Snackbar::show(QStringLiteral("Akses Ditolak"),
                               QStringLiteral("Hanya pemilik toko yang dapat mengubah data pemilik."), Tone::Red);
                co_return false;
            }
            // The owner's rights are forced to all true, whatever the form sent.
            if (isOwner(rows.first()))
                rights = HakAkses::semua();
        }

        // The name clash ignores case and the stored name's spaces at either end: typing "budi"
        // clashes with a stored " Budi ". When editing, the row itself is left out, so keeping
        // one's own name is allowed.
        const QString where = id ? QStringLiteral("deleted_at IS NULL AND LOWER(TRIM(nama_lengkap)) = ? AND id != ?")
                                 : QStringLiteral("deleted_at IS NULL AND LOWER(TRIM(nama_lengkap)) = ?");
        QVariantList args{nama.toLower()};
        if (id)
            args << *id;
        if (!db.query(kUsers, where, args, {}, 1).isEmpty()) {
            Snackbar::show(QStringLiteral("Nama Sudah Dipakai"),
                           QStringLiteral("Sudah ada user bernama \"%1\". Gunakan nama lain (mis. tambah inisial) agar "
                                          "laporan per kasir tidak tercampur.")
                               .arg(nama),
                           Tone::Orange, 4000);
            co_return false;
        }

        const QVariantMap identity = DatabaseHelper::getTenantAndDevice();
        const QString hakText = HakAkses::encode(rights);
        const QString now = Clock::isoNow();
        // The PIN's hash is slow by design and the write may wait for another connection's
        // lock: neither runs on the window's thread.
        QString stored;
        // With no PIN typed, stored stays empty; that only happens on an edit, which then leaves
        // both PIN columns as they are.
        if (!pin.isEmpty()) {
            const auto hash = [pin] { return PinHash::hash(pin); };
            stored = co_await offThread(hash);
        }

        if (!id) {
            // New accounts are always STAFF and unsynced; the same hash goes into both password
            // and pin.
            const QVariantMap baris{{QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                    {QStringLiteral("id_tenant"), identity.value(QStringLiteral("id_tenant"))},
                                    {QStringLiteral("id_device"), identity.value(QStringLiteral("id_device"))},
                                    {QStringLiteral("username"), usernameDari(nama)},
                                    {QStringLiteral("password"), stored},
                                    {QStringLiteral("nama_lengkap"), nama},
                                    {QStringLiteral("role"), QStringLiteral("STAFF")},
                                    {QStringLiteral("jabatan"), jabatan},
                                    {QStringLiteral("pin"), stored},
                                    {QStringLiteral("hak_akses"), hakText},
                                    {QStringLiteral("status_user"), 1},
                                    {QStringLiteral("created_at"), now},
                                    {QStringLiteral("is_sync"), 0}};
            const auto tulis = [baris](Database &d) { d.insert(kUsers, baris); };
            co_await PenulisLatar::instance().tulis(tulis);
            Snackbar::show(QStringLiteral("Sukses"), QStringLiteral("User ") + nama + QStringLiteral(" berhasil ditambahkan!"),
                           Tone::Primary);
        } else {
            QVariantMap values{{QStringLiteral("nama_lengkap"), nama},
                               {QStringLiteral("username"), usernameDari(nama)},
                               {QStringLiteral("jabatan"), jabatan},
                               {QStringLiteral("hak_akses"), hakText},
                               {QStringLiteral("updated_at"), now},
                               {QStringLiteral("is_sync"), 0}};
            if (!stored.isEmpty()) {
                values.insert(QStringLiteral("password"), stored);
                values.insert(QStringLiteral("pin"), stored);
            }
            const QString idUser = *id;
            const auto tulis = [values, idUser](Database &d) { d.update(kUsers, values, QStringLiteral("id = ?"), {idUser}); };
            co_await PenulisLatar::instance().tulis(tulis);
            Snackbar::show(QStringLiteral("Sukses"), QStringLiteral("Data ") + nama + QStringLiteral(" diperbarui!"),
                           Tone::Primary);
        }
    } catch (const std::exception &e) {
        Snackbar::show(QStringLiteral("Error"), QStringLiteral("Gagal menyimpan user: ") + PesanEngine::alasan(e),
                       Tone::Red);
        co_return false;
    }
    // true is returned even when the controller is gone and no reload ran.
    if (self)
        co_await self->muatUlangLatar();
    co_return true;
}

QCoro::Task<> UserController::hapusUser(QString id, QString nama)
{
    const QPointer<UserController> self(this);
    // -1: the owner's account, which is never deleted, whichever screen asks; otherwise the
    // rows marked. The check and the mark run together on the writer, so a role changed
    // meanwhile is seen by the write itself.
    const QString waktu = Clock::isoNow();
    const auto tulis = [id, waktu](Database &d) -> int {
        const QVariant role = d.scalar(QStringLiteral("SELECT role FROM users WHERE id = ?"), {id});
        if (role.toString() == QLatin1String("OWNER"))
            return -1;
        // The role condition is repeated in the update's own filter.
        return d.update(kUsers, {{QStringLiteral("deleted_at"), waktu}, {QStringLiteral("is_sync"), 0}},
                        QStringLiteral("id = ? AND role != 'OWNER'"), {id});
    };
    try {
        const int hasil = co_await PenulisLatar::instance().tulis(tulis);
        if (hasil < 0) {
            Snackbar::show(QStringLiteral("Peringatan"), QStringLiteral("Akun pemilik toko tidak dapat dihapus."),
                           Tone::Orange);
            co_return;
        }
        // 0: no row with this id was updated, reported as not found.
        if (hasil == 0)
            throw std::runtime_error("data user tidak ditemukan");
    } catch (const std::exception &e) {
        Snackbar::show(QStringLiteral("Error"), QStringLiteral("Gagal menghapus user: ") + PesanEngine::alasan(e),
                       Tone::Red);
        co_return;
    }
    if (!self)
        co_return;
    // The list is reloaded before the success snack bar shows.
    co_await self->muatUlangLatar();
    Snackbar::show(QStringLiteral("Terhapus"), QStringLiteral("User ") + nama + QStringLiteral(" berhasil dihapus."));
}

// Sets isLoading around an off-thread read through the published reader, then replaces users on
// this thread.
QCoro::Task<> UserController::muatUlangLatar()
{
    const QPointer<UserController> self(this);
    isLoading = true;
    try {
        DatabaseHelper &helper = DatabaseHelper::instance();
        helper.database(); // opened (or created) here, as every reader of the file expects
        const std::optional<DatabaseHelper::Terbitan> t = helper.terbitan();
        if (!t)
            throw DbError(QStringLiteral("Database sedang tidak terbuka"));
        // The reader is copied into the lambda and opened into a new Database on the worker, so
        // the read does not use the connection of the window's thread.
        const Database::Reader reader = t->reader;
        const auto baca = [reader] {
            Database r;
            reader.open(r);
            return r.query(kUsers, QStringLiteral("deleted_at IS NULL"), {}, QStringLiteral("created_at ASC"));
        };
        QList<QVariantMap> rows = co_await offThread(baca);
        // If the controller was destroyed during the read, nothing here is touched, isLoading
        // included.
        if (!self)
            co_return;
        users = std::move(rows);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        // A failed read while the controller still exists shows this snack bar and still clears
        // isLoading below.
        Snackbar::show(QStringLiteral("Error"), QStringLiteral("Gagal memuat data user: ") + PesanEngine::alasan(e),
                       Tone::Red);
    }
    isLoading = false;
}
