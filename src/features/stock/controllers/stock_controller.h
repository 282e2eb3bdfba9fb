#pragma once
// Stock counts: sets a product's stock to the counted quantity and records the difference
// in the stock ledger, both in one transaction.
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

class StockController : public QObject {
    Q_OBJECT
public:
    enum class Hasil { Disesuaikan, TidakBerubah, Gagal };

    explicit StockController(QObject *parent = nullptr);

    // `stokSebelum` is the stock the list showed; the difference is taken against the stock
    // stored at the moment of writing, so sales since the list loaded are not lost. The write
    // runs on the background writer; the task never throws.
    QCoro::Task<Hasil> updateStockOpname(QString idBarang, QString satuan, double stokSebelum, double stokBaru);

    // The counted stock as typed: "," is the decimal point, blanks around it are ignored;
    // nothing when it is not a finite number.
    static std::optional<double> bacaStokFisik(const QString &text);
};
