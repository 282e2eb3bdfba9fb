/*
 * Keeps the customer list, the form shared by the add dialog and the detail panel, and the
 * selected customer in Rx values, reading table_member on the window's thread or through a
 * background load. Saves are built as lambdas and run by simpanDiLatar on the background writer:
 * each checks the number and inserts or updates in one transaction, and success triggers a
 * background refetch. `menyimpan` blocks a second save while one runs, and m_gagalMenulis tells
 * the panel a write failed. A sale that moves a customer's figures reaches the list through
 * terimaMemberBerubah, which patches rows in place or falls back to a full fetch.
 */
#include "features/member/controllers/member_controller.h"

#include "core/database/baris_latar.h"
#include "core/database/database_helper.h"
#include "core/database/penulis_latar.h"
#include "core/database/pesan_engine.h"
#include "core/money/currency_input_formatter.h"
#include "core/util/teks_angka.h"
#include "features/member/controllers/member_berubah.h"
#include "platform/clock.h"
#include "platform/snackbar.h"

#include <QPointer>
#include <QUuid>
#include <cmath>

namespace {
const QString kWajib = QStringLiteral("Nama dan Nomor WhatsApp wajib diisi!");
const QString kSudahTerdaftar = QStringLiteral("Nomor WhatsApp sudah terdaftar!");

// A number as the phone dials it: spaces, dashes, dots and brackets are only written for the eye.
const char *const kNomorPolos = "REPLACE(REPLACE(REPLACE(REPLACE(REPLACE(no_wa, ' ', ''), '-', ''), '.', ''), '(', ''), "
                                "')', '')";

// Strips the same five characters as kNomorPolos, so the bound parameter and the column compare
// alike: "0812-3456 (7890)" becomes "081234567890".
QString nomorPolos(const QString &nomor)
{
    QString out;
    for (QChar c : nomor)
        if (c != QLatin1Char(' ') && c != QLatin1Char('-') && c != QLatin1Char('.') && c != QLatin1Char('(') &&
            c != QLatin1Char(')'))
            out.append(c);
    return out;
}

// The refusal when another customer than `id` holds `nomor` as the WhatsApp hand-off dials it
// ("+62 812-3456-7890" is 081234567890); none when it is free.
std::optional<QString> nomorDipakai(Database &db, const QString &nomor, const QString &id)
{
    // First pass in SQL: stripped column against stripped input. An empty id binds NULL, so `id IS
    // NOT ?` excludes no row that has an id. `ORDER BY no_wa = ? DESC` puts a row stored with
    // exactly the typed text first, so the plain kSudahTerdaftar refusal wins when such a row
    // exists.
    QList<QVariantMap> rows =
        db.rawQuery(QStringLiteral("SELECT no_wa, nama_member FROM table_member WHERE ") + QLatin1String(kNomorPolos) +
                        QStringLiteral(" = ? AND id IS NOT ? ORDER BY no_wa = ? DESC LIMIT 1"),
                    {nomorPolos(nomor), id.isEmpty() ? QVariant() : QVariant(id), nomor});
    if (rows.isEmpty()) {
        // Second pass, only when stripping found nothing: every other customer's number is
        // compared as Teks::nomorWA gives it, which reads the whole table. An input for which
        // nomorWA gives empty text matches nothing, so two undialable numbers are never taken as
        // equal.
        const QString dial = Teks::nomorWA(nomor);
        for (const QVariantMap &r :
             db.rawQuery(QStringLiteral("SELECT no_wa, nama_member FROM table_member WHERE id IS NOT ?"),
                         {id.isEmpty() ? QVariant() : QVariant(id)}))
            if (!dial.isEmpty() && Teks::nomorWA(r.value(QStringLiteral("no_wa")).toString()) == dial) {
                rows << r;
                break;
            }
    }
    if (rows.isEmpty())
        return std::nullopt;
    const QVariantMap &r = rows.first();
    // The same text as stored gets the short refusal; a match written another way names the holder
    // and shows the number as stored, so the user sees why.
    if (r.value(QStringLiteral("no_wa")).toString() == nomor)
        return kSudahTerdaftar;
    return QStringLiteral("Nomor WA sudah dipakai oleh %1 (%2).")
        .arg(r.value(QStringLiteral("nama_member")).toString(), r.value(QStringLiteral("no_wa")).toString());
}
} // namespace

// The first read is synchronous, so the list is filled before the constructor returns.
MemberController::MemberController(QObject *parent) : QObject(parent)
{
    fetchMembers();
}

void MemberController::fetchMembers()
{
    m_muat.drop(); // a read still running off the window's thread is older than this one
    // isLoading is true only for the span of the read; a failure still clears it below.
    isLoading.set(true);
    try {
        members.set(DatabaseHelper::instance().database().rawQuery(
            QStringLiteral("SELECT * FROM table_member ORDER BY nama_member ASC")));
    } catch (const std::exception &e) {
        Snackbar::show(QStringLiteral("Error"), QStringLiteral("Gagal memuat data member: ") + PesanEngine::alasan(e),
                       Tone::Red);
    }
    isLoading.set(false);
}

void MemberController::fetchMembersDiLatar()
{
    // If the background read cannot even be started, the synchronous fetch runs instead.
    try {
        muatBarisDiLatar(m_muat, this, QStringLiteral("SELECT * FROM table_member ORDER BY nama_member ASC"),
                         [this](BarisLatar &m) {
                             if (m.ok)
                                 members.set(std::move(m.rows));
                             else
                                 Snackbar::show(QStringLiteral("Error"),
                                                QStringLiteral("Gagal memuat data member: ") + m.error, Tone::Red);
                         });
    } catch (const std::exception &) {
        fetchMembers(); // reports what failed
    }
}

void MemberController::muatUlang()
{
    fetchMembers();
    const QString id = selectedId();
    if (id.isEmpty())
        return;
    // The selection is refilled from the fresh row, which also overwrites the form with the stored
    // values; anything typed and not saved is lost.
    for (const QVariantMap &row : members.get())
        if (row.value(QStringLiteral("id")).toString() == id)
            return selectMember(row);
    // The selected id is gone from the table: the selection is dropped, while the form keeps its
    // last values.
    clearSelection();
}

void MemberController::terimaMemberBerubah(const QString &noWa)
{
    if (noWa.isEmpty())
        return;
    try {
        // Reads by the exact stored number. The predicate passed below accepts every row because
        // this list shows every customer.
        const QList<QVariantMap> baru = DatabaseHelper::instance().database().rawQuery(
            QStringLiteral("SELECT * FROM table_member WHERE no_wa = ?"), {noWa});
        QList<QVariantMap> daftar = members.get();
        // When terapkan refuses (a changed or shared name, or a listed row of the number missing
        // from `baru`), or the read throws, control reaches the full synchronous fetch.
        if (MemberBerubah::terapkan(daftar, noWa, baru, [](const QVariantMap &) { return true; })) {
            members.set(std::move(daftar));
            return;
        }
    } catch (const std::exception &) {
        // The full fetch below reports what failed.
    }
    fetchMembers();
}

void MemberController::resetForm()
{
    nama.set(QString());
    noWa.set(QString());
    alamat.set(QString());
    // The same defaults as the fields' initial values in the header: "-1" for no limit, ECER
    // prices.
    limitKasbon.set(QStringLiteral("-1"));
    kategori.set(QStringLiteral("ECER"));
}

QCoro::Task<bool> MemberController::addMember()
{
    // A second call while a save runs returns false without a message; the dialog's button is
    // disabled meanwhile too.
    if (menyimpan.get())
        co_return false;
    // A name or number of blanks would be stored as an empty text nobody can find again.
    if (nama.get().trimmed().isEmpty() || noWa.get().trimmed().isEmpty()) {
        Snackbar::show(QStringLiteral("Peringatan"), kWajib, Tone::Orange);
        co_return false;
    }
    // The coroutine can resume after the controller is destroyed, so every later access goes
    // through `self`.
    const QPointer<MemberController> self(this);
    menyimpan.set(true);
    m_gagalMenulis = false;
    const QString nomor = noWa.get().trimmed();
    // The id is made here on the window's thread. Category is stored upper-case, points and credit
    // start at 0, and is_sync 0 marks the row as not uploaded.
    QVariantMap baris{{QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                      {QStringLiteral("no_wa"), nomor},
                      {QStringLiteral("nama_member"), nama.get().trimmed()},
                      {QStringLiteral("alamat_member"), alamat.get().trimmed()},
                      {QStringLiteral("kategori_member"), kategori.get().trimmed().toUpper()},
                      {QStringLiteral("limit_kasbon"), limitDariTeks(limitKasbon.get())},
                      {QStringLiteral("poin_member"), 0},
                      {QStringLiteral("kasbon_member"), 0.0},
                      {QStringLiteral("created_at"), Clock::isoNow()},
                      {QStringLiteral("is_sync"), 0}};
    // On the background writer, the number's check in the same transaction as the insert:
    // another till's customer on that number, stored meanwhile, is refused too.
    auto tulis = [baris, nomor](Database &db) mutable {
        std::optional<QString> dipakai;
        db.transaction([&] {
            dipakai = nomorDipakai(db, nomor, QString());
            if (dipakai)
                return;
            // Tenant and device ids are read on the writer's own connection, in the same
            // transaction as the insert.
            const QVariantMap ids = DatabaseHelper::getTenantAndDevice(db);
            baris.insert(QStringLiteral("id_tenant"), ids.value(QStringLiteral("id_tenant")));
            baris.insert(QStringLiteral("id_device"), ids.value(QStringLiteral("id_device")));
            db.insert(QStringLiteral("table_member"), baris);
        });
        return dipakai;
    };
    // Refused and failed saves have already been shown by simpanDiLatar, so only success needs
    // handling here.
    const HasilSimpan hasil = co_await simpanDiLatar(self, tulis, QStringLiteral("Gagal menyimpan member: "));
    if (!self || hasil != HasilSimpan::tersimpan)
        co_return hasil == HasilSimpan::tersimpan;
    Snackbar::show(QStringLiteral("Sukses"), QStringLiteral("Member berhasil ditambahkan"), Tone::Green);
    self->resetForm();
    // The list reads again off the window's thread; the new row appears when that read arrives.
    self->fetchMembersDiLatar();
    co_return true;
}

QCoro::Task<MemberController::HasilSimpan>
MemberController::simpanDiLatar(QPointer<MemberController> self,
                                std::function<std::optional<QString>(Database &)> tulis, QString gagal)
{
    // Starts as gagal, so an exception from the writer leaves that result.
    HasilSimpan hasil = HasilSimpan::gagal;
    try {
        // The writer hands back the lambda's answer: a text means the rule refused the change and
        // nothing was written.
        const std::optional<QString> ditolak = co_await PenulisLatar::instance().tulis(tulis);
        hasil = ditolak ? HasilSimpan::ditolak : HasilSimpan::tersimpan;
        if (ditolak)
            Snackbar::show(QStringLiteral("Error"), *ditolak, Tone::Red);
    } catch (const std::exception &e) {
        Snackbar::show(QStringLiteral("Error"), gagal + PesanEngine::alasan(e), Tone::Red);
        // Only a thrown failure sets the flag; a refusal is a rule, not a failed write.
        if (self)
            self->m_gagalMenulis = true;
    }
    // Cleared on every outcome; without this the form would stay locked after a refusal or
    // failure.
    if (self)
        self->menyimpan.set(false);
    co_return hasil;
}

void MemberController::selectMember(const QVariantMap &row)
{
    selectedMember.set(row);
    nama.set(row.value(QStringLiteral("nama_member")).toString());
    noWa.set(row.value(QStringLiteral("no_wa")).toString());
    alamat.set(row.value(QStringLiteral("alamat_member")).toString());
    const QVariant kat = row.value(QStringLiteral("kategori_member"));
    // A NULL category shows as ECER, the form's default.
    kategori.set(kat.isNull() ? QStringLiteral("ECER") : kat.toString());
    // The limit passes through teksLimit, so a missing or unreadable stored limit shows as "-1".
    limitKasbon.set(teksLimit(row.value(QStringLiteral("limit_kasbon"))));
    // Runs a SUM query on the window's thread each time a customer is selected.
    totalBelanja.set(hitungTotalBelanja(row.value(QStringLiteral("no_wa")).toString()));
}

QCoro::Task<bool> MemberController::updateMemberDariPanel()
{
    // Needs a selected customer and no save running; otherwise nothing is checked or shown.
    if (!selectedMember.get() || menyimpan.get())
        co_return false;
    const QString id = selectedMember.get()->value(QStringLiteral("id")).toString();
    const QString nomorBaru = noWa.get().trimmed();
    m_gagalMenulis = false;
    if (nama.get().trimmed().isEmpty() || nomorBaru.isEmpty()) {
        Snackbar::show(QStringLiteral("Peringatan"), kWajib, Tone::Orange);
        // Required fields left blank: the warning is shown and the stored row is put back, so the
        // panel does not show blanks as if saved.
        tampilkanTersimpan(id);
        co_return false;
    }
    const QPointer<MemberController> self(this);
    menyimpan.set(true);
    const QVariantMap values{{QStringLiteral("no_wa"), nomorBaru},
                             {QStringLiteral("nama_member"), nama.get().trimmed()},
                             {QStringLiteral("alamat_member"), alamat.get().trimmed()},
                             {QStringLiteral("kategori_member"), kategori.get().trimmed().toUpper()},
                             {QStringLiteral("limit_kasbon"), limitDariTeks(limitKasbon.get())},
                             {QStringLiteral("updated_at"), Clock::isoNow()},
                             {QStringLiteral("is_sync"), 0}};
    auto tulis = [id, nomorBaru, values](Database &db) {
        std::optional<QString> dipakai;
        db.transaction([&] {
            // Credit and points follow the number: two customers on one number would share
            // every later sale and repayment, so moving to a number another customer holds
            // is refused. Keeping its own number is no move, even where a copy left two rows on it.
            const QString nomorTersimpan =
                db.scalar(QStringLiteral("SELECT no_wa FROM table_member WHERE id = ?"), {id}).toString();
            // Compared with the number stored now, not with the selected snapshot, so a customer
            // keeping its own number is never refused.
            dipakai = nomorBaru == nomorTersimpan ? std::nullopt : nomorDipakai(db, nomorBaru, id);
            if (dipakai)
                return;
            // By id: another row that shares the old number (brought by a pairing or a
            // download) is another customer. The edit must reach the upload and survive the
            // next download.
            if (db.update(QStringLiteral("table_member"), values, QStringLiteral("id = ?"), {id}) != 1)
                throw DbError(QStringLiteral("Data member tidak ditemukan"));
        });
        return dipakai;
    };
    const HasilSimpan hasil = co_await simpanDiLatar(self, tulis, QStringLiteral("Gagal memperbarui profil: "));
    // Refused or stored, the panel shows the stored row by its key at once; a failed write
    // keeps what was typed. The list reads again off the window's thread.
    if (!self || hasil == HasilSimpan::gagal)
        co_return hasil == HasilSimpan::tersimpan;
    if (hasil == HasilSimpan::tersimpan)
        Snackbar::show(QStringLiteral("Sukses"), QStringLiteral("Profil member berhasil diperbarui"), Tone::Green);
    self->tampilkanTersimpan(id);
    // A refused edit changed nothing, so the list is not read again.
    if (hasil != HasilSimpan::tersimpan)
        co_return false;
    self->fetchMembersDiLatar();
    co_return true;
}

void MemberController::tampilkanTersimpan(const QString &id)
{
    // The panel leaves edit mode: it must show what is stored, not what was refused.
    try {
        // Read synchronously by id; a missing row or any exception falls back to the selected
        // snapshot, which still resets the form to its last loaded values.
        const QList<QVariantMap> rows = DatabaseHelper::instance().database().rawQuery(
            QStringLiteral("SELECT * FROM table_member WHERE id = ?"), {id});
        if (!rows.isEmpty()) {
            selectMember(rows.first());
            return;
        }
    } catch (...) {
    }
    if (selectedMember.get())
        selectMember(*selectedMember.get());
}

QString MemberController::selectedId() const
{
    return selectedMember.get() ? selectedMember.get()->value(QStringLiteral("id")).toString() : QString();
}

double MemberController::parseRupiah(const QString &text)
{
    return CurrencyInputFormatter::readValue(text);
}

double MemberController::limitDariTeks(const QString &text)
{
    // Only the exact text "-1" means no limit; anything else, "" and "-" included, goes through
    // the money reader.
    return text == QLatin1String("-1") ? -1.0 : parseRupiah(text);
}

QString MemberController::teksLimit(const QVariant &stored)
{
    bool ok = false;
    // NULL, unreadable and non-finite limits all become -1, no limit.
    double v = stored.isNull() ? -1.0 : stored.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        v = -1.0;
    if (v == -1.0)
        return QStringLiteral("-1");
    // Whole rupiah with rounding and no grouping: 1500.6 becomes "1501".
    return QString::number(v, 'f', 0);
}

int MemberController::poinDari(const QVariantMap &row)
{
    bool ok = false;
    const double v = row.value(QStringLiteral("poin_member")).toDouble(&ok);
    // Truncates toward zero: 12.9 points become 12; unreadable or non-finite gives 0.
    return ok && std::isfinite(v) ? int(v) : 0;
}

double MemberController::kasbonDari(const QVariantMap &row)
{
    bool ok = false;
    const double v = row.value(QStringLiteral("kasbon_member")).toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

double MemberController::hitungTotalBelanja(const QString &noWa)
{
    try {
        const QVariant sum = DatabaseHelper::instance().database().scalar(
            QStringLiteral("SELECT SUM(grand_total) FROM table_transaksi WHERE id_member = ?"), {noWa});
        bool ok = false;
        const double v = sum.toDouble(&ok);
        return ok && std::isfinite(v) ? v : 0.0;
    } catch (...) {
        // Any read error shows as a total of 0, with no message.
        return 0.0;
    }
}
