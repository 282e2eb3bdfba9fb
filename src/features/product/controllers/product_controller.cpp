#include "features/product/controllers/product_controller.h"

#include "core/database/database_helper.h"
#include "core/database/pemberitahu_perubahan.h"
#include "core/database/penulis_latar.h"
#include "core/database/pesan_engine.h"
#include "core/money/currency_input_formatter.h"
#include "core/money/money.h"
#include "core/util/teks_angka.h"
#include "platform/console.h"
#include "platform/snackbar.h"

#include <cmath>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {
const QString kSelectBarang = QStringLiteral("SELECT * FROM table_barang WHERE 1=1");
}

ProductController::ProductController(QObject *parent) : ProductController(Muat::Langsung, parent)
{
}

ProductController::ProductController(Muat muat, QObject *parent) : QObject(parent)
{
    // Goods written by anyone (a sale, a client's sale, a purchase, a count, an import, a
    // download) show here without a tab change.
    connect(&PemberitahuPerubahan::instance(), &PemberitahuPerubahan::berubah, this,
            &ProductController::terimaPerubahan);
    if (muat == Muat::DiLatar)
        fetchProductsDiLatar();
    else
        fetchProducts();
}

void ProductController::terimaPerubahan(const PerubahanTabel &p)
{
    static const QString kBarang = QStringLiteral("table_barang");
    if (p.menyentuh({QStringLiteral("table_harga"), QStringLiteral("table_kemasan")}))
        Q_EMIT aturanBerubah();
    if (!p.menyentuh({kBarang}))
        return;
    const auto baris = p.baris.constFind(kBarang);
    if (!p.semua && baris != p.baris.cend() && baris->size() <= 16) {
        // A few rows (a sale's goods): their ids, each an indexed read. A row gone (deleted)
        // has no id left, and the list is read again.
        QStringList ids;
        try {
            Database &db = DatabaseHelper::instance().database();
            for (const qint64 rowid : *baris) {
                const QVariant id = db.scalar(QStringLiteral("SELECT id FROM table_barang WHERE rowid = ?"), {rowid});
                if (!id.isValid()) {
                    ids.clear();
                    break;
                }
                ids << id.toString();
            }
        } catch (const std::exception &) {
            ids.clear();
        }
        if (!ids.isEmpty()) {
            terimaBarangBerubah(ids);
            return;
        }
    }
    fetchProductsDiLatar(false);
}

void ProductController::fetchProductsDiLatar(bool tampakMemuat)
{
    struct Muatan {
        BarangRows rows;
        QString error;
    };
    const QString query = searchCtrl.get();
    const int tabIndex = activeTab.get();
    Database::Reader reader;
    try {
        reader = DatabaseHelper::instance().database().reader();
    } catch (const std::exception &) {
        fetchProducts(query, tabIndex); // reports what failed
        return;
    }
    if (tampakMemuat)
        isLoading.set(true);
    m_muat.start(
        this,
        [reader, query, tabIndex](const BackgroundLoad::Batal &) {
            Muatan m;
            try {
                Database db;
                reader.open(db);
                m.rows = bacaDaftar(db, query, tabIndex);
            } catch (const std::exception &e) {
                m.error = PesanEngine::alasan(e);
            } catch (...) {
                m.error = QStringLiteral("kesalahan tidak dikenal");
            }
            return m;
        },
        [this, query, tabIndex](Muatan &m) {
            if (m.error.isEmpty()) {
                daftarBarang.replace(std::move(m.rows));
                m_dimuatCari = query;
                m_dimuatTab = tabIndex;
            } else {
                lapor(QStringLiteral("Error"), QStringLiteral("Gagal memuat produk: ") + m.error, Tone::Red);
            }
            segarkanTerpilih();
            isLoading.set(false);
        });
}

void ProductController::fetchProducts(const QString &query, int tabIndex)
{
    m_muat.drop(); // a read still running off the window's thread is older than this one
    isLoading.set(true);
    try {
        Database &db = DatabaseHelper::instance().database();
        daftarBarang.replace(bacaDaftar(db, query, tabIndex, &daftarBarang.rows()));
        m_dimuatCari = query;
        m_dimuatTab = tabIndex;
#ifdef __GLIBC__
        // The previous list was tens of megabytes with a large catalogue: hand it back to the
        // system now rather than keep it in the heap for the next fetch.
        malloc_trim(0);
#endif
    } catch (const std::exception &e) {
        lapor(QStringLiteral("Error"), QStringLiteral("Gagal memuat produk: ") + PesanEngine::alasan(e), Tone::Red);
    }
    segarkanTerpilih();
    isLoading.set(false);
}

QString ProductController::sqlDaftar(const QString &query, int tabIndex, QVariantList &args)
{
    QString sql = kSelectBarang;
    if (!query.isEmpty()) {
        sql += QStringLiteral(" AND (IFNULL(nama_barang, '') LIKE ? OR IFNULL(kode_item, '') LIKE ?)");
        const QString pattern = QLatin1Char('%') + query + QLatin1Char('%');
        args << pattern << pattern;
    }
    if (tabIndex == TabStokMenipis)
        sql += QStringLiteral(" AND stok > 0 AND stok <= 5");
    else if (tabIndex == TabHabis)
        sql += QStringLiteral(" AND stok <= 0");
    return sql;
}

BarangRows ProductController::bacaDaftar(Database &db, const QString &query, int tabIndex, const BarangRows *like)
{
    QVariantList args;
    const QString sql = sqlDaftar(query, tabIndex, args);
    // Ordered by name as "ORDER BY nama_barang ASC" orders it, but sorted here: SQLite's
    // sorter moves whole rows through temporary storage and doubles the fetch time of a
    // large catalogue, while sorting row positions by the stored name is cheap.
    BarangRows rows = BarangRows::load(db, sql, args, like);
    rows.sortBy(QStringLiteral("nama_barang"));
    return rows;
}

void ProductController::terimaBarangBerubah(const QStringList &ids)
{
    if (ids.isEmpty())
        return;
    // A list fetched for another search or tab than the page shows now, or never fetched
    // whole, is read again as before.
    const bool sebaris = m_dimuatTab >= 0 && m_dimuatCari == searchCtrl.get() && m_dimuatTab == activeTab.get();
    bool selesai = sebaris;
    if (sebaris) {
        try {
            Database &db = DatabaseHelper::instance().database();
            QVariantList args;
            // The list's own query narrowed to one id: SQLite decides whether the row belongs.
            const QString sql = sqlDaftar(m_dimuatCari, m_dimuatTab, args) + QStringLiteral(" AND id = ?");
            for (const QString &id : ids) {
                QVariantList a = args;
                a << id;
                const BarangRows baru = BarangRows::load(db, sql, a);
                if (!daftarBarang.takeRow(id, baru)) {
                    selesai = false;
                    break;
                }
            }
        } catch (const std::exception &) {
            selesai = false; // the fetch below reports what failed
        }
    }
    if (!selesai) {
        fetchProductsDiLatar(false);
        return;
    }
    daftarBarang.endChanges();
    if (hasSelection() && ids.contains(selectedId()))
        segarkanTerpilih();
}

void ProductController::segarkanTerpilih()
{
    if (!hasSelection())
        return;
    try {
        const QList<QVariantMap> rows = DatabaseHelper::instance().database().rawQuery(
            QStringLiteral("SELECT * FROM table_barang WHERE id = ?"), {selectedId()});
        if (rows.isEmpty())
            clearSelection();
        else
            selectedProduct.set(rows.first());
    } catch (const std::exception &e) {
        // The panel keeps what it shows; the list's own read reports failures.
        Console::line(QStringLiteral("Gagal membaca ulang barang terpilih: ") + PesanEngine::alasan(e));
    }
}

void ProductController::changeTab(int index)
{
    activeTab.set(index);
    fetchProducts(searchCtrl.get(), index);
}

void ProductController::searchProduct(const QString &text)
{
    fetchProducts(text, activeTab.get());
}

void ProductController::toggleSearch()
{
    isSearching.set(!isSearching.get());
    if (!isSearching.get()) {
        searchCtrl.set(QString());
        searchProduct(QString());
    }
}

void ProductController::clearForm()
{
    kodeCtrl.set(QString());
    namaCtrl.set(QString());
    kategoriCtrl.set(QString());
    hargaModalCtrl.set(QString());
    hargaJualEcerCtrl.set(QString());
    satuanCtrl.set(QStringLiteral("PCS"));
    stokCtrl.set(QStringLiteral("0"));
}

QCoro::Task<bool> ProductController::deleteBarang(QString id)
{
    // On the background writer; the list follows the change notice of its commit.
    auto hapus = [id](Database &db) {
        db.transaction([&] {
            db.execute(QStringLiteral("DELETE FROM table_barang WHERE id = ?"), {id});
            db.execute(QStringLiteral("DELETE FROM table_harga WHERE id_barang = ?"), {id});
            db.execute(QStringLiteral("DELETE FROM table_kemasan WHERE id_barang = ?"), {id});
        });
    };
    try {
        co_await PenulisLatar::instance().tulis(hapus);
    } catch (const std::exception &e) {
        lapor(QStringLiteral("Error"), QStringLiteral("Gagal menghapus barang: ") + PesanEngine::alasan(e), Tone::Red);
        co_return false;
    }
    lapor(QStringLiteral("Sukses"), QStringLiteral("Barang berhasil dihapus!"), Tone::Green);
    co_return true;
}

QString ProductController::toTitleCase(const QString &text)
{
    if (text.isEmpty())
        return QString(QLatin1String(""));
    QStringList words = text.split(QLatin1Char(' '));
    for (QString &w : words) {
        if (w.isEmpty())
            continue;
        // A character outside the BMP is one user character, two UTF-16 units.
        const qsizetype first = w.at(0).isHighSurrogate() && w.size() > 1 ? 2 : 1;
        w = w.left(first).toUpper() + w.mid(first).toLower();
    }
    return words.join(QLatin1Char(' '));
}

double ProductController::parseRupiah(const QString &text)
{
    return CurrencyInputFormatter::readValue(text);
}

QString ProductController::formatAngka(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("0");
    return Money::qty(Teks::angka(value, 0));
}

QString ProductController::teksUang(double value)
{
    return Money::angka(value).trimmed();
}

void ProductController::lapor(const QString &title, const QString &message, Tone tone)
{
    SnackMessage m;
    m.title = title;
    m.message = message;
    m.tone = tone;
    if (tone == Tone::Red || tone == Tone::Green)
        m.textColor = Qt::white;
    Snackbar::show(m);
}
