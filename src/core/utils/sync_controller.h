#pragma once
#include "platform/rx.h"

#include <QObject>
#include <QString>

// The cloud transfers; one instance for the run, one busy flag for all of them.
class SyncController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // A cloud operation of this controller is running.
    Rx<bool> isSyncing{false};

    void uploadTransaksiTertunda();
    void uploadMasterData();
    void downloadMasterData(const QString &idDevice, const QString &idTenant, const QString &pin);
};
