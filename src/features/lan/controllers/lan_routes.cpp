#include "features/lan/controllers/lan_routes.h"

#include "core/database/database_helper.h"
#include "features/lan/controllers/lan_json.h"
#include "features/lan_client/controllers/lan_sync_service.h"
#include "features/shift/controllers/shift_service.h"
#include "platform/console.h"
#include "platform/preferences.h"
#include "platform/registry.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <cmath>
#include <stdexcept>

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

QString pesanDari(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const DbError *>(&e))
        return db->message();
    if (const auto *lan = dynamic_cast<const LanError *>(&e))
        return lan->message();
    return QString::fromUtf8(e.what());
}

QJsonObject bacaObjek(const QByteArray &body)
{
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        throw LanError(QStringLiteral("Isi permintaan bukan objek JSON yang sah"));
    return doc.object();
}

// The columns of one of the schema's tables, as the open file has them.
QSet<QString> kolomTabel(Database &db, const QString &table)
{
    if (!isPlainIdentifier(table))
        throw LanError(QStringLiteral("Nama tabel tidak sah"));
    QSet<QString> kolom;
    for (const QVariantMap &c : db.rawQuery(QStringLiteral("PRAGMA table_info(") + table + QLatin1Char(')')))
        kolom.insert(c.value(QStringLiteral("name")).toString());
    return kolom;
}

// Keeps the keys that are columns of the table; every kept value must be a plain value,
// so a nested object or list is refused before anything is written.
QVariantMap barisUntuk(const QJsonObject &obj, const QSet<QString> &kolom, const QString &table)
{
    QVariantMap row;
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        if (!kolom.contains(it.key()))
            continue;
        if (it->isObject() || it->isArray())
            throw LanError(QStringLiteral("Nilai kolom %1 pada %2 tidak sah").arg(it.key(), table));
        row.insert(it.key(), it->toVariant());
    }
    return row;
}

// A real number from a JSON value (a number or a numeric text), none otherwise.
std::optional<double> angkaDari(const QJsonValue &v)
{
    double d = 0;
    if (v.isDouble()) {
        d = v.toDouble();
    } else if (v.isString()) {
        bool ok = false;
        d = v.toString().trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // Text such as "nan" or "inf" reads as a number but would spoil the stock figure.
    if (!std::isfinite(d))
        return std::nullopt;
    return d;
}

std::optional<qint64> bulatDari(const QJsonValue &v)
{
    if (v.isString()) {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(n) : std::nullopt;
    }
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9007199254740992.0)
        return std::nullopt;
    return qint64(d);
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

std::optional<JawabanRute> LanRoutes::tolakPin(const QByteArray &pinHeader)
{
    const QString milikMaster = Preferences::getString(QStringLiteral("lan_pin"));
    if (pinCocok(QString::fromUtf8(pinHeader), milikMaster))
        return std::nullopt;
    return statusPesan(403, QStringLiteral("error"), QStringLiteral("PIN LAN ditolak oleh Master"));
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

JawabanRute LanRoutes::ruteTidakAda()
{
    return JawabanRute{404, kTeks, QByteArrayLiteral("Route not found")};
}

JawabanRute LanRoutes::handlePing()
{
    try {
        Database &db = DatabaseHelper::instance().database();
        static const std::pair<const char *, const char *> daftar[] = {
            {"users", "users"},       {"barang", "table_barang"}, {"kemasan", "table_kemasan"},
            {"harga", "table_harga"}, {"member", "table_member"}, {"pengaturan", "table_pengaturan"},
        };
        QList<QPair<QString, QByteArray>> isi{
            {QStringLiteral("status"), LanJson::teks(QStringLiteral("success"))},
            {QStringLiteral("message"), LanJson::teks(QStringLiteral("Berhasil terhubung ke Master!"))},
        };
        for (const auto &[kunci, tabel] : daftar)
            isi.append({QLatin1String(kunci),
                        LanJson::daftarBaris(db.select(QStringLiteral("SELECT * FROM ") + QLatin1String(tabel)))});
        return json(200, LanJson::objek(isi));
    } catch (const std::exception &e) {
        return JawabanRute{500, kTeks, (QStringLiteral("Error: ") + pesanDari(e)).toUtf8()};
    }
}

JawabanRute LanRoutes::handleSimpanTransaksi(const QByteArray &body)
{
    QString idMasuk;
    try {
        const QJsonObject req = bacaObjek(body);
        const QJsonValue transaksiValue = req.value(QStringLiteral("transaksi"));
        if (!transaksiValue.isObject())
            throw LanError(QStringLiteral("Data transaksi tidak ada atau tidak sah"));
        QJsonObject transaksi = transaksiValue.toObject();
        const QString noFaktur = teksKunci(transaksi.value(QStringLiteral("no_faktur")));
        Console::line(QStringLiteral("📥 Master menerima transaksi LAN: ") + noFaktur);

        Database &db = DatabaseHelper::instance().database();
        if (db.scalar(QStringLiteral("SELECT 1 FROM table_transaksi WHERE no_faktur = ? LIMIT 1"), {noFaktur})
                .isValid()) {
            Console::line(QStringLiteral("ℹ️ Transaksi ") + noFaktur +
                          QStringLiteral(" sudah ada di Master, dilewati."));
            return statusPesan(200, QStringLiteral("success"), QStringLiteral("Transaksi sudah ada di Master"));
        }

        // A sale without its own id could be stored twice; the id is what keeps it once.
        const QJsonValue idValue = transaksi.value(QStringLiteral("id"));
        if (!idValue.isString() || idValue.toString().trimmed().isEmpty())
            throw LanError(QStringLiteral("Data transaksi tanpa id"));

        const QJsonValue detailValue = req.value(QStringLiteral("detail_transaksi"));
        if (!detailValue.isArray())
            throw LanError(QStringLiteral("Data detail_transaksi tidak ada atau tidak sah"));
        QList<QJsonObject> detail;
        for (const QJsonValue &d : detailValue.toArray()) {
            if (!d.isObject())
                throw LanError(QStringLiteral("Baris detail_transaksi tidak sah"));
            detail << d.toObject();
        }

        const QVariantMap pasangan = DatabaseHelper::getTenantAndDevice();
        const QString idTenant = pasangan.value(QStringLiteral("id_tenant")).toString();
        const QString idDevice = pasangan.value(QStringLiteral("id_device")).toString();
        transaksi.insert(QStringLiteral("id_tenant"), idTenant);
        transaksi.insert(QStringLiteral("id_device"), idDevice);
        for (QJsonObject &d : detail) {
            if (d.contains(QStringLiteral("id_tenant")))
                d.insert(QStringLiteral("id_tenant"), idTenant);
            if (d.contains(QStringLiteral("id_device")))
                d.insert(QStringLiteral("id_device"), idDevice);
        }

        // Everything is read and checked before the first write.
        const QVariantMap barisTransaksi =
            barisUntuk(transaksi, kolomTabel(db, QStringLiteral("table_transaksi")), QStringLiteral("table_transaksi"));
        const QSet<QString> kolomDetail = kolomTabel(db, QStringLiteral("table_detail_transaksi"));
        QList<QVariantMap> barisDetail;
        for (const QJsonObject &d : detail)
            barisDetail << barisUntuk(d, kolomDetail, QStringLiteral("table_detail_transaksi"));

        QList<QPair<QString, double>> potongStok;
        const QJsonValue stokValue = req.value(QStringLiteral("stok_potong"));
        if (stokValue.isObject() && !stokValue.toObject().isEmpty()) {
            const QJsonObject stok = stokValue.toObject();
            for (auto it = stok.begin(); it != stok.end(); ++it)
                potongStok.append({it.key(), angkaDari(it.value()).value_or(0.0)});
        } else {
            for (const QJsonObject &d : detail)
                potongStok.append({teksKunci(d.value(QStringLiteral("id_barang"))),
                                   angkaDari(d.value(QStringLiteral("qty"))).value_or(1.0)});
        }

        const QJsonValue memberValue = req.value(QStringLiteral("id_member"));
        const bool adaMember = !memberValue.isNull() && !memberValue.isUndefined();
        const QString noWa = adaMember ? teksKunci(memberValue) : QString();
        const double ubahKasbon = angkaDari(req.value(QStringLiteral("tambah_kasbon"))).value_or(0.0) -
                                  angkaDari(req.value(QStringLiteral("potong_kasbon"))).value_or(0.0);
        const qint64 netPoin = bulatDari(req.value(QStringLiteral("net_poin"))).value_or(0);

        db.transaction([&] {
            db.insert(QStringLiteral("table_transaksi"), barisTransaksi);
            for (const QVariantMap &d : barisDetail)
                db.insert(QStringLiteral("table_detail_transaksi"), d);
            for (const auto &[idBarang, jumlah] : potongStok)
                db.execute(QStringLiteral("UPDATE table_barang SET stok = COALESCE(stok, 0) - ? WHERE id = ?"),
                           {jumlah, idBarang});
            if (adaMember) {
                if (ubahKasbon != 0.0)
                    db.execute(QStringLiteral("UPDATE table_member SET kasbon_member = COALESCE(kasbon_member, 0) + ? "
                                              "WHERE no_wa = ?"),
                               {ubahKasbon, noWa});
                if (netPoin != 0)
                    db.execute(QStringLiteral("UPDATE table_member SET poin_member = COALESCE(poin_member, 0) + ? "
                                              "WHERE no_wa = ?"),
                               {netPoin, noWa});
            }
        });
        idMasuk = barisTransaksi.value(QStringLiteral("id")).toString();
        Console::line(QStringLiteral("🔥 Master sukses menyimpan transaksi dari LAN: ") + noFaktur);
    } catch (const std::exception &e) {
        const QString pesan = pesanDari(e);
        catatGagal(QStringLiteral("⚠️ Gagal menyimpan transaksi dari Client: "), pesan,
                   "LanRoutes::handleSimpanTransaksi");
        return statusPesan(500, QStringLiteral("error"), pesan);
    }
    segarkanLayarMaster(idMasuk);
    return statusPesan(200, QStringLiteral("success"), QStringLiteral("Transaksi berhasil disimpan di Master"));
}

std::function<void(const QString &)> &LanRoutes::saatTransaksiClientMasuk()
{
    static std::function<void(const QString &)> fn;
    return fn;
}

void LanRoutes::setSaatTransaksiClientMasuk(std::function<void(const QString &)> segarkan)
{
    saatTransaksiClientMasuk() = std::move(segarkan);
}

void LanRoutes::segarkanLayarMaster(const QString &idTransaksi)
{
    // Started after the answer has gone out: the client waits for nothing but the write.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [idTransaksi] {
            const auto &segarkan = saatTransaksiClientMasuk();
            if (!segarkan)
                return;
            try {
                segarkan(idTransaksi);
            } catch (const std::exception &e) {
                Console::line(QStringLiteral("⚠️ Gagal refresh UI Master: ") + pesanDari(e));
            }
        },
        Qt::QueuedConnection);
}

JawabanRute LanRoutes::handleProfil()
{
    try {
        Database &db = DatabaseHelper::instance().database();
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
        return statusPesan(500, QStringLiteral("error"), pesanDari(e));
    }
}

JawabanRute LanRoutes::handleSimpanShift(const QByteArray &body)
{
    try {
        const QJsonObject req = bacaObjek(body);
        const QJsonValue shiftValue = req.value(QStringLiteral("shift"));
        if (!shiftValue.isObject())
            throw LanError(QStringLiteral("Data shift tidak ada atau tidak sah"));
        const QJsonObject shift = shiftValue.toObject();
        // Without its id a resent shift would be stored a second time instead of replacing the first.
        const QJsonValue idValue = shift.value(QStringLiteral("id"));
        if (!idValue.isString() || idValue.toString().trimmed().isEmpty())
            throw LanError(QStringLiteral("Data shift tanpa id"));
        QVariantMap row;
        for (auto it = shift.begin(); it != shift.end(); ++it) {
            if (it->isObject() || it->isArray())
                throw LanError(QStringLiteral("Nilai kolom %1 pada table_shift tidak sah").arg(it.key()));
            row.insert(it.key(), it->toVariant());
        }
        const QJsonValue perangkatValue = req.value(QStringLiteral("perangkat"));
        const QVariant perangkat =
            perangkatValue.isNull() || perangkatValue.isUndefined() ? QVariant() : QVariant(teksKunci(perangkatValue));
        ShiftService::simpanDariClient(row, perangkat);
        Console::line(QStringLiteral("📥 Master menerima tutup shift dari LAN: ") +
                      row.value(QStringLiteral("nama_kasir")).toString());
        return statusPesan(200, QStringLiteral("success"), QStringLiteral("Shift tersimpan di Master"));
    } catch (const std::exception &e) {
        const QString pesan = pesanDari(e);
        catatGagal(QStringLiteral("⚠️ Gagal menyimpan shift dari Client: "), pesan, "LanRoutes::handleSimpanShift");
        return statusPesan(500, QStringLiteral("error"), pesan);
    }
}

QByteArray LanRoutes::pinDari(const QHttpServerRequest &request)
{
    for (const auto &[nama, isi] : request.headers())
        if (nama.compare("X-Lan-Pin", Qt::CaseInsensitive) == 0)
            return isi;
    return {};
}

QHttpServerResponse LanRoutes::keResponse(const JawabanRute &jawaban)
{
    return QHttpServerResponse(jawaban.contentType, jawaban.body,
                               static_cast<QHttpServerResponse::StatusCode>(jawaban.status));
}

void LanRoutes::registerRoutes(QHttpServer &server)
{
    server.route(QStringLiteral("/api/ping"), QHttpServerRequest::Method::Get,
                 [](const QHttpServerRequest &req) { return keResponse(denganPin(req, [] { return handlePing(); })); });
    server.route(QStringLiteral("/api/simpan_transaksi"), QHttpServerRequest::Method::Post,
                 [](const QHttpServerRequest &req) {
                     return keResponse(denganPin(req, [&req] { return handleSimpanTransaksi(req.body()); }));
                 });
}

void registerShiftRoutes(QHttpServer &server)
{
    server.route(QStringLiteral("/api/profil"), QHttpServerRequest::Method::Get, [](const QHttpServerRequest &req) {
        return LanRoutes::keResponse(LanRoutes::denganPin(req, [] { return LanRoutes::handleProfil(); }));
    });
    server.route(QStringLiteral("/api/simpan_shift"), QHttpServerRequest::Method::Post,
                 [](const QHttpServerRequest &req) {
                     return LanRoutes::keResponse(
                         LanRoutes::denganPin(req, [&req] { return LanRoutes::handleSimpanShift(req.body()); }));
                 });
}
