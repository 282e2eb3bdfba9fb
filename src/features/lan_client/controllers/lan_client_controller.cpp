/*
 * Drives a connect from a pairing text to a client till. bacaTeksPairing and terimaHasilScan fill
 * the address and PIN fields, and hubungkan refuses a second press before handing the trimmed
 * fields to jalankanHubungkan. That coroutine checks the input, asks this PC's owner for a PIN
 * through cekPinPemilik, then runs a SalinPairing whose progress signals drive the dialog hooks,
 * and it waits for its selesai signal. Each outcome of the copy maps to one Hasil and one
 * snackbar; only success writes the shop identity and the client-mode settings and reloads the
 * login screen. m_salin lets batalkan reach the running copy.
 */
#include "features/lan_client/controllers/lan_client_controller.h"

#include "core/async/off_thread.h"
#include "core/database/database_helper.h"
#include "core/database/pesan_engine.h"
#include "core/security/pin_hash.h"
#include "features/auth/controllers/auth_controller.h"
#include "features/auth/controllers/pin_throttle.h"
#include "features/lan_client/controllers/lan_sync_service.h"
#include "features/lan_client/controllers/salin_pairing.h"
#include "core/database/shop_identity.h"
#include "platform/console.h"
#include "platform/dialogs.h"
#include "platform/navigation.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "platform/snackbar.h"

#include <QCoroSignal>
#include <QJsonArray>
#include <QLocale>
#include <QPointer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <memory>
#include <cmath>
#include <stdexcept>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// A function-local static lets tests shorten the ping wait without a global set at load time; 0
// means jalankanHubungkan uses kBatasPingMs.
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

// Groups digits the Indonesian way, so 12345 becomes "12.345" in the copy progress line.
QString angka(qint64 n)
{
    return QLocale(QLocale::Indonesian, QLocale::Indonesia).toString(n);
}

} // namespace

LanClientController::LanClientController(QObject *parent) : QObject(parent)
{
    // The default hooks go to the platform's progress dialog. A panel may overwrite them after
    // construction, and jalankanHubungkan checks each hook for emptiness before it calls it.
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
    // JSON form: an object with ip and pin members. Anything that is not an object gives an empty
    // result, which dikenali() rejects.
    if (teks.startsWith(QLatin1Char('{'))) {
        const QJsonDocument doc = QJsonDocument::fromJson(teks.toUtf8());
        if (!doc.isObject())
            return p;
        // Takes numbers, strings or booleans, so a PIN written as a JSON number still reads. A
        // whole double within the bound prints through qint64, so 1234567 gives "1234567" rather
        // than exponent form. Other numbers print with 17 significant digits, and arrays, objects
        // or null give an empty string.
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
    // A cancelled scan (nullopt) or an empty text returns false with no snackbar and leaves the
    // fields untouched.
    if (!teks || teks->isEmpty())
        return false;
    const PairingMaster p = bacaTeksPairing(*teks);
    if (!p.dikenali()) {
        Snackbar::showWhite(QStringLiteral("Format Salah"), QStringLiteral("QR Code tidak dikenali oleh sistem."), Tone::Orange);
        return false;
    }
    // Only a recognised text overwrites the fields; an unrecognised one leaves what the user
    // typed.
    masterIpController = p.ip;
    masterPinController = p.pin;
    Snackbar::showWhite(QStringLiteral("Sukses"), QStringLiteral("QR Code dikenali! Silakan klik Hubungkan."), Tone::Green);
    return true;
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

bool LanClientController::ownerBisaMasuk(const QJsonObject &u)
{
    const QJsonValue status = u.value(QStringLiteral("status_user"));
    // A missing status_user counts as active, and a number must equal 1. A boolean falls through
    // to toInt's default, true giving 1 and false 0, so "status_user": true passes; a string such
    // as "1" fails.
    const bool aktif = status.isUndefined() || status.toInt(status.toBool() ? 1 : 0) == 1;
    const QJsonValue hapus = u.value(QStringLiteral("deleted_at"));
    // deleted_at counts as not deleted when it is missing, null or an empty string; any non-empty
    // string marks the row deleted.
    const bool terhapus = !(hapus.isUndefined() || hapus.isNull() || hapus.toString().isEmpty());
    // The role is trimmed and upper-cased before the compare, so " owner" matches. The PIN must
    // pass PinHash::isStoredForm.
    return u.value(QStringLiteral("role")).toString().trimmed().toUpper() == QLatin1String("OWNER") && aktif &&
           !terhapus && PinHash::isStoredForm(u.value(QStringLiteral("pin")).toString());
}

namespace {

// This PC's owners that a PIN can sign in, as {id, stored PIN}.
QList<std::pair<QString, QString>> pemilikPerangkat()
{
    Database &db = DatabaseHelper::instance().database();
    QList<std::pair<QString, QString>> out;
    for (const QVariantMap &r :
         db.rawQuery(QStringLiteral("SELECT id, pin FROM users WHERE role = 'OWNER' AND deleted_at IS "
                                    "NULL AND pin IS NOT NULL AND pin <> ''")))
        out.append({r.value(QStringLiteral("id")).toString(), r.value(QStringLiteral("pin")).toString()});
    return out;
}

// Of those, the ones whose account is switched on: only their PIN opens the prompt.
QSet<QString> pemilikAktif()
{
    QSet<QString> out;
    for (const QVariantMap &r : DatabaseHelper::instance().database().rawQuery(
             QStringLiteral("SELECT id FROM users WHERE role = 'OWNER' AND deleted_at IS NULL AND status_user = 1")))
        out.insert(r.value(QStringLiteral("id")).toString());
    return out;
}

QStringList idDari(const QList<std::pair<QString, QString>> &pemilik)
{
    QStringList ids;
    for (const auto &p : pemilik)
        ids << p.first;
    return ids;
}

} // namespace

QCoro::Task<std::optional<bool>> LanClientController::cekPinPemilik()
{
    // With no owner holding a PIN on this PC, nothing is asked and the connect goes on.
    const QList<std::pair<QString, QString>> pemilik = pemilikPerangkat();
    if (pemilik.isEmpty())
        co_return true;
    // The owners' own counts of wrong PINs, as at the login: the prompt is no second door to
    // guess at.
    if (PinThrottle::sisaDetik(idDari(pemilik)) > 0)
        co_return false;
    // An unset hook counts the same as a dismissed dialog: it gives nullopt, and jalankanHubungkan
    // returns batal.
    const std::optional<QString> pin = mintaPinPemilik ? mintaPinPemilik() : std::nullopt;
    if (!pin)
        co_return std::nullopt;
    // Each stored PIN takes its hashing rounds (a tenth of a second or more): checked off the
    // window's thread, so the window keeps drawing.
    const QSet<QString> aktif = pemilikAktif();
    // The lambda copies the trimmed PIN and both lists, so it owns everything it reads on the
    // other thread. A match needs an active owner, so an inactive owner's right PIN still counts
    // as wrong. The throttle, by contrast, counts against every listed owner.
    const auto periksa = [p = pin->trimmed(), pemilik, aktif]() -> QString {
        for (const auto &[id, stored] : pemilik)
            if (aktif.contains(id) && PinHash::verify(p, stored))
                return id;
        return {};
    };
    const QString cocok = co_await offThread(periksa);
    // A match clears that owner's count. A miss adds a wrong try to every listed owner, because it
    // is not known whose PIN was meant.
    if (!cocok.isEmpty())
        PinThrottle::catatBenar(cocok);
    else
        PinThrottle::catatSalah(idDari(pemilik));
    co_return !cocok.isEmpty();
}

QCoro::Task<LanClientController::Hasil> LanClientController::hubungkan()
{
    // The flag is set before the first suspension, so a call that arrives during the await sees it
    // and returns sibuk at once.
    if (m_menghubungkan)
        co_return Hasil::sibuk;
    m_menghubungkan = true;
    // The controller may be destroyed while the connect is suspended; the QPointer tells whether
    // the flag may still be reset afterwards.
    QPointer<LanClientController> self(this);
    // Both fields are trimmed here, so spaces from typing or a scan never reach the checks or the
    // stored settings.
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
        // The owner check runs before any progress dialog opens. A DbError from reading the users
        // table is reported as a failed connection to ip.
        const std::optional<bool> pemilik = co_await cekPinPemilik();
        if (!pemilik)
            co_return Hasil::batal;
        if (!*pemilik) {
            // The wait is read again after the failed try, so the message can show the wait the
            // throttle has just set; with no wait, the plain wrong-PIN text shows.
            const int tunggu = PinThrottle::sisaDetik(idDari(pemilikPerangkat()));
            Snackbar::showWhite(QStringLiteral("PIN Owner Salah"),
                  tunggu > 0 ? PinThrottle::pesanTunggu(tunggu)
                             : QStringLiteral("PIN owner perangkat ini salah. Tidak ada data yang diubah."),
                  Tone::Red);
            co_return Hasil::pinPemilikSalah;
        }
    } catch (const DbError &e) {
        co_return gagalHubung(ip, e.message());
    }

    // progresTerbuka records whether a dialog is open. tutup therefore closes it at most once, and
    // buka swaps the syncing dialog for the saving one instead of stacking them.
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

    // The download, the check and the copy run on their own thread; this one only shows
    // how far they are, so the window never waits.
    buka(Progres::menyinkronkan);
    // A value and maximum of 0 and 0 show a bar with no known end until the download reports
    // sizes.
    if (perbaruiProgres)
        perbaruiProgres(QStringLiteral("Mengunduh data dari Master…"), 0, 0);
    QPointer<LanClientController> self(this);
    HasilSalinPairing h;
    {
        // The wait is the test limit when it is set above zero, otherwise 15000 ms. The copy
        // object lives only in this block: its result is copied into h, and m_salin, a QPointer,
        // goes null when the object is destroyed.
        SalinPairing salin(LanHttp::urlMaster(ip, QStringLiteral("ping")), pin,
                           batasPingUji() > 0 ? batasPingUji() : kBatasPingMs);
        m_salin = &salin;
        // The first progress signal of the copy stage swaps the dialog to the saving text, and
        // does so only once.
        ikutiProgres(&salin, [&] { buka(Progres::menyimpan); });
        // The copy may already have finished; awaiting selesai after it was emitted would never
        // resume.
        if (!salin.berakhir())
            co_await qCoro(&salin, &SalinPairing::selesai);
        h = salin.hasil();
    }
    // What the copy's thread used goes back to the system, not to this process's heap.
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    // If the controller went away during the copy, nothing below may touch its members or dialogs.
    if (!self)
        co_return Hasil::batal;
    m_salin = nullptr;
    tutup();

    using J = HasilSalinPairing::Jenis;
    // Every failure case returns before anything is written, which is why their messages say no
    // data was changed; only sukses falls through.
    switch (h.jenis) {
    case J::sukses:
        break;
    case J::batal:
        Console::line(QStringLiteral("ℹ️ Pairing dengan Master dibatalkan"));
        Snackbar::showWhite(QStringLiteral("Dibatalkan"), QStringLiteral("Pairing dibatalkan. Tidak ada data yang diubah."),
                            Tone::Orange);
        co_return Hasil::batal;
    case J::tidakTerjangkau:
        co_return gagalHubung(ip, h.error);
    case J::terhenti:
        Console::line(QStringLiteral("⚠️ Pairing terhenti: ") + h.error);
        Snackbar::showWhite(QStringLiteral("Koneksi Terputus 🛑"),
                            QStringLiteral("Master berhenti mengirim data. Tidak ada data yang diubah. Coba lagi."),
                            Tone::Red);
        co_return Hasil::gagal;
    case J::ditolak:
        // Status 429 gets the too-many-wrong-PINs message; every other status gets a general
        // refusal.
        if (h.status == 429) {
            Console::line(QStringLiteral("⚠️ Koneksi LAN ditahan Master: terlalu banyak PIN salah"));
            Snackbar::showWhite(QStringLiteral("Ditolak Master"),
                                QStringLiteral("Terlalu banyak PIN salah. Tunggu 1 menit, lalu coba lagi."), Tone::Orange);
        } else {
            Console::line(QStringLiteral("⚠️ Koneksi LAN ditolak Master: ") + QString::number(h.status));
            Snackbar::showWhite(QStringLiteral("Ditolak Master"), QStringLiteral("Server ditemukan, tetapi menolak koneksi."),
                                Tone::Orange);
        }
        co_return Hasil::ditolak;
    case J::tidakSah:
        Console::line(QStringLiteral("⚠️ Data pairing dari Master tidak sah: ") + h.error);
        Snackbar::showWhite(QStringLiteral("Data Tidak Sah"),
                            QStringLiteral("Data dari Master tidak sah. Tidak ada data yang diubah."), Tone::Red);
        co_return Hasil::tidakSah;
    case J::tidakLengkap:
        Console::line(QStringLiteral("⚠️ Data pairing dari Master tidak lengkap: ") + h.error);
        Snackbar::showWhite(QStringLiteral("Data Tidak Lengkap"),
                            QStringLiteral("Data dari Master tidak lengkap. Tidak ada data yang diubah."), Tone::Red);
        co_return Hasil::tidakLengkap;
    case J::gagalSimpan:
        Console::line(QStringLiteral("⚠️ Data Master gagal disimpan: ") + h.error);
        // With a database error code, PesanEngine explains that code; otherwise the copy's own
        // save message is shown.
        Snackbar::showWhite(QStringLiteral("Gagal Menyimpan Data"),
                            QStringLiteral("Data Master tidak bisa disimpan: ") +
                                (h.kodeDb != 0 ? PesanEngine::alasan(h.error, h.kodeDb) : h.pesanSimpan) +
                                QStringLiteral(". Tidak ada data yang diubah."),
                            Tone::Red);
        co_return Hasil::gagalSimpan;
    }
    // This till's sales go up to the cloud under its master's shop.
    ShopIdentity::ambilDariMaster(QJsonObject{{QStringLiteral("pengaturan"), h.pengaturan}});

    // Only once the copy has committed does this PC become a client till.
    if (!Preferences::setValue(QStringLiteral("is_client_mode"), true) ||
        !Preferences::setValue(QStringLiteral("master_ip"), ip) ||
        !Preferences::setValue(QStringLiteral("master_pin"), pin)) {
        // The master's data is already committed here, so the message asks for another connect
        // instead of saying nothing changed. The three settings are written in order, and the
        // chain stops at the first one that fails.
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
        // Reloads the login list so the master's accounts appear. A failure is only logged: the
        // copy and the settings already succeeded, and the screen change below must still happen.
        Registry::put<AuthController>()->loadUsersForLogin();
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("⚠️ Gagal memuat ulang daftar user: ") + QString::fromUtf8(e.what()));
    }
    Navigation::replaceAll(QStringLiteral("LoginScreen"));
    co_return Hasil::sukses;
}

void LanClientController::batalkan()
{
    // With no copy running, m_salin is null and a press of Batal does nothing.
    if (m_salin)
        m_salin->batalkan();
}

void LanClientController::ikutiProgres(SalinPairing *salin, const std::function<void()> &bukaSalin)
{
    // The flag is shared through a pointer so it keeps its value between calls of the slot's
    // copied lambda, and the saving dialog opens only on the first salin-stage signal.
    auto tahapSalin = std::make_shared<bool>(false);
    connect(salin, &SalinPairing::progres, this,
            [this, tahapSalin, bukaSalin](SalinPairing::Tahap tahap, qint64 nilai, qint64 maks, qint64 barang,
                                          qint64 jumlahBarang) {
                if (tahap == SalinPairing::Tahap::salin && !*tahapSalin) {
                    *tahapSalin = true;
                    bukaSalin();
                }
                if (!perbaruiProgres)
                    return;
                // Download steps show nilai against maks. Copy steps add a count of goods, so
                // barang 1500 of 20000 reads "Menyalin 1.500 dari 20.000 barang…".
                if (tahap == SalinPairing::Tahap::unduh)
                    perbaruiProgres(QStringLiteral("Mengunduh data dari Master…"), nilai, maks);
                else
                    perbaruiProgres(QStringLiteral("Menyalin %1 dari %2 barang…").arg(angka(barang), angka(jumlahBarang)),
                                    nilai, maks);
            });
}

// Used both for an unreachable master and for a database error during the owner check; it always
// returns gagal.
LanClientController::Hasil LanClientController::gagalHubung(const QString &ip, const QString &error)
{
    Console::line(QStringLiteral("⚠️ Koneksi LAN gagal: ") + error);
    Snackbar::showWhite(QStringLiteral("Koneksi Gagal 🛑"),
          QStringLiteral("Gagal menghubungi ") + ip + QStringLiteral(". Pastikan Master menyala dan jaringan stabil."),
          Tone::Red);
    return Hasil::gagal;
}
