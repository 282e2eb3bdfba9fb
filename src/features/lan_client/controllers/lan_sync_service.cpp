/*
 * The client till's side of LAN sync: a queue table of sales and shift closes that are posted to
 * the master, and a pull of the shop profile from it. All shared state lives in one function-local
 * Keadaan: which database's table is known, the busy flag, the port, the time-outs, the last pull
 * time, and per-item refusal reasons and master notes. Every HTTP request goes through minta,
 * which makes its own QNetworkAccessManager, bounds the whole request with a timer, and for
 * getPadat opens a deflate or gzip body as it arrives through LanDeflate::Pembuka. kirim reads one
 * row, posts it and records the outcome with _tandai; syncSemua runs kirim over pending rows,
 * oldest first. tarikDariMaster tries /api/profil, falls back to /api/ping, and writes changed
 * columns through terapkan.
 */
#include "features/lan_client/controllers/lan_sync_service.h"

#include "core/database/database_helper.h"
#include "features/lan_client/controllers/kunci_master.h"
#include "features/lan_client/controllers/lan_deflate.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/preferences.h"
#include "platform/snackbar.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>

namespace {

const QString kTabel = QStringLiteral("lan_sync_queue");

// Process-wide state for both the queue and the profile pull. LanSyncService::resetUntukUji resets
// the queue's fields; LanProfileSync::resetUntukUji resets mulaiTarikMs and the two profile
// time-outs.
struct Keadaan {
    // The database (handle and file) whose queue table is known to exist.
    const void *tabelHandle = nullptr;
    QString tabelPath;
    bool busy = false;
    int port = LanSyncService::kPortMaster;
    int batasKirimMs = LanSyncService::kBatasKirimMs;
    int batasProfilMs = LanProfileSync::kBatasProfilMs;
    int batasPingMs = LanProfileSync::kBatasPingMs;
    qint64 mulaiTarikMs = -1; // start of the last profile pull; -1 = none yet
    QHash<QString, QString> alasanDitolak; // item id -> readable reason of its last refusal
    QHash<QString, QString> catatanMaster; // item id -> what the master did not book of it
};

// A function-local static, built on first use, so every caller in the process shares one Keadaan.
Keadaan &keadaan()
{
    static Keadaan k;
    return k;
}

// Trimmed, so a setting of only spaces counts as empty, and every caller stops on empty.
QString masterIp()
{
    return Preferences::getString(QStringLiteral("master_ip")).trimmed();
}

QString masterPin()
{
    return Preferences::getString(QStringLiteral("master_pin"));
}

// Creates the queue table if it is missing, then adds the jenis column to a table that lacks it.
// Its DEFAULT 'transaksi' makes older rows read as sales.
void buatTabel(Database &db)
{
    DatabaseHelper::createTableIfMissing(db, QStringLiteral("lan_sync_queue"));
    const RowSet kolom = db.select(QStringLiteral("PRAGMA table_info(lan_sync_queue)"));
    for (size_t i = 0; i < kolom.size(); ++i) {
        if (kolom.value(i, QStringLiteral("name")).toString() == QLatin1String("jenis"))
            return;
    }
    // An ALTER that fails only because the column already exists is taken as done; any other
    // DbError propagates to the caller.
    try {
        db.execute(QStringLiteral("ALTER TABLE lan_sync_queue ADD COLUMN jenis TEXT DEFAULT 'transaksi'"));
    } catch (const DbError &e) {
        if (!e.message().contains(QLatin1String("duplicate column"), Qt::CaseInsensitive))
            throw;
    }
}

// A value's text for comparing a stored profile with the master's: whole numbers read the
// same whether SQLite or JSON handed them over as integer or real.
QString teksNilai(const QVariant &v)
{
    // Examples: 5.0 and the integer 5 both give "5", and 2.5 gives "2.5". 2^53 bounds the doubles
    // that convert to qint64 exactly, so larger values keep 17 significant digits.
    const int type = v.metaType().id();
    if (type == QMetaType::Double || type == QMetaType::Float) {
        const double d = v.toDouble();
        if (std::trunc(d) == d && std::fabs(d) < 9007199254740992.0)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    return v.toString();
}

// Raises the busy flag for as long as it lives. It lowers the flag on every exit from syncSemua, a
// thrown error included, even across its co_awaits.
struct BusyGuard {
    BusyGuard() { keadaan().busy = true; }
    ~BusyGuard() { keadaan().busy = false; }
};

// Never throws for network trouble: every failure becomes a LanJawaban. setTransferTimeout only
// bounds a stall between bytes, while the single-shot timer below bounds the whole request.
QCoro::Task<LanJawaban> minta(QByteArray method, QUrl u, QString pin, QByteArray body, int batasMs, bool padat)
{
    LanJawaban jawab;
    if (!u.isValid() || u.host().isEmpty()) {
        jawab.error = QStringLiteral("Alamat Master tidak valid");
        co_return jawab;
    }
    // Declared before reply, so the reply is destroyed first, while its manager still exists.
    QNetworkAccessManager nam;
    // The master sits in the shop's own network: never through a proxy.
    nam.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest req(u);
    req.setRawHeader("X-Lan-Pin", pin.toUtf8());
    KunciMaster::pasang(req);
    req.setTransferTimeout(batasMs);
    // Set by hand, the header also keeps Qt from opening the body whole: it is opened below,
    // as it arrives.
    if (padat)
        req.setRawHeader("Accept-Encoding", "deflate");
    if (method == "POST")
        req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    std::unique_ptr<QNetworkReply> reply(method == "POST" ? nam.post(req, body) : nam.get(req));

    QTimer batas;
    batas.setSingleShot(true);
    bool habis = false;
    // habis tells this timer's abort apart from other cancellations, and the lambda reaches the
    // coroutine frame's locals by reference.
    QObject::connect(&batas, &QTimer::timeout, reply.get(), [&] {
        habis = true;
        reply->abort();
    });
    // A compressed answer is opened as its bytes arrive; a bent one ends the request.
    std::optional<LanDeflate::Pembuka> pembuka;
    // When true, the body is left in the reply and read whole at the end. It is set when no
    // compression was asked for, or when the answer carries no deflate or gzip Content-Encoding.
    bool polos = !padat;
    bool rusak = false;
    // The first call decides the encoding from the header. Each call after that feeds whatever the
    // reply holds to the Pembuka, and a refusal aborts the reply so the rest is not downloaded.
    const auto bacaMasuk = [&] {
        if (polos || rusak)
            return;
        if (!pembuka) {
            const QByteArray enc = reply->rawHeader("Content-Encoding").trimmed().toLower();
            if (enc != "deflate" && enc != "gzip") {
                polos = true;
                return;
            }
            pembuka.emplace();
        }
        // readAll drains the reply, so for a compressed answer the text exists only in the
        // Pembuka.
        if (!pembuka->tambah(reply->readAll())) {
            rusak = true;
            reply->abort();
        }
    };
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), bacaMasuk);
    batas.start(batasMs);
    // Waits only when the reply has not already finished.
    if (!reply->isFinished()) {
        co_await qCoro(reply.get()).waitForFinished();
        // The reply ends inside its own signal (an abort, the time-out's slot): it is read and
        // freed from the event loop's next turn, once that signal has unwound.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
    batas.stop();
    // Picks up bytes that arrived after the last readyRead. For an answer with no readyRead at
    // all, this is where the encoding is decided.
    if (!rusak && reply->isReadable())
        bacaMasuk();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Checked first, so a bent or cut stream never counts as an answer. Example: the master closes
    // the connection mid-stream, so utuh() is false and habis is false, and the result is this
    // error. A stream this side's timer cut reports as a timeout instead.
    if (rusak || (pembuka && !pembuka->utuh() && !habis)) {
        // Treated as no answer: a pairing copies nothing from it.
        jawab.error = QStringLiteral("Jawaban Master rusak atau terpotong");
    } else if (habis || reply->error() == QNetworkReply::OperationCanceledError ||
               reply->error() == QNetworkReply::TimeoutError) {
        jawab.timeout = true;
        jawab.error = QStringLiteral("Timeout");
    } else if (status.isValid()) {
        KunciMaster::simpan(*reply);
        jawab.dijawab = true;
        jawab.status = status.toInt();
        jawab.body = pembuka ? pembuka->ambilTeks() : reply->readAll();
    } else {
        jawab.error = reply->errorString();
    }
    co_return jawab;
}

} // namespace

QUrl LanHttp::urlMaster(const QString &alamat, const QString &path)
{
    QUrl u;
    u.setScheme(QStringLiteral("http"));
    u.setHost(alamat.trimmed(), QUrl::StrictMode);
    u.setPort(LanSyncService::portMaster());
    u.setPath(QStringLiteral("/api/") + path);
    // setHost takes "10.0.0.1:81" as a host text; only a plain name or address passes here.
    if (u.host() != alamat.trimmed().toLower() || alamat.contains(QLatin1Char(':')))
        return QUrl();
    return u;
}

// The three wrappers differ only in method, body and whether deflate is asked for.
QCoro::Task<LanJawaban> LanHttp::get(QUrl url, QString pin, int batasMs)
{
    return minta("GET", std::move(url), std::move(pin), {}, batasMs, false);
}

QCoro::Task<LanJawaban> LanHttp::getPadat(QUrl url, QString pin, int batasMs)
{
    return minta("GET", std::move(url), std::move(pin), {}, batasMs, true);
}

QCoro::Task<LanJawaban> LanHttp::post(QUrl url, QString pin, QByteArray body, int batasMs)
{
    return minta("POST", std::move(url), std::move(pin), std::move(body), batasMs, false);
}

// Gives an empty string for a value outside the enum.
QString lanKirimHasilTeks(LanKirimHasil hasil)
{
    switch (hasil) {
    case LanKirimHasil::sukses:
        return QStringLiteral("LanKirimHasil.sukses");
    case LanKirimHasil::ditolak:
        return QStringLiteral("LanKirimHasil.ditolak");
    case LanKirimHasil::tidakTerjangkau:
        return QStringLiteral("LanKirimHasil.tidakTerjangkau");
    case LanKirimHasil::tidakAda:
        return QStringLiteral("LanKirimHasil.tidakAda");
    }
    return {};
}

// ---- the send queue ----

void LanSyncService::ensureTable(Database &db)
{
    // The cache is keyed by both handle and path, so a new connection or a different file each
    // reruns buatTabel.
    Keadaan &k = keadaan();
    if (k.tabelHandle && k.tabelHandle == db.handle() && k.tabelPath == db.path())
        return;
    // A failed creation is not remembered, so the next call tries again.
    buatTabel(db);
    k.tabelHandle = db.handle();
    k.tabelPath = db.path();
}

void LanSyncService::ensureTable()
{
    ensureTable(DatabaseHelper::instance().database());
}

bool LanSyncService::isClientMode()
{
    return Preferences::getBool(QStringLiteral("is_client_mode"));
}

void LanSyncService::enqueue(const QString &idTransaksi, const QString &noFaktur, const QVariantMap &payload,
                             const QString &jenis)
{
    Database &db = DatabaseHelper::instance().database();
    ensureTable(db);
    enqueueDi(db, idTransaksi, noFaktur, payload, jenis);
}

void LanSyncService::enqueueDi(Database &db, const QString &idTransaksi, const QString &noFaktur,
                               const QVariantMap &payload, const QString &jenis)
{
    // The payload is stored as compact JSON. The row is written as waiting, with no attempts,
    // error or sync time, and its created_at orders resend runs.
    const QString json =
        QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(payload)).toJson(QJsonDocument::Compact));
    db.execute(
        QStringLiteral("INSERT OR REPLACE INTO lan_sync_queue (id_transaksi, no_faktur, payload, status, attempts, "
                       "last_error, last_try, synced_at, created_at, jenis) VALUES (?, ?, ?, 0, 0, NULL, NULL, "
                       "NULL, ?, ?)"),
        {idTransaksi, noFaktur, json, Clock::isoNow(), jenis});
}

void LanSyncService::_tandai(Database &db, const QString &idTransaksi, int status, int attempts, const QString &lastTry,
                             const QString &error, bool sukses)
{
    ensureTable(db);
    // Success clears last_error and sets synced_at to the try time. Failure stores the error and
    // clears synced_at.
    const QVariant errorVal = sukses ? QVariant() : QVariant(error);
    const QVariant syncedAt = sukses ? QVariant(lastTry) : QVariant();
    db.execute(QStringLiteral("UPDATE lan_sync_queue SET status = ?, attempts = ?, last_try = ?, last_error = ?, "
                              "synced_at = ? WHERE id_transaksi = ?"),
               {status, attempts, lastTry, errorVal, syncedAt, idTransaksi});
}

QCoro::Task<LanKirimHasil> LanSyncService::kirim(QString idTransaksi)
{
    Database &db = DatabaseHelper::instance().database();
    ensureTable(db);
    const RowSet rs = db.select(
        QStringLiteral("SELECT no_faktur, payload, attempts, jenis FROM lan_sync_queue WHERE id_transaksi = ? LIMIT 1"),
        {idTransaksi});
    if (rs.empty())
        co_return LanKirimHasil::tidakAda;

    const QString noFaktur = rs.value(0, QStringLiteral("no_faktur")).toString();
    const QByteArray payload = rs.value(0, QStringLiteral("payload")).toString().toUtf8();
    // Counted before the send, so a stored 2 becomes 3 whatever this attempt's outcome.
    const int attempts = rs.value(0, QStringLiteral("attempts")).toInt() + 1;
    const QString waktu = Clock::isoNow();
    // The database is looked up again for each record: the send may outlive the handle it
    // started with (a restore, a test's fresh file).
    const auto gagal = [&](const QString &pesan) {
        _tandai(DatabaseHelper::instance().database(), idTransaksi, kGagal, attempts, waktu, pesan);
    };

    const QString ip = masterIp();
    if (ip.isEmpty()) {
        gagal(QStringLiteral("IP Master belum diatur di perangkat ini"));
        co_return LanKirimHasil::tidakTerjangkau;
    }

    // Any jenis other than "shift", null included, posts to simpan_transaksi.
    const QString path = rs.value(0, QStringLiteral("jenis")).toString() == QLatin1String("shift")
                             ? QStringLiteral("simpan_shift")
                             : QStringLiteral("simpan_transaksi");
    // An invalid URL makes minta answer with neither a status nor a timeout, so this ends below as
    // tidakTerjangkau with the "Alamat Master tidak valid" message.
    const LanJawaban j = co_await LanHttp::post(LanHttp::urlMaster(ip, path), masterPin(), payload, keadaan().batasKirimMs);

    // Only 200 counts as delivered. It clears any earlier refusal reason, and the note is the
    // answer's "peringatan" field cut to 300 characters (empty for a body that is not JSON).
    if (j.dijawab && j.status == 200) {
        keadaan().alasanDitolak.remove(idTransaksi);
        const QString catatan =
            QJsonDocument::fromJson(j.body).object().value(QStringLiteral("peringatan")).toString().trimmed().left(300);
        if (catatan.isEmpty())
            keadaan().catatanMaster.remove(idTransaksi);
        else
            keadaan().catatanMaster.insert(idTransaksi, catatan);
        _tandai(DatabaseHelper::instance().database(), idTransaksi, kTerkirim, attempts, waktu, {}, true);
        Console::line(QStringLiteral("🚀 LAN sync OK: ") + noFaktur);
        co_return LanKirimHasil::sukses;
    }
    // Any other status is a refusal. 400 and 409 mark the row kDitolak, which syncSemua skips,
    // while 403, 429 or 500 mark it kGagal, so it is resent. Either way the result is ditolak,
    // which does not stop a resend run.
    if (j.dijawab) {
        const QString teks = QString::fromUtf8(j.body).left(200);
        const QString status = QString::number(j.status);
        const QString alasan = alasanPenolakan(j.status, j.body);
        if (alasan.isEmpty())
            keadaan().alasanDitolak.remove(idTransaksi);
        else
            keadaan().alasanDitolak.insert(idTransaksi, alasan);
        const QString pesan =
            alasan.isEmpty() ? QStringLiteral("Master menolak (") + status + QStringLiteral("): ") + teks : alasan;
        // A body the master refuses for what it holds is refused again at every resend.
        if (j.status == 400 || j.status == 409)
            _tandai(DatabaseHelper::instance().database(), idTransaksi, kDitolak, attempts, waktu, pesan);
        else
            gagal(pesan);
        Console::line(QStringLiteral("⚠️ LAN sync ditolak Master: ") + status + QLatin1Char(' ') + teks);
        co_return LanKirimHasil::ditolak;
    }
    if (j.timeout) {
        gagal(QStringLiteral("Timeout: Master tidak merespons (") + ip + QLatin1Char(')'));
        co_return LanKirimHasil::tidakTerjangkau;
    }
    gagal(QStringLiteral("Tidak terhubung ke Master (") + ip + QStringLiteral("): ") + j.error);
    Console::line(QStringLiteral("⚠️ LAN sync gagal: ") + j.error);
    co_return LanKirimHasil::tidakTerjangkau;
}

// Example: 400 with {"message":"stok habis"} gives "Ditolak Master: stok habis". A body with no
// message gets the fixed text, and a message is cut to 200 characters.
QString LanSyncService::alasanPenolakan(int status, const QByteArray &body)
{
    if (status == 403)
        return QStringLiteral("PIN LAN ditolak Master. Sambungkan ulang perangkat ini dari layar login.");
    if (status == 429)
        return QStringLiteral("Master menahan perangkat ini karena terlalu banyak PIN salah. Tunggu 1 menit, lalu "
                              "kirim ulang.");
    if (status == 400 || status == 409) {
        const QString pesan =
            QJsonDocument::fromJson(body).object().value(QStringLiteral("message")).toString().trimmed();
        return QStringLiteral("Ditolak Master: ") +
               (pesan.isEmpty() ? QStringLiteral("data tidak diterima.") : pesan.left(200));
    }
    return {};
}

QString LanSyncService::alasanDitolak(const QString &idTransaksi)
{
    return keadaan().alasanDitolak.value(idTransaksi);
}

QString LanSyncService::catatanMaster(const QString &idTransaksi)
{
    return keadaan().catatanMaster.value(idTransaksi);
}

int LanSyncService::jumlahBelumTerkirim(const QString &jenis)
{
    Database &db = DatabaseHelper::instance().database();
    ensureTable(db);
    // Status <> 1 counts waiting, failed and refused rows alike, and a null jenis counts as
    // 'transaksi'.
    return db
        .scalar(QStringLiteral("SELECT COUNT(*) FROM lan_sync_queue WHERE status <> 1 AND COALESCE(jenis, "
                               "'transaksi') = ?"),
                {jenis})
        .toInt();
}

bool LanSyncService::sedangSync()
{
    return keadaan().busy;
}

QCoro::Task<LanSyncRingkasan> LanSyncService::syncSemua()
{
    LanSyncRingkasan r;
    // Checked and raised before the first co_await, so a second run started meanwhile sees busy.
    if (keadaan().busy)
        co_return r;
    BusyGuard guard;
    Database &db = DatabaseHelper::instance().database();
    ensureTable(db);
    const RowSet rs =
        db.select(QStringLiteral("SELECT id_transaksi FROM lan_sync_queue WHERE status NOT IN (1, 3) ORDER BY "
                                 "created_at ASC"));
    // The ids are copied before any send, so rows that change during the run do not alter the
    // list.
    QStringList ids;
    for (size_t i = 0; i < rs.size(); ++i)
        ids << rs.value(i, 0).toString();
    for (int i = 0; i < ids.size(); ++i) {
        const LanKirimHasil h = co_await kirim(ids.at(i));
        if (h == LanKirimHasil::sukses) {
            ++r.berhasil;
            continue;
        }
        ++r.gagal;
        if (h == LanKirimHasil::tidakTerjangkau) {
            // Example: five ids, with the third (i = 2) unreachable, give sisa = 5 - 2 - 1 = 2.
            // The unreachable item itself is counted in gagal.
            r.sisa = int(ids.size()) - i - 1;
            r.masterTakTerjangkau = true;
            co_return r;
        }
    }
    co_return r;
}

int LanSyncService::portMaster()
{
    return keadaan().port;
}

void LanSyncService::setPortMasterUntukUji(int port)
{
    keadaan().port = port;
}

void LanSyncService::setBatasKirimUntukUji(int ms)
{
    keadaan().batasKirimMs = ms;
}

// Leaves mulaiTarikMs and the profile time-outs for LanProfileSync::resetUntukUji.
void LanSyncService::resetUntukUji()
{
    Keadaan &k = keadaan();
    k.tabelHandle = nullptr;
    k.tabelPath.clear();
    k.busy = false;
    k.alasanDitolak.clear();
    k.catatanMaster.clear();
    k.port = kPortMaster;
    k.batasKirimMs = kBatasKirimMs;
}

// ---- the shop-profile pull ----

const QStringList &LanProfileSync::_kolomProfil()
{
    static const QStringList kolom{QStringLiteral("nama_toko"),      QStringLiteral("alamat_toko"),
                                   QStringLiteral("no_wa_toko"),     QStringLiteral("pesan_struk"),
                                   QStringLiteral("kelipatan_poin"), QStringLiteral("nilai_tukar_poin")};
    return kolom;
}

// Keeps only the listed columns that hold a non-null value, so a null from the master never
// overwrites a stored value.
QVariantMap LanProfileSync::ambilKolomProfil(const QVariantMap &row)
{
    QVariantMap out;
    for (const QString &kol : _kolomProfil()) {
        const QVariant v = row.value(kol);
        if (v.isValid() && !v.isNull())
            out.insert(kol, v);
    }
    return out;
}

// Compares against the first row of table_pengaturan. A missing or null stored value, or any
// differing text, writes every kept column. Example: a stored integer 1000 and a JSON 1000.0 both
// read "1000", so nothing is written. With no settings row it writes nothing and returns false.
bool LanProfileSync::terapkan(const QVariantMap &profil)
{
    const QVariantMap baru = ambilKolomProfil(profil);
    if (baru.isEmpty())
        return false;
    Database &db = DatabaseHelper::instance().database();
    const QList<QVariantMap> rows = db.rawQuery(QStringLiteral("SELECT * FROM table_pengaturan LIMIT 1"));
    if (rows.isEmpty())
        return false;
    const QVariantMap &lama = rows.first();
    bool berubah = false;
    for (auto it = baru.cbegin(); it != baru.cend(); ++it) {
        const QVariant simpan = lama.value(it.key());
        if (!simpan.isValid() || simpan.isNull() || teksNilai(simpan) != teksNilai(it.value())) {
            berubah = true;
            break;
        }
    }
    if (berubah)
        db.update(QStringLiteral("table_pengaturan"), baru);
    return berubah;
}

// Pulls at most once per kJedaTarikDetik unless paksa is set. Example: a pull at 0 s means a call
// at 90 s returns false, while one at 130 s runs.
QCoro::Task<bool> LanProfileSync::tarikDariMaster(bool paksa)
{
    try {
        if (!LanSyncService::isClientMode())
            co_return false;
        const QString ip = masterIp();
        if (ip.isEmpty())
            co_return false;
        Keadaan &k = keadaan();
        const qint64 sekarang = Clock::nowMs();
        if (!paksa && k.mulaiTarikMs >= 0 && sekarang - k.mulaiTarikMs < qint64(kJedaTarikDetik) * 1000)
            co_return false;
        // Stamped before any request, so a failed pull also holds the next ones back.
        k.mulaiTarikMs = sekarang;

        Console::line(QStringLiteral("🏪 Mengambil profil toko dari Master (") + ip + QStringLiteral(")..."));
        const QString pin = masterPin();
        QVariantMap profil;
        // /api/profil goes first with the shorter time-out. Any failure, a non-200 status, or a
        // 200 without a "profil" object falls through to /api/ping.
        const LanJawaban jp = co_await LanHttp::get(LanHttp::urlMaster(ip, QStringLiteral("profil")), pin, k.batasProfilMs);
        if (jp.dijawab && jp.status == 200) {
            const QJsonValue v = QJsonDocument::fromJson(jp.body).object().value(QStringLiteral("profil"));
            if (v.isObject())
                profil = v.toObject().toVariantMap();
        } else if (jp.dijawab) {
            Console::line(QStringLiteral("ℹ️ /api/profil dijawab ") + QString::number(jp.status) +
                          QStringLiteral(", mencoba cadangan /api/ping ..."));
        } else {
            Console::line(QStringLiteral("ℹ️ /api/profil gagal (") + jp.error +
                          QStringLiteral("), mencoba cadangan /api/ping ..."));
        }

        if (profil.isEmpty()) {
            const LanJawaban jg =
                co_await LanHttp::getPadat(LanHttp::urlMaster(ip, QStringLiteral("ping")), pin, k.batasPingMs);
            if (!jg.dijawab) {
                Console::line(QStringLiteral("⚠️ Profil toko belum bisa diambil dari Master: ") + jg.error);
                co_return false;
            }
            if (jg.status == 200) {
                // The ping answer's "pengaturan" must be a non-empty array whose first element is
                // an object; anything else leaves profil empty.
                const QJsonValue p = QJsonDocument::fromJson(jg.body).object().value(QStringLiteral("pengaturan"));
                const QJsonArray arr = p.toArray();
                if (p.isArray() && !arr.isEmpty() && arr.first().isObject())
                    profil = arr.first().toObject().toVariantMap();
            } else {
                Console::line(QStringLiteral("⚠️ Profil toko: /api/ping dijawab ") + QString::number(jg.status));
            }
        }

        if (profil.isEmpty()) {
            Console::line(QStringLiteral("⚠️ Profil toko tidak didapat dari Master"));
            co_return false;
        }
        // The task still returns true when the profile was already the same.
        if (terapkan(profil)) {
            const QString nama = profil.value(QStringLiteral("nama_toko")).toString();
            Console::line(QStringLiteral("🏪 Profil toko diperbarui dari Master: ") + nama);
            SnackMessage m;
            m.title = QStringLiteral("Profil Toko");
            m.message = QStringLiteral("Diperbarui dari Master: ") + nama;
            m.tone = Tone::Green;
            m.textColor = Qt::white;
            m.durationMs = 3000;
            Snackbar::show(m);
        } else {
            Console::line(QStringLiteral("🏪 Profil toko sudah sama dengan Master"));
        }
        co_return true;
    } catch (const DbError &e) {
        Console::line(QStringLiteral("⚠️ Profil toko belum bisa diambil dari Master: ") + e.message());
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("⚠️ Profil toko belum bisa diambil dari Master: ") +
                      QString::fromUtf8(e.what()));
    }
    co_return false;
}

void LanProfileSync::setBatasWaktuUntukUji(int profilMs, int pingMs)
{
    keadaan().batasProfilMs = profilMs;
    keadaan().batasPingMs = pingMs;
}

void LanProfileSync::resetUntukUji()
{
    Keadaan &k = keadaan();
    k.mulaiTarikMs = -1;
    k.batasProfilMs = kBatasProfilMs;
    k.batasPingMs = kBatasPingMs;
}
