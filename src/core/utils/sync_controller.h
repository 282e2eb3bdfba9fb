#pragma once
#include <QObject>

// The cloud transfers; one instance, one busy flag.
class SyncController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void uploadTransaksiTertunda();
};
