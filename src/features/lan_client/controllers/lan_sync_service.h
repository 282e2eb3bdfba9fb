#pragma once
// A client till's road to its master: the send queue and the shop-profile pull.
//
// Every item (a sale or a closed shift) is first written to lan_sync_queue and then posted
// to the master; whatever fails stays queued and is resent later, oldest first. Every request
// is a task on the window's event loop, bounded by a time-out for the whole request: a caller
// awaits its outcome, or starts it and goes on.
#include "core/database/penulis_latar.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

class Database;

// One answer of the master, as the LAN client reads it.
struct LanJawaban {
    bool dijawab = false; // an HTTP status came back
    int status = 0;
    QByteArray body;
    bool timeout = false; // no answer within the time-out
    QString error;        // the network error when nothing came back
};

// Requests to the master on its LAN port, each bounded by a time-out for the whole request.
// Every request carries the LAN PIN in X-Lan-Pin. The arguments are taken by value: a task
// outlives its caller's statement.
namespace LanHttp {
// http://<alamat>:<port>/api/<path>, built from its parts: an address that is no plain host
// (a port, a path or a query typed into it) gives an invalid URL and no request.
QUrl urlMaster(const QString &alamat, const QString &path);
QCoro::Task<LanJawaban> get(QUrl url, QString pin, int batasMs);
// A GET that asks for the answer as HTTP deflate (a master that does not compress answers in
// plain text) and opens it as it arrives. A compressed body that is cut short or bent gives no
// answer at all, never part of one: error says why.
QCoro::Task<LanJawaban> getPadat(QUrl url, QString pin, int batasMs);
QCoro::Task<LanJawaban> post(QUrl url, QString pin, QByteArray body, int batasMs);
} // namespace LanHttp

enum class LanKirimHasil { sukses, ditolak, tidakTerjangkau, tidakAda };

// "LanKirimHasil.sukses" and so on.
QString lanKirimHasilTeks(LanKirimHasil hasil);

// What one resend run of the queue did.
struct LanSyncRingkasan {
    int berhasil = 0;
    int gagal = 0;
    int sisa = 0;
    bool masterTakTerjangkau = false;
};

class LanSyncService {
public:
    // Queue row states.
    static constexpr int kMenunggu = 0;
    static constexpr int kTerkirim = 1;
    static constexpr int kGagal = 2;
    // Refused by the master for what it holds (its reason in last_error): kept, shown, and left
    // out of resend runs, since the same body would only be refused again. A single resend or
    // a new queuing still sends it.
    static constexpr int kDitolak = 3;

    static constexpr int kPortMaster = 8080;
    // How long a send waits for the master's answer: the master answers a write within its
    // background writer's wait for the file and a few seconds more, stored or refused, so what
    // the cashier sees is the master's own answer, not this side's time-out.
    static constexpr int kBatasKirimMs = PenulisLatar::kBusyTimeoutMs + 15000;

    // Makes sure lan_sync_queue exists with its jenis column. Throws DbError.
    static void ensureTable(Database &db);
    static void ensureTable();

    static bool isClientMode();
    // Queues one item for the master (kind "transaksi" or "shift"). Throws on failure.
    static void enqueue(const QString &idTransaksi, const QString &noFaktur, const QVariantMap &payload,
                        const QString &jenis = QStringLiteral("transaksi"));
    // The same row written on a given handle, inside the caller's transaction: a sale or a
    // shift close and its queue row commit together. The caller has run ensureTable first.
    static void enqueueDi(Database &db, const QString &idTransaksi, const QString &noFaktur, const QVariantMap &payload,
                          const QString &jenis = QStringLiteral("transaksi"));
    // Sends one queued item now and records the outcome in its row. Network failures are
    // outcomes, never exceptions; database errors throw.
    static QCoro::Task<LanKirimHasil> kirim(QString idTransaksi);
    // What a cashier should read about the master's refusal of this status (a refused PIN,
    // a wait, the master's own reason for a body it will not take); empty for other statuses.
    static QString alasanPenolakan(int status, const QByteArray &body);
    // That reason for the last send of an item in this run, when the master refused it so.
    static QString alasanDitolak(const QString &idTransaksi);
    // What the master says it did not book of a delivered sale (credit or points for a number it
    // does not hold), from its answer; empty for none.
    static QString catatanMaster(const QString &idTransaksi);
    // Items of that kind not yet delivered to the master.
    static int jumlahBelumTerkirim(const QString &jenis = QStringLiteral("transaksi"));
    // Resends every item not yet delivered nor refused for its content, oldest first, both
    // kinds; stops at an unreachable master. A second run while one is going on gives an empty summary at once.
    static QCoro::Task<LanSyncRingkasan> syncSemua();
    static bool sedangSync();

    // Records one send's outcome in the item's row.
    static void _tandai(Database &db, const QString &idTransaksi, int status, int attempts, const QString &lastTry,
                        const QString &error = {}, bool sukses = false);

    // Tests: the master's port and the send's time-out (a fake master listens on port 0).
    static void setPortMasterUntukUji(int port);
    static void setBatasKirimUntukUji(int ms);
    // Tests: forgets the table creation, the busy flag and the seams above.
    static void resetUntukUji();

    // Shared by the profile pull and the client-till connect.
    static int portMaster();
};

class LanProfileSync {
public:
    static constexpr int kJedaTarikDetik = 120;
    static constexpr int kBatasProfilMs = 4000;
    static constexpr int kBatasPingMs = 15000;

    // The six shop-profile columns a client copies from its master, in order.
    static const QStringList &_kolomProfil();
    // true when a shop profile came from the master (changed or not); never throws.
    static QCoro::Task<bool> tarikDariMaster(bool paksa = false);
    // Writes the profile's columns into the settings row; true when something changed. Throws DbError.
    static bool terapkan(const QVariantMap &profil);
    // The profile columns of a settings row that hold a value.
    static QVariantMap ambilKolomProfil(const QVariantMap &row);

    // Tests: the ping's and profile's time-outs, and forgetting the 120-second window.
    static void setBatasWaktuUntukUji(int profilMs, int pingMs);
    static void resetUntukUji();
};
