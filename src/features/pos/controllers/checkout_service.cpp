#include "features/pos/controllers/checkout_service.h"

#include "core/database/database_helper.h"
#include "core/database/penulis_latar.h"
#include "core/database/pesan_engine.h"
#include "core/money/money.h"
#include "core/util/teks_angka.h"
#include "features/auth/controllers/session_helper.h"
#include "features/lan_client/controllers/lan_sync_service.h"
#include "features/member/controllers/member_kredit.h"
#include "features/pos/controllers/pos_controller.h"
#include "features/pos/controllers/receipt_service.h"
#include "features/shift/controllers/shift_service.h"
#include "features/sync/controllers/sync_controller.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "platform/snackbar.h"

#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <exception>
#include <stdexcept>

namespace {

using Teks::k;

constexpr auto &pesanError = Teks::pesanDari;

// After the commit the sale is stored: a later step that fails is written down and the
// checkout goes on, so the cashier is never invited to post the same cart again.
void langkah(const char *nama, const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("⚠️ Checkout: ") + QLatin1String(nama) + QStringLiteral(" gagal: ") +
                      pesanError(e));
    } catch (...) {
        Console::line(QStringLiteral("⚠️ Checkout: ") + QLatin1String(nama) + QStringLiteral(" gagal"));
    }
}

void gagalSistem(const QString &error)
{
    Snackbar::show(QStringLiteral("Error Sistem"), QStringLiteral("Gagal memproses transaksi: ") + error, Tone::Red);
}

double digitBayar(const QString &text)
{
    QString digits;
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    return digits.isEmpty() ? 0.0 : digits.toDouble();
}

// "Not waited for": runs once the current step has returned to the event loop.
void nanti(QObject *context, std::function<void()> fn)
{
    QTimer::singleShot(0, context, std::move(fn));
}

} // namespace

CheckoutService::CheckoutService(PosController *pos, QObject *parent) : QObject(parent), m_pos(pos)
{
    // Emptying the cart (the popup's finish, Esc on the till) starts a new sale.
    connect(&m_pos->keranjang, &RxSignal::changed, this, [this] {
        if (m_pos->keranjang.get().isEmpty())
            m_terposting.reset();
    });
}

CheckoutService *CheckoutService::instance()
{
    return Registry::put<CheckoutService>([] { return new CheckoutService(Registry::put<PosController>()); });
}

CheckoutFigures CheckoutService::hitungAngka(bool isKasbon, double potongKasbon) const
{
    CheckoutFigures f;
    f.bayar = digitBayar(m_pos->bayarController.get());
    f.grandTotal = m_pos->grandTotal();
    f.poinDitukar = m_pos->pakaiPoin.get() ? m_pos->poinDitukar() : 0;
    f.poinDiperoleh = m_pos->poinDiperoleh(f.grandTotal);
    if (m_pos->hasMember())
        f.kasbonLalu = Teks::angka(m_pos->selectedMember.get().value(k("kasbon_member")), 0);
    f.kekurangan = Money::bulat(f.grandTotal - f.bayar);
    double kembali = f.bayar - f.grandTotal;
    if (kembali < 0)
        kembali = 0;
    if (potongKasbon > 0)
        kembali -= potongKasbon;
    f.kembalian = Money::bulat(kembali);
    f.kasbonBaru = isKasbon ? f.kekurangan : 0.0;
    return f;
}

QVariantMap CheckoutService::hitungStokPotong(const QList<QVariantMap> &lines)
{
    QVariantMap out;
    for (const QVariantMap &l : lines) {
        const QString id = l.value(k("id_barang")).toString();
        const double base = Teks::angka(l.value(k("qty")), 1) * Teks::angka(l.value(k("faktor_konversi")), 1);
        out[id] = out.value(id).toDouble() + base;
    }
    return out;
}

namespace {
// Marks a posting as running for as long as it lives, on the service (`flag`, a member of
// `owner`) and on the till.
class Memproses {
public:
    Memproses(QObject *owner, bool &flag, PosController *pos) : m_owner(owner), m_flag(flag), m_pos(pos)
    {
        m_flag = true;
        if (m_pos)
            m_pos->menyimpan.set(true);
    }
    ~Memproses()
    {
        if (m_owner)
            m_flag = false;
        if (m_pos)
            m_pos->menyimpan.set(false);
    }
    Memproses(const Memproses &) = delete;
    Memproses &operator=(const Memproses &) = delete;

private:
    QPointer<QObject> m_owner;
    bool &m_flag;
    QPointer<PosController> m_pos;
};
} // namespace

QCoro::Task<bool> CheckoutService::eksekusiTransaksiLatar(bool isKasbon, double potongKasbon)
{
    if (m_sedangMemproses || !m_pos)
        co_return false;
    QPointer<CheckoutService> self = this;
    std::optional<Memproses> memproses(std::in_place, this, m_sedangMemproses, m_pos);
    // A new cart's first sale may open the shift: that write goes through the background
    // writer too, and a failure leaves the cart as it was.
    if (!m_terposting && !m_pos->keranjang.get().isEmpty()) {
        const bool terbuka = co_await ShiftService::pastikanShiftTerbukaLatar();
        if (!self || !m_pos || !terbuka)
            co_return false;
    }
    const std::optional<Rencana> r = siapkan(isKasbon, potongKasbon, false);
    if (!r)
        co_return false;
    const Rencana rencana = *r;
    auto kerja = [rencana](Database &db) { return simpan(db, rencana); };
    QString gagalAntre;
    std::exception_ptr gagal;
    try {
        gagalAntre = co_await PenulisLatar::instance().tulis(kerja);
    } catch (...) {
        gagal = std::current_exception();
    }
    // The service lives for the run; a test that drops it gets nothing more.
    if (!self || !m_pos)
        co_return false;
    memproses.reset();
    if (gagal) {
        gagalSimpan(gagal);
        co_return false;
    }
    setelahSimpan(rencana, gagalAntre);
    co_return true;
}

std::optional<CheckoutService::Rencana> CheckoutService::siapkan(bool isKasbon, double potongKasbon, bool gerbang)
{
    if (m_terposting) {
        // This cart is stored already: show its sale again instead of posting it twice.
        if (!m_pos->keranjang.get().isEmpty()) {
            langkah("membuka popup", [&] { bukaPopup(m_terposting->popup); });
            return std::nullopt;
        }
        m_terposting.reset();
    }
    if (m_pos->keranjang.get().isEmpty())
        return std::nullopt;

    try {
        if (gerbang && !ShiftService::pastikanShiftTerbuka())
            return std::nullopt;
    } catch (const std::exception &e) {
        gagalSistem(pesanError(e));
        return std::nullopt;
    }

    // The sale posts the figures the cashier saw (the points redeemed among them); the stored
    // figures only decide whether they still hold, inside the sale's transaction. The receipt's
    // earlier credit is the one stored now, not the one read when the customer was chosen.
    CheckoutFigures f = hitungAngka(isKasbon, potongKasbon);
    if (m_pos->hasMember()) {
        m_pos->refreshSelectedMember(m_pos->selectedMember.get().value(k("no_wa")).toString());
        f.kasbonLalu = Teks::angka(m_pos->selectedMember.get().value(k("kasbon_member")), 0);
    }
    if (isKasbon && !m_pos->hasMember()) {
        Snackbar::show(QStringLiteral("Gagal!"),
                       QStringLiteral("Pelanggan Umum wajib bayar lunas. Pilih Member untuk kasbon."), Tone::Red);
        return std::nullopt;
    }
    Rencana r;
    r.f = f;
    r.isKasbon = isKasbon;
    r.potongKasbon = potongKasbon;
    r.noFaktur = QStringLiteral("TRX-") + QString::number(Clock::nowMs());
    r.namaKasir = SessionHelper::namaKasir();
    r.idTransaksi = QUuid::createUuid().toString(QUuid::WithoutBraces);
    r.antreLan = Preferences::getBool(k("is_client_mode"));
    r.lines = m_pos->keranjang.get();
    if (m_pos->hasMember())
        r.member = m_pos->selectedMember.get();
    // One reading of the clock: a sale's tanggal equals its created_at.
    r.now = Clock::isoNow();
    try {
        const QVariantMap td = DatabaseHelper::getTenantAndDevice();
        r.tenant = td.value(k("id_tenant"));
        r.device = td.value(k("id_device"));
    } catch (...) {
        gagalSimpan(std::current_exception());
        return std::nullopt;
    }
    return r;
}

void CheckoutService::gagalSimpan(std::exception_ptr gagal)
{
    try {
        std::rethrow_exception(gagal);
    } catch (const KreditDitolak &e) {
        // The repayment from the change, or the points redeemed, are above what the customer
        // holds now: nothing is stored, and the till shows the customer's current figures.
        const bool poin = dynamic_cast<const PoinDitolak *>(&e) != nullptr;
        Snackbar::show(QStringLiteral("Peringatan"),
                       (poin ? QStringLiteral("Tukar poin ditolak: ") : QStringLiteral("Potong kasbon ditolak: ")) +
                           e.message(),
                       Tone::Orange);
        m_pos->refreshSelectedMember(m_pos->selectedMember.get().value(k("no_wa")).toString());
        Q_EMIT transaksiDitolak();
    } catch (const std::exception &e) {
        gagalSistem(PesanEngine::alasan(e));
    } catch (...) {
        gagalSistem(QStringLiteral("kesalahan tidak dikenal"));
    }
}

QString CheckoutService::simpan(Database &db, const Rencana &r)
{
    const CheckoutFigures &f = r.f;
    const QList<QVariantMap> &lines = r.lines;
    const bool member = !r.member.isEmpty();
    const QVariantMap &row = r.member;
    const QVariant noWa = member ? row.value(k("no_wa")) : QVariant();
    double totalQty = 0;
    for (const QVariantMap &l : lines)
        totalQty += Teks::angka(l.value(k("qty")), 0);
    const QString &now = r.now;
    QString gagalAntre;
    if (r.antreLan) {
        // Made before the sale's transaction, so the queue row can join it.
        try {
            LanSyncService::ensureTable(db);
        } catch (const std::exception &e) {
            gagalAntre = pesanError(e);
        }
    }

    db.transaction([&] {
        db.insert(k("table_transaksi"), {{k("id"), r.idTransaksi},
                                         {k("id_tenant"), r.tenant},
                                         {k("id_device"), r.device},
                                         {k("no_faktur"), r.noFaktur},
                                         {k("id_member"), member ? noWa.toString() : QVariant()},
                                         {k("nama_member"), member ? row.value(k("nama_member")) : QVariant()},
                                         {k("nama_kasir"), r.namaKasir},
                                         {k("total_item"), int(lines.size())},
                                         {k("total_qty"), totalQty},
                                         {k("grand_total"), f.grandTotal},
                                         {k("bayar"), f.bayar},
                                         {k("kembalian"), f.kembalian},
                                         {k("tanggal"), now},
                                         {k("created_at"), now},
                                         {k("is_sync"), 0}});
        QHash<QString, double> faktorBaris;
        for (const QVariantMap &l : lines) {
            const double faktor = Teks::angka(l.value(k("faktor_konversi")), 1);
            const QString idBaris = QUuid::createUuid().toString(QUuid::WithoutBraces);
            faktorBaris.insert(idBaris, faktor);
            db.insert(k("table_detail_transaksi"),
                      {{k("id"), idBaris},
                       {k("id_tenant"), r.tenant},
                       {k("id_device"), r.device},
                       {k("id_transaksi"), r.idTransaksi},
                       {k("id_barang"), l.value(k("id_barang")).toString()},
                       {k("satuan"), l.value(k("satuan")).toString()},
                       {k("qty"), Teks::angka(l.value(k("qty")), 0)},
                       {k("harga_jual"), Teks::angka(l.value(k("harga_jual")), 0)},
                       {k("harga_modal"), Teks::angka(l.value(k("harga_modal_dasar")), 0) * faktor},
                       {k("subtotal"), Teks::angka(l.value(k("subtotal")), 0)},
                       {k("is_sync"), 0}});
            // Unconditional: the stock may fall below 0. The row counts as changed here, so the
            // next upload carries the stock and a cloud download keeps it.
            db.execute(k("UPDATE table_barang SET stok = stok - ?, updated_at = ?, is_sync = 0 WHERE id = ?"),
                       {Teks::angka(l.value(k("qty")), 1) * faktor, now, l.value(k("id_barang")).toString()});
        }
        // One customer, by id, against the credit stored now: the till's figure may be older
        // than a repayment made in the credit book since.
        const QString idMember = row.value(k("id")).toString();
        if (member)
            MemberKredit::terapkan(db, idMember, r.isKasbon ? f.kekurangan : 0.0, std::max(0.0, r.potongKasbon),
                                   f.poinDiperoleh, f.poinDitukar);
        // A client till's queue row commits with the sale, so a crash right after the commit
        // still leaves it waiting for the master. Its own savepoint: a failure to queue keeps
        // the sale and is reported after the commit.
        if (r.antreLan && gagalAntre.isEmpty()) {
            try {
                db.transaction([&] {
                    antreKeMaster(db, r.idTransaksi, r.noFaktur, member ? QVariant(noWa.toString()) : QVariant(),
                                  member ? f.poinDiperoleh - f.poinDitukar : 0, hitungStokPotong(lines), f.kasbonBaru,
                                  r.potongKasbon, member ? idMember : QString(), faktorBaris);
                });
            } catch (const std::exception &e) {
                gagalAntre = pesanError(e);
            }
        }
    });
    return gagalAntre;
}

void CheckoutService::setelahSimpan(const Rencana &r, const QString &gagalAntre)
{
    const bool member = !r.member.isEmpty();
    const QString noWa = member ? r.member.value(k("no_wa")).toString() : QString();
    const QString idTransaksi = r.idTransaksi;
    const QString noFaktur = r.noFaktur;
    const bool antreLan = r.antreLan;
    // The sale was queued in its own transaction; what is left is the send.
    nanti(this, [=] {
        Console::line(QStringLiteral("🔎 LAN cek → isClient=") + (antreLan ? k("true") : k("false")) +
                      QStringLiteral(", master_ip=\"") + Preferences::getString(k("master_ip")) + QLatin1Char('"'));
        if (antreLan)
            kirimAntrean(idTransaksi, noFaktur, gagalAntre);
    });
    QPointer<PosController> pos = m_pos.data();
    nanti(this, [pos] {
        if (pos)
            langkah("ringkasan hari ini", [&] { pos->loadSummaryData(); });
    });
    // The screens that show sales take the new one (the history its one row, the right panel
    // its figures), each after this event and on its own, so one failing spoils no other.
    for (const Pengikut &ikut : pengikutTerposting())
        nanti(this, [ikut, idTransaksi] { langkah(ikut.nama, [&] { ikut.jalan(idTransaksi); }); });
    if (member)
        langkah("membaca ulang member", [&] { m_pos->refreshSelectedMember(noWa); });

    SuccessPopupArgs args;
    args.noFaktur = noFaktur;
    args.lines = r.lines;
    args.profil = ReceiptService::getProfilTokoLokal(); // the defaults when it cannot be read
    args.namaKasir = r.namaKasir;
    args.grandTotal = r.f.grandTotal;
    args.bayar = r.f.bayar;
    args.potongKasbon = r.potongKasbon;
    args.kasbonBaru = r.f.kasbonBaru;
    args.kasbonLalu = r.f.kasbonLalu;
    // From here this cart is the stored sale: a second End/Enter only shows it again.
    m_terposting = Posted{args};
    langkah("membuka popup", [&] { bukaPopup(args); });

    langkah("upload cloud", [&] {
        SyncController *sync = Registry::put<SyncController>();
        QPointer<SyncController> s = sync;
        nanti(this, [s] {
            if (s)
                langkah("upload cloud", [&] { s->uploadTransaksiTertunda(); });
        });
    });
    Q_EMIT transaksiTersimpan(noFaktur);
}

QList<CheckoutService::Pengikut> &CheckoutService::pengikutTerposting()
{
    static QList<Pengikut> semua;
    return semua;
}

void CheckoutService::bukaPopup(const SuccessPopupArgs &args)
{
    if (m_opener)
        m_opener(args);
}

void CheckoutService::selesaiTransaksi()
{
    m_terposting.reset();
    if (m_pos)
        m_pos->kosongkanTransaksi();
}

QVariantMap CheckoutService::bodyKirim(const QVariantMap &header, const QList<QVariantMap> &lines,
                                       const QVariant &idMember, double tambahKasbon, double potongKasbon, int netPoin,
                                       const QVariantMap &stokPotong, const QString &idBarisMember)
{
    QVariantList detail;
    for (const QVariantMap &l : lines)
        detail << l;
    const bool adaMember = idMember.isValid() && !idMember.isNull();
    return {{k("transaksi"), header},
            {k("detail_transaksi"), detail},
            {k("id_member"), adaMember ? idMember.toString() : QVariant()},
            {k("id_member_row"), adaMember && !idBarisMember.isEmpty() ? QVariant(idBarisMember) : QVariant()},
            {k("tambah_kasbon"), tambahKasbon},
            {k("potong_kasbon"), potongKasbon},
            {k("net_poin"), netPoin},
            {k("stok_potong"), stokPotong}};
}

void CheckoutService::antreKeMaster(Database &db, const QString &idTransaksi, const QString &noFaktur,
                                    const QVariant &idMember, int netPoin, const QVariantMap &stokPotong,
                                    double tambahKasbon, double potongKasbon, const QString &idBarisMember,
                                    const QHash<QString, double> &faktorBaris)
{
    // By its id: invoice numbers are not unique.
    const QList<QVariantMap> header =
        db.rawQuery(k("SELECT * FROM table_transaksi WHERE id = ? LIMIT 1"), {idTransaksi});
    if (header.isEmpty())
        throw std::runtime_error("transaksi " + noFaktur.toStdString() + " tidak ditemukan di DB lokal");
    QList<QVariantMap> lines =
        db.rawQuery(k("SELECT * FROM table_detail_transaksi WHERE id_transaksi = ?"), {idTransaksi});
    for (QVariantMap &l : lines)
        if (const auto f = faktorBaris.constFind(l.value(k("id")).toString()); f != faktorBaris.constEnd())
            l.insert(k("faktor_konversi"), *f);
    LanSyncService::enqueueDi(
        db, idTransaksi, noFaktur,
        bodyKirim(header.first(), lines, idMember, tambahKasbon, potongKasbon, netPoin, stokPotong, idBarisMember),
        k("transaksi"));
}

QCoro::Task<> CheckoutService::kirimAntrean(QString idTransaksi, QString noFaktur, QString gagalAntre)
{
    if (!gagalAntre.isEmpty()) {
        Console::line(QStringLiteral("⚠️ LAN: gagal mencatat antrean sync: ") + gagalAntre);
        Snackbar::show(QStringLiteral("LAN Gagal"), QStringLiteral("Gagal mencatat antrean sync: ") + gagalAntre,
                       Tone::Red);
        co_return;
    }
    LanKirimHasil hasil = LanKirimHasil::tidakTerjangkau;
    try {
        hasil = co_await LanSyncService::kirim(idTransaksi);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("⚠️ LAN: kirim gagal: ") + pesanError(e));
    }
    if (hasil == LanKirimHasil::sukses) {
        Console::line(QStringLiteral("🚀 Transaksi LAN berhasil disetor ke Master PC! (") + noFaktur + QLatin1Char(')'));
        QTimer::singleShot(0, [] { LanProfileSync::tarikDariMaster(false); });
        // Kept by the master, but what no customer there could take is the cashier's to settle.
        if (const QString catatan = LanSyncService::catatanMaster(idTransaksi); !catatan.isEmpty())
            Snackbar::show(QStringLiteral("Kasbon/Poin Tidak Tercatat di Master"), catatan, Tone::Orange, 8000);
        co_return;
    }
    // A refusal says why (a changed PIN, a wait, the master's own reason); the sale stays queued.
    const QString alasan = hasil == LanKirimHasil::ditolak ? LanSyncService::alasanDitolak(idTransaksi) : QString();
    if (!alasan.isEmpty()) {
        Snackbar::show(QStringLiteral("Ditolak Master"), alasan, Tone::Orange, 6000);
        co_return;
    }
    Snackbar::show(QStringLiteral("Belum Terkirim ke Master"),
                   QStringLiteral("Transaksi tersimpan di HP. Buka menu Riwayat lalu tekan \"Sync Semua\" saat Master "
                                  "sudah terjangkau."),
                   Tone::Orange, 4000);
}
