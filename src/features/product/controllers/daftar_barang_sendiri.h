#pragma once
// A goods list of one screen's own: every goods row in name order, read off the window's
// thread, read again whenever a commit changed the goods (whoever wrote them). A screen
// filters it with its own search, so no other screen's search or tab ever narrows it.
#include "core/async/background_load.h"
#include "features/product/controllers/barang_list_model.h"
#include "platform/rx.h"

#include <QObject>

struct PerubahanTabel;

class DaftarBarangSendiri : public QObject {
    Q_OBJECT
public:
    explicit DaftarBarangSendiri(QObject *parent = nullptr);

    BarangListModel daftarBarang;
    // Until the first read has arrived.
    Rx<bool> isLoading{true};
    // A failed read's reason, empty after a good one.
    Rx<QString> galat;

    // Reads the list again; a newer read wins.
    void muat();
    void terimaPerubahan(const PerubahanTabel &p);

private:
    BackgroundLoad m_muat; // last: its destructor waits for a read still running
};
