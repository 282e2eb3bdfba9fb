#pragma once
// The purchase history: every invoice, newest first, with its lines.
#include "platform/rx.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariantMap>

class PembelianHistoryController : public QObject {
    Q_OBJECT
public:
    // Loads the history at once: each page opening gets a fresh controller.
    explicit PembelianHistoryController(QObject *parent = nullptr);

    Rx<bool> isLoading{true};
    // no_faktur, tanggal, total_faktur
    Rx<QList<QVariantMap>> daftarFaktur;
    // no_faktur -> lines: id_barang, qty, harga_beli, subtotal, nama_barang, satuan_dasar
    Rx<QMap<QString, QList<QVariantMap>>> detailFaktur;

    void fetchHistory();
};
