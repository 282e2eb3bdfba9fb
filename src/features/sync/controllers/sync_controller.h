#pragma once
#include "core/database/sqlite_db.h"
#include "platform/rx.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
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

    // Sends every sale not yet accepted by the cloud, page by page, each marked as it is
    // accepted; silent but for a failure's snack bar. Returns at once: the sales are read,
    // encoded and marked off the window's thread.
    void uploadTransaksiTertunda();
    // Sends the goods, units, prices and customers not yet accepted, with the settings row.
    void uploadMasterData();
    // Replaces this PC's goods, units, prices and customers with the branch's rows in the cloud.
    void downloadMasterData(const QString &idDevice, const QString &idTenant, const QString &pin);

    // Run after a download has replaced the master data, so the screens that list it read it
    // again; the program's wiring fills it.
    static QList<std::function<void()>> &pengikutMasterDiganti();

    // Tests: runs where a download's answer has been read and its replace planned, before the
    // question, on the thread that did it.
    static std::function<void()> &hookJawabanDibacaUntukUji();

    // Tests shorten the waits.
    void setTimeouts(int uploadMs, int downloadMs);

Q_SIGNALS:
    // An operation that had set isSyncing has ended and cleared it.
    void selesai();

private:
    QNetworkAccessManager *network();
    bool mulai();
    QCoro::Task<> kirimTransaksi(QUrl url, Database::Reader file);
    void akhiri();

    QNetworkAccessManager *m_network = nullptr;
    int m_uploadTimeoutMs = kUploadTimeoutMs;
    int m_downloadTimeoutMs = kDownloadTimeoutMs;
};
