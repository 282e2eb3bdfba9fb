#include "features/lan_client/controllers/lan_client_controller.h"

#include "core/database/database_helper.h"
#include "core/security/pin_hash.h"
#include "features/auth/controllers/auth_controller.h"
#include "features/auth/controllers/pin_throttle.h"
#include "features/lan_client/controllers/lan_sync_service.h"
#include "core/database/shop_identity.h"
#include "platform/console.h"
#include "platform/dialogs.h"
#include "platform/navigation.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "platform/snackbar.h"

#include <QJsonArray>
#include <QPointer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <cmath>
#include <stdexcept>

namespace {

int &batasPingUji()
{
    static int ms = 0;
    return ms;
}

QString teksProgres(LanClientController::Progres p)
{
    return p == LanClientController::Progres::menyinkronkan ? QStringLiteral("Sedang menyinkronkan data Master...")
                                                            : QStringLiteral("Menyimpan database ke perangkat...");
}

// A JSON value as SQLite should store it. Whole numbers bind as integers, so a text column
// holding digits keeps "5" and not "5.0".
QVariant nilaiSql(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Bool:
        return v.toBool();
    case QJsonValue::Double: {
        const double d = v.toDouble();
        if (std::trunc(d) == d && std::fabs(d) < 9007199254740992.0)
            return qint64(d);
        return d;
    }
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    default:
        return {};
    }
}

QSet<QString> kolomTabel(Database &db, const QString &tabel)
{
    // The table name comes from the fixed list of tabelSalinan().
    const RowSet rs = db.select(QStringLiteral("PRAGMA table_info(") + tabel + QLatin1Char(')'));
    QSet<QString> out;
    for (size_t i = 0; i < rs.size(); ++i)
        out.insert(rs.value(i, QStringLiteral("name")).toString());
    return out;
}

} // namespace

LanClientController::LanClientController(QObject *parent) : QObject(parent)
{
    bukaProgres = [](Progres p) { Dialogs::showProgress(teksProgres(p)); };
    tutupProgres = [] { Dialogs::hideProgress(); };
}

const QList<std::pair<QString, QString>> &LanClientController::tabelSalinan()
{
    // Goods before their units, units before their prices: the foreign keys need that order.
    static const QList<std::pair<QString, QString>> daftar{
        {QStringLiteral("users"), QStringLiteral("users")},
        {QStringLiteral("barang"), QStringLiteral("table_barang")},
        {QStringLiteral("kemasan"), QStringLiteral("table_kemasan")},
        {QStringLiteral("harga"), QStringLiteral("table_harga")},
        {QStringLiteral("member"), QStringLiteral("table_member")},
    };
    return daftar;
}

void LanClientController::setBatasPingUntukUji(int ms)
{
    batasPingUji() = ms;
}

PairingMaster LanClientController::bacaTeksPairing(const QString &teks)
{
    PairingMaster p;
    if (teks.startsWith(QLatin1Char('{'))) {
        const QJsonDocument doc = QJsonDocument::fromJson(teks.toUtf8());
        if (!doc.isObject())
            return p;
        const auto teksDari = [](const QJsonValue &v) {
            if (v.isDouble()) {
                const double d = v.toDouble();
                return std::trunc(d) == d && std::fabs(d) < 9007199254740992.0 ? QString::number(qint64(d))
                                                                               : QString::number(d, 'g', 17);
            }
            if (v.isString())
                return v.toString();
            if (v.isBool())
                return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
            return QString();
        };
        p.ip = teksDari(doc.object().value(QStringLiteral("ip")));
        p.pin = teksDari(doc.object().value(QStringLiteral("pin")));
        return p;
    }
    if (teks.contains(QLatin1Char('|'))) {
        const QStringList bagian = teks.split(QLatin1Char('|'));
        if (bagian.size() < 2)
            return p;
        p.ip = bagian.first();
        p.pin = bagian.last();
    }
    return p;
}

void LanClientController::togglePanel()
{
    showLanPanel = !showLanPanel.get();
}

bool LanClientController::terimaHasilScan(const std::optional<QString> &teks)
{
    if (!teks || teks->isEmpty())
        return false;
    const PairingMaster p = bacaTeksPairing(*teks);
    if (!p.dikenali()) {
        Snackbar::showWhite(QStringLiteral("Format Salah"), QStringLiteral("QR Code tidak dikenali oleh sistem."), Tone::Orange);
        return false;
    }
    masterIpController = p.ip;
    masterPinController = p.pin;
    Snackbar::showWhite(QStringLiteral("Sukses"), QStringLiteral("QR Code dikenali! Silakan klik Hubungkan."), Tone::Green);
    return true;
}

void LanClientController::salinData(const QJsonObject &jawaban)
{
    Database &db = DatabaseHelper::instance().database();
    db.transaction([&] {
        for (const auto &[kunci, tabel] : tabelSalinan()) {
            const QSet<QString> kolom = kolomTabel(db, tabel);
            db.execute(QStringLiteral("DELETE FROM ") + tabel);
            const QJsonValue daftar = jawaban.value(kunci);
            if (daftar.isUndefined() || daftar.isNull())
                continue;
            if (!daftar.isArray())
                throw std::runtime_error(("Daftar " + kunci + " bukan list").toStdString());
            for (const QJsonValue &v : daftar.toArray()) {
                if (!v.isObject())
                    throw std::runtime_error(("Baris " + kunci + " bukan objek").toStdString());
                const QJsonObject obj = v.toObject();
                QVariantMap baris;
                for (auto it = obj.begin(); it != obj.end(); ++it) {
                    if (kolom.contains(it.key()))
                        baris.insert(it.key(), nilaiSql(it.value()));
                }
                db.insert(tabel, baris, Conflict::Replace);
            }
        }
    });
}

bool LanClientController::alamatSah(const QString &alamat)
{
    static const QRegularExpression angkaTitik(QStringLiteral("^[0-9.]+$"));
    static const QRegularExpression ipv4(QStringLiteral(
        "^((25[0-5]|2[0-4][0-9]|1[0-9]{2}|[1-9]?[0-9])\\.){3}(25[0-5]|2[0-4][0-9]|1[0-9]{2}|[1-9]?[0-9])$"));
    static const QRegularExpression namaHost(
        QStringLiteral("^(?=.{1,253}$)[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}"
                       "[A-Za-z0-9])?)*$"));
    if (angkaTitik.match(alamat).hasMatch())
        return ipv4.match(alamat).hasMatch();
    return namaHost.match(alamat).hasMatch();
}

QString LanClientController::periksaJawaban(const QJsonObject &jawaban)
{
    for (const auto &[kunci, tabel] : tabelSalinan()) {
        Q_UNUSED(tabel);
        const QJsonValue daftar = jawaban.value(kunci);
        if (!daftar.isArray())
            return QStringLiteral("daftar ") + kunci + QStringLiteral(" tidak ada");
        for (const QJsonValue &v : daftar.toArray())
            if (!v.isObject())
                return QStringLiteral("baris ") + kunci + QStringLiteral(" bukan objek");
    }
    // Without an owner who can sign in, the copied till would lock everyone out.
    for (const QJsonValue &v : jawaban.value(QStringLiteral("users")).toArray()) {
        const QJsonObject u = v.toObject();
        const QJsonValue status = u.value(QStringLiteral("status_user"));
        const bool aktif = status.isUndefined() || status.toInt(status.toBool() ? 1 : 0) == 1;
        const QJsonValue hapus = u.value(QStringLiteral("deleted_at"));
        const bool terhapus = !(hapus.isUndefined() || hapus.isNull() || hapus.toString().isEmpty());
        if (u.value(QStringLiteral("role")).toString().trimmed().toUpper() == QLatin1String("OWNER") && aktif &&
            !terhapus && PinHash::isStoredForm(u.value(QStringLiteral("pin")).toString()))
            return {};
    }
    return QStringLiteral("tidak ada owner aktif dengan PIN");
}

std::optional<bool> LanClientController::cekPinPemilik()
{
    Database &db = DatabaseHelper::instance().database();
    QStringList pins;
    for (const QVariantMap &r :
         db.rawQuery(QStringLiteral("SELECT pin FROM users WHERE role = 'OWNER' AND deleted_at IS "
                                    "NULL AND pin IS NOT NULL AND pin <> ''")))
        pins << r.value(QStringLiteral("pin")).toString();
    if (pins.isEmpty())
        return true;
    if (PinThrottle::sisaDetik() > 0)
        return false;
    const std::optional<QString> pin = mintaPinPemilik ? mintaPinPemilik() : std::nullopt;
    if (!pin)
        return std::nullopt;
    // The same count of wrong PINs as the login's: the prompt is no second door to guess at.
    if (PinThrottle::sisaDetik() > 0)
        return false;
    for (const QString &stored : pins)
        if (PinHash::verify(pin->trimmed(), stored)) {
            PinThrottle::catatBenar();
            return true;
        }
    PinThrottle::catatSalah();
    return false;
}

QCoro::Task<LanClientController::Hasil> LanClientController::hubungkan()
{
    if (m_menghubungkan)
        co_return Hasil::sibuk;
    m_menghubungkan = true;
    QPointer<LanClientController> self(this);
    const Hasil hasil = co_await jalankanHubungkan(masterIpController.get().trimmed(),
                                                   masterPinController.get().trimmed());
    if (self)
        m_menghubungkan = false;
    co_return hasil;
}

QCoro::Task<LanClientController::Hasil> LanClientController::jalankanHubungkan(QString ip, QString pin)
{
    if (ip.isEmpty() || pin.isEmpty()) {
        Snackbar::showWhite(QStringLiteral("Peringatan"), QStringLiteral("IP Server dan PIN tidak boleh kosong!"), Tone::Orange);
        co_return Hasil::kosong;
    }
    if (!alamatSah(ip)) {
        Snackbar::showWhite(QStringLiteral("Alamat Tidak Valid"),
              QStringLiteral("Tulis alamat IP Master (contoh 192.168.1.2) atau nama komputernya, tanpa port, garis "
                             "miring atau tanda tanya."),
              Tone::Orange);
        co_return Hasil::alamatSalah;
    }

    // Pairing replaces this PC's accounts and goods: its own owner says yes first.
    try {
        const std::optional<bool> pemilik = cekPinPemilik();
        if (!pemilik)
            co_return Hasil::batal;
        if (!*pemilik) {
            const int tunggu = PinThrottle::sisaDetik();
            Snackbar::showWhite(QStringLiteral("PIN Owner Salah"),
                  tunggu > 0 ? PinThrottle::pesanTunggu(tunggu)
                             : QStringLiteral("PIN owner perangkat ini salah. Tidak ada data yang diubah."),
                  Tone::Red);
            co_return Hasil::pinPemilikSalah;
        }
    } catch (const DbError &e) {
        co_return gagalHubung(ip, e.message());
    }

    bool progresTerbuka = false;
    const auto tutup = [&] {
        if (progresTerbuka && tutupProgres)
            tutupProgres();
        progresTerbuka = false;
    };
    const auto buka = [&](Progres p) {
        tutup();
        if (bukaProgres)
            bukaProgres(p);
        progresTerbuka = true;
    };

    try {
        buka(Progres::menyinkronkan);
        QPointer<LanClientController> self(this);
        const LanJawaban j = co_await LanHttp::getPadat(LanHttp::urlMaster(ip, QStringLiteral("ping")), pin,
                                                        batasPingUji() > 0 ? batasPingUji() : kBatasPingMs);
        if (!self)
            co_return Hasil::batal;
        tutup();
        if (!j.dijawab)
            throw std::runtime_error(j.error.toStdString());
        if (j.status == 429) {
            Console::line(QStringLiteral("⚠️ Koneksi LAN ditahan Master: terlalu banyak PIN salah"));
            Snackbar::showWhite(QStringLiteral("Ditolak Master"),
                  QStringLiteral("Terlalu banyak PIN salah. Tunggu 1 menit, lalu coba lagi."), Tone::Orange);
            co_return Hasil::ditolak;
        }
        if (j.status != 200) {
            Console::line(QStringLiteral("⚠️ Koneksi LAN ditolak Master: ") + QString::number(j.status));
            Snackbar::showWhite(QStringLiteral("Ditolak Master"), QStringLiteral("Server ditemukan, tetapi menolak koneksi."),
                  Tone::Orange);
            co_return Hasil::ditolak;
        }
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(j.body, &err);
        if (err.error != QJsonParseError::NoError || !doc.isObject())
            throw std::runtime_error("Jawaban Master bukan objek JSON");

        // The whole answer is checked before a single row is replaced.
        const QString kurang = periksaJawaban(doc.object());
        if (!kurang.isEmpty()) {
            Console::line(QStringLiteral("⚠️ Data pairing dari Master tidak lengkap: ") + kurang);
            Snackbar::showWhite(QStringLiteral("Data Tidak Lengkap"),
                  QStringLiteral("Data dari Master tidak lengkap. Tidak ada data yang diubah."), Tone::Red);
            co_return Hasil::tidakLengkap;
        }

        buka(Progres::menyimpan);
        salinData(doc.object());
        // This till's sales go up to the cloud under its master's shop.
        ShopIdentity::ambilDariMaster(doc.object());
        tutup();
    } catch (const DbError &e) {
        tutup();
        co_return gagalHubung(ip, e.message());
    } catch (const std::exception &e) {
        tutup();
        co_return gagalHubung(ip, QString::fromUtf8(e.what()));
    }

    // Only once the copy has committed does this PC become a client till.
    if (!Preferences::setValue(QStringLiteral("is_client_mode"), true) ||
        !Preferences::setValue(QStringLiteral("master_ip"), ip) ||
        !Preferences::setValue(QStringLiteral("master_pin"), pin)) {
        Console::line(QStringLiteral("⚠️ Pengaturan Client tidak bisa disimpan setelah data Master tersalin"));
        Snackbar::showWhite(QStringLiteral("Gagal"),
              QStringLiteral("Data Master sudah tersalin, tetapi pengaturan perangkat tidak bisa disimpan. Coba "
                             "Hubungkan lagi."),
              Tone::Red);
        co_return Hasil::gagal;
    }

    Snackbar::showWhite(QStringLiteral("Sinkronisasi Sempurna! 🎉"), QStringLiteral("Perangkat sukses terhubung sebagai Client."),
          Tone::Green);
    try {
        Registry::put<AuthController>()->loadUsersForLogin();
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("⚠️ Gagal memuat ulang daftar user: ") + QString::fromUtf8(e.what()));
    }
    Navigation::replaceAll(QStringLiteral("LoginScreen"));
    co_return Hasil::sukses;
}

LanClientController::Hasil LanClientController::gagalHubung(const QString &ip, const QString &error)
{
    Console::line(QStringLiteral("⚠️ Koneksi LAN gagal: ") + error);
    Snackbar::showWhite(QStringLiteral("Koneksi Gagal 🛑"),
          QStringLiteral("Gagal menghubungi ") + ip + QStringLiteral(". Pastikan Master menyala dan jaringan stabil."),
          Tone::Red);
    return Hasil::gagal;
}
