/*
 * Keeps the list of members who owe credit (kasbon_member above zero), records their repayments
 * and gives a printed or WhatsApp proof of each one. The list is read on the window's thread by
 * fetchDebtors or off it by fetchDebtorsDiLatar, and is refreshed when a change notice touches
 * table_member; terimaMemberBerubah patches a single member in place instead. prosesBayarKasbon
 * checks the amount typed into bayar, reduces the stored credit and adds a history row on the
 * background writer, then asks m_ui which proof to give. The proofs are laid out to kLebar columns
 * for a 58 mm ESC/POS printer, or to 34-dash lines for WhatsApp. A print starts only when
 * sedangMencetak is false.
 */
#include "features/kasbon/controllers/kasbon_controller.h"

#include "core/database/baris_latar.h"
#include "core/database/database_helper.h"
#include "core/database/penulis_latar.h"
#include "core/database/pemberitahu_perubahan.h"
#include "core/database/pesan_engine.h"
#include "core/money/currency_input_formatter.h"
#include "core/money/money.h"
#include "core/util/teks_angka.h"
#include "features/member/controllers/member_berubah.h"
#include "features/member/controllers/member_kredit.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/snackbar.h"
#include "platform/url_launcher.h"

#include <QCoroTimer>
#include <QPointer>
#include <QUrl>
#include <QUuid>
#include <chrono>
#include <cmath>

namespace {
// kGaris34 rules off the WhatsApp text; kGaris32 is kLebar wide, so it fills exactly one receipt
// line.
const QString kGaris34 = QString(34, QLatin1Char('-'));
const QString kGaris32 = QString(KasbonController::kLebar, QLatin1Char('-'));
const QString kWebChat = QStringLiteral("https://wa.me/");

// A missing key gives an empty string, which the callers read as "leave this line out".
QString teks(const QVariantMap &m, const char *key)
{
    return m.value(QLatin1String(key)).toString();
}

// Both proofs use this, so the printed receipt and the WhatsApp text show the date in the same
// form.
QString tanggalStruk(const QDateTime &waktu)
{
    return waktu.toString(QStringLiteral("dd-MM-yyyy HH:mm"));
}
} // namespace

// The list is filled synchronously before the controller starts listening for change notices.
KasbonController::KasbonController(QObject *parent) : QObject(parent)
{
    fetchDebtors();
    // Credit moved by anyone (a sale here or at a client till, a download) shows at once.
    connect(&PemberitahuPerubahan::instance(), &PemberitahuPerubahan::berubah, this,
            &KasbonController::terimaPerubahan);
}

// A change that touches any other table is ignored.
void KasbonController::terimaPerubahan(const PerubahanTabel &p)
{
    if (p.menyentuh({QStringLiteral("table_member")}))
        fetchDebtorsDiLatar();
}

// Runs the same query as fetchDebtors, but off the window's thread through m_muat, and never sets
// isLoading. A failed read is only logged and the current list stays.
void KasbonController::fetchDebtorsDiLatar()
{
    try {
        muatBarisDiLatar(m_muat, this,
                         QStringLiteral("SELECT * FROM table_member WHERE kasbon_member > 0 ORDER BY nama_member ASC"),
                         [this](BarisLatar &m) {
                             if (m.ok)
                                 debtors.set(std::move(m.rows));
                             else
                                 Console::line(QStringLiteral("Gagal memuat data kasbon: ") + m.error);
                         });
    } catch (const std::exception &) {
        fetchDebtors(); // reports what failed
    }
}

void KasbonController::fetchDebtors()
{
    m_muat.drop(); // a read still running off the window's thread is older than this one
    // isLoading only covers the synchronous read.
    isLoading.set(true);
    try {
        debtors.set(DatabaseHelper::instance().database().rawQuery(
            QStringLiteral("SELECT * FROM table_member WHERE kasbon_member > 0 ORDER BY nama_member ASC")));
    } catch (const std::exception &e) {
        // On failure the previous list stays shown, and isLoading is still cleared below.
        Snackbar::show(QStringLiteral("Error DB"),
                       QStringLiteral("Gagal memuat data kasbon: ") + PesanEngine::alasan(e), Tone::Red);
    }
    isLoading.set(false);
}

void KasbonController::terimaMemberBerubah(const QString &noWa)
{
    // With no number there is nothing to match, so the list is left as it is.
    if (noWa.isEmpty())
        return;
    try {
        Database &db = DatabaseHelper::instance().database();
        // Each row's place in the list is the list's own condition, as SQLite decides it.
        const QList<QVariantMap> baru = db.rawQuery(
            QStringLiteral("SELECT *, kasbon_member > 0 AS _berutang FROM table_member WHERE no_wa = ?"), {noWa});
        // The helper column is taken out, so the stored rows have only table columns; its flag is
        // kept in berutang at the same index as the row in bersih.
        QList<QVariantMap> bersih;
        QList<bool> berutang;
        for (QVariantMap r : baru) {
            berutang << (r.take(QStringLiteral("_berutang")).toLongLong() != 0);
            bersih << r;
        }
        QList<QVariantMap> daftar = debtors.get();
        // The predicate looks up the row's index in bersih to find its flag, and value() gives
        // false for a row that is not found. When terapkan declines, control falls through to the
        // full fetch.
        if (MemberBerubah::terapkan(daftar, noWa, bersih, [&](const QVariantMap &row) {
                return berutang.value(bersih.indexOf(row));
            })) {
            debtors.set(std::move(daftar));
            return;
        }
    } catch (const std::exception &) {
        // The full fetch below reports what failed.
    }
    // Reached when the in-place patch did not apply or a query threw.
    fetchDebtors();
}

// A missing, non-numeric, NaN or infinite credit counts as 0.0.
double KasbonController::kreditDari(const QVariantMap &row)
{
    bool ok = false;
    const double v = row.value(QStringLiteral("kasbon_member")).toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

QCoro::Task<bool> KasbonController::prosesBayarKasbon(QVariantMap member, double total)
{
    // A second call while a payment is running returns false without touching anything.
    if (membayar.get())
        co_return false;
    const double amount = CurrencyInputFormatter::readValue(bayar.get());
    // Written as !(amount > 0) so that zero, negative and NaN amounts are all rejected.
    if (!(amount > 0)) {
        Snackbar::show(QStringLiteral("Peringatan"), QStringLiteral("Masukkan nominal pembayaran yang valid!"),
                       Tone::Orange);
        co_return false;
    }
    // Paying exactly the total is allowed. For example, with a total of 50000, an amount of 60000
    // is rejected and 50000 passes.
    if (Money::banding(amount, total) > 0) {
        Snackbar::show(QStringLiteral("Peringatan"), QStringLiteral("Nominal pembayaran melebihi total kasbon member!"),
                       Tone::Orange);
        co_return false;
    }
    // From the first co_await onwards the controller may be destroyed, so after the write it is
    // only reached through self.
    const QPointer<KasbonController> self(this);
    membayar.set(true);
    // Provisional figure, e.g. 50000 − 20000 = 30000; the writer's result replaces it.
    double remaining = total - amount;
    const QString idMember = teks(member, "id");
    bool ok = false;
    bool ditolak = false;
    try {
        // The reference is the current millisecond clock value with a "CR-" prefix.
        const QString noRef = QStringLiteral("CR-") + QString::number(Clock::nowMs());
        const QString tanggal = Clock::isoNow();
        const QVariantMap ids = DatabaseHelper::getTenantAndDevice();
        // Built here on the window's thread and captured by value by the writer lambda; each
        // payment gets a fresh UUID without braces.
        const QVariantMap riwayat{{QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                  {QStringLiteral("id_tenant"), ids.value(QStringLiteral("id_tenant"))},
                                  {QStringLiteral("id_device"), ids.value(QStringLiteral("id_device"))},
                                  {QStringLiteral("no_ref"), noRef},
                                  {QStringLiteral("tanggal"), tanggal},
                                  {QStringLiteral("id_member_row"), idMember},
                                  {QStringLiteral("nominal_bayar"), amount},
                                  {QStringLiteral("created_at"), tanggal},
                                  {QStringLiteral("is_sync"), 0}};
        // On the background writer: another connection holding the file never holds the window.
        const auto tulis = [idMember, amount, riwayat](Database &db) {
            // sisa is set inside the transaction and returned once it finishes.
            double sisa = 0.0;
            db.transaction([&] {
                // The stored credit decides, not the one shown when the list was loaded: the
                // customer may have repaid at the till since.
                sisa = MemberKredit::terapkan(db, idMember, 0.0, amount);
                // The repayment is booked under the customer's number as stored now.
                QVariantMap baris = riwayat;
                // The number is read inside the same transaction that has just changed the credit.
                baris.insert(QStringLiteral("id_member"),
                             db.scalar(QStringLiteral("SELECT no_wa FROM table_member WHERE id = ?"), {idMember})
                                 .toString());
                db.insert(QStringLiteral("table_riwayat_kasbon"), baris);
            });
            return sisa;
        };
        // remaining becomes the stored credit left after this payment, which can differ from total
        // − amount when the credit changed after the list was loaded.
        remaining = co_await PenulisLatar::instance().tulis(tulis);
        ok = true;
    } catch (const KreditDitolak &e) {
        Snackbar::show(QStringLiteral("Peringatan"), e.message(), Tone::Orange);
        ditolak = true;
    } catch (const std::exception &e) {
        Snackbar::show(QStringLiteral("Error"), QStringLiteral("Gagal memproses pembayaran: ") + PesanEngine::alasan(e),
                       Tone::Red);
    }
    // If the controller was destroyed during the write, nothing else is touched and only the
    // result is returned.
    if (!self)
        co_return ok;
    self->membayar.set(false);
    // A refusal means the credit on screen no longer matches the stored one, so the list is read
    // again.
    if (ditolak)
        self->fetchDebtorsDiLatar();
    if (!ok)
        co_return false;

    // Without m_ui no dialog is closed, and the proof choice below falls back to Lewati.
    if (self->m_ui)
        self->m_ui->tutupDialogBayar();
    self->bayar.set(QString());
    // The book follows the change notice as well; this read is for a book that is not listening.
    self->fetchDebtorsDiLatar();
    Snackbar::show(QStringLiteral("Sukses"), QStringLiteral("Pembayaran kasbon berhasil dicatat & masuk riwayat!"),
                   Tone::Green);

    // The proof is built from `member` as passed in, with the amount paid and the credit left from
    // the writer.
    switch (self->m_ui ? self->m_ui->pilihNota() : Nota::Lewati) {
    case Nota::CetakStruk:
        // self is checked again before each proof is started.
        if (self)
            self->cetakStrukKasbonDialog(member, amount, remaining);
        break;
    case Nota::KirimWA:
        if (self)
            self->kirimWAKasbon(member, amount, remaining);
        break;
    case Nota::Lewati:
        break;
    }
    co_return true;
}

// ---- proofs ----

QVariantMap KasbonController::profilToko()
{
    // Only the first settings row is used; an empty table gives all the fallbacks.
    const QList<QVariantMap> rows = DatabaseHelper::instance().database().rawQuery(
        QStringLiteral("SELECT nama_toko, alamat_toko, no_wa_toko, pesan_struk FROM table_pengaturan LIMIT 1"));
    const QVariantMap row = rows.isEmpty() ? QVariantMap() : rows.first();
    // A setting that is missing or empty is replaced by its fallback.
    auto nilai = [&](const char *key, const QString &fallback) {
        const QString v = row.value(QLatin1String(key)).toString();
        return v.isEmpty() ? fallback : v;
    };
    return {{QStringLiteral("nama_toko"), nilai("nama_toko", QStringLiteral("Warung Saya"))},
            {QStringLiteral("alamat_toko"), nilai("alamat_toko", QString())},
            {QStringLiteral("no_wa_toko"), nilai("no_wa_toko", QString())},
            {QStringLiteral("pesan_struk"), nilai("pesan_struk", QStringLiteral("Terima Kasih"))}};
}

QString KasbonController::formatRupiahStruk(double amount)
{
    // Whitespace around the formatted number is trimmed, so it sits directly after "Rp ".
    return Money::angka(amount).trimmed();
}

QString KasbonController::cMax(const QString &text)
{
    // Text at least kLebar long is cut to kLebar and is not centred.
    if (text.size() >= kLebar)
        return text.left(kLebar);
    // kiri is the width after left padding. With a kLebar of 32 and 10 characters of text it is 10
    // + 11 = 21, so there are 11 spaces before the text and 11 after.
    const int kiri = int(text.size()) + (kLebar - int(text.size())) / 2;
    return text.rightJustified(kiri, QLatin1Char(' ')).leftJustified(kLebar, QLatin1Char(' '));
}

QString KasbonController::lMax(const QString &text)
{
    // The result is always exactly kLebar characters wide.
    return text.size() < kLebar ? text.leftJustified(kLebar, QLatin1Char(' ')) : text.left(kLebar);
}

QString KasbonController::lrMax(const QString &label, const QString &value)
{
    QString kiri = label;
    // The label is shortened to leave one space before the value. With a kLebar of 32, a
    // 20-character value and a 15-character label, the label is cut to 11.
    if (label.size() + value.size() >= kLebar)
        kiri = label.left(qMax(0, kLebar - int(value.size()) - 1));
    // isi is at least label + 1, so a space always separates label and value. For "Total Kasbon"
    // (12) and a 9-character value, isi = max(13, 23) = 23, giving 32 columns.
    const int isi = qMax(int(kiri.size()) + 1, kLebar - int(value.size()));
    return kiri.leftJustified(isi, QLatin1Char(' ')) + value;
}

QString KasbonController::teksWA(const QVariantMap &profil, const QVariantMap &member, double paid, double remaining,
                                 const QDateTime &waktu)
{
    QString t;
    // Asterisks make WhatsApp show the text in bold.
    t += QStringLiteral("*") + teks(profil, "nama_toko").toUpper() + QStringLiteral("*\n");
    if (!teks(profil, "alamat_toko").isEmpty())
        t += teks(profil, "alamat_toko") + QLatin1Char('\n');
    if (!teks(profil, "no_wa_toko").isEmpty())
        t += QStringLiteral("Telp/WA: ") + teks(profil, "no_wa_toko") + QLatin1Char('\n');
    t += kGaris34 + QLatin1Char('\n');
    t += QStringLiteral("*BUKTI PEMBAYARAN KASBON*\n");
    t += kGaris34 + QLatin1Char('\n');
    t += QStringLiteral("Pelanggan : ") + teks(member, "nama_member") + QLatin1Char('\n');
    t += QStringLiteral("Tanggal   : ") + tanggalStruk(waktu) + QLatin1Char('\n');
    t += kGaris34 + QLatin1Char('\n');
    // The total is rebuilt as remaining + paid, which is the credit before this payment.
    t += QStringLiteral("Total Kasbon : Rp ") + formatRupiahStruk(remaining + paid) + QLatin1Char('\n');
    t += QStringLiteral("Bayar / Cicil: Rp ") + formatRupiahStruk(paid) + QLatin1Char('\n');
    t += QStringLiteral("Sisa Kasbon  : Rp ") + formatRupiahStruk(remaining) + QLatin1Char('\n');
    t += kGaris34 + QStringLiteral("\n\n");
    t += teks(profil, "pesan_struk");
    return t;
}

QByteArray KasbonController::bytesStruk(const QVariantMap &profil, const QVariantMap &member, double paid,
                                        double remaining, const QDateTime &waktu)
{
    using EscPos::Style;
    // Layout for 58 mm paper using the default printer profile.
    const EscPos::Builder b(EscPos::PaperSize::Mm58, EscPos::loadDefaultProfile());
    // Cleaned before the lines are laid out, so every line keeps its 32 columns.
    auto teks = [](const QVariantMap &m, const char *key) { return EscPos::teksCetak(::teks(m, key)); };
    QByteArray out;
    out += b.text(cMax(teks(profil, "nama_toko").toUpper()), Style::Bold);
    if (!teks(profil, "alamat_toko").isEmpty())
        out += b.text(cMax(teks(profil, "alamat_toko")));
    if (!teks(profil, "no_wa_toko").isEmpty())
        out += b.text(cMax(QStringLiteral("Telp/WA: ") + teks(profil, "no_wa_toko")));
    out += b.emptyLines(1);
    out += b.text(cMax(QStringLiteral("BUKTI PEMBAYARAN KASBON")), Style::Bold);
    out += b.text(kGaris32);
    out += b.text(lMax(QStringLiteral("Pelanggan : ") + teks(member, "nama_member")));
    out += b.text(lMax(QStringLiteral("Tanggal   : ") + tanggalStruk(waktu)));
    out += b.text(kGaris32);
    out += b.text(lrMax(QStringLiteral("Total Kasbon"), QStringLiteral("Rp ") + formatRupiahStruk(remaining + paid)));
    // Only the amount-paid line is printed bold.
    out += b.text(lrMax(QStringLiteral("Bayar / Cicil"), QStringLiteral("Rp ") + formatRupiahStruk(paid)), Style::Bold);
    out += b.text(lrMax(QStringLiteral("Sisa Kasbon"), QStringLiteral("Rp ") + formatRupiahStruk(remaining)));
    out += b.text(kGaris32);
    out += b.emptyLines(1);
    out += b.text(cMax(teks(profil, "pesan_struk")));
    out += b.emptyLines(2);
    return out;
}

QString KasbonController::nomorWA(const QString &nomor)
{
    return Teks::nomorWA(nomor);
}

void KasbonController::kirimWAKasbon(const QVariantMap &member, double paid, double remaining)
{
    const QString nomor = teks(member, "no_wa");
    // "-" is treated as no number, so nothing is sent.
    if (nomor.isEmpty() || nomor == QLatin1String("-"))
        return;
    QVariantMap profil;
    try {
        profil = profilToko();
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Gagal membaca profil toko: ") + PesanEngine::alasan(e));
        return;
    }
    // The number is normalised by Teks::nomorWA before it goes into the link.
    const QByteArray digits = nomorWA(nomor).toLatin1();
    // The second argument lists characters left unencoded; newlines, '&' and '?' in the text are
    // encoded, so they cannot break the query.
    const QByteArray encoded =
        QUrl::toPercentEncoding(teksWA(profil, member, paid, remaining, Clock::now()), QByteArrayLiteral("!*'()"));
    // The app link is tried first; the web link is opened only when that fails.
    if (UrlLauncher::open(QUrl::fromEncoded(QByteArrayLiteral("whatsapp://send?phone=") + digits + "&text=" + encoded)))
        return;
    UrlLauncher::open(QUrl::fromEncoded(kWebChat.toLatin1() + digits + "?text=" + encoded));
}

bool KasbonController::checkAndRequestBluetoothPermissions()
{
    const BluetoothPermissions p = BluetoothPrinter::requestPermissions();
    // Printing needs both the scan permission and the connect permission.
    return p.scan && p.connect;
}

namespace {
// Marks a print as running for as long as it lives; the controller may go meanwhile.
class TandaCetak {
public:
    // Sets the flag on creation; the destructor clears it only if the controller still exists.
    explicit TandaCetak(KasbonController *c) : m_c(c) { c->sedangMencetak.set(true); }
    ~TandaCetak()
    {
        if (m_c)
            m_c->sedangMencetak.set(false);
    }
    TandaCetak(const TandaCetak &) = delete;
    TandaCetak &operator=(const TandaCetak &) = delete;
    bool adaController() const { return !m_c.isNull(); }

private:
    QPointer<KasbonController> m_c;
};
} // namespace

QCoro::Task<> KasbonController::cetakStrukKasbonDialog(QVariantMap member, double paid, double remaining)
{
    // When a print is already running or permission is refused, it returns without any message.
    if (sedangMencetak.get() || !checkAndRequestBluetoothPermissions())
        co_return;
    const TandaCetak tanda(this);
    QList<BluetoothDevice> devices;
    try {
        // Any failure to list paired devices leaves an empty list for the picker.
        devices = co_await BluetoothPrinter::pairedDevices();
    } catch (...) {
        devices.clear();
    }
    // The controller may have been destroyed while the device list was awaited.
    if (!tanda.adaController())
        co_return;
    // No UI or no chosen printer means nothing is printed.
    const std::optional<QString> address = m_ui ? m_ui->pilihPrinter(devices) : std::nullopt;
    if (address && tanda.adaController())
        co_await cetakKe(std::move(member), *address, paid, remaining);
}

QCoro::Task<> KasbonController::eksekusiCetakKasbon(QVariantMap member, QString address, double paid, double remaining)
{
    // Same busy guard as the dialog path, for printing straight to a known address.
    if (sedangMencetak.get())
        co_return;
    const TandaCetak tanda(this);
    co_await cetakKe(std::move(member), std::move(address), paid, remaining);
}

QCoro::Task<> KasbonController::cetakKe(QVariantMap member, QString address, double paid, double remaining)
{
    // Copied before any await, so the delay below never reads the controller after it may be gone.
    const int jedaPutusMs = m_jedaPutusMs;
    if (!co_await BluetoothPrinter::connect(address)) {
        Snackbar::show(QStringLiteral("Gagal"), QStringLiteral("Gagal terhubung ke printer!"), Tone::Red);
        co_return;
    }
    try {
        // A failure to read the settings or build the bytes is logged and the printer is
        // disconnected straight away.
        const QByteArray bytes = bytesStruk(profilToko(), member, paid, remaining, Clock::now());
        BluetoothPrinter::write(bytes);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Gagal cetak kasbon: ") + PesanEngine::alasan(e));
        BluetoothPrinter::disconnect();
        co_return;
    }
    // The printer is still taking the bytes in: the link stays up a moment longer.
    co_await QCoro::sleepFor(std::chrono::milliseconds(jedaPutusMs));
    BluetoothPrinter::disconnect();
}
