/*
 * Holds the editable state of one goods row's detail form: the main fields plus the packaging,
 * quantity-price and special-price lists. It loads that state from table_kemasan and table_harga,
 * merges in rules stored by others while the owner edits, and saves it back. loadProductDetails
 * turns stored rows into form rows and keeps a copy in m_tersimpan. muatUlang compares the form,
 * that copy and a fresh read three ways, field by field and rule by rule, and records conflicts in
 * m_bentrok and aturanBentrok. bentrokTerbuka shows the open conflicts, and pakaiTersimpan or
 * pakaiMilik settles one. simpanDataKeDB then replaces every unit and price of the goods in one
 * transaction.
 */
#include "features/product/controllers/product_detail_form_state.h"

#include "core/database/database_helper.h"
#include "core/database/penulis_latar.h"
#include "core/database/pesan_engine.h"
#include "core/money/money.h"
#include "core/util/teks_angka.h"
#include "features/product/controllers/price_rules.h"
#include "features/product/controllers/product_controller.h"
#include "platform/console.h"
#include "platform/snackbar.h"

#include <QPointer>

namespace {
// A null column becomes an empty field rather than whatever text a null QVariant converts to.
QString teks(const QVariant &v)
{
    return v.isNull() ? QString(QLatin1String("")) : v.toString();
}

void snack(const QString &title, const QString &message, Tone tone)
{
    ProductController::lapor(title, message, tone);
}

// Which rule a row is: its unit, category or quantity, numbered when one occurs twice.
QString kunci(const SatuanItemPopup &s)
{
    // Trimmed and upper-cased, so "dus " and "DUS" are the same rule.
    return s.namaCtrl.trimmed().toUpper();
}
QString kunci(const QtyItemPopup &q)
{
    // The quantity text is compared unparsed, so "2" and "2.0" count as different rules.
    return q.minQtyCtrl.trimmed();
}
QString kunci(const KhususItemPopup &k)
{
    // Unit and customer type joined by "|", for example "DUS|WARUNG". bentrokTerbuka splits the
    // key on that character again.
    return k.satuan.trimmed().toUpper() + QLatin1Char('|') + k.tipePelanggan.trimmed().toUpper();
}

// Appends the occurrence count to each key, so two rows keyed "DUS" become "DUS#0" and "DUS#1".
// Duplicates are then matched by their position among rows with the same key.
template <class T>
QList<std::pair<QString, T>> berkunci(const QList<T> &rows)
{
    QList<std::pair<QString, T>> out;
    QHash<QString, int> kali;
    for (const T &r : rows) {
        const QString k = kunci(r);
        out.append({k + QLatin1Char('#') + QString::number(kali[k]++), r});
    }
    return out;
}

template <class T>
const T *cari(const QList<std::pair<QString, T>> &rows, const QString &k)
{
    // Linear search. The returned pointer points into `rows` and is only valid while that list
    // lives unchanged.
    for (const auto &[key, row] : rows)
        if (key == k)
            return &row;
    return nullptr;
}

// Three-way, rule by rule: a rule the owner left as it was follows the stored one (changed,
// removed or added elsewhere); a rule he changed keeps his version. Where both changed the
// very same rule differently his version stays and the rule's key goes to `bentrok`.
template <class T>
QList<T> gabungAturan(const QList<T> &milik, const QList<T> &awal, const QList<T> &sekarang, QStringList &bentrok)
{
    // All three lists get the same numbered keys, so the owner's rule k, the base copy's rule k
    // and the stored rule k are compared as one rule.
    const auto m = berkunci(milik);
    const auto a = berkunci(awal);
    const auto n = berkunci(sekarang);
    QList<T> out;
    for (const auto &[k, row] : m) {
        const T *dulu = cari(a, k);
        const T *kini = cari(n, k);
        // The owner's row equals the base row. The stored version replaces it, and if no stored
        // row exists the rule is dropped.
        if (dulu && row == *dulu) {
            if (kini)
                out << *kini; // untouched here: as stored now (gone when removed elsewhere)
            continue;
        }
        // Changed or added here.
        if (kini && !(dulu && *kini == *dulu) && !(*kini == row))
            bentrok << kunci(row);
        else if (!kini && dulu)
            bentrok << kunci(row); // changed here, removed elsewhere
        // The owner's changed or added row goes in whether or not a conflict was found. For
        // example, the base has DUS at 12.000, the owner typed 13.000 and the store now holds
        // 14.000: "DUS" is recorded and 13.000 is kept. The conflict is recorded under the bare
        // key, without "#n".
        out << row;
    }
    for (const auto &[k, row] : a) {
        if (cari(m, k))
            continue;
        // Removed here: stays removed, unless it was changed elsewhere meanwhile.
        const T *kini = cari(n, k);
        // A rule removed by the owner is never put back. If it was also changed elsewhere, it is
        // only reported as a conflict.
        if (kini && !(*kini == row))
            bentrok << kunci(row);
    }
    // Rules new in the store go at the end, after the owner's rows, in stored order.
    for (const auto &[k, row] : n)
        if (!cari(m, k) && !cari(a, k))
            out << row; // added elsewhere
    return out;
}

template <class T>
const T *pertama(const QList<T> &rows, const QString &k)
{
    // Uses the bare key, as stored in bentrok. With duplicate keys, only the first row is found.
    for (const T &r : rows)
        if (kunci(r) == k)
            return &r;
    return nullptr;
}

// The owner's rule `k` becomes the one stored now: replaced, removed, or put back.
template <class T>
void ambilTersimpan(QList<T> &milik, const QList<T> &tersimpan, const QString &k)
{
    const T *simpan = pertama(tersimpan, k);
    qsizetype i = 0;
    // Finds the owner's first row with this key. It is replaced if a stored row exists, the stored
    // row is appended if the owner had none, and the owner's row is removed if the store has none.
    while (i < milik.size() && kunci(milik[i]) != k)
        ++i;
    if (i < milik.size() && simpan)
        milik[i] = *simpan;
    else if (simpan)
        milik << *simpan;
    else if (i < milik.size())
        milik.removeAt(i);
}

QString rupiah(const QString &text)
{
    // Reads digits only, so "12.500" and "12500" display the same. bentrokTerbuka compares these
    // display texts.
    return Money::formatRupiah(PriceRules::parseAman(text));
}

// Shown for whichever side no longer has the rule.
const QString kDihapus = QStringLiteral("Dihapus");

QString tampak(const SatuanItemPopup *s)
{
    // The display includes the unit's content, so a conflict on the conversion factor alone still
    // shows two different texts.
    return s ? QStringLiteral("isi ") + s->isiCtrl.trimmed() + QStringLiteral(", ") + rupiah(s->hargaCtrl) : kDihapus;
}
QString tampak(const QtyItemPopup *q)
{
    return q ? rupiah(q->hargaCtrl) : kDihapus;
}
QString tampak(const KhususItemPopup *k)
{
    return k ? rupiah(k->hargaCtrl) : kDihapus;
}
} // namespace

ProductDetailFormState::ProductDetailFormState(const QVariantMap &b, ProductController *controller)
    : barang(b), m_controller(controller)
{
    // Only the main fields are filled here. The lists and the retail price wait for
    // loadProductDetails.
    initControllers();
}

void ProductDetailFormState::initControllers()
{
    // A reset form starts with no conflicts. All three conflict stores are cleared together so
    // they never disagree.
    berubahDiTempatLain = false;
    aturanBentrok.clear();
    m_bentrok.clear();
    kodeCtrl = teks(barang.value(QStringLiteral("kode_item")));
    namaCtrl = teks(barang.value(QStringLiteral("nama_barang")));
    kategoriCtrl = teks(barang.value(QStringLiteral("kategori")));
    satuanCtrl = teks(barang.value(QStringLiteral("satuan_dasar")));
    hargaModalCtrl = ProductController::teksUang(Teks::angka(barang.value(QStringLiteral("harga_modal")), 0));
    // The retail price lives in table_harga, not in the goods row, and stays "0" until
    // loadProductDetails reads it.
    hargaJualEcerCtrl = QStringLiteral("0");
    // The stock is shown through teksQty, so a fractional stock keeps its decimals.
    stokCtrl = PriceRules::teksQty(Teks::angka(barang.value(QStringLiteral("stok")), 0));
}

bool ProductDetailFormState::muatUlang(const QVariantMap &baru)
{
    if (!isEditing) {
        barang = baru;
        // Copies taken before the reset, so the reload can report whether any list differs.
        const auto satuan = satuanItems;
        const auto qty = qtyItems;
        const auto khusus = khususItems;
        // If the read below fails, the field keeps the old price instead of initControllers' "0".
        const QString harga = hargaJualEcerCtrl;
        initControllers();
        hargaJualEcerCtrl = harga; // the read below gives it again
        const bool ok = loadProductDetails();
        // Returns true when the read failed or any list changed. A failed read leaves the lists as
        // they were.
        return !ok || satuan != satuanItems || qty != qtyItems || khusus != khususItems;
    }
    // Forms built from the old and new rows format their fields exactly as this one does, so plain
    // text comparison tells what changed.
    const ProductDetailFormState lama(barang);
    const ProductDetailFormState kini(baru);
    // A three-way check per field. If the owner left "Gula", which was "Gula" before and is "Gula
    // Pasir" now, the field follows. If he typed "Gula 1kg", his text stays and
    // berubahDiTempatLain is set.
    auto ikuti = [this](QString &field, const QString &dulu, const QString &sekarang) {
        if (field == dulu)
            field = sekarang;
        else if (dulu != sekarang && field != sekarang)
            berubahDiTempatLain = true;
    };
    ikuti(namaCtrl, lama.namaCtrl, kini.namaCtrl);
    ikuti(kategoriCtrl, lama.kategoriCtrl, kini.kategoriCtrl);
    ikuti(satuanCtrl, lama.satuanCtrl, kini.satuanCtrl);
    ikuti(hargaModalCtrl, lama.hargaModalCtrl, kini.hargaModalCtrl);
    // Code and stock are not merged. They always take the stored row's values.
    kodeCtrl = kini.kodeCtrl;
    stokCtrl = kini.stokCtrl;
    barang = baru;

    // The units and prices stored now, held to the same rule, each list as a whole.
    ProductDetailFormState simpanan(baru);
    // A failed read leaves the lists, the base copy and the retail price unmerged, and reports a
    // change.
    if (!simpanan.loadProductDetails())
        return true;
    // The stored state the form last loaded or merged, which is the base for every three-way
    // comparison below.
    const Tersimpan dulu = m_tersimpan;
    bool barisBerubah = false;
    auto ikutiDaftar = [this, &barisBerubah](BentrokAturan::Jenis jenis, auto &milik, const auto &awal,
                                             const auto &sekarang) {
        QStringList bentrok;
        // Each rule's conflict is noted both in aturanBentrok, by key, and in m_bentrok, with its
        // kind. lupakanBentrok removes it from both.
        auto gabung = gabungAturan(milik, awal, sekarang, bentrok);
        if (!bentrok.isEmpty()) {
            berubahDiTempatLain = true;
            for (const QString &k : bentrok) {
                if (!aturanBentrok.contains(k))
                    aturanBentrok << k;
                catatBentrok(jenis, k);
            }
        }
        // The list is only reassigned when the merge differs, so rows bound to the form's fields
        // stay in place.
        if (gabung != milik) {
            barisBerubah = true;
            milik = std::move(gabung);
        }
    };
    // All three differ: the owner changed the base price, the store changed it too, and the two
    // disagree. The conflict has an empty key because there is only one base price.
    if (hargaJualEcerCtrl != dulu.hargaEcer && dulu.hargaEcer != simpanan.hargaJualEcerCtrl &&
        hargaJualEcerCtrl != simpanan.hargaJualEcerCtrl)
        catatBentrok(BentrokAturan::Jenis::HargaDasar, QString());
    ikuti(hargaJualEcerCtrl, dulu.hargaEcer, simpanan.hargaJualEcerCtrl);
    ikutiDaftar(BentrokAturan::Jenis::Satuan, satuanItems, dulu.satuan, simpanan.satuanItems);
    ikutiDaftar(BentrokAturan::Jenis::Qty, qtyItems, dulu.qty, simpanan.qtyItems);
    ikutiDaftar(BentrokAturan::Jenis::Khusus, khususItems, dulu.khusus, simpanan.khususItems);
    // The next reload compares against what was stored now, and bentrokTerbuka shows these values
    // as the stored side.
    m_tersimpan = simpanan.m_tersimpan;
    return barisBerubah;
}

bool ProductDetailFormState::loadProductDetails()
{
    try {
        // Both reads use the window's connection. An exception from either leaves every field and
        // list as it was.
        Database &db = DatabaseHelper::instance().database();
        // In the order they were written: with an index on id_barang SQLite would otherwise
        // give the index's order, and rows would move about after every save.
        const RowSet units =
            db.select(QStringLiteral("SELECT * FROM table_kemasan WHERE id_barang = ? ORDER BY rowid"), {idBarang()});
        const RowSet rules =
            db.select(QStringLiteral("SELECT * FROM table_harga WHERE id_barang = ? ORDER BY rowid"), {idBarang()});

        double hargaDasar = 0;
        QList<SatuanItemPopup> satuan;
        QList<QtyItemPopup> qty;
        QList<KhususItemPopup> khusus;

        const int rKemasan = rules.columnIndex(QStringLiteral("id_kemasan"));
        const int rTipe = rules.columnIndex(QStringLiteral("tipe_pelanggan"));
        const int rQty = rules.columnIndex(QStringLiteral("min_qty"));
        const int rHarga = rules.columnIndex(QStringLiteral("harga_jual"));

        for (size_t i = 0; i < rules.size(); ++i) {
            // Only ECER rows on the base unit qualify here. Packaging prices and special prices
            // are read further down.
            if (!rules.value(i, rKemasan).isNull() || rules.value(i, rTipe).toString() != PriceRules::kEcer)
                continue;
            const double harga = Teks::angka(rules.value(i, rHarga), 0);
            const double q = Teks::angka(rules.value(i, rQty), 1);
            // Exactly 1 gives the base price, and a later such row overwrites an earlier one.
            // Min_qty 0.5 becomes a quantity row shown as "0.5".
            if (q == 1)
                hargaDasar = harga;
            else
                qty << QtyItemPopup{PriceRules::teksQty(q), ProductController::teksUang(harga)};
        }

        const int uId = units.columnIndex(QStringLiteral("id"));
        const int uNama = units.columnIndex(QStringLiteral("nama_kemasan"));
        const int uFaktor = units.columnIndex(QStringLiteral("faktor_konversi"));
        QHash<QString, QString> namaUnit;
        for (size_t u = 0; u < units.size(); ++u) {
            const QString id = units.value(u, uId).toString();
            namaUnit.insert(id, units.value(u, uNama).toString());
            // A packaging unit with no ECER price row shows 0.
            double harga = 0;
            for (size_t i = 0; i < rules.size(); ++i) {
                // The first ECER row for this unit, in rowid order, gives its price. The isNull
                // check keeps base-unit rows from matching a packaging id whose text is empty.
                if (rules.value(i, rKemasan).toString() == id && !rules.value(i, rKemasan).isNull() &&
                    rules.value(i, rTipe).toString() == PriceRules::kEcer) {
                    harga = Teks::angka(rules.value(i, rHarga), 0);
                    break;
                }
            }
            satuan << SatuanItemPopup{units.value(u, uNama).toString(),
                                      PriceRules::teksQty(Teks::angka(units.value(u, uFaktor), 1)),
                                      ProductController::teksUang(harga)};
        }

        for (size_t i = 0; i < rules.size(); ++i) {
            if (rules.value(i, rTipe).toString() == PriceRules::kEcer)
                continue;
            const QVariant idKemasan = rules.value(i, rKemasan);
            QString unit = teks(barang.value(QStringLiteral("satuan_dasar")));
            // A special price on a packaging unit no longer listed is shown under the base unit's
            // name.
            if (!idKemasan.isNull() && namaUnit.contains(idKemasan.toString()))
                unit = namaUnit.value(idKemasan.toString());
            khusus << KhususItemPopup{unit, rules.value(i, rTipe).toString(),
                                      ProductController::teksUang(Teks::angka(rules.value(i, rHarga), 0))};
        }

        hargaJualEcerCtrl = ProductController::teksUang(hargaDasar);
        // Equal rows stay: the form's fields are bound to them.
        if (satuan != satuanItems)
            satuanItems = satuan;
        if (qty != qtyItems)
            qtyItems = qty;
        if (khusus != khususItems)
            khususItems = khusus;
        // The base copy is built from the lists just read, not from the form's lists, which may
        // have been kept when equal.
        m_tersimpan = Tersimpan{hargaJualEcerCtrl, satuan, qty, khusus};
        isLoading = false;
        return true;
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("❌ Gagal memuat satuan & harga barang: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

void ProductDetailFormState::catatBentrok(BentrokAturan::Jenis jenis, const QString &kunci)
{
    const std::pair<BentrokAturan::Jenis, QString> b{jenis, kunci};
    // The kind and key together identify a conflict, so recording the same one twice leaves a
    // single entry.
    if (!m_bentrok.contains(b))
        m_bentrok << b;
}

QList<BentrokAturan> ProductDetailFormState::bentrokTerbuka() const
{
    using Jenis = BentrokAturan::Jenis;
    QList<BentrokAturan> out;
    // Each entry gets its title and both sides' display texts, taken from m_tersimpan and from the
    // form.
    for (const auto &[jenis, k] : m_bentrok) {
        BentrokAturan b{jenis, k, {}, {}, {}};
        switch (jenis) {
        case Jenis::HargaDasar:
            b.nama = QStringLiteral("Harga Jual Dasar");
            b.tersimpan = rupiah(m_tersimpan.hargaEcer);
            b.milik = rupiah(hargaJualEcerCtrl);
            break;
        case Jenis::Satuan:
            b.nama = QStringLiteral("Satuan ") + k;
            b.tersimpan = tampak(pertama(m_tersimpan.satuan, k));
            b.milik = tampak(pertama(satuanItems, k));
            break;
        case Jenis::Qty:
            b.nama = QStringLiteral("Harga mulai qty ") + k;
            b.tersimpan = tampak(pertama(m_tersimpan.qty, k));
            b.milik = tampak(pertama(qtyItems, k));
            break;
        case Jenis::Khusus: {
            const QStringList bagian = k.split(QLatin1Char('|'));
            // "DUS|WARUNG" becomes "Harga WARUNG (DUS)". A key that does not split into two parts
            // is shown as it stands.
            b.nama = bagian.size() == 2 ? QStringLiteral("Harga ") + bagian[1] + QStringLiteral(" (") + bagian[0] +
                                              QLatin1Char(')')
                                        : k;
            b.tersimpan = tampak(pertama(m_tersimpan.khusus, k));
            b.milik = tampak(pertama(khususItems, k));
            break;
        }
        }
        // The owner typed the stored value meanwhile: nothing to choose.
        if (b.tersimpan != b.milik)
            out << b;
    }
    return out;
}

void ProductDetailFormState::pakaiTersimpan(const BentrokAturan &b)
{
    using Jenis = BentrokAturan::Jenis;
    switch (b.jenis) {
    case Jenis::HargaDasar:
        // The stored base price is taken as text, already formatted by loadProductDetails.
        hargaJualEcerCtrl = m_tersimpan.hargaEcer;
        break;
    case Jenis::Satuan:
        ambilTersimpan(satuanItems, m_tersimpan.satuan, b.kunci);
        break;
    case Jenis::Qty:
        ambilTersimpan(qtyItems, m_tersimpan.qty, b.kunci);
        break;
    case Jenis::Khusus:
        ambilTersimpan(khususItems, m_tersimpan.khusus, b.kunci);
        break;
    }
    // A settled conflict leaves both conflict stores.
    lupakanBentrok(b);
}

void ProductDetailFormState::pakaiMilik(const BentrokAturan &b)
{
    // The owner's value is already in the form, so only the conflict is dropped.
    lupakanBentrok(b);
}

void ProductDetailFormState::lupakanBentrok(const BentrokAturan &b)
{
    m_bentrok.removeAll(std::pair{b.jenis, b.kunci});
    // The base price conflict has an empty key and was never put in aturanBentrok.
    if (!b.kunci.isEmpty())
        aturanBentrok.removeAll(b.kunci);
}

QStringList ProductDetailFormState::getDropdownSatuan() const
{
    // The base unit always comes first, even when empty. Packaging names follow upper-cased, with
    // blanks and repeats skipped.
    QStringList out{satuanCtrl.trimmed().toUpper()};
    for (const SatuanItemPopup &s : satuanItems) {
        const QString nama = s.namaCtrl.trimmed().toUpper();
        if (!nama.isEmpty() && !out.contains(nama))
            out << nama;
    }
    return out;
}

bool ProductDetailFormState::satuanCocok(const KhususItemPopup &item) const
{
    return getDropdownSatuan().contains(item.satuan.trimmed().toUpper());
}

void ProductDetailFormState::tambahSatuan()
{
    satuanItems << SatuanItemPopup{};
}

void ProductDetailFormState::tambahKhusus()
{
    // A new special price defaults to the first dropdown entry, the base unit, for WARUNG at "0".
    khususItems << KhususItemPopup{getDropdownSatuan().value(0), PriceRules::kWarung, QStringLiteral("0")};
}

void ProductDetailFormState::hapusSatuan(int index)
{
    // An index out of range is ignored, so a stale index from the view changes nothing.
    if (index >= 0 && index < satuanItems.size())
        satuanItems.removeAt(index);
}

void ProductDetailFormState::hapusKhusus(int index)
{
    if (index >= 0 && index < khususItems.size())
        khususItems.removeAt(index);
}

QCoro::Task<bool> ProductDetailFormState::simpanDataKeDB()
{
    // Both checks run before anything is copied or written, and a refusal returns false with an
    // orange snack bar.
    if (namaCtrl.trimmed().isEmpty()) {
        snack(QStringLiteral("Peringatan"), QStringLiteral("Nama barang wajib diisi!"), Tone::Orange);
        co_return false;
    }
    // A special price stays on the unit it was entered for: one whose unit is gone from the
    // form is refused rather than moved to the base unit.
    for (const KhususItemPopup &k : std::as_const(khususItems)) {
        if (!satuanCocok(k)) {
            snack(QStringLiteral("Peringatan"),
                  QStringLiteral("Harga khusus untuk satuan ") + k.satuan.trimmed().toUpper() +
                      QStringLiteral(" tidak punya satuan yang cocok."),
                  Tone::Orange);
            co_return false;
        }
    }

    // Every value is copied before the first suspension, so the write uses the form as it was when
    // Save was pressed, even if the form changes or goes meanwhile.
    const QString id = idBarang();
    const double hargaModal = PriceRules::parseAman(hargaModalCtrl);
    const double hargaDasar = PriceRules::parseAman(hargaJualEcerCtrl);
    const QString satuanDasar = satuanCtrl.trimmed().toUpper();
    const QString nama = ProductController::toTitleCase(namaCtrl.trimmed());
    const QString kategori = ProductController::toTitleCase(kategoriCtrl.trimmed());
    const QList<QtyItemPopup> qty = qtyItems;
    const QList<SatuanItemPopup> satuan = satuanItems;
    const QList<KhususItemPopup> khusus = khususItems;
    // Shared with the form and checked after the write, so the code can tell whether the form
    // still exists before touching its members.
    const std::shared_ptr<bool> hidup = m_hidup;
    // Null once the controller is destroyed, so the selection is only updated on a live one.
    const QPointer<ProductController> controller = m_controller;
    try {
        // Throws when the tenant or device is missing. The catch below reports it before any write
        // starts.
        const PriceRules::RowStamp stamp = PriceRules::RowStamp::now();
        // Through the background writer: another till's or an import's write never holds the
        // window while this one waits for the file.
        const auto tulis = [=](Database &db) {
            db.transaction([&] {
                const int changed = db.execute(
                    QStringLiteral("UPDATE table_barang SET nama_barang = ?, kategori = ?, satuan_dasar = ?, "
                                   "harga_modal = ?, updated_at = ?, is_sync = 0 WHERE id = ?"),
                    {nama, kategori, satuanDasar, hargaModal, stamp.createdAt, id});
                // The goods was deleted meanwhile: writing prices for it would fail on the key anyway.
                if (changed == 0)
                    throw DbError(QStringLiteral("barang tidak ditemukan"));
                // All units and prices are deleted and rewritten, so every save gives them new ids
                // and new rowids, which keeps their read order equal to the form's order.
                db.execute(QStringLiteral("DELETE FROM table_kemasan WHERE id_barang = ?"), {id});
                db.execute(QStringLiteral("DELETE FROM table_harga WHERE id_barang = ?"), {id});
                // The base price row is always written, even at 0.
                PriceRules::tulisHargaDasar(db, stamp, id, hargaDasar);
                for (const QtyItemPopup &q : qty)
                    PriceRules::tulisHargaPecahan(db, stamp, id, PriceRules::bacaAngka(q.minQtyCtrl),
                                                  PriceRules::parseAman(q.hargaCtrl));
                for (const SatuanItemPopup &s : satuan) {
                    const QString n = s.namaCtrl.trimmed().toUpper();
                    // Rows with a blank unit name are skipped with their price.
                    if (n.isEmpty())
                        continue;
                    const QString idKemasan =
                        PriceRules::tulisKemasan(db, stamp, id, n, PriceRules::bacaAngka(s.isiCtrl));
                    PriceRules::tulisHargaSatuan(db, stamp, id, idKemasan, PriceRules::parseAman(s.hargaCtrl));
                }
                for (const KhususItemPopup &k : khusus) {
                    const QString n = k.satuan.trimmed().toUpper();
                    QVariant idKemasan;
                    // A special price on the base unit gets no packaging id. Any other unit is
                    // found by name among the rows written earlier in this same transaction.
                    if (n != satuanDasar)
                        idKemasan = PriceRules::cariKemasan(db, id, n);
                    PriceRules::tulisHargaKhusus(db, stamp, id, idKemasan, k.tipePelanggan,
                                                 PriceRules::parseAman(k.hargaCtrl));
                }
            });
        };
        // The transaction runs on the background writer. Its failure, including "barang tidak
        // ditemukan", arrives here as an exception and is reported by the catch.
        co_await PenulisLatar::instance().tulis(tulis);
    } catch (const std::exception &e) {
        snack(QStringLiteral("Error"), QStringLiteral("Gagal menyimpan barang: ") + PesanEngine::alasan(e), Tone::Red);
        co_return false;
    }
    // The form went while the write ran: the snack bar still tells the outcome.
    if (!*hidup) {
        snack(QStringLiteral("Sukses"), QStringLiteral("Perubahan berhasil disimpan"), Tone::Green);
        co_return true;
    }

    // The stored row, one look-up by its key, and the selection follows it; the list takes the
    // row through the change notice of the commit, with its search text and tab as they are.
    QVariantMap fresh;
    // A failed re-read is only logged. The save has already committed and still counts as a
    // success.
    try {
        const QList<QVariantMap> rows = DatabaseHelper::instance().database().rawQuery(
            QStringLiteral("SELECT * FROM table_barang WHERE id = ?"), {id});
        if (!rows.isEmpty())
            fresh = rows.first();
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("⚠️ Barang tersimpan tidak terbaca: ") + Teks::pesanDari(e));
    }
    if (!fresh.isEmpty())
        barang = fresh;
    if (controller) {
        // The selection is replaced only if the user still has this goods selected.
        if (!fresh.isEmpty() && controller->selectedId() == id)
            controller->selectedProduct.set(fresh);
    }
    snack(QStringLiteral("Sukses"), QStringLiteral("Perubahan berhasil disimpan"), Tone::Green);
    // Leaving edit mode and clearing conflicts makes the next reload replace the form rather than
    // merge into it.
    isEditing = false;
    berubahDiTempatLain = false;
    aturanBentrok.clear();
    m_bentrok.clear();
    co_return true;
}
