#pragma once
// The tills of a busy shop, for the benches that sell while the master works:
//  - TillSale: the master's own till, a sale of two lines through the checkout as the pay
//    dialog posts it (the background writer stores it); on the window's thread;
//  - ClientTills: client tills on a thread of their own (other devices on the LAN), each posting
//    bench_shop.h's client sales to the master's running server over loopback HTTP at a
//    cashier's pace (a random pause between two sales), every answer timed and the accepted
//    sales' ids kept, so a bench can look for each one in the file.
#include "bench_shop.h"
#include "features/lan/controllers/local_server_controller.h"
#include "features/lan_client/controllers/lan_sync_service.h"
#include "features/pos/controllers/checkout_service.h"
#include "features/pos/controllers/pos_controller.h"
#include "platform/registry.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace BenchTills {

// A till's sale of two lines, posted as the pay dialog posts it; `selesai` once it is answered.
struct TillSale {
    bool selesai = false;
    bool tersimpan = false;

    explicit TillSale(int n)
    {
        const BenchShop::Goods &g = BenchShop::goods();
        auto *pos = Registry::put<PosController>();
        QList<QVariantMap> cart;
        for (int i = 0; i < 2; ++i) {
            const int b = (n * 7919 + i * 104729) % BenchShop::kGoods;
            cart << QVariantMap{{"id_barang", g.id[b]},
                                {"id_kemasan", QVariant()},
                                {"nama_barang", g.nama[b]},
                                {"satuan", "PCS"},
                                {"faktor_konversi", 1},
                                {"harga_jual", 5000},
                                {"qty", 1},
                                {"subtotal", 5000},
                                {"harga_modal_dasar", 4000}};
        }
        pos->keranjang.set(cart);
        pos->bayarController.set(QStringLiteral("10000"));
        posting(this);
    }
    static QCoro::Task<> posting(TillSale *self)
    {
        CheckoutService *checkout = CheckoutService::instance();
        self->tersimpan = co_await checkout->eksekusiTransaksiLatar(false, 0);
        checkout->selesaiTransaksi(); // the popup's finish: the next sale starts afresh
        self->selesai = true;
    }
};

// Sales of one run at the master's own till, one after another at a cashier's pace, each timed
// from its posting to its answer on the window's thread.
class OwnTill : public QObject {
public:
    OwnTill(int jedaMinMs, int jedaMaksMs) : m_min(jedaMinMs), m_maks(jedaMaksMs)
    {
        m_jeda.setSingleShot(true);
        QObject::connect(&m_jeda, &QTimer::timeout, this, [this] { jual(); });
    }
    void mulai()
    {
        m_berhenti = false;
        m_jeda.start(int(m_rng.bounded(m_min, m_maks + 1)));
    }
    // No sale starts from now on; tenang() once the last one is answered.
    void berhenti()
    {
        m_berhenti = true;
        m_jeda.stop();
    }
    bool tenang() const { return !m_jalan; }

    int dicoba = 0, ditolak = 0;
    std::vector<double> ms;

private:
    void jual()
    {
        if (m_berhenti)
            return;
        static int nomor = 0;
        m_jalan = std::make_unique<TillSale>(nomor++);
        ++dicoba;
        QElapsedTimer jam;
        jam.start();
        // Polled: the sale's own coroutine answers on this thread's loop.
        auto *cek = new QTimer(this);
        cek->setInterval(1);
        QObject::connect(cek, &QTimer::timeout, this, [this, cek, jam] {
            if (!m_jalan->selesai)
                return;
            ms.push_back(jam.nsecsElapsed() / 1e6);
            if (!m_jalan->tersimpan)
                ++ditolak;
            m_jalan.reset();
            cek->deleteLater();
            if (!m_berhenti)
                m_jeda.start(int(m_rng.bounded(m_min, m_maks + 1)));
        });
        cek->start();
    }

    int m_min, m_maks;
    bool m_berhenti = true;
    QTimer m_jeda;
    std::unique_ptr<TillSale> m_jalan;
    QRandomGenerator m_rng{41};
};

// What the client tills did in one run.
struct ClientRecord {
    int dicoba = 0;
    int ditolak = 0; // answered other than 200, or not at all
    std::vector<double> ms;
    QStringList diterima; // ids of the sales the master answered 200
};

// `jumlah` client tills on a thread of their own, each posting its next sale a random
// jedaMin..jedaMaks ms after its last answer, with the client's own time-out.
class ClientTills {
public:
    ClientTills(QByteArray pin, int jumlah, int jedaMinMs, int jedaMaksMs)
        : m_pin(std::move(pin)), m_jumlah(jumlah), m_min(jedaMinMs), m_maks(jedaMaksMs)
    {
        m_di.moveToThread(&m_benang);
        m_benang.start();
        diBenang([this] {
            m_nam = new QNetworkAccessManager(&m_di);
            m_nam->setProxy(QNetworkProxy::NoProxy);
        });
    }
    ~ClientTills()
    {
        berhenti();
        diBenang([this] {
            for (QObject *c : m_di.children())
                delete c;
        });
        m_benang.quit();
        m_benang.wait();
    }

    // A new run: the record starts empty and every till posts after its first pause.
    void mulai()
    {
        diBenang([this] {
            m_catatan = ClientRecord{};
            m_berhenti = false;
            for (int i = 0; i < m_jumlah; ++i)
                jeda();
        });
    }
    // No sale starts from now on; waits for the answers on their way and gives the record.
    ClientRecord berhenti()
    {
        diBenang([this] { m_berhenti = true; });
        while (m_diJalan.load() > 0 || m_menunggu.load() > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ClientRecord r;
        diBenang([&] { r = m_catatan; });
        return r;
    }

private:
    template <class Fn> void diBenang(Fn &&fn)
    {
        QMetaObject::invokeMethod(&m_di, std::forward<Fn>(fn), Qt::BlockingQueuedConnection);
    }

    void jeda()
    {
        ++m_menunggu;
        QTimer::singleShot(int(m_rng.bounded(m_min, m_maks + 1)), &m_di, [this] {
            --m_menunggu;
            if (!m_berhenti)
                kirim();
        });
    }

    void kirim()
    {
        static std::atomic<int> nomor{0};
        const QByteArray body = BenchShop::clientSale(nomor++);
        const QString id = QJsonDocument::fromJson(body)
                               .object()
                               .value(QStringLiteral("transaksi"))
                               .toObject()
                               .value(QStringLiteral("id"))
                               .toString();
        QNetworkRequest req(QUrl(
            QStringLiteral("http://127.0.0.1:%1/api/simpan_transaksi").arg(LocalServerController::portBerjalan())));
        req.setRawHeader("X-Lan-Pin", m_pin);
        req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        req.setTransferTimeout(LanSyncService::kBatasKirimMs);
        ++m_catatan.dicoba;
        ++m_diJalan;
        QElapsedTimer jam;
        jam.start();
        QNetworkReply *r = m_nam->post(req, body);
        QObject::connect(r, &QNetworkReply::finished, &m_di, [this, r, jam, id] {
            m_catatan.ms.push_back(jam.nsecsElapsed() / 1e6);
            if (r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200)
                m_catatan.diterima << id;
            else
                ++m_catatan.ditolak;
            r->deleteLater();
            --m_diJalan;
            if (!m_berhenti)
                jeda();
        });
    }

    QByteArray m_pin;
    int m_jumlah, m_min, m_maks;
    QThread m_benang;
    QObject m_di;
    QNetworkAccessManager *m_nam = nullptr;
    ClientRecord m_catatan;
    bool m_berhenti = true;
    std::atomic<int> m_diJalan{0};
    std::atomic<int> m_menunggu{0};
    QRandomGenerator m_rng{43};
};

// Of `ids`, how many the file holds (read on the program's own connection).
inline int tersimpan(Database &db, const QStringList &ids)
{
    int n = 0;
    for (const QString &id : ids)
        n += db.scalar(QStringLiteral("SELECT COUNT(*) FROM table_transaksi WHERE id = ?"), {id}).toInt();
    return n;
}

// The value at fraction `q` of the sorted `v` (0 for none).
inline double kuantil(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

} // namespace BenchTills
