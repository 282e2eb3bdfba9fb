/*
 * Keeps the till's shift rows in table_shift. It opens a shift when a user needs the drawer,
 * closes it with counted figures, and stores closed shifts handed over by client tills. The gate
 * looks up this PC's open local shift: with none, it asks ShiftDialogs for the opening cash and
 * inserts a row; with another user's, it lets the owner force a close and then tries again.
 * Closing reads the row, recomputes the summary up to the close time, checks it with PeriksaShift
 * and updates it in one transaction. On a client till that transaction also queues the row, and
 * the send follows the commit. The coroutine variants write through PenulisLatar instead of the
 * main connection.
 */
#include "features/shift/controllers/shift_service.h"

#include "features/shift/controllers/periksa_shift.h"

#include "core/database/database_helper.h"
#include "core/database/penulis_latar.h"
#include "core/database/pesan_engine.h"
#include "core/money/money.h"
#include "core/util/teks_angka.h"
#include "features/auth/controllers/auth_controller.h"
#include "features/auth/controllers/session_helper.h"
#include "features/lan_client/controllers/lan_sync_service.h"
#include "features/shift/controllers/shift_dialogs.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/navigation.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "platform/snackbar.h"

#include <QDateTime>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <cmath>

namespace {

// Rows that belong to this PC's own drawer (a missing source counts as this PC's).
const char *kLokalSaja = "COALESCE(sumber, 'LOKAL') = 'LOKAL'";

// Every lookup in this file goes through here, so the table is ensured on the main connection
// before each query.
Database &db()
{
    Database &d = DatabaseHelper::instance().database();
    ShiftService::ensureTable(d);
    return d;
}

// First row or none. Callers limit their queries to one row.
std::optional<QVariantMap> satu(const QList<QVariantMap> &rows)
{
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

constexpr auto &pesan = Teks::pesanDari; // a ShiftError's what() is its message

// The id is a fresh UUID, and waktu_buka, created_at and updated_at share one timestamp. catatan
// notes a gap between the counted and the suggested opening cash, or stays empty.
QVariantMap barisBuka(const SessionUser &user, double kasAwal, double saran)
{
    const QString now = Clock::isoNow();
    return {
                                          {QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                          {QStringLiteral("id_user"), user.idPengguna},
                                          {QStringLiteral("nama_kasir"), user.namaPengguna},
                                          {QStringLiteral("jabatan"), user.jabatanPengguna},
                                          {QStringLiteral("waktu_buka"), now},
                                          {QStringLiteral("created_at"), now},
                                          {QStringLiteral("updated_at"), now},
                                          {QStringLiteral("status"), ShiftService::kBuka},
                                          {QStringLiteral("kas_awal"), kasAwal},
                                          {QStringLiteral("catatan"), ShiftService::catatanBuka(kasAwal, saran)},
                                          {QStringLiteral("perangkat"), ShiftService::kPerangkat},
                                          {QStringLiteral("sumber"), ShiftService::kLokal},
                                      };
}

void bukaShift(const SessionUser &user, double kasAwal, double saran)
{
    db().insert(ShiftService::kTable, barisBuka(user, kasAwal, saran));
}

// A client till hands every closed shift to its master. The queue row is written inside the
// close's transaction, under a savepoint of its own: a crash after the commit still leaves it
// queued, and a failure to queue leaves the close standing.
void antreKeMaster(Database &d, const QVariantMap &row)
{
    const QString id = row.value(QStringLiteral("id")).toString();
    try {
        d.transaction([&] {
            LanSyncService::enqueueDi(
                d, id, QStringLiteral("SHIFT ") + row.value(QStringLiteral("nama_kasir")).toString(),
                {{QStringLiteral("shift"), row}, {QStringLiteral("perangkat"), ShiftService::kPerangkat}},
                QStringLiteral("shift"));
        });
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("⚠️ Shift: gagal mengantre ke Master: ") + pesan(e));
    }
}

// Takes id by value because the coroutine can outlive the caller's string. Failures are only
// logged.
QCoro::Task<> kirimTugas(QString id)
{
    try {
        co_await LanSyncService::kirim(id);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("⚠️ Shift: gagal mengirim ke Master: ") + pesan(e));
    }
}

// The send itself is not waited for.
void kirimKeMaster(const QString &id)
{
    // A zero-delay timer starts the send from the event loop after the caller has returned. The
    // returned task is dropped, so nothing awaits it.
    QTimer::singleShot(0, [id] { kirimTugas(id); });
}

} // namespace

// --- table_shift ---------------------------------------------------------------------------

void ShiftService::ensureTable(Database &d)
{
    DatabaseHelper::createTableIfMissing(d, kTable);
}

QStringList ShiftService::kolom()
{
    // The column whitelist for rows received from clients. simpanDariClient copies only these
    // keys, so any other key a client sends is dropped.
    static const QStringList k = {
        QStringLiteral("id"),           QStringLiteral("id_user"),       QStringLiteral("nama_kasir"),
        QStringLiteral("jabatan"),      QStringLiteral("waktu_buka"),    QStringLiteral("waktu_tutup"),
        QStringLiteral("status"),       QStringLiteral("kas_awal"),      QStringLiteral("jml_transaksi"),
        QStringLiteral("omzet"),        QStringLiteral("kas_penjualan"), QStringLiteral("kasbon_baru"),
        QStringLiteral("bayar_kasbon"), QStringLiteral("pengeluaran"),   QStringLiteral("kas_seharusnya"),
        QStringLiteral("uang_fisik"),   QStringLiteral("selisih"),       QStringLiteral("disetor"),
        QStringLiteral("sisa_laci"),    QStringLiteral("catatan"),       QStringLiteral("perangkat"),
        QStringLiteral("sumber"),       QStringLiteral("created_at"),    QStringLiteral("updated_at"),
    };
    return k;
}

std::optional<QVariantMap> ShiftService::shiftAktif(const QString &idUser)
{
    // The newest open local shift of this user. A shift received from a client never counts as
    // open here.
    return satu(db().query(kTable, QStringLiteral("status = ? AND id_user = ? AND ") + QLatin1String(kLokalSaja),
                           {kBuka, idUser}, QStringLiteral("waktu_buka DESC"), 1));
}

std::optional<QVariantMap> ShiftService::shiftAktifPerangkat()
{
    // The newest open local shift of any user. The gate uses it to tell whose drawer this PC
    // holds.
    return satu(db().query(kTable, QStringLiteral("status = ? AND ") + QLatin1String(kLokalSaja), {kBuka},
                           QStringLiteral("waktu_buka DESC"), 1));
}

std::optional<QVariantMap> ShiftService::shiftTerakhirDitutup()
{
    return satu(db().query(kTable, QStringLiteral("status = ? AND ") + QLatin1String(kLokalSaja), {kTutup},
                           QStringLiteral("waktu_tutup DESC"), 1));
}

double ShiftService::kasAwalSaran()
{
    const auto row = shiftTerakhirDitutup();
    // Suggests what the last closed local shift left in the drawer, or 0 when none has closed yet.
    return row ? angka(row->value(QStringLiteral("sisa_laci"))) : 0.0;
}

std::optional<QVariantMap> ShiftService::shiftById(const QString &id)
{
    return satu(db().query(kTable, QStringLiteral("id = ?"), {id}, {}, 1));
}

bool ShiftService::isOwner()
{
    // The role is compared upper-cased, so "owner" and "Owner" both pass.
    return SessionHelper::role().toUpper() == QLatin1String("OWNER");
}

// --- the gate ------------------------------------------------------------------------------

QString ShiftService::catatanBuka(double kasAwal, double saran)
{
    // A note is written only when a suggestion exists and the count differs by more than half a
    // rupiah. With a suggestion of 150000, a count of 140000 gets a note and 150000.4 does not.
    // With no suggestion (0), no note is ever written.
    if (saran > 0 && std::abs(kasAwal - saran) > 0.5)
        return QStringLiteral("Kas awal ") + rp(kasAwal) + QStringLiteral(" berbeda dari sisa laci shift sebelumnya ") +
               rp(saran);
    return {};
}

ShiftGate ShiftService::gerbangShift()
{
    const auto user = SessionHelper::userAktif();
    // With no logged-in user there is nothing to gate, so the caller proceeds.
    if (!user)
        return ShiftGate::ok;
    const auto aktif = shiftAktifPerangkat();
    if (!aktif) {
        const double saran = kasAwalSaran();
        // Without a port this answers none, so the gate returns batal and no shift opens.
        const auto kas = ShiftDialogs::bukaShift(user->namaPengguna, saran, shiftTerakhirDitutup());
        if (!kas)
            return ShiftGate::batal;
        bukaShift(*user, *kas, saran);
        return ShiftGate::ok;
    }
    const QVariant idUser = aktif->value(QStringLiteral("id_user"));
    // A null id_user never matches, so such a row blocks every user until the owner closes it.
    if (!idUser.isNull() && idUser.toString() == user->idPengguna)
        return ShiftGate::ok;
    // The PC is free again after the owner's forced close, so the owner gets the opening
    // dialog in the same call.
    if (ShiftDialogs::shiftTerblokir(*aktif, isOwner()) && tutupShiftPaksa(*aktif))
        return gerbangShift();
    return ShiftGate::terblokir;
}

bool ShiftService::pastikanShiftTerbuka()
{
    try {
        // Any exception from the lookup, the dialogs or the insert becomes a red snackbar and a
        // refusal.
        return gerbangShift() == ShiftGate::ok;
    } catch (const std::exception &e) {
        Snackbar::show(SnackMessage{QStringLiteral("Gagal Membuka Shift"), pesan(e), Tone::Red, 3000, Qt::white, {}});
        return false;
    }
}

// The same steps as gerbangShift, except the opening row is written by PenulisLatar. Lookups and
// dialogs still run here on the main connection.
QCoro::Task<ShiftGate> ShiftService::gerbangShiftLatar()
{
    const auto user = SessionHelper::userAktif();
    if (!user)
        co_return ShiftGate::ok;
    const auto aktif = shiftAktifPerangkat();
    if (!aktif) {
        const double saran = kasAwalSaran();
        const auto kas = ShiftDialogs::bukaShift(user->namaPengguna, saran, shiftTerakhirDitutup());
        if (!kas)
            co_return ShiftGate::batal;
        const QVariantMap baris = barisBuka(*user, *kas, saran);
        // The row is built here and captured by copy, so the writer inserts exactly the row made
        // from the dialog's answer. The table is ensured on the writer's connection as well.
        const auto tulis = [baris](Database &d) {
            ShiftService::ensureTable(d);
            d.insert(ShiftService::kTable, baris);
        };
        co_await PenulisLatar::instance().tulis(tulis);
        co_return ShiftGate::ok;
    }
    const QVariant idUser = aktif->value(QStringLiteral("id_user"));
    if (!idUser.isNull() && idUser.toString() == user->idPengguna)
        co_return ShiftGate::ok;
    if (ShiftDialogs::shiftTerblokir(*aktif, isOwner()) && tutupShiftPaksa(*aktif))
        co_return co_await gerbangShiftLatar();
    co_return ShiftGate::terblokir;
}

QCoro::Task<bool> ShiftService::pastikanShiftTerbukaLatar()
{
    try {
        co_return co_await gerbangShiftLatar() == ShiftGate::ok;
    } catch (const std::exception &e) {
        // Logs the raw message but shows the user PesanEngine's reason, where the synchronous gate
        // shows the raw message.
        Console::line(QStringLiteral("⚠️ Shift: gagal membuka shift: ") + Teks::pesanDari(e));
        Snackbar::show(
            SnackMessage{QStringLiteral("Gagal Membuka Shift"), PesanEngine::alasan(e), Tone::Red, 3000, Qt::white, {}});
    }
    // Reached only after a caught exception, because the try returns on every other path.
    co_return false;
}

// --- closing -------------------------------------------------------------------------------

namespace {

std::optional<QVariantMap> barisShift(Database &d, const QString &id)
{
    // Reads on the connection it is given and, unlike shiftById, does not ensure the table;
    // tutupDi ensures it first.
    return satu(d.query(ShiftService::kTable, QStringLiteral("id = ?"), {id}, {}, 1));
}

struct HasilTutup {
    QVariantMap row;
    bool antre = false; // queued for the master: its send follows the commit
};

// The close on the connection `d`: checked, figured up to `waktuTutup` and written in one
// transaction, with its queue row for the master on a client till.
HasilTutup tutupDi(Database &d, const QString &catatan, const QString &id, double disetor, double uangFisik,
                   const QString &waktuTutup, const QDateTime &sekarang, bool antreLan)
{
    ShiftService::ensureTable(d);
    const auto row = barisShift(d, id);
    if (!row)
        throw ShiftError(QStringLiteral("Data shift tidak ditemukan"));
    // A closed shift keeps the figures it was closed with.
    if (row->value(QStringLiteral("status")).toString() != ShiftService::kBuka)
        throw ShiftError(QStringLiteral("Shift sudah ditutup"));

    // The figures are recomputed up to waktuTutup, so the stored row matches the sales as of the
    // close time.
    const QVariantMap r = ShiftService::hitungRingkasan(d, *row, waktuTutup);
    const double seharusnya =
        ShiftService::kasSeharusnya(r, ShiftService::angka(row->value(QStringLiteral("kas_awal"))));
    // The drawer remainder cannot go below zero. Counting 500000 and handing over 450000 leaves
    // 50000; handing over more than was counted leaves 0.
    const double sisa = std::max(0.0, uangFisik - disetor);
    // The master stores a till's shift by these same rules: what is closed here is never refused there.
    if (const auto salah =
            PeriksaShift::tutup({{QStringLiteral("waktu_buka"), row->value(QStringLiteral("waktu_buka"))},
                                 {QStringLiteral("waktu_tutup"), waktuTutup},
                                 {QStringLiteral("kas_awal"), row->value(QStringLiteral("kas_awal"))},
                                 {QStringLiteral("kas_penjualan"), r.value(QStringLiteral("kas"))},
                                 {QStringLiteral("bayar_kasbon"), r.value(QStringLiteral("bayar_kasbon"))},
                                 {QStringLiteral("pengeluaran"), r.value(QStringLiteral("pengeluaran"))},
                                 {QStringLiteral("kas_seharusnya"), seharusnya},
                                 {QStringLiteral("uang_fisik"), uangFisik},
                                 {QStringLiteral("selisih"), uangFisik - seharusnya},
                                 {QStringLiteral("disetor"), disetor},
                                 {QStringLiteral("sisa_laci"), sisa}},
                                sekarang))
        throw ShiftError(*salah);

    // The opening note and the closing note are joined with " | ", and blanks are skipped. Two
    // blank notes give an empty catatan.
    QStringList catatanGabung;
    for (const QString &c : {row->value(QStringLiteral("catatan")).toString().trimmed(), catatan.trimmed()})
        if (!c.isEmpty())
            catatanGabung << c;

    // bisaAntre turns false if the queue table cannot be made. The close then goes ahead with no
    // queue row and no send.
    bool bisaAntre = antreLan;
    if (antreLan) {
        // Made before the close's transaction, so the queue row can join it.
        try {
            LanSyncService::ensureTable(d);
        } catch (const std::exception &e) {
            Console::line(QStringLiteral("⚠️ Shift: gagal mengantre ke Master: ") + pesan(e));
            bisaAntre = false;
        }
    }

    const auto angka = [&r](const char *k) { return ShiftService::angka(r.value(QLatin1String(k))); };
    std::optional<QVariantMap> stored;
    d.transaction([&] {
        // The update is guarded by status = BUKA. When two closes race for one shift, only one of
        // them changes the row.
        const int changed = d.update(ShiftService::kTable,
                                     {
                                         {QStringLiteral("waktu_tutup"), waktuTutup},
                                         {QStringLiteral("updated_at"), waktuTutup},
                                         {QStringLiteral("status"), ShiftService::kTutup},
                                         {QStringLiteral("jml_transaksi"), qint64(std::llround(angka("jml")))},
                                         {QStringLiteral("omzet"), angka("omzet")},
                                         {QStringLiteral("kas_penjualan"), angka("kas")},
                                         {QStringLiteral("kasbon_baru"), angka("kasbon_baru")},
                                         {QStringLiteral("bayar_kasbon"), angka("bayar_kasbon")},
                                         {QStringLiteral("pengeluaran"), angka("pengeluaran")},
                                         {QStringLiteral("kas_seharusnya"), seharusnya},
                                         {QStringLiteral("uang_fisik"), uangFisik},
                                         {QStringLiteral("selisih"), uangFisik - seharusnya},
                                         {QStringLiteral("disetor"), disetor},
                                         {QStringLiteral("sisa_laci"), sisa},
                                         {QStringLiteral("catatan"), catatanGabung.join(QStringLiteral(" | "))},
                                     },
                                     QStringLiteral("id = ? AND status = ?"), {id, ShiftService::kBuka});
        // Zero rows changed tells apart a row that has vanished from one that another close
        // finished between the read above and this write.
        if (changed == 0) {
            if (!barisShift(d, id))
                throw ShiftError(QStringLiteral("Data shift tidak ditemukan"));
            throw ShiftError(QStringLiteral("Shift sudah ditutup"));
        }

        // Re-read after the update, so the queued row and the returned row carry the stored
        // values, the joined note among them.
        stored = barisShift(d, id);
        if (!stored)
            throw ShiftError(QStringLiteral("Data shift tidak ditemukan"));
        if (bisaAntre)
            antreKeMaster(d, *stored);
    });
    // stored is always set whenever the transaction returns without throwing.
    return {*stored, bisaAntre};
}

} // namespace

QVariantMap ShiftService::tutupShift(const QString &catatan, const QString &id, double disetor, double uangFisik)
{
    // Closes on the main connection. The send is scheduled only after tutupDi has committed.
    const HasilTutup h =
        tutupDi(db(), catatan, id, disetor, uangFisik, Clock::isoNow(), Clock::now(), LanSyncService::isClientMode());
    if (h.antre)
        kirimKeMaster(id);
    return h.row;
}

QCoro::Task<QVariantMap> ShiftService::tutupShiftLatar(QString catatan, QString id, double disetor, double uangFisik)
{
    // What the window knows (the clock, the till's mode) is taken here; the checks, the figures
    // and the write run on the writer's connection.
    const QString waktuTutup = Clock::isoNow();
    const QDateTime sekarang = Clock::now();
    const bool antreLan = LanSyncService::isClientMode();
    const auto tulis = [catatan, id, disetor, uangFisik, waktuTutup, sekarang, antreLan](Database &d) {
        return tutupDi(d, catatan, id, disetor, uangFisik, waktuTutup, sekarang, antreLan);
    };
    // The send is scheduled only once the writer's close has finished, and only if it queued the
    // row.
    const HasilTutup h = co_await PenulisLatar::instance().tulis(tulis);
    if (h.antre)
        kirimKeMaster(id);
    co_return h.row;
}

bool ShiftService::tutupShiftPaksa(const QVariantMap &shift)
{
    // Only the owner may close another cashier's drawer.
    if (!isOwner())
        return false;
    const auto user = SessionHelper::userAktif();
    // Another cashier's shift goes through the same closing dialog, with the owner's name as
    // paksaOleh, or "Owner" when there is no session user.
    return ShiftDialogs::tutupShift(shift, user ? user->namaPengguna : QStringLiteral("Owner"));
}

bool ShiftService::tutupShiftJikaAda()
{
    const auto user = SessionHelper::userAktif();
    // With no user there is nothing to close, so the logout may go on.
    if (!user)
        return true;
    std::optional<QVariantMap> aktif;
    try {
        aktif = shiftAktif(user->idPengguna);
    } catch (const std::exception &e) {
        // Without knowing the drawer the logout waits: nobody leaves an open shift behind unseen.
        Snackbar::show(SnackMessage{QStringLiteral("Gagal Menutup Shift"), pesan(e), Tone::Red, 3000, Qt::white, {}});
        return false;
    }
    if (!aktif)
        return true;
    // Returns the closing dialog's answer for the user's own shift. Without a port that answer is
    // false.
    return ShiftDialogs::tutupShift(*aktif, std::nullopt);
}

void ShiftService::tutupShiftDanKeluar()
{
    // The logout offers the shift close itself and stays put when the user keeps the shift.
    Registry::put<AuthController>()->logout();
}

void ShiftService::simpanDariClient(const QVariantMap &shift, const QVariant &perangkat)
{
    simpanDariClient(db(), shift, perangkat);
}

void ShiftService::simpanDariClient(Database &d, const QVariantMap &shift, const QVariant &perangkat)
{
    // Copies only the known columns, forces sumber to LAN, and keeps the shift's own perangkat
    // unless a device name is passed.
    QVariantMap row;
    for (const QString &k : kolom())
        if (shift.contains(k))
            row.insert(k, shift.value(k));
    // A client only ever hands over a shift it has closed.
    if (row.value(QStringLiteral("status")).toString() != kTutup)
        throw ShiftError(QStringLiteral("Master hanya menerima shift yang sudah ditutup"));
    row.insert(QStringLiteral("sumber"), kLan);
    // Only a non-empty string replaces perangkat. Any other value leaves whatever the client sent.
    if (perangkat.typeId() == QMetaType::QString && !perangkat.toString().isEmpty())
        row.insert(QStringLiteral("perangkat"), perangkat.toString());
    d.transaction([&] {
        // Only a row that came from a client may be replaced by a client: the master's own
        // shifts, open or closed, stay as the master wrote them.
        const QVariant sumber =
            d.scalar(QStringLiteral("SELECT COALESCE(sumber, 'LOKAL') FROM table_shift WHERE id = ?"),
                     {row.value(QStringLiteral("id"))});
        if (sumber.isValid() && sumber.toString() != kLan)
            throw ShiftBentrok(QStringLiteral("Shift ini milik Master sendiri dan tidak bisa ditimpa dari Client"));
        // A client resending the same id overwrites its earlier copy. The check and the replace
        // sit in one transaction.
        d.insert(kTable, row, Conflict::Replace);
    });
}

// --- texts and numbers ---------------------------------------------------------------------

QString ShiftService::rp(double amount)
{
    return Money::formatRupiah(amount);
}

double ShiftService::angka(const QVariant &value)
{
    return Teks::angka(value);
}

QString ShiftService::jam(const QVariant &value)
{
    // Missing, null or blank values show as "-".
    if (!value.isValid() || value.isNull())
        return QStringLiteral("-");
    const QString text = value.toString();
    if (text.trimmed().isEmpty())
        return QStringLiteral("-");
    // ISO with milliseconds is tried first, then plain ISO. Text that neither parses is shown as
    // it is; a parsed time prints as dd/MM/yy HH:mm.
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid())
        return text;
    return t.toString(QStringLiteral("dd/MM/yy HH:mm"));
}
