#pragma once
// The master's LAN routes. They run on the LAN server's own thread (LocalServerController):
// they read through reader connections of their own and write through the background writer,
// and reach the window's thread only through queued calls. The handlers below take what they
// need of the request and give the whole answer, never throwing.
#include "core/database/penulis_latar.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <utility>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;

struct JawabanRute {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    QByteArray contentEncoding{}; // "deflate" or "gzip" when the body goes out compressed
    // The body is held as HTTP deflate but its text is what goes out, opened piece by piece
    // while it is sent: a large answer for a client that takes no compression.
    bool bukaDeflate = false;
    qint64 panjangTeks = -1; // the text's length when bukaDeflate
    QByteArray kunciBaru{};  // a device key issued with this answer (X-Lan-Kunci)
};

// What a route that writes gives: its answer, and what follows the write on the window's
// thread (the owner's messages, the refresh of the master's lists), queued there once the
// write has ended.
struct TulisanRute {
    TulisanRute() = default;
    TulisanRute(JawabanRute j, std::function<void()> s = {}) : jawaban(std::move(j)), setelah(std::move(s)) {}
    JawabanRute jawaban;
    std::function<void()> setelah;
};

class Database;

// How the pairing answer goes out: plain JSON, or one HTTP deflate stream (gzip for a client
// that takes only that), written as the rows are read.
enum class BentukPing { polos, deflate, gzip };

// What one applied client sale changed, so the master's lists take only those rows.
struct TransaksiClientMasuk {
    QString idTransaksi;
    QString noWaMember;   // the customer whose credit or points moved; empty for none
    QStringList idBarang; // the goods whose stock was taken, in the body's order
};

class LanRoutes {
public:
    // True when the client's PIN equals the master's own; both are trimmed, and an empty one on
    // either side never matches. The comparison takes the same time whatever the texts hold.
    static bool pinCocok(const QString &dariClient, const QString &milikMaster);
    // The 403 answer when the request's PIN is refused (the master's PIN is read from the
    // preferences each time), the 429 answer while the address is held back after too many
    // wrong PINs, none when it may go on. Every refusal is logged with the address.
    // A request with a device key the master issued (`kunciHeader`) is held back by its own
    // wrong PINs only: neither its address's other wrong PINs nor the network's slow it down.
    static std::optional<JawabanRute> tolakPin(const QByteArray &pinHeader, const QString &alamat = {},
                                               const QByteArray &kunciHeader = {});
    // The client's address as the throttle counts it (IPv4 in dotted form).
    static QString alamatDari(const QHttpServerRequest &request);

    // The master data for pairing, in the form asked for, whole, read on a reader connection of
    // the program's file. The route itself sends the same bytes as they are made (AliranPing).
    static JawabanRute handlePing(BentukPing bentuk = BentukPing::polos);
    // The pairing answer's failure: 500 with the plain text.
    static JawabanRute gagalPing();
    // The body as it goes out: the text of an answer that is opened while sending. Empty when
    // it does not open.
    static QByteArray isiDikirim(const JawabanRute &jawaban);
    // Whether a request's Accept-Encoding takes `encoding` (a weight of 0 declines it).
    static bool terimaEncoding(const QByteArray &acceptEncoding, QByteArrayView encoding);
    static bool terimaDeflate(const QByteArray &acceptEncoding);
    // The form of the pairing answer a request's Accept-Encoding takes: deflate first.
    static BentukPing bentukPing(const QByteArray &acceptEncoding);
    // The routes that write, checked and written on `db` (the background writer's connection);
    // they never throw.
    static TulisanRute tulisSimpanTransaksi(Database &db, const QByteArray &body);
    static TulisanRute tulisSimpanShift(Database &db, const QByteArray &body);
    // The shop profile read on `db`, or on a reader connection of the program's file.
    static JawabanRute handleProfil(Database &db);
    static JawabanRute handleProfil();
    // A route that writes answers within this, stored or not: longer than the background
    // writer's own wait for the file, shorter than the client till's wait for the answer.
    static constexpr int kBatasJawabMs = PenulisLatar::kBusyTimeoutMs + 5000;
    // Tests: run at the start of every route, on the thread the route runs on, with its name.
    static std::function<void(const char *rute)> &hookRuteUji();
    static JawabanRute ruteTidakAda();

    // Answers in the two forms the routes use.
    static JawabanRute json(int status, const QByteArray &body);
    static JawabanRute statusPesan(int status, const QString &statusText, const QString &message);

    // The PIN header of a request, whatever the case of its name.
    static QByteArray pinDari(const QHttpServerRequest &request);
    // A request header by name, whatever its case.
    static QByteArray headerDari(const QHttpServerRequest &request, QByteArrayView nama);
    // Sends an answer through the socket as it drains: the socket's own buffer never holds more
    // than about a megabyte of it, so a large answer is not copied there whole. Every route
    // but the pairing (sent in chunks as it is read) answers through it, and the connection
    // closes once the answer is out.
    static void kirimBertahap(QHttpServerResponder &&responder, JawabanRute &&jawaban);
    // Checks the PIN, then runs the handler.
    // A till that asks for a device key (or sends one the master no longer holds) gets a new
    // one with the answer.
    template <class Handler> static JawabanRute denganPin(const QHttpServerRequest &request, Handler &&handler)
    {
        const QByteArray kunci = kunciDari(request);
        if (auto tolak = tolakPin(pinDari(request), alamatDari(request), kunci))
            return *tolak;
        JawabanRute jawaban = handler();
        beriKunci(jawaban, kunci);
        return jawaban;
    }
    static QByteArray kunciDari(const QHttpServerRequest &request);
    static void beriKunci(JawabanRute &jawaban, const QByteArray &kunciHeader);
    // A route that writes: the PIN is checked at once; the check and the write of `tulis` run
    // on the background writer, and the answer goes out from the server's thread when they
    // have ended. A write that cannot run at all, or has not ended within kBatasJawabMs,
    // answers `gagal`. A connection that closes meanwhile gets nothing; what was written stays
    // written (a resend finds it by the sale's id).
    static void jawabSetelahTulis(const QHttpServerRequest &request, QHttpServerResponder &&responder,
                                  std::function<TulisanRute(Database &)> tulis, JawabanRute gagal);

    // GET /api/ping and POST /api/simpan_transaksi.
    static void registerRoutes(QHttpServer &server);

private:
    static void segarkanLayarMaster(const TransaksiClientMasuk &masuk);

public:
    // The screens that show a client's sale (till summary, home, history, customers, credit,
    // goods) subscribe here at start-up. It runs on the UI thread after the answer has gone
    // out, once for the client sales applied within kJedaSegarMs of the first one, each with
    // what it changed, in the order they were applied: tills posting many sales at once cost
    // the master one refresh (and one repaint) per batch, not one per sale.
    using SaatMasuk = std::function<void(const QList<TransaksiClientMasuk> &)>;
    static void setSaatTransaksiClientMasuk(SaatMasuk segarkan);
    static SaatMasuk &saatTransaksiClientMasuk();
    static constexpr int kJedaSegarMs = 100;
    // Runs the waiting refresh now (nothing when none waits); tests use it to skip the wait.
    static void segarkanLayarMasterSekarang();
    // Forgets the sales waiting for a refresh, for a test that starts afresh.
    static void buangSegarTertunda();
};

// GET /api/profil and POST /api/simpan_shift.
void registerShiftRoutes(QHttpServer &server);
