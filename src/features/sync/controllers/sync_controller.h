#pragma once
#include "platform/rx.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QNetworkAccessManager;

// The cloud transfers; one instance for the run, one busy flag for all of them.
class SyncController : public QObject {
    Q_OBJECT
public:
    static constexpr int kUploadTimeoutMs = 15000;
    static constexpr int kDownloadTimeoutMs = 30000;

    explicit SyncController(QObject *parent = nullptr);

    // A cloud operation of this controller is running.
    Rx<bool> isSyncing{false};

    // Sends every sale not yet accepted by the cloud; silent (console only). Returns as soon
    // as the request is on its way.
    void uploadTransaksiTertunda();
    // Sends the goods, units, prices and customers not yet accepted, with the settings row.
    void uploadMasterData();
    // Replaces this PC's goods, units, prices and customers with the branch's rows in the cloud.
    void downloadMasterData(const QString &idDevice, const QString &idTenant, const QString &pin);

    // Run after a download has replaced the master data, so the screens that list it read it
    // again; the program's wiring fills it.
    static QList<std::function<void()>> &pengikutMasterDiganti();

    // Tests shorten the waits.
    void setTimeouts(int uploadMs, int downloadMs);

Q_SIGNALS:
    // An operation that had set isSyncing has ended and cleared it.
    void selesai();

private:
    QNetworkAccessManager *network();
    bool mulai();
    void akhiri();

    QNetworkAccessManager *m_network = nullptr;
    int m_uploadTimeoutMs = kUploadTimeoutMs;
    int m_downloadTimeoutMs = kDownloadTimeoutMs;
};
