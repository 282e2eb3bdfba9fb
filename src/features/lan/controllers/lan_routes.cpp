#include "features/lan/controllers/lan_routes.h"

#include "core/async/utas_sendiri.h"
#include "core/database/database_helper.h"
#include "core/database/penulis_latar.h"
#include "core/money/money.h"
#include "core/util/teks_angka.h"
#include "features/lan/controllers/aliran_ping.h"
#include "features/lan/controllers/kunci_perangkat.h"
#include "features/lan/controllers/lan_json.h"
#include "features/lan/controllers/pembatas_pin.h"
#include "features/lan/controllers/periksa_angka.h"
#include "features/lan/controllers/preferensi_lan.h"
#include "features/lan/controllers/periksa_transaksi.h"
#include "features/lan_client/controllers/lan_deflate.h"
#include "features/lan_client/controllers/lan_sync_service.h"
#include "features/member/controllers/member_kredit.h"
#include "features/shift/controllers/shift_service.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "platform/snackbar.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QHash>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <malloc.h>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <utility>

namespace {

const QByteArray kJson = QByteArrayLiteral("application/json");
const QByteArray kTeks = QByteArrayLiteral("text/plain; charset=utf-8");

// A request that cannot be applied; its text goes back to the client as the error message.
class LanError : public std::runtime_error {
public:
    explicit LanError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

using Teks::pesanDari; // a LanError's what() is its message

QJsonObject bacaObjek(const QByteArray &body)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        throw LanError(QStringLiteral("Isi permintaan bukan objek JSON yang sah"));
    return doc.object();
}

// What a body may put into one column: its declared type and whether it must hold a value.
struct Kolom {
    QString tipe; // TEXT, REAL or INTEGER
    bool wajib = false;
};
using Skema = QHash<QString, Kolom>;

// The columns of one of the schema's tables, as the open file has them.
Skema skemaTabel(Database &db, const QString &table)
{
    if (!isPlainIdentifier(table))
        throw std::runtime_error("nama tabel tidak sah");
    Skema skema;
    for (const QVariantMap &c : db.rawQuery(QStringLiteral("PRAGMA table_info(") + table + QLatin1Char(')'))) {
        Kolom k;
        k.tipe = c.value(QStringLiteral("type")).toString().toUpper();
        k.wajib = c.value(QStringLiteral("notnull")).toInt() != 0 && c.value(QStringLiteral("dflt_value")).isNull();
        skema.insert(c.value(QStringLiteral("name")).toString(), k);
    }
    return skema;
}

// A finite JSON number, none for anything else (texts included: a number column takes numbers).
std::optional<double> angkaJson(const QJsonValue &v)
{
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        return std::nullopt;
    return v.toDouble();
}

bool bulat(double d)
{
    return d == std::floor(d) && std::fabs(d) <= 9007199254740992.0;
}

// Keeps the keys that are columns of the table and checks each value against its column:
// texts in text columns, finite numbers in number columns, whole numbers in integer columns,
// and a value in every column that must hold one; with `batas`, no number beyond ±batas.
// Refused before anything is written.
QVariantMap barisSah(const QJsonObject &obj, const Skema &skema, const QString &tempat, double batas = 0)
{
    QVariantMap row;
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        const auto k = skema.constFind(it.key());
        if (k == skema.constEnd())
            continue;
        const QJsonValue v = it.value();
        if (v.isNull()) {
            if (k->wajib)
                throw LanError(QStringLiteral("Kolom %1 pada %2 wajib diisi").arg(it.key(), tempat));
            row.insert(it.key(), QVariant());
            continue;
        }
        if (k->tipe == QLatin1String("TEXT")) {
            if (!v.isString())
                throw LanError(QStringLiteral("Kolom %1 pada %2 harus berupa teks").arg(it.key(), tempat));
            row.insert(it.key(), v.toString());
            continue;
        }
        const std::optional<double> d = angkaJson(v);
        if (!d)
            throw LanError(QStringLiteral("Kolom %1 pada %2 harus berupa angka").arg(it.key(), tempat));
        if (batas > 0 && std::fabs(*d) > batas)
            throw LanError(QStringLiteral("Kolom %1 pada %2 di luar batas wajar").arg(it.key(), tempat));
        if (k->tipe == QLatin1String("INTEGER")) {
            if (!bulat(*d))
                throw LanError(QStringLiteral("Kolom %1 pada %2 harus berupa bilangan bulat").arg(it.key(), tempat));
            row.insert(it.key(), qint64(*d));
        } else {
            row.insert(it.key(), *d);
        }
    }
    for (auto k = skema.constBegin(); k != skema.constEnd(); ++k)
        if (k->wajib && !row.contains(k.key()))
            throw LanError(QStringLiteral("Kolom %1 pada %2 wajib diisi").arg(k.key(), tempat));
    return row;
}

QString teksWajib(const QJsonObject &obj, const QString &kunci, const QString &tempat)
{
    const QJsonValue v = obj.value(kunci);
    if (!v.isString() || v.toString().trimmed().isEmpty())
        throw LanError(QStringLiteral("%1 tanpa %2").arg(tempat, kunci));
    return v.toString();
}

// No shop's sale, credit or stock comes near these; a body beyond them is crafted or broken.
using PeriksaAngka::kBatasRupiah;
constexpr double kBatasPoin = 1e9;
constexpr int kMaksBarisDetail = 2000;

// An amount of the body that may be left out (0) but never be negative or no number.
double nominalBody(const QJsonObject &req, const QString &kunci)
{
    const QJsonValue v = req.value(kunci);
    if (v.isUndefined() || v.isNull())
        return 0.0;
    const std::optional<double> d = angkaJson(v);
    if (!d)
        throw LanError(kunci + QStringLiteral(" harus berupa angka"));
    if (*d < 0)
        throw LanError(kunci + QStringLiteral(" tidak boleh negatif"));
    if (*d > kBatasRupiah)
        throw LanError(kunci + QStringLiteral(" di luar batas wajar"));
    return *d;
}

QString teksKunci(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isUndefined() || v.isNull())
        return QStringLiteral("null");
    return v.toVariant().toString();
}

void catatGagal(const QString &awal, const QString &pesan, const char *tempat)
{
    Console::line(awal + pesan + QLatin1Char('\n') + QStringLiteral("    di ") + QLatin1String(tempat));
}

} // namespace

namespace {

// The owner hears of a run of wrong PINs once, on the master's own screen.
void laporkanLedakanPin(const PembatasPin::Ledakan &ledakan)
{
    constexpr int kTampil = 5;
    QString dari = ledakan.alamat.mid(0, kTampil).join(QStringLiteral(", "));
    if (ledakan.alamat.size() > kTampil)
        dari += QStringLiteral(" dan %1 alamat lain").arg(ledakan.alamat.size() - kTampil);
    const QString pesan = QStringLiteral("%1 PIN salah dalam 1 menit dari %2. Pemeriksaan PIN diperlambat.")
                              .arg(ledakan.jumlah)
                              .arg(dari);
    Console::line(QStringLiteral("⛔ Percobaan PIN LAN salah berulang: ") + pesan);
    // The owner's screen belongs to the window's thread.
    OffThread::diUtasJendela(
        [pesan] { Snackbar::showWhite(QStringLiteral("Percobaan PIN LAN salah berulang"), pesan, Tone::Red, 8000); });
}

} // namespace

bool LanRoutes::pinCocok(const QString &dariClient, const QString &milikMaster)
{
    const QByteArray a = dariClient.trimmed().toUtf8();
    const QByteArray b = milikMaster.trimmed().toUtf8();
    // Comparing digests of equal length keeps the time free of where the texts first differ
    // and of how long the master's PIN is.
    const QByteArray ha = QCryptographicHash::hash(a, QCryptographicHash::Sha256);
    const QByteArray hb = QCryptographicHash::hash(b, QCryptographicHash::Sha256);
    unsigned char beda = 0;
    for (qsizetype i = 0; i < ha.size(); ++i)
        beda |= static_cast<unsigned char>(ha[i] ^ hb[i]);
    return (beda == 0) & !a.isEmpty() & !b.isEmpty();
}

std::optional<JawabanRute> LanRoutes::tolakPin(const QByteArray &pinHeader, const QString &alamat,
                                               const QByteArray &kunciHeader)
{
    PembatasPin &pembatas = PembatasPin::instance();
    // A paired till is known by its key, not by an address another device may take: its own
    // wrong PINs hold it back, nobody else's.
    const bool dikenal = KunciPerangkat::dikenal(kunciHeader);
    const QString pencatat =
        dikenal ? QStringLiteral("#") +
                      QString::fromLatin1(QCryptographicHash::hash(kunciHeader, QCryptographicHash::Sha256).toHex())
                : QString();
    if (const qint64 sisa = pembatas.sisaBlokirMs(dikenal ? pencatat : alamat); sisa > 0) {
        Console::line(QStringLiteral("⛔ Permintaan LAN dari ") + alamat +
                      QStringLiteral(" ditahan (terlalu banyak PIN salah)"));
        const qint64 detik = (sisa + 999) / 1000;
        return statusPesan(
            429, QStringLiteral("error"),
            QStringLiteral("Terlalu banyak PIN salah dari perangkat ini. Coba lagi dalam %1 detik.").arg(detik));
    }
    if (!dikenal && !pembatas.bolehPeriksa(alamat)) {
        Console::line(QStringLiteral("⛔ Permintaan LAN dari ") + alamat +
                      QStringLiteral(" ditahan (banyak PIN salah di jaringan)"));
        return statusPesan(429, QStringLiteral("error"),
                           QStringLiteral("Terlalu banyak PIN salah di jaringan ini. Coba lagi sebentar lagi."));
    }
    // Read through an object of this thread's own: the routes run on the server's thread.
    const QString milikMaster = PreferensiLan::getString(QStringLiteral("lan_pin"));
    if (pinCocok(QString::fromUtf8(pinHeader), milikMaster)) {
        pembatas.catatBenar(alamat);
        return std::nullopt;
    }
    // The address only: the PIN that was tried is never written anywhere.
    Console::line(QStringLiteral("🔒 PIN LAN ditolak dari ") + alamat);
    if (pembatas.catatSalah(alamat, pencatat))
        Console::line(QStringLiteral("⛔ ") + alamat +
                      QStringLiteral(" ditahan 60 detik setelah %1 PIN salah").arg(PembatasPin::kBatasSalah));
    if (const auto ledakan = pembatas.ambilLedakanBaru())
        laporkanLedakanPin(*ledakan);
    return statusPesan(403, QStringLiteral("error"), QStringLiteral("PIN LAN ditolak oleh Master"));
}

QString LanRoutes::alamatDari(const QHttpServerRequest &request)
{
    const QHostAddress a = request.remoteAddress();
    bool v4 = false;
    const quint32 ip = a.toIPv4Address(&v4);
    return v4 ? QHostAddress(ip).toString() : a.toString();
}

JawabanRute LanRoutes::json(int status, const QByteArray &body)
{
    return JawabanRute{status, kJson, body};
}

JawabanRute LanRoutes::statusPesan(int status, const QString &statusText, const QString &message)
{
    return json(status, LanJson::objek({{QStringLiteral("status"), LanJson::teks(statusText)},
                                        {QStringLiteral("message"), LanJson::teks(message)}}));
}

JawabanRute LanRoutes::gagalPing()
{
    return JawabanRute{500, kTeks, QByteArrayLiteral("Error: data Master tidak dapat dibaca")};
}

JawabanRute LanRoutes::ruteTidakAda()
{
    return JawabanRute{404, kTeks, QByteArrayLiteral("Route not found")};
}

JawabanRute LanRoutes::handlePing(BentukPing bentuk)
{
    try {
        // The whole answer at once, for a caller that keeps it: the compressed stream, held
        // whole; a client that takes no compression gets its text opened while it is sent.
        AliranPing aliran(DatabaseHelper::instance().database().reader(),
                          bentuk == BentukPing::gzip ? AliranPing::Bentuk::gzip : AliranPing::Bentuk::deflate);
        QByteArray body;
        for (QByteArray potong = aliran.berikutnya(); !potong.isEmpty(); potong = aliran.berikutnya())
            body.append(potong);
        JawabanRute j = json(200, body);
        switch (bentuk) {
        case BentukPing::deflate:
            j.contentEncoding = QByteArrayLiteral("deflate");
            break;
        case BentukPing::gzip:
            j.contentEncoding = QByteArrayLiteral("gzip");
            break;
        case BentukPing::polos:
            j.bukaDeflate = true;
            j.panjangTeks = aliran.panjangTeks();
            break;
        }
        return j;
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("⚠️ Gagal membaca data Master untuk LAN: ") + pesanDari(e));
        return gagalPing();
    }
}

bool LanRoutes::terimaEncoding(const QByteArray &acceptEncoding, QByteArrayView encoding)
{
    for (const QByteArray &bagian : acceptEncoding.split(',')) {
        const QList<QByteArray> isi = bagian.split(';');
        if (isi.first().trimmed().compare(encoding, Qt::CaseInsensitive) != 0)
            continue;
        // "deflate;q=0" declines it.
        for (qsizetype i = 1; i < isi.size(); ++i) {
            const QByteArray p = isi[i].trimmed();
            if (p.startsWith("q=") && p.mid(2).toDouble() <= 0)
                return false;
        }
        return true;
    }
    return false;
}

bool LanRoutes::terimaDeflate(const QByteArray &acceptEncoding)
{
    return terimaEncoding(acceptEncoding, "deflate");
}

BentukPing LanRoutes::bentukPing(const QByteArray &acceptEncoding)
{
    if (terimaDeflate(acceptEncoding))
        return BentukPing::deflate;
    return terimaEncoding(acceptEncoding, "gzip") ? BentukPing::gzip : BentukPing::polos;
}

namespace {

// What applying a client's sale skipped or cut, reported once it has committed.
struct CatatanTerapkan {
    QStringList barangHilang;
    bool memberHilang = false;
    double kelebihanBayarKasbon = 0; // repaid beyond the stored credit, not applied
    double potongKasbon = 0;
    double sisaKasbon = 0; // the stored credit plus this sale's own new credit
    qint64 kelebihanPoin = 0; // redeemed beyond the stored points, not applied
    qint64 poinTersimpan = 0;
    QString tanpaPelanggan; // credit or points no customer took, in words; empty for none
};

// The one customer a client's sale moves, named by the number the cashier chose: the live row
// the till named by id when it holds that number, else the oldest live row with the number
// (several customers may share one). Only where no live row holds the number any more (the
// owner changed it here since) does the id alone name the customer. A deleted customer's row
// takes no credit and no points.
QVariantMap pilihMember(Database &db, const QString &idBaris, const QString &noWa)
{
    const QString kolom = QStringLiteral("SELECT id, no_wa, kasbon_member, poin_member FROM table_member WHERE ");
    const QString hidup = QStringLiteral(" AND deleted_at IS NULL");
    if (!idBaris.isEmpty()) {
        const QList<QVariantMap> byId = db.rawQuery(kolom + QStringLiteral("id = ? AND no_wa = ?") + hidup, {idBaris, noWa});
        if (!byId.isEmpty())
            return byId.first();
    }
    const QList<QVariantMap> byNomor = db.rawQuery(
        kolom + QStringLiteral("no_wa = ?") + hidup + QStringLiteral(" ORDER BY created_at IS NULL, created_at, rowid LIMIT 1"),
        {noWa});
    if (!byNomor.isEmpty() || idBaris.isEmpty())
        return byNomor.value(0);
    return db.rawQuery(kolom + QStringLiteral("id = ?") + hidup, {idBaris}).value(0);
}

// Credit and points by the customers' own rules, against what the master holds now. The sale
// happened at the till and cannot be refused here any more: a repayment beyond the stored
// credit clears it, a redemption beyond the stored points uses them up, and both excesses are
// reported.
void terapkanKeMember(Database &db, const QVariantMap &m, double tambah, double potong, qint64 netPoin,
                      CatatanTerapkan &hasil, TransaksiClientMasuk &masuk)
{
    const QString id = m.value(QStringLiteral("id")).toString();
    const double kasbonLama = MemberKredit::angka(m.value(QStringLiteral("kasbon_member")));
    const qint64 poinLama = qint64(MemberKredit::angka(m.value(QStringLiteral("poin_member"))));
    const MemberKredit::Kredit k = MemberKredit::kredit(kasbonLama, tambah, potong);
    if (k.ditolak()) {
        hasil.kelebihanBayarKasbon = k.lebih;
        hasil.potongKasbon = potong;
        hasil.sisaKasbon = k.tampil;
    }
    const MemberKredit::Poin p = MemberKredit::poin(poinLama, std::max<qint64>(0, netPoin), std::max<qint64>(0, -netPoin));
    if (p.ditolak()) {
        hasil.kelebihanPoin = p.lebih;
        hasil.poinTersimpan = poinLama;
    }
    if (k.baru != kasbonLama || p.baru != poinLama) {
        MemberKredit::simpan(db, id, k.baru, p.baru);
        masuk.noWaMember = m.value(QStringLiteral("no_wa")).toString();
    }
}

// The units the master knows for one goods: its base unit and each of its packagings.
QHash<QString, double> satuanBarang(Database &db, const QString &idBarang)
{
    QHash<QString, double> satuan;
    const QVariant dasar = db.scalar(QStringLiteral("SELECT satuan_dasar FROM table_barang WHERE id = ?"), {idBarang});
    if (!dasar.isValid())
        return satuan;
    for (const QVariantMap &k : db.rawQuery(
             QStringLiteral("SELECT nama_kemasan, faktor_konversi FROM table_kemasan WHERE id_barang = ?"), {idBarang}))
        satuan.insert(k.value(QStringLiteral("nama_kemasan")).toString(),
                      Teks::angka(k.value(QStringLiteral("faktor_konversi")), 1));
    satuan.insert(dasar.toString(), 1.0);
    return satuan;
}

void laporkan(const CatatanTerapkan &hasil, const QString &noFaktur)
{
    for (const QString &id : hasil.barangHilang)
        Console::line(QStringLiteral("ℹ️ Barang ") + id +
                      QStringLiteral(" tidak ada di Master; stoknya dilewati (") + noFaktur + QLatin1Char(')'));
    if (hasil.memberHilang)
        Console::line(QStringLiteral("ℹ️ Pelanggan dengan nomor tersebut tidak ada di Master; kasbon dan poin "
                                     "dilewati (") +
                      noFaktur + QLatin1Char(')'));
    if (!hasil.tanpaPelanggan.isEmpty()) {
        Console::line(QStringLiteral("⚠️ ") + hasil.tanpaPelanggan);
        Snackbar::showWhite(QStringLiteral("Kasbon/Poin Client Tanpa Pelanggan"), hasil.tanpaPelanggan, Tone::Orange,
                            8000);
    }
    if (hasil.kelebihanBayarKasbon > 0) {
        const QString pesan =
            QStringLiteral("Transaksi %1: bayar kasbon %2 melebihi sisa kasbon di Master (%3). Kelebihan %4 tidak "
                           "dicatat.")
                .arg(noFaktur, Money::formatRupiah(hasil.potongKasbon), Money::formatRupiah(hasil.sisaKasbon),
                     Money::formatRupiah(hasil.kelebihanBayarKasbon));
        Console::line(QStringLiteral("⚠️ ") + pesan);
        Snackbar::showWhite(QStringLiteral("Kasbon Client Melebihi Sisa"), pesan, Tone::Orange, 6000);
    }
    if (hasil.kelebihanPoin > 0) {
        const QString pesan =
            QStringLiteral("Transaksi %1: tukar poin melebihi poin member di Master (%2). Kelebihan %3 poin tidak "
                           "dicatat.")
                .arg(noFaktur)
                .arg(hasil.poinTersimpan)
                .arg(hasil.kelebihanPoin);
        Console::line(QStringLiteral("⚠️ ") + pesan);
        Snackbar::showWhite(QStringLiteral("Poin Client Melebihi Sisa"), pesan, Tone::Orange, 6000);
    }
}

} // namespace

namespace {

// The answers of a write that could not run at all; the client keeps it and sends it again.
JawabanRute transaksiBelumTersimpan()
{
    return LanRoutes::statusPesan(500, QStringLiteral("error"),
                                  QStringLiteral("Transaksi belum bisa disimpan di Master. Coba kirim ulang nanti."));
}

JawabanRute shiftBelumTersimpan()
{
    return LanRoutes::statusPesan(500, QStringLiteral("error"),
                                  QStringLiteral("Shift belum bisa disimpan di Master. Coba kirim ulang nanti."));
}

} // namespace

TulisanRute LanRoutes::tulisSimpanTransaksi(Database &db, const QByteArray &body)
{
    QString noFaktur = QStringLiteral("null");
    TransaksiClientMasuk masuk;
    CatatanTerapkan hasil;
    try {
        const QJsonObject req = bacaObjek(body);
        const QJsonValue transaksiValue = req.value(QStringLiteral("transaksi"));
        if (!transaksiValue.isObject())
            throw LanError(QStringLiteral("Data transaksi tidak ada atau tidak sah"));
        QJsonObject transaksi = transaksiValue.toObject();
        noFaktur = teksKunci(transaksi.value(QStringLiteral("no_faktur")));
        Console::line(QStringLiteral("📥 Master menerima transaksi LAN: ") + noFaktur);

        // The sale's own id tells whether it is held already: two tills may post in the same
        // millisecond and give two different sales one invoice number.
        const QString idTransaksi = teksWajib(transaksi, QStringLiteral("id"), QStringLiteral("Data transaksi"));
        // Checked and written in one transaction: the reads share its lock instead of taking
        // one each, and nothing can come between the checks and the writes.
        bool sudahAda = false;
        db.transaction([&] {
            if (db.scalar(QStringLiteral("SELECT 1 FROM table_transaksi WHERE id = ? LIMIT 1"), {idTransaksi})
                    .isValid()) {
                sudahAda = true;
                return;
            }
            teksWajib(transaksi, QStringLiteral("no_faktur"), QStringLiteral("Data transaksi"));
            // A deleted sale's stock and credit must not move; it has no business on the master.
            const QJsonValue dihapus = transaksi.value(QStringLiteral("deleted_at"));
            if (!dihapus.isUndefined() && !dihapus.isNull())
                throw LanError(QStringLiteral("Transaksi yang sudah dihapus tidak diterima Master"));

            const QJsonValue detailValue = req.value(QStringLiteral("detail_transaksi"));
            if (!detailValue.isArray())
                throw LanError(QStringLiteral("Data detail_transaksi tidak ada atau tidak sah"));
            // Each line is held several times over while it is checked and written; a till's
            // sale has a few hundred at most.
            if (detailValue.toArray().size() > kMaksBarisDetail)
                throw LanError(
                    QStringLiteral("Transaksi dengan lebih dari %1 baris tidak diterima Master").arg(kMaksBarisDetail));
            QList<QJsonObject> detail;
            QSet<QString> idBaris;
            for (const QJsonValue &d : detailValue.toArray()) {
                if (!d.isObject())
                    throw LanError(QStringLiteral("Baris detail_transaksi tidak sah"));
                const QJsonObject baris = d.toObject();
                const QString tempat = QStringLiteral("Baris detail_transaksi ke-%1").arg(detail.size() + 1);
                const QString id = teksWajib(baris, QStringLiteral("id"), tempat);
                if (idBaris.contains(id) ||
                    db.scalar(QStringLiteral("SELECT 1 FROM table_detail_transaksi WHERE id = ? LIMIT 1"), {id})
                        .isValid())
                    throw LanError(tempat + QStringLiteral(" memakai id yang sudah ada"));
                idBaris.insert(id);
                if (baris.value(QStringLiteral("id_transaksi")) != QJsonValue(idTransaksi))
                    throw LanError(tempat + QStringLiteral(" milik transaksi lain"));
                teksWajib(baris, QStringLiteral("id_barang"), tempat);
                const std::optional<double> qty = angkaJson(baris.value(QStringLiteral("qty")));
                if (!qty || *qty <= 0)
                    throw LanError(tempat + QStringLiteral(": qty harus angka lebih dari 0"));
                detail << baris;
            }
            if (detail.isEmpty())
                throw LanError(QStringLiteral("Transaksi tanpa baris detail tidak diterima"));

            const QVariantMap pasangan = DatabaseHelper::getTenantAndDevice(db);
            const QString idTenant = pasangan.value(QStringLiteral("id_tenant")).toString();
            const QString idDevice = pasangan.value(QStringLiteral("id_device")).toString();
            transaksi.insert(QStringLiteral("id_tenant"), idTenant);
            transaksi.insert(QStringLiteral("id_device"), idDevice);
            // The master uploads its sales itself: whatever the till says, this one is not sent yet.
            transaksi.insert(QStringLiteral("is_sync"), 0);
            for (QJsonObject &d : detail) {
                if (d.contains(QStringLiteral("id_tenant")))
                    d.insert(QStringLiteral("id_tenant"), idTenant);
                if (d.contains(QStringLiteral("id_device")))
                    d.insert(QStringLiteral("id_device"), idDevice);
                d.insert(QStringLiteral("is_sync"), 0);
            }

            // Everything is read and checked before the first write.
            const QVariantMap barisTransaksi = barisSah(transaksi, skemaTabel(db, QStringLiteral("table_transaksi")),
                                                        QStringLiteral("transaksi"), kBatasRupiah);
            const Skema skemaDetail = skemaTabel(db, QStringLiteral("table_detail_transaksi"));
            QList<QVariantMap> barisDetail;
            for (const QJsonObject &d : detail)
                barisDetail << barisSah(d, skemaDetail,
                                        QStringLiteral("baris detail_transaksi ke-%1").arg(barisDetail.size() + 1),
                                        kBatasRupiah);

            QList<QPair<QString, double>> potongStok;
            const QJsonValue stokValue = req.value(QStringLiteral("stok_potong"));
            if (!stokValue.isUndefined() && !stokValue.isNull() && !stokValue.isObject())
                throw LanError(QStringLiteral("stok_potong harus berupa objek"));
            const QJsonObject stok = stokValue.toObject();
            for (auto it = stok.begin(); it != stok.end(); ++it) {
                const std::optional<double> jumlah = angkaJson(it.value());
                if (!jumlah || *jumlah < 0)
                    throw LanError(QStringLiteral("stok_potong untuk %1 harus angka 0 atau lebih").arg(it.key()));
                if (*jumlah > kBatasRupiah)
                    throw LanError(QStringLiteral("stok_potong untuk %1 di luar batas wajar").arg(it.key()));
                potongStok.append({it.key(), *jumlah});
            }

            const QJsonValue memberValue = req.value(QStringLiteral("id_member"));
            if (!memberValue.isUndefined() && !memberValue.isNull() && !memberValue.isString())
                throw LanError(QStringLiteral("id_member harus berupa teks"));
            const QString noWa = memberValue.toString();
            const bool adaMember = !noWa.isEmpty();
            // The customer's own row id, sent by newer tills beside the number (see
            // CheckoutService::bodyKirim); older tills send none.
            const QJsonValue barisMemberValue = req.value(QStringLiteral("id_member_row"));
            if (!barisMemberValue.isUndefined() && !barisMemberValue.isNull() && !barisMemberValue.isString())
                throw LanError(QStringLiteral("id_member_row harus berupa teks"));
            const QString idBarisMember = barisMemberValue.toString();
            const double tambahKasbon = nominalBody(req, QStringLiteral("tambah_kasbon"));
            const double potongKasbon = nominalBody(req, QStringLiteral("potong_kasbon"));
            qint64 netPoin = 0;
            const QJsonValue poinValue = req.value(QStringLiteral("net_poin"));
            if (!poinValue.isUndefined() && !poinValue.isNull()) {
                const std::optional<double> p = angkaJson(poinValue);
                if (!p || !bulat(*p))
                    throw LanError(QStringLiteral("net_poin harus berupa bilangan bulat"));
                if (std::fabs(*p) > kBatasPoin)
                    throw LanError(QStringLiteral("net_poin di luar batas wajar"));
                netPoin = qint64(*p);
            }

            // Stored with the stock cut the sale itself implies (an older till sends none: each
            // line takes its own quantity).
            const PeriksaTransaksi::Hasil periksa = PeriksaTransaksi::periksa(
                barisTransaksi, barisDetail, detail, {noWa, tambahKasbon, potongKasbon, netPoin, potongStok},
                PeriksaTransaksi::aturanPoin(db), [&db](const QString &id) { return satuanBarang(db, id); });
            if (periksa.salah)
                throw LanError(*periksa.salah);
            potongStok = periksa.potongStok;

            db.insert(QStringLiteral("table_transaksi"), barisTransaksi);
            for (const QVariantMap &d : barisDetail)
                db.insert(QStringLiteral("table_detail_transaksi"), d);
            // Goods are deleted for good: a till that was offline then still names them, and its
            // sale must reach the books all the same. The row is marked changed so that a later
            // cloud download does not put the old stock back.
            const QString sekarang = Clock::isoNow();
            // Each goods listed once, in the body's order (the lines may name one more than once).
            // Looked up in a set: a body may name hundreds of thousands, and a list searched on
            // every entry would hold the master's window for minutes.
            QSet<QString> disebut;
            for (const auto &[idBarang, jumlah] : potongStok) {
                const int diubah = db.execute(QStringLiteral("UPDATE table_barang SET stok = COALESCE(stok, 0) - ?, "
                                                             "updated_at = ?, is_sync = 0 WHERE id = ?"),
                                              {jumlah, sekarang, idBarang});
                if (disebut.contains(idBarang))
                    continue;
                disebut.insert(idBarang);
                (diubah == 0 ? hasil.barangHilang : masuk.idBarang) << idBarang;
            }
            if (tambahKasbon != 0.0 || potongKasbon != 0.0 || netPoin != 0) {
                const QVariantMap m = adaMember ? pilihMember(db, idBarisMember, noWa) : QVariantMap();
                hasil.memberHilang = adaMember && m.isEmpty();
                // Kept as the till made it, but the debt or points it carries are named.
                if (m.isEmpty())
                    hasil.tanpaPelanggan =
                        PeriksaTransaksi::tanpaPelanggan(noFaktur, noWa, tambahKasbon, potongKasbon, netPoin);
                else
                    terapkanKeMember(db, m, tambahKasbon, potongKasbon, netPoin, hasil, masuk);
            }
            masuk.idTransaksi = barisTransaksi.value(QStringLiteral("id")).toString();
        });
        if (sudahAda) {
            Console::line(QStringLiteral("ℹ️ Transaksi ") + noFaktur +
                          QStringLiteral(" sudah ada di Master, dilewati."));
            return statusPesan(200, QStringLiteral("success"), QStringLiteral("Transaksi sudah ada di Master"));
        }
        Console::line(QStringLiteral("🔥 Master sukses menyimpan transaksi dari LAN: ") + noFaktur);
    } catch (const LanError &e) {
        catatGagal(QStringLiteral("⚠️ Gagal menyimpan transaksi dari Client: "), e.message(),
                   "LanRoutes::tulisSimpanTransaksi");
        return statusPesan(400, QStringLiteral("error"), e.message());
    } catch (const std::exception &e) {
        // The database's own text names tables and statements: it stays in the log.
        catatGagal(QStringLiteral("⚠️ Gagal menyimpan transaksi dari Client: "), pesanDari(e),
                   "LanRoutes::tulisSimpanTransaksi");
        return statusPesan(
            500, QStringLiteral("error"),
            QStringLiteral("Transaksi %1 belum bisa disimpan di Master. Coba kirim ulang nanti.").arg(noFaktur));
    }
    JawabanRute jawaban =
        statusPesan(200, QStringLiteral("success"), QStringLiteral("Transaksi berhasil disimpan di Master"));
    if (!hasil.tanpaPelanggan.isEmpty())
        jawaban.body = LanJson::objek(
            {{QStringLiteral("status"), LanJson::teks(QStringLiteral("success"))},
             {QStringLiteral("message"), LanJson::teks(QStringLiteral("Transaksi berhasil disimpan di Master"))},
             {QStringLiteral("peringatan"), LanJson::teks(hasil.tanpaPelanggan)}});
    return {std::move(jawaban),
            [hasil, noFaktur, masuk] {
                laporkan(hasil, noFaktur);
                segarkanLayarMaster(masuk);
            }};
}

LanRoutes::SaatMasuk &LanRoutes::saatTransaksiClientMasuk()
{
    static SaatMasuk fn;
    return fn;
}

void LanRoutes::setSaatTransaksiClientMasuk(SaatMasuk segarkan)
{
    saatTransaksiClientMasuk() = std::move(segarkan);
}

namespace {
QList<TransaksiClientMasuk> &segarTertunda()
{
    static QList<TransaksiClientMasuk> antre;
    return antre;
}
} // namespace

void LanRoutes::segarkanLayarMaster(const TransaksiClientMasuk &masuk)
{
    // Started after the answer has gone out: the client waits for nothing but the write.
    QList<TransaksiClientMasuk> &antre = segarTertunda();
    antre.append(masuk);
    if (antre.size() == 1)
        QTimer::singleShot(kJedaSegarMs, QCoreApplication::instance(), &LanRoutes::segarkanLayarMasterSekarang);
}

void LanRoutes::segarkanLayarMasterSekarang()
{
    const QList<TransaksiClientMasuk> masuk = std::exchange(segarTertunda(), {});
    const auto &segarkan = saatTransaksiClientMasuk();
    if (masuk.isEmpty() || !segarkan)
        return;
    try {
        segarkan(masuk);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("⚠️ Gagal refresh UI Master: ") + pesanDari(e));
    }
}

void LanRoutes::buangSegarTertunda()
{
    segarTertunda().clear();
}

JawabanRute LanRoutes::handleProfil()
{
    try {
        Database db;
        DatabaseHelper::instance().database().reader().open(db);
        return handleProfil(db);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("⚠️ Gagal membaca profil toko untuk LAN: ") + pesanDari(e));
        return statusPesan(500, QStringLiteral("error"), QStringLiteral("Profil toko Master tidak dapat dibaca"));
    }
}

JawabanRute LanRoutes::handleProfil(Database &db)
{
    try {
        const RowSet rows = db.select(QStringLiteral("SELECT * FROM table_pengaturan LIMIT 1"));
        QList<QPair<QString, QByteArray>> profil;
        if (!rows.empty()) {
            const QVariantMap isi = LanProfileSync::ambilKolomProfil(rows.map(0));
            // Written in the columns' own order; a map would sort them.
            for (const QString &k : LanProfileSync::_kolomProfil())
                if (isi.contains(k))
                    profil.append({k, LanJson::nilai(isi.value(k))});
        }
        return json(200, LanJson::objek({{QStringLiteral("status"), LanJson::teks(QStringLiteral("success"))},
                                         {QStringLiteral("profil"), LanJson::objek(profil)}}));
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("⚠️ Gagal membaca profil toko untuk LAN: ") + pesanDari(e));
        return statusPesan(500, QStringLiteral("error"), QStringLiteral("Profil toko Master tidak dapat dibaca"));
    }
}

TulisanRute LanRoutes::tulisSimpanShift(Database &db, const QByteArray &body)
{
    try {
        const QJsonObject req = bacaObjek(body);
        const QJsonValue shiftValue = req.value(QStringLiteral("shift"));
        if (!shiftValue.isObject())
            throw LanError(QStringLiteral("Data shift tidak ada atau tidak sah"));
        const QJsonObject shift = shiftValue.toObject();
        // Without its id a resent shift would be stored a second time instead of replacing the first.
        teksWajib(shift, QStringLiteral("id"), QStringLiteral("Data shift"));
        if (shift.value(QStringLiteral("status")) != QJsonValue(ShiftService::kTutup))
            throw LanError(QStringLiteral("Master hanya menerima shift yang sudah ditutup"));
        ShiftService::ensureTable(db);
        const QVariantMap row =
            barisSah(shift, skemaTabel(db, ShiftService::kTable), QStringLiteral("shift"), kBatasRupiah);
        if (const auto salah = PeriksaAngka::shift(row))
            throw LanError(*salah);
        const QJsonValue perangkatValue = req.value(QStringLiteral("perangkat"));
        if (!perangkatValue.isUndefined() && !perangkatValue.isNull() && !perangkatValue.isString())
            throw LanError(QStringLiteral("perangkat harus berupa teks"));
        const QVariant perangkat = perangkatValue.isString() ? QVariant(perangkatValue.toString()) : QVariant();
        ShiftService::simpanDariClient(db, row, perangkat);
        Console::line(QStringLiteral("📥 Master menerima tutup shift dari LAN: ") +
                      row.value(QStringLiteral("nama_kasir")).toString());
        return statusPesan(200, QStringLiteral("success"), QStringLiteral("Shift tersimpan di Master"));
    } catch (const ShiftBentrok &e) {
        catatGagal(QStringLiteral("⚠️ Gagal menyimpan shift dari Client: "), e.message(),
                   "LanRoutes::tulisSimpanShift");
        return statusPesan(409, QStringLiteral("error"), e.message());
    } catch (const LanError &e) {
        catatGagal(QStringLiteral("⚠️ Gagal menyimpan shift dari Client: "), e.message(),
                   "LanRoutes::tulisSimpanShift");
        return statusPesan(400, QStringLiteral("error"), e.message());
    } catch (const ShiftError &e) {
        catatGagal(QStringLiteral("⚠️ Gagal menyimpan shift dari Client: "), e.message(),
                   "LanRoutes::tulisSimpanShift");
        return statusPesan(400, QStringLiteral("error"), e.message());
    } catch (const std::exception &e) {
        catatGagal(QStringLiteral("⚠️ Gagal menyimpan shift dari Client: "), pesanDari(e),
                   "LanRoutes::tulisSimpanShift");
        return shiftBelumTersimpan();
    }
}

QByteArray LanRoutes::headerDari(const QHttpServerRequest &request, QByteArrayView nama)
{
    for (const auto &[n, isi] : request.headers())
        if (n.compare(nama, Qt::CaseInsensitive) == 0)
            return isi;
    return {};
}

QByteArray LanRoutes::pinDari(const QHttpServerRequest &request)
{
    return headerDari(request, "X-Lan-Pin");
}

QByteArray LanRoutes::kunciDari(const QHttpServerRequest &request)
{
    return headerDari(request, KunciPerangkat::kHeader);
}

void LanRoutes::beriKunci(JawabanRute &jawaban, const QByteArray &kunciHeader)
{
    // An older till sends no key header and gets none: it goes on as before.
    if (kunciHeader.isEmpty() || KunciPerangkat::dikenal(kunciHeader))
        return;
    jawaban.kunciBaru = KunciPerangkat::terbitkan();
}

QByteArray LanRoutes::isiDikirim(const JawabanRute &jawaban)
{
    if (!jawaban.bukaDeflate)
        return jawaban.body;
    return LanDeflate::buka(jawaban.body);
}

namespace {

// Feeds one answer into its connection as the socket drains. Qt's own transfer from a device
// reads the next bit on every turn of the event loop, whether or not the socket has passed the
// last one on, so over a link slower than this machine the socket's buffer would come to hold
// a second copy of a large answer.
class PengirimJawaban : public QObject {
public:
    static constexpr qsizetype kPotong = 256 * 1024;
    static constexpr qint64 kPenuh = 1024 * 1024;

    // `isi` goes out as it is, or with `pembaca` the text it opens, a piece at a time.
    PengirimJawaban(QHttpServerResponder &&responder, QByteArray &&isi,
                    std::unique_ptr<LanDeflate::Pembaca> pembaca = nullptr)
        : QObject(responder.socket()), m_responder(std::move(responder)), m_isi(std::move(isi)),
          m_pembaca(std::move(pembaca))
    {
        QTcpSocket *s = m_responder.socket();
        connect(s, &QTcpSocket::bytesWritten, this, &PengirimJawaban::isiSoket);
        // A client that leaves early takes the rest of the answer with it.
        connect(s, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    }

    // Hands the socket the next pieces while its buffer is under kPenuh.
    void isiSoket()
    {
        if (m_menulis)
            return;
        QTcpSocket *s = m_responder.socket();
        if (s->state() != QAbstractSocket::ConnectedState) {
            selesai();
            return;
        }
        m_menulis = true;
        bool pertama = !m_mulai;
        m_mulai = true;
        try {
            do {
                if (m_pos >= m_isi.size() && m_pembaca) {
                    m_isi = m_pembaca->berikutnya(kPotong);
                    m_pos = 0;
                    if (m_isi.isEmpty())
                        m_pembaca.reset();
                }
                const qsizetype n = std::min(kPotong, m_isi.size() - m_pos);
                // The first write, empty or not, also ends the headers.
                if (n > 0 || pertama)
                    m_responder.writeBody(m_isi.constData() + m_pos, n);
                pertama = false;
                m_pos += n;
            } while ((m_pos < m_isi.size() || m_pembaca) && s->bytesToWrite() < kPenuh);
        } catch (const std::exception &e) {
            // The master's own answer does not open: the client sees a body cut short, never
            // a wrong one.
            Console::line(QStringLiteral("⚠️ Jawaban LAN terputus: ") + QString::fromUtf8(e.what()));
            m_menulis = false;
            s->abort();
            selesai();
            return;
        }
        m_menulis = false;
        if (m_pos >= m_isi.size() && !m_pembaca)
            selesai();
    }

private:
    void selesai()
    {
        // What is left is in the socket's buffer: the answer's memory goes back now, and the
        // connection closes as soon as that is out (one request per connection).
        QTcpSocket *s = m_responder.socket();
        disconnect(s, nullptr, this, nullptr);
        s->disconnectFromHost();
        m_isi = QByteArray();
        m_pembaca.reset();
        deleteLater();
    }

    QHttpServerResponder m_responder;
    QByteArray m_isi;
    std::unique_ptr<LanDeflate::Pembaca> m_pembaca;
    qsizetype m_pos = 0;
    bool m_menulis = false;
    bool m_mulai = false;
};

} // namespace

void LanRoutes::kirimBertahap(QHttpServerResponder &&responder, JawabanRute &&jawaban)
{
    std::unique_ptr<LanDeflate::Pembaca> pembaca;
    qint64 panjang = jawaban.body.size();
    if (jawaban.bukaDeflate) {
        panjang = jawaban.panjangTeks;
        pembaca = std::make_unique<LanDeflate::Pembaca>(std::exchange(jawaban.body, QByteArray()));
    }
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(jawaban.status));
    responder.writeHeader(QByteArrayLiteral("Content-Type"), jawaban.contentType);
    if (!jawaban.contentEncoding.isEmpty())
        responder.writeHeader(QByteArrayLiteral("Content-Encoding"), jawaban.contentEncoding);
    if (!jawaban.kunciBaru.isEmpty())
        responder.writeHeader(KunciPerangkat::kHeader, jawaban.kunciBaru);
    responder.writeHeader(QByteArrayLiteral("Content-Length"), QByteArray::number(panjang));
    // One request per connection, as every other answer says.
    responder.writeHeader(QByteArrayLiteral("Connection"), QByteArrayLiteral("close"));
    auto *pengirim = new PengirimJawaban(std::move(responder), std::move(jawaban.body), std::move(pembaca));
    pengirim->isiSoket();
}

namespace {

constexpr qsizetype kIsiBesar = 1024 * 1024;

void catatRute(const char *rute)
{
    if (const auto &hook = LanRoutes::hookRuteUji())
        hook(rute);
}

// The reader of the file as the program has it open now; throws while it is closed or
// locked for a restore.
Database::Reader pembacaKini()
{
    const std::optional<DatabaseHelper::Terbitan> t = DatabaseHelper::instance().terbitan();
    if (!t)
        throw DbError(QStringLiteral("Database Master sedang tidak terbuka"));
    return t->reader;
}

// The responder of a request whose write is running, held by its connection: a connection
// that closes takes it along, and the answer then has nowhere to go. The request is answered
// within LanRoutes::kBatasJawabMs whatever the write does, so the client reads the master's
// own answer before its time-out.
class MenungguTulis : public QObject {
public:
    MenungguTulis(QHttpServerResponder &&responder, QByteArray kunci, JawabanRute gagal)
        : QObject(responder.socket()), m_responder(std::move(responder)), m_kunci(std::move(kunci)),
          m_gagal(std::move(gagal))
    {
        m_batas.setSingleShot(true);
        connect(&m_batas, &QTimer::timeout, this, [this] {
            Console::line(QStringLiteral("⚠️ Penulisan permintaan LAN belum selesai; Client diminta mengirim ulang"));
            jawab(std::move(m_gagal));
        });
        m_batas.start(LanRoutes::kBatasJawabMs);
    }
    void jawab(JawabanRute &&jawaban)
    {
        if (m_dijawab)
            return;
        m_dijawab = true;
        m_batas.stop();
        LanRoutes::beriKunci(jawaban, m_kunci);
        LanRoutes::kirimBertahap(std::move(m_responder), std::move(jawaban));
        deleteLater();
    }

private:
    QHttpServerResponder m_responder;
    QByteArray m_kunci;
    JawabanRute m_gagal;
    QTimer m_batas;
    bool m_dijawab = false;
};

QCoro::Task<> tulisLaluJawab(QPointer<MenungguTulis> menunggu, std::function<TulisanRute(Database &)> tulis,
                             JawabanRute gagal)
{
    TulisanRute hasil;
    try {
        hasil = co_await PenulisLatar::instance().tulisDariLuar(tulis);
    } catch (const std::exception &e) {
        // The file cannot be opened, or is locked for a restore: nothing was written.
        Console::line(QStringLiteral("⚠️ Permintaan LAN belum bisa ditulis: ") + pesanDari(e));
        hasil = TulisanRute(std::move(gagal));
    }
    // What was written stays written, whether or not the client still waits for the answer;
    // what follows it (the owner's messages, the master's lists) runs on the window's thread.
    if (hasil.setelah) {
        OffThread::diUtasJendela([setelah = std::move(hasil.setelah)] {
            try {
                setelah();
            } catch (const std::exception &e) {
                Console::line(QStringLiteral("⚠️ Langkah setelah permintaan LAN gagal: ") + pesanDari(e));
            }
        });
    }
    if (!menunggu) {
        Console::line(QStringLiteral("ℹ️ Sambungan LAN tertutup sebelum jawabannya siap"));
        co_return;
    }
    menunggu->jawab(std::move(hasil.jawaban));
}

// Sends one answer made on a worker of the pool a piece at a time, as HTTP chunks, asking for
// the next piece only while the socket has room: a slow client holds one piece, never the
// whole answer, and a client that leaves takes the rest with it.
class PengirimAliran : public QObject {
public:
    static constexpr qint64 kPenuh = 1024 * 1024;
    static constexpr qsizetype kIris = 256 * 1024;

    PengirimAliran(QHttpServerResponder &&responder, std::shared_ptr<AliranPing> aliran, QByteArray jenis,
                   QByteArray encoding, QByteArray kunciBaru)
        : QObject(responder.socket()), m_responder(std::move(responder)), m_aliran(std::move(aliran)),
          m_jenis(std::move(jenis)), m_encoding(std::move(encoding)), m_kunciBaru(std::move(kunciBaru))
    {
        QTcpSocket *s = m_responder.socket();
        connect(s, &QTcpSocket::bytesWritten, this, &PengirimAliran::lanjut);
        connect(s, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    }

    void lanjut()
    {
        QTcpSocket *s = m_responder.socket();
        if (m_meminta || m_habis)
            return;
        if (s->state() != QAbstractSocket::ConnectedState) {
            deleteLater();
            return;
        }
        // The piece in hand goes to the socket a slice at a time, only while it has room.
        while (m_pos < m_potong.size() && s->bytesToWrite() < kPenuh) {
            const qsizetype n = std::min(kIris, m_potong.size() - m_pos);
            m_responder.writeBody(m_potong.constData() + m_pos, n);
            m_pos += n;
        }
        if (m_pos < m_potong.size() || s->bytesToWrite() >= kPenuh)
            return;
        if (!m_potong.isEmpty()) {
            m_responder.writeBody("\r\n", 2);
            m_potong = QByteArray();
            m_pos = 0;
        }
        if (m_mulai && m_aliran->selesai()) {
            m_habis = true;
            m_responder.writeBody("0\r\n\r\n", 5);
            disconnect(s, nullptr, this, nullptr);
            m_aliran.reset();
            s->disconnectFromHost();
            deleteLater();
            return;
        }
        m_meminta = true;
        minta(this, m_aliran);
    }

private:
    static QCoro::Task<> minta(QPointer<PengirimAliran> self, std::shared_ptr<AliranPing> aliran)
    {
        auto kerja = [aliran] { return aliran->berikutnya(); };
        QByteArray potong;
        QString gagal;
        try {
            potong = co_await offThread(kerja);
        } catch (const std::exception &e) {
            gagal = pesanDari(e);
        }
        if (self)
            self->terima(std::move(potong), gagal);
    }

    void terima(QByteArray &&potong, const QString &gagal)
    {
        m_meminta = false;
        QTcpSocket *s = m_responder.socket();
        if (!gagal.isEmpty()) {
            Console::line(QStringLiteral("⚠️ Gagal membaca data Master untuk LAN: ") + gagal);
            if (!m_mulai) {
                // Nothing has gone out yet: the client gets the route's own failure.
                m_habis = true;
                disconnect(s, nullptr, this, nullptr);
                LanRoutes::kirimBertahap(std::move(m_responder), LanRoutes::gagalPing());
                deleteLater();
                return;
            }
            // Cut short: the client never takes a partial answer for a whole one.
            m_habis = true;
            s->abort();
            deleteLater();
            return;
        }
        if (!m_mulai) {
            m_mulai = true;
            m_responder.writeStatusLine(QHttpServerResponder::StatusCode::Ok);
            m_responder.writeHeader(QByteArrayLiteral("Content-Type"), m_jenis);
            if (!m_encoding.isEmpty())
                m_responder.writeHeader(QByteArrayLiteral("Content-Encoding"), m_encoding);
            if (!m_kunciBaru.isEmpty())
                m_responder.writeHeader(KunciPerangkat::kHeader, m_kunciBaru);
            m_responder.writeHeader(QByteArrayLiteral("Transfer-Encoding"), QByteArrayLiteral("chunked"));
            m_responder.writeHeader(QByteArrayLiteral("Connection"), QByteArrayLiteral("close"));
        }
        if (!potong.isEmpty()) {
            const QByteArray awal = QByteArray::number(potong.size(), 16) + "\r\n";
            m_responder.writeBody(awal.constData(), awal.size());
            m_potong = std::move(potong);
            m_pos = 0;
        }
        lanjut();
    }

    QHttpServerResponder m_responder;
    std::shared_ptr<AliranPing> m_aliran;
    QByteArray m_jenis;
    QByteArray m_encoding;
    QByteArray m_kunciBaru;
    QByteArray m_potong; // the piece being sent, one HTTP chunk
    qsizetype m_pos = 0;
    bool m_meminta = false;
    bool m_mulai = false;
    bool m_habis = false;
};

// Runs `baca` on a worker of the pool, on a reader connection of its own, and answers with
// what it gives.
class MenungguBaca : public QObject {
public:
    explicit MenungguBaca(QHttpServerResponder &&responder, QByteArray kunci)
        : QObject(responder.socket()), m_responder(std::move(responder)), m_kunci(std::move(kunci))
    {
    }
    void jawab(JawabanRute &&jawaban)
    {
        LanRoutes::beriKunci(jawaban, m_kunci);
        LanRoutes::kirimBertahap(std::move(m_responder), std::move(jawaban));
        deleteLater();
    }

private:
    QHttpServerResponder m_responder;
    QByteArray m_kunci;
};

QCoro::Task<> bacaLaluJawab(QPointer<MenungguBaca> menunggu, std::function<JawabanRute(Database &)> baca,
                            JawabanRute gagal)
{
    auto kerja = [baca = std::move(baca), gagal]() -> JawabanRute {
        try {
            Database db;
            pembacaKini().open(db);
            return baca(db);
        } catch (const std::exception &e) {
            Console::line(QStringLiteral("⚠️ Database Master tidak dapat dibaca untuk LAN: ") + pesanDari(e));
            return gagal;
        }
    };
    JawabanRute jawaban = co_await offThread(kerja);
    if (menunggu)
        menunggu->jawab(std::move(jawaban));
}

} // namespace

std::function<void(const char *)> &LanRoutes::hookRuteUji()
{
    static std::function<void(const char *)> hook;
    return hook;
}

void LanRoutes::jawabSetelahTulis(const QHttpServerRequest &request, QHttpServerResponder &&responder,
                                  std::function<TulisanRute(Database &)> tulis, JawabanRute gagal)
{
    const QByteArray kunci = kunciDari(request);
    if (auto tolak = tolakPin(pinDari(request), alamatDari(request), kunci)) {
        kirimBertahap(std::move(responder), std::move(*tolak));
        return;
    }
    if (request.body().size() > kIsiBesar) {
        // What this thread freed while the body came in stays in its own heap, where the
        // writer's thread cannot reuse it: given back first, a large body's work is not held
        // twice over.
        tulis = [tulis = std::move(tulis)](Database &db) {
            malloc_trim(0);
            return tulis(db);
        };
    }
    // Not waited for: the server's thread goes back to its event loop while the write runs.
    tulisLaluJawab(new MenungguTulis(std::move(responder), kunci, gagal), std::move(tulis), gagal);
}

void LanRoutes::registerRoutes(QHttpServer &server)
{
    server.route(QStringLiteral("/api/ping"), QHttpServerRequest::Method::Get,
                 [](const QHttpServerRequest &req, QHttpServerResponder &&responder) {
                     catatRute("ping");
                     const QByteArray kunci = kunciDari(req);
                     if (auto tolak = tolakPin(pinDari(req), alamatDari(req), kunci)) {
                         kirimBertahap(std::move(responder), std::move(*tolak));
                         return;
                     }
                     std::optional<Database::Reader> pembaca;
                     try {
                         pembaca = pembacaKini();
                     } catch (const std::exception &e) {
                         Console::line(QStringLiteral("⚠️ Gagal membaca data Master untuk LAN: ") + pesanDari(e));
                         kirimBertahap(std::move(responder), gagalPing());
                         return;
                     }
                     AliranPing::Bentuk bentuk = AliranPing::Bentuk::polos;
                     QByteArray encoding;
                     switch (bentukPing(headerDari(req, "Accept-Encoding"))) {
                     case BentukPing::deflate:
                         bentuk = AliranPing::Bentuk::deflate;
                         encoding = QByteArrayLiteral("deflate");
                         break;
                     case BentukPing::gzip:
                         bentuk = AliranPing::Bentuk::gzip;
                         encoding = QByteArrayLiteral("gzip");
                         break;
                     case BentukPing::polos:
                         break;
                     }
                     JawabanRute berkunci;
                     beriKunci(berkunci, kunci);
                     auto *pengirim =
                         new PengirimAliran(std::move(responder), std::make_shared<AliranPing>(*pembaca, bentuk),
                                            QByteArrayLiteral("application/json"), encoding, berkunci.kunciBaru);
                     pengirim->lanjut();
                 });
    server.route(QStringLiteral("/api/simpan_transaksi"), QHttpServerRequest::Method::Post,
                 [](const QHttpServerRequest &req, QHttpServerResponder &&responder) {
                     catatRute("simpan_transaksi");
                     jawabSetelahTulis(
                         req, std::move(responder),
                         [body = req.body()](Database &db) { return tulisSimpanTransaksi(db, body); },
                         transaksiBelumTersimpan());
                 });
}

void registerShiftRoutes(QHttpServer &server)
{
    server.route(QStringLiteral("/api/profil"), QHttpServerRequest::Method::Get,
                 [](const QHttpServerRequest &req, QHttpServerResponder &&responder) {
                     catatRute("profil");
                     const QByteArray kunci = LanRoutes::kunciDari(req);
                     if (auto tolak = LanRoutes::tolakPin(LanRoutes::pinDari(req), LanRoutes::alamatDari(req), kunci)) {
                         LanRoutes::kirimBertahap(std::move(responder), std::move(*tolak));
                         return;
                     }
                     bacaLaluJawab(new MenungguBaca(std::move(responder), kunci),
                                   [](Database &db) { return LanRoutes::handleProfil(db); },
                                   LanRoutes::statusPesan(500, QStringLiteral("error"),
                                                          QStringLiteral("Profil toko Master tidak dapat dibaca")));
                 });
    server.route(QStringLiteral("/api/simpan_shift"), QHttpServerRequest::Method::Post,
                 [](const QHttpServerRequest &req, QHttpServerResponder &&responder) {
                     catatRute("simpan_shift");
                     LanRoutes::jawabSetelahTulis(
                         req, std::move(responder),
                         [body = req.body()](Database &db) { return LanRoutes::tulisSimpanShift(db, body); },
                         shiftBelumTersimpan());
                 });
}

// The till waits for the master's own answer, refusal included.
static_assert(LanSyncService::kBatasKirimMs > LanRoutes::kBatasJawabMs);
