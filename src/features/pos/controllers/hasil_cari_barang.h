#pragma once
// The till's product-search result, read as it is shown: the base-unit rows (five at most) are
// read at once, the packaging-unit rows in pages as the list asks for them. A first letter at
// a large catalogue matches a hundred thousand units; only the matching units' rowids are held,
// and the rows of the pages the cashier scrolls to.
//
// A value: copies share the same rows, and the controller replaces the result at every search.
#include <QList>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

class HasilCariBarang {
public:
    static constexpr int kHalamanPertama = 64; // units read with the search itself
    static constexpr int kHalaman = 256;       // units read per page after that

    HasilCariBarang() = default;

    bool isEmpty() const { return !d || (d->baris.isEmpty() && d->unit.empty()); }
    // Rows read so far, in the list's order.
    qsizetype terbaca() const { return d ? d->baris.size() : 0; }
    const QVariantMap &baris(qsizetype i) const { return d->baris.at(i); }
    // Whether units are left to read (false after a read failed).
    bool adaLagi() const { return d && !d->gagal && d->berikut < d->unit.size(); }
    // Reads the rows of the next `unit` units. Throws when the read fails; the rows read stay.
    void bacaLagi(int unit = kHalaman) const;
    // Like bacaLagi, but a failure is logged and ends the reading: for the list's scrolling.
    void bacaLagiDiam(int unit = kHalaman) const;
    // Every row, read to the end: for checks and tests, never for the screen.
    QList<QVariantMap> semua() const;
    // The first row, in the list's order, whose kode_item or barcode equals `kode`.
    std::optional<QVariantMap> barisDenganKode(const QString &kode) const;

private:
    friend class PosController;
    struct Data {
        QString kategori;
        int jumlahDasar = 0;       // base-unit rows at the head of `baris`
        QList<QVariantMap> baris;  // rows read so far
        std::vector<qint64> unit;  // rowids of the matching units, ascending
        size_t berikut = 0;        // next unit to read
        bool gagal = false;
    };
    std::shared_ptr<Data> d;

    // The rows of the given units (rowids ascending) for the customer category, in list order.
    static QList<QVariantMap> bacaUnit(const std::vector<qint64> &unit, size_t dari, size_t sampai,
                                       const QString &kategori);
};
