#pragma once
// The owner's live view of today's figures of every branch, read from the cloud service.
// It reads the shop's id from the settings row and writes nothing anywhere.
#include "platform/rx.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>

class QNetworkAccessManager;

class OwnerDashboardController : public QObject {
    Q_OBJECT
public:
    // Neither request has a time-out of the service's own; a whole request gets this long.
    static constexpr int kTimeoutMs = 20000;
    // A dashboard needs a few kilobytes: an answer past this is refused unread, and the feed
    // keeps only this many of its newest entries.
    static constexpr qint64 kBatasJawaban = 4 * 1024 * 1024;
    static constexpr int kMaksFeed = 50;

    explicit OwnerDashboardController(QObject *parent = nullptr);

    QString baseUrl;
    Rx<bool> isLoading{true};
    Rx<QString> idToko;
    Rx<QList<QVariantMap>> daftarCabang;
    Rx<QString> cabangTerpilih{QStringLiteral("SEMUA")};
    Rx<double> totalOmzet{0.0};
    Rx<int> totalTransaksi{0};
    Rx<QList<QVariantMap>> omzetPerCabang;
    Rx<QList<QVariantMap>> transaksiTerbaru;

    // Each takes an optional continuation, run once the step has ended (in every case).
    void _inisialisasiData();
    void fetchCabang(std::function<void()> selesai = {});
    void fetchDashboardData(std::function<void()> selesai = {});
    void ubahCabang(const QString &idCabang);

    void setTimeoutMs(int ms) { m_timeoutMs = ms; }

    // How the page reads the service's values: a number given as text or as a JSON number.
    static bool bacaReal(const QVariant &v, double *out);
    static bool bacaBulat(const QVariant &v, qint64 *out);

private:
    struct Jawaban {
        bool terjawab = false; // an HTTP answer arrived
        int status = 0;
        QByteArray body;
        QString error;
        bool terlaluBesar = false; // refused past kBatasJawaban
    };
    void onInit();
    void kirim(const QString &path, const QJsonDocument &body, std::function<void(const Jawaban &)> onDone);

    QNetworkAccessManager *m_network = nullptr;
    int m_timeoutMs = kTimeoutMs;
    quint64 m_muatKe = 0; // the latest figures load; older answers are dropped
};
