#pragma once
// The LAN port's own accounting in front of the HTTP server, which itself sets no bounds:
// each connection's request is read here first and only a whole request within the bounds is
// handed to the HTTP server. Every byte buffered for a request counts (request line, headers,
// chunk sizes and extensions, trailers, body); each request has deadlines fixed from its
// start, however slowly it trickles; each peer address holds a few connections of its own, so
// a neighbour's phone can fill its own share but not the tills'. The PIN is checked as soon as
// the headers are whole, before any body byte is read: only a till that has shown it gets past
// the header phase, and connections still in that phase are kept to a share of the whole, the
// oldest giving way to a new one. One request per connection:
// the answers say "Connection: close" and the connection closes once its answer is out.
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTcpServer>

#include <atomic>

class QTcpSocket;

class LanGerbang : public QTcpServer {
    Q_OBJECT
public:
    struct Batas {
        qint64 maksIsi = 8 * 1024 * 1024;
        qint64 maksHeader = 64 * 1024;
        int headerMs = 10 * 1000;     // the headers whole, from the connection's start
        int permintaanMs = 30 * 1000; // the whole request, from its first byte
        int diamMs = 30 * 1000;       // while the answer goes out: no progress for this long
        int maksSambungan = 256;
        int maksPerAlamat = 8;
        // Connections that have not yet shown their whole headers (and so the PIN), from all
        // addresses together: the rest of maksSambungan stays for the tills that have shown it.
        int maksFaseHeader = 128;
        // Bytes held for all requests together beyond the first maksHeader of each: a few
        // large bodies at once, never a 64 MB pile.
        qint64 maksTertahan = 16 * 1024 * 1024;
    };
    // The bounds every gate uses; tests shorten the deadlines.
    static Batas &batas();
    // Connections the system may hold for the gate before it takes them.
    static constexpr int kAntreanSistem = 4096;
    // Connections taken in one turn of the event loop: a peer that reconnects as soon as it is
    // closed never keeps the loop in the accept step.
    static constexpr int kPerGiliran = 32;
    static void resetBatas();

    explicit LanGerbang(QObject *parent = nullptr);
    // Connections open now (being read, handed over or answered); readable from any thread.
    int jumlahSambungan() const { return m_jumlahTerbit.load(); }
    // Of them, those that have not shown their headers whole yet; readable from any thread.
    int jumlahFaseHeader() const { return m_faseTerbit.load(); }

    // Called by a connection's reader once its request is whole.
    void serahkan(QTcpSocket *socket);
    // The connection's headers are whole and its PIN accepted: it no longer counts against
    // maksFaseHeader and is never displaced.
    void keluarFaseHeader(QTcpSocket *socket)
    {
        m_faseHeader.removeOne(socket);
        terbitkan();
    }
    // The connection's first bytes have come: it gives way only after the silent ones.
    void mulaiBicara(QTcpSocket *socket);
    // The shared allowance for large requests: true when `n` more bytes may be held.
    bool pinjam(qint64 n);
    void kembalikan(qint64 n) { m_tertahan -= n; }

protected:
    void incomingConnection(qintptr handle) override;

private:
    // Makes room for a new connection by closing the oldest one still in its header phase;
    // false when every open connection has shown the PIN.
    bool gusurTertua();
    void lepas(QObject *socket);
    // After the turn: closes the connections that gave way in it and takes connections again.
    void akhirGiliran();
    void terbitkan();

    int m_jumlah = 0;
    std::atomic<int> m_jumlahTerbit{0};
    std::atomic<int> m_faseTerbit{0};
    int m_diambilGiliranIni = 0;
    bool m_akhirGiliranDijadwalkan = false;
    // Closed after the turn that displaced them, unless one was on its way out already (its
    // peer closed first in that turn) and is gone by then.
    QList<QPointer<QTcpSocket>> m_tergusur;
    QList<QTcpSocket *> m_diam;           // header-phase connections that have sent nothing yet
    int m_sejakRapi = 0;                  // connections taken since the heap was last given back
    QList<QTcpSocket *> m_faseHeader;     // in the order they came
    QHash<QObject *, QString> m_dihitung; // counted connections and their addresses
    QHash<QString, int> m_perAlamat;
    qint64 m_tertahan = 0;
};
