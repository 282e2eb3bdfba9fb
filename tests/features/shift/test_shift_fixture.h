/*
 * Provides shared setup for the shift tests. A login writes the four session keys to Preferences.
 * Inserters put sale, kasbon payment, expense, member and shift rows straight into the
 * DatabaseHelper database under fixed tenant and device ids, and a helper counts shift rows.
 * Dialogs stands in for ShiftDialogs::Port: it installs itself on construction, answers each
 * dialog from queued or scripted replies, and logs every call. The shift helpers call
 * ShiftService::ensureTable before touching table_shift, so they work on a fresh database in any
 * order.
 */
#pragma once
// Shared pieces of the shift tests: a session, scripted shift dialogs and fixture rows
// written straight into the tables the figures read.
#include "core/database/database_helper.h"
#include "features/auth/controllers/session_helper.h"
#include "features/shift/controllers/shift_dialogs.h"
#include "features/shift/controllers/shift_service.h"
#include "platform/preferences.h"

#include <QQueue>
#include <QStringList>
#include <QUuid>
#include <functional>

namespace fx {

// Every helper writes through this one database, the same file the code under test reads, so
// fixture rows are visible to that code with no import step.
inline Database &db()
{
    return DatabaseHelper::instance().database();
}

// Role and jabatan default to a plain cashier; owner tests pass "OWNER" as the role.
inline void login(const QString &id, const QString &nama, const QString &role = QStringLiteral("KASIR"),
                  const QString &jabatan = QStringLiteral("Kasir"))
{
    Preferences::setValue(SessionHelper::kUserId, id);
    Preferences::setValue(SessionHelper::kNama, nama);
    Preferences::setValue(SessionHelper::kRole, role);
    Preferences::setValue(SessionHelper::kJabatan, jabatan);
}

// WithoutBraces gives the bare 36-character form used as the id of every fixture row.
inline QString uuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Times inside one test day: "10:30" -> "2026-03-02T10:30:00.000".
inline QString t(const QString &hhmm, const QString &sec = QStringLiteral("00.000"))
{
    // The seconds part defaults to whole seconds with milliseconds, e.g. t("09:05") gives
    // "2026-03-02T09:05:00.000"; passing "07" instead yields "2026-03-02T09:05:07" with no
    // milliseconds.
    return QStringLiteral("2026-03-02T") + hhmm + QLatin1Char(':') + sec;
}

// Inserts one sale row and returns its id. tanggal also fills created_at, and the member and
// deleted_at columns take whatever QVariant is passed, an empty one by default.
inline QString jual(const QString &kasir, const QString &tanggal, double grand, double bayar, double kembalian,
                    const QVariant &namaMember = {}, const QVariant &idMember = {}, const QVariant &deletedAt = {})
{
    const QString id = uuid();
    // Shared by every call in the process, so invoice numbers keep rising across tests: the first
    // sale is INV-0001, the twelfth INV-0012, and past 9999 the number grows to five digits.
    static int nomor = 0;
    db().insert(QStringLiteral("table_transaksi"),
                {{"id", id},
                 {"id_tenant", "08123456789"},
                 {"id_device", "08123456789-UTAMA"},
                 {"no_faktur", QStringLiteral("INV-%1").arg(++nomor, 4, 10, QLatin1Char('0'))},
                 {"tanggal", tanggal},
                 {"id_member", idMember},
                 {"nama_member", namaMember},
                 {"nama_kasir", kasir},
                 {"total_item", 1},
                 {"total_qty", 1.0},
                 {"grand_total", grand},
                 {"bayar", bayar},
                 {"kembalian", kembalian},
                 {"created_at", tanggal},
                 {"deleted_at", deletedAt}});
    return id;
}

// Inserts one kasbon payment row; createdAt fills both tanggal and created_at, and no id is
// returned.
inline void bayarKasbon(const QString &createdAt, double nominal, const QString &idMember, const QString &noRef,
                        const QVariant &idMemberRow = {})
{
    db().insert(QStringLiteral("table_riwayat_kasbon"), {{"id", uuid()},
                                                         {"id_member_row", idMemberRow},
                                                         {"id_tenant", "08123456789"},
                                                         {"id_device", "08123456789-UTAMA"},
                                                         {"no_ref", noRef},
                                                         {"tanggal", createdAt},
                                                         {"id_member", idMember},
                                                         {"nominal_bayar", nominal},
                                                         {"created_at", createdAt}});
}

// deletedAt lets a test write an expense row that already carries a deleted_at value.
inline void pengeluaran(const QString &createdAt, double nominal, const QString &keterangan,
                        const QVariant &deletedAt = {})
{
    db().insert(QStringLiteral("table_pengeluaran"), {{"id", uuid()},
                                                      {"id_tenant", "08123456789"},
                                                      {"id_device", "08123456789-UTAMA"},
                                                      {"tanggal", createdAt},
                                                      {"keterangan", keterangan},
                                                      {"nominal", nominal},
                                                      {"created_at", createdAt},
                                                      {"deleted_at", deletedAt}});
}

// Inserts a member with the fixed category ECER and returns its generated id.
inline QString member(const QString &noWa, const QString &nama)
{
    const QString id = uuid();
    db().insert(QStringLiteral("table_member"), {{"id", id},
                                                 {"id_tenant", "08123456789"},
                                                 {"id_device", "08123456789-UTAMA"},
                                                 {"no_wa", noWa},
                                                 {"nama_member", nama},
                                                 {"kategori_member", "ECER"}});
    return id;
}

// A shift row written directly; `extra` overrides the defaults.
inline QVariantMap shift(const QVariantMap &extra = {})
{
    // The defaults describe an open shift (status BUKA) of Budi, id_user u-budi, opened at 10:00
    // on the test day with kas_awal 100000.
    QVariantMap row{{"id", uuid()},
                    {"id_user", "u-budi"},
                    {"nama_kasir", "Budi"},
                    {"jabatan", "Kasir"},
                    {"waktu_buka", t("10:00")},
                    {"status", "BUKA"},
                    {"kas_awal", 100000.0},
                    {"catatan", ""},
                    {"perangkat", "Windows"},
                    {"sumber", "LOKAL"},
                    {"created_at", t("10:00")},
                    {"updated_at", t("10:00")}};
    // QVariantMap::insert replaces an existing key, so {{"status", "TUTUP"}} turns the default
    // BUKA into a closed shift; unknown keys are added as extra columns.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        row.insert(it.key(), it.value());
    ShiftService::ensureTable(db());
    db().insert(ShiftService::kTable, row);
    // The returned map is read back through ShiftService::shiftById rather than being the map just
    // built, so callers see the row as the service reads it; the optional is dereferenced without
    // a check.
    return *ShiftService::shiftById(row.value("id").toString());
}

// The where text is pasted into the SQL as it is, while its values travel in args; the default 1=1
// counts every shift.
inline int jumlahShift(const QString &where = QStringLiteral("1=1"), const QVariantList &args = {})
{
    ShiftService::ensureTable(db());
    return db().scalar(QStringLiteral("SELECT COUNT(*) FROM table_shift WHERE ") + where, args).toInt();
}

// Scripted answers for the three shift dialogs, with a log of what was opened.
class Dialogs : public ShiftDialogs::Port {
public:
    // Each bukaShift call takes the next queued answer; once the queue is empty it answers with no
    // value.
    QQueue<std::optional<double>> bukaAnswers; // none when empty
    QQueue<bool> blokirAnswers;                // false when empty
    // Left unset, every closing dialog answers false.
    std::function<bool(const QVariantMap &, const std::optional<QString> &)> onTutup;
    // Entries read "buka:<nama>", "blokir:<nama_kasir>" or "tutup:<nama_kasir>|<paksaOleh>", with
    // "<sendiri>" when no one forces the close.
    QStringList log;
    // Stays -1 until the first bukaShift call records the suggested amount.
    double saranTerakhir = -1;
    std::optional<QVariantMap> shiftTerakhir;
    bool isOwnerTerakhir = false;

    // The destructor clears the port only while it is still this object, so an earlier Dialogs
    // going away does not remove one installed later.
    Dialogs() { ShiftDialogs::setPort(this); }
    ~Dialogs() override
    {
        if (ShiftDialogs::port() == this)
            ShiftDialogs::setPort(nullptr);
    }

    std::optional<double> bukaShift(const QString &nama, double saran,
                                    const std::optional<QVariantMap> &terakhir) override
    {
        log << QStringLiteral("buka:") + nama;
        saranTerakhir = saran;
        shiftTerakhir = terakhir;
        return bukaAnswers.isEmpty() ? std::nullopt : bukaAnswers.dequeue();
    }
    bool shiftTerblokir(const QVariantMap &shift, bool isOwner) override
    {
        log << QStringLiteral("blokir:") + shift.value("nama_kasir").toString();
        isOwnerTerakhir = isOwner;
        return blokirAnswers.isEmpty() ? false : blokirAnswers.dequeue();
    }
    bool tutupShift(const QVariantMap &shift, const std::optional<QString> &paksaOleh) override
    {
        log << QStringLiteral("tutup:") + shift.value("nama_kasir").toString() + QLatin1Char('|') +
                   paksaOleh.value_or(QStringLiteral("<sendiri>"));
        return onTutup ? onTutup(shift, paksaOleh) : false;
    }
};

} // namespace fx
