/*
 * Loads the owner's dashboard from the cloud service. On construction it reads the base URL from
 * preferences, checks owner access, takes the shop id from the local settings table, fetches the
 * branch list and then the figures. Every request goes through kirim, which POSTs compact JSON and
 * bounds both the total time and the body size. kirim then hands a Jawaban to the callback.
 * Results land in Rx fields that the screen listens to. isLoading brackets each figures load, and
 * m_muatKe lets only the latest load's answer count. Failures are logged and shown as a red
 * snackbar.
 */
#include "features/owner_dashboard/controllers/owner_dashboard_controller.h"

#include "core/database/database_helper.h"
#include "core/util/teks_angka.h"
#include "features/auth/controllers/owner_access.h"
#include "platform/console.h"
#include "platform/preferences.h"
#include "platform/snackbar.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <stdexcept>

namespace {

// The pseudo-branch id standing for all branches; it heads the branch list and is the header's
// default selection.
const QString kSemua = QStringLiteral("SEMUA");

void merah(const QString &title, const QString &message)
{
    Snackbar::showWhite(title, message, Tone::Red);
}

void gagalDashboard()
{
    merah(QStringLiteral("Koneksi Gagal"), QStringLiteral("Gagal menarik data dashboard dari Cloud."));
}

QString httpGagal(int status)
{
    return QStringLiteral("server Cloud menjawab HTTP %1").arg(status);
}

// A list of objects from the answer; a missing key is an empty list.
QList<QVariantMap> daftarObjek(const QJsonObject &data, const QString &key)
{
    const QJsonValue v = data.value(key);
    // An absent key or JSON null counts as no entries; any other non-array throws so the caller's
    // catch reports it. Non-object elements are skipped silently.
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isArray())
        throw std::runtime_error(key.toStdString() + " bukan daftar");
    QList<QVariantMap> out;
    for (const QJsonValue &e : v.toArray())
        if (e.isObject())
            out << e.toObject().toVariantMap();
    return out;
}

// The kMaksFeed newest entries by their date, in the answer's own order.
QList<QVariantMap> terbaru(QList<QVariantMap> daftar)
{
    // Lists at or under the bound come back unchanged, in their own order.
    const int maks = OwnerDashboardController::kMaksFeed;
    if (daftar.size() <= maks)
        return daftar;
    QList<int> urut(daftar.size());
    std::iota(urut.begin(), urut.end(), 0);
    // Indices are sorted by tanggal as text, greatest first; stable_sort keeps equal dates in
    // answer order. "Newest" therefore means the greatest string.
    std::stable_sort(urut.begin(), urut.end(), [&](int a, int b) {
        return daftar[a].value(QStringLiteral("tanggal")).toString() >
               daftar[b].value(QStringLiteral("tanggal")).toString();
    });
    urut.resize(maks);
    // Re-sorting the kept indices restores answer order. Example with maks 2 and tanggal
    // "c","a","b": by date the indices run 0,2,1; after the cut 0,2; sorted 0,2; so the result is
    // the "c" entry, then the "b" entry.
    std::sort(urut.begin(), urut.end());
    QList<QVariantMap> out;
    out.reserve(maks);
    for (int i : urut)
        out << std::move(daftar[i]);
    return out;
}

} // namespace

OwnerDashboardController::OwnerDashboardController(QObject *parent) : QObject(parent)
{
    onInit();
}

void OwnerDashboardController::onInit()
{
    // An empty result makes every request fail in kirim with the "not set" message, without
    // touching the network.
    baseUrl = Preferences::getString(QStringLiteral("cloud_base_url")).trimmed();
    _inisialisasiData();
}

bool OwnerDashboardController::bacaReal(const QVariant &v, double *out)
{
    bool ok = false;
    double d = 0;
    // Only text, double, int and long long are read; any other type, such as a bool, leaves ok
    // false. Text is trimmed first, so " 12.5 " reads 12.5.
    if (v.typeId() == QMetaType::QString)
        d = v.toString().trimmed().toDouble(&ok);
    else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
        d = v.toDouble(&ok);
    // NaN and infinity are refused, so a caller never stores a non-finite amount.
    if (!ok || !std::isfinite(d))
        return false;
    *out = d;
    return true;
}

bool OwnerDashboardController::bacaBulat(const QVariant &v, qint64 *out)
{
    bool ok = false;
    qint64 n = 0;
    if (v.typeId() == QMetaType::QString) {
        // Text must be a base-10 integer: "12" reads 12, but "12.0" as text is refused, unlike the
        // JSON number 12.0.
        n = v.toString().trimmed().toLongLong(&ok, 10);
    } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) {
        n = v.toLongLong(&ok);
    } else if (v.typeId() == QMetaType::Double) {
        // The JSON reader keeps no written form: 12 and 12.0 arrive alike; 12.5 is no count.
        const double d = v.toDouble();
        // The 9e15 bound stays under 2^53, where a double still holds every integer exactly, so
        // the qint64 cast is exact. For example, 12.0 gives 12, while 12.5 or 1e16 is refused.
        ok = std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9e15;
        n = ok ? qint64(d) : 0;
    }
    if (!ok)
        return false;
    *out = n;
    return true;
}

void OwnerDashboardController::kirim(const QString &path, const QJsonDocument &body,
                                     std::function<void(const Jawaban &)> onDone)
{
    const QUrl url(baseUrl + path);
    const QString scheme = url.scheme().toLower();
    // Only a set base with an http or https URL reaches the network. Otherwise onDone runs at
    // once, before kirim returns, with terjawab false.
    if (baseUrl.isEmpty() || !url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        Jawaban j;
        j.error = baseUrl.isEmpty() ? QStringLiteral("alamat cloud belum diatur") : QStringLiteral("alamat cloud tidak sah");
        onDone(j);
        return;
    }
    // The network manager is created on first use and owned by the controller.
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest req(url);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply *reply = m_network->post(req, body.toJson(QJsonDocument::Compact));

    // The whole request, not only its idle time, is bounded.
    auto *timer = new QTimer(reply);
    // The timer is a child of the reply and dies with it. abort on time-out yields
    // OperationCanceledError, which finished reports as "waktu habis".
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, reply, [reply] { reply->abort(); });
    timer->start(m_timeoutMs);
    // Bounded as it arrives: a body past the bound is never held whole.
    auto terlaluBesar = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, terlaluBesar](qint64 diterima, qint64 total) {
        if (!*terlaluBesar && (diterima > kBatasJawaban || total > kBatasJawaban)) {
            *terlaluBesar = true;
            reply->abort();
        }
    });

    // With this as context, the callback is not run once the controller is destroyed.
    connect(reply, &QNetworkReply::finished, this, [reply, terlaluBesar, onDone = std::move(onDone)] {
        reply->deleteLater();
        Jawaban j;
        // A size abort also ends as OperationCanceledError; checking the flag first keeps it from
        // being reported as a time-out. bytesAvailable catches a body that outgrew the bound
        // without a progress signal.
        if (*terlaluBesar || reply->bytesAvailable() > kBatasJawaban) {
            j.error = QStringLiteral("jawaban Cloud lebih dari 4 MB");
            j.terlaluBesar = true;
            onDone(j);
            return;
        }
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // The status attribute is valid only once HTTP headers arrived, so a connection failure or
        // an early abort leaves terjawab false. Both callers read error only in that case.
        j.terjawab = status.isValid();
        j.status = status.toInt();
        j.body = reply->readAll();
        j.error = reply->errorString();
        if (reply->error() == QNetworkReply::OperationCanceledError)
            j.error = QStringLiteral("waktu habis");
        onDone(j);
    });
}

void OwnerDashboardController::_inisialisasiData()
{
    // Without owner access nothing is fetched. isLoading starts true, so this set takes the screen
    // off its spinner.
    if (!OwnerAccess::pastikan(QStringLiteral("Pemantauan cabang"))) {
        isLoading.set(false);
        return;
    }
    try {
        const QList<QVariantMap> rows = DatabaseHelper::instance().database().query(
            QStringLiteral("table_pengaturan"), QString(), {}, QString(), 1);
        if (rows.isEmpty()) {
            Snackbar::show(QStringLiteral("Error"), QStringLiteral("Profil toko tidak ditemukan di perangkat ini."),
                           Tone::Default);
            isLoading.set(false);
            return;
        }
        // id_tenant of the single settings row becomes the id_toko sent in every request.
        idToko.set(rows.first().value(QStringLiteral("id_tenant")).toString());
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("Error inisialisasi: ") + Teks::pesanDari(e));
        isLoading.set(false);
        return;
    }
    QPointer<OwnerDashboardController> self(this);
    // The figures load only after the branch step ends, whatever its outcome; self skips the call
    // if the controller is already gone.
    fetchCabang([self] {
        if (self)
            self->fetchDashboardData();
    });
}

void OwnerDashboardController::fetchCabang(std::function<void()> selesai)
{
    const QJsonDocument body(QJsonObject{{QStringLiteral("id_toko"), idToko.get()}});
    kirim(QStringLiteral("/api_get_cabang.php"), body, [this, selesai = std::move(selesai)](const Jawaban &j) {
        QList<QVariantMap> daftar;
        bool diganti = false;
        try {
            if (!j.terjawab)
                throw std::runtime_error(j.error.toStdString());
            if (j.status == 200) {
                QJsonParseError pe;
                const QJsonDocument doc = QJsonDocument::fromJson(j.body, &pe);
                // A parse error's own message is preferred; valid JSON that is an array or scalar
                // gets the generic one.
                if (!doc.isObject())
                    throw std::runtime_error(pe.error != QJsonParseError::NoError ? pe.errorString().toStdString()
                                                                                   : "jawaban bukan objek JSON");
                const QJsonObject o = doc.object();
                // A status other than "success" throws nothing and leaves diganti false, so the
                // old list stays and no snackbar shows.
                if (o.value(QStringLiteral("status")).toString() == QLatin1String("success")) {
                    // diganti is set before data is checked, so a later throw still publishes what
                    // was gathered so far, at least the "SEMUA" entry.
                    diganti = true;
                    daftar << QVariantMap{{QStringLiteral("id_cabang"), kSemua},
                                          {QStringLiteral("nama_cabang"), QStringLiteral("Semua Cabang")}};
                    const QJsonValue data = o.value(QStringLiteral("data"));
                    if (!data.isArray())
                        throw std::runtime_error("data cabang bukan daftar");
                    // One choice per branch id; "SEMUA" is the pseudo-branch's alone.
                    QSet<QString> ids{kSemua};
                    for (const QJsonValue &e : data.toArray()) {
                        if (!e.isObject())
                            throw std::runtime_error("data cabang bukan daftar objek");
                        QVariantMap m = e.toObject().toVariantMap();
                        const QString id = m.value(QStringLiteral("id_cabang")).toString();
                        // Entries with no id or a repeated id are skipped, and the first one wins.
                        // For ids A, A, "", B, SEMUA the list becomes SEMUA, A, B.
                        if (id.isEmpty() || ids.contains(id))
                            continue;
                        ids.insert(id);
                        daftar << m;
                    }
                }
            } else {
                throw std::runtime_error(httpGagal(j.status).toStdString());
            }
        } catch (const std::exception &e) {
            Console::line(QStringLiteral("Gagal ambil cabang: ") + QString::fromUtf8(e.what()));
            merah(QStringLiteral("Koneksi Gagal"),
                  QStringLiteral("Gagal menarik daftar cabang dari Cloud: ") + QString::fromUtf8(e.what()));
        }
        if (diganti)
            daftarCabang.set(daftar);
        // The continuation runs after success and after every failure alike.
        if (selesai)
            selesai();
    });
}

void OwnerDashboardController::fetchDashboardData(std::function<void()> selesai)
{
    isLoading.set(true);
    // Each load takes a new number; only the answer carrying the latest number is applied.
    const quint64 ke = ++m_muatKe;
    const QJsonDocument body(
        QJsonObject{{QStringLiteral("id_toko"), idToko.get()}, {QStringLiteral("id_cabang"), cabangTerpilih.get()}});
    kirim(QStringLiteral("/api_owner_dashboard.php"), body, [this, ke, selesai = std::move(selesai)](const Jawaban &j) {
        // An answer overtaken by a later load (another branch, a refresh) is dropped, so the
        // figures shown are those of the branch selected now.
        if (ke == m_muatKe) {
            try {
                if (!j.terjawab)
                    throw std::runtime_error(j.error.toStdString());
                if (j.status == 200) {
                    const QJsonDocument doc = QJsonDocument::fromJson(j.body);
                    if (!doc.isObject())
                        throw std::runtime_error("jawaban bukan objek JSON");
                    const QJsonObject o = doc.object();
                    if (o.value(QStringLiteral("status")).toString() == QLatin1String("success")) {
                        const QJsonObject data = o.value(QStringLiteral("data")).toObject();
                        const QJsonObject ringkasan = data.value(QStringLiteral("ringkasan")).toObject();
                        double omzet = 0;
                        // The total is stored only if it reads as a finite number, given either as
                        // text or as a JSON number.
                        if (!bacaReal(ringkasan.value(QStringLiteral("total_omzet")).toVariant(), &omzet))
                            throw std::runtime_error("total_omzet tidak terbaca");
                        totalOmzet.set(omzet);
                        qint64 struk = 0;
                        // The count must fit the Rx<int> field (0 to INT_MAX). If it fails,
                        // totalOmzet has already been updated for this answer.
                        if (!bacaBulat(ringkasan.value(QStringLiteral("total_transaksi")).toVariant(), &struk) ||
                            struk < 0 || struk > std::numeric_limits<int>::max())
                            throw std::runtime_error("total_transaksi tidak terbaca");
                        totalTransaksi.set(int(struk));
                        // Missing lists become empty; a key holding a non-list throws into the
                        // catch below.
                        omzetPerCabang.set(daftarObjek(data, QStringLiteral("omzet_per_cabang")));
                        transaksiTerbaru.set(terbaru(daftarObjek(data, QStringLiteral("transaksi_terbaru"))));
                    }
                } else {
                    throw std::runtime_error(httpGagal(j.status).toStdString());
                }
            } catch (const std::exception &e) {
                Console::line(QStringLiteral("Dashboard cloud gagal: ") + QString::fromUtf8(e.what()));
                // A refused oversize answer gets its own message; every other failure gets the
                // generic one.
                if (j.terlaluBesar)
                    merah(QStringLiteral("Koneksi Gagal"),
                          QStringLiteral("Jawaban Cloud lebih dari 4 MB dan tidak dibaca. Data sebelumnya tetap "
                                         "ditampilkan."));
                else
                    gagalDashboard();
            }
            // Only the current load clears isLoading; an overtaken answer leaves the spinner to
            // the later load.
            isLoading.set(false);
        }
        // The continuation runs even for a dropped answer.
        if (selesai)
            selesai();
    });
}

void OwnerDashboardController::ubahCabang(const QString &idCabang)
{
    // The selection is set before the request, so the body carries the new branch id; its change
    // also makes the screen redraw its sections.
    cabangTerpilih.set(idCabang);
    fetchDashboardData();
}
