/*
 * Keeps one screen's goods list in step with the database. The constructor subscribes to change
 * notices before the first read, so a commit during that read starts another. A notice naming up
 * to 16 goods rows is applied row by row through takeRow. Any other notice, or a refused row,
 * reloads the whole list in the background, and the window's thread then swaps it in and sets
 * isLoading and galat.
 */
#include "features/product/controllers/daftar_barang_sendiri.h"

#include "core/database/database_helper.h"
#include "core/database/pemberitahu_perubahan.h"
#include "core/database/pesan_engine.h"
#include "features/product/controllers/product_controller.h"

DaftarBarangSendiri::DaftarBarangSendiri(QObject *parent) : QObject(parent)
{
    connect(&PemberitahuPerubahan::instance(), &PemberitahuPerubahan::berubah, this,
            &DaftarBarangSendiri::terimaPerubahan);
    muat();
}

void DaftarBarangSendiri::terimaPerubahan(const PerubahanTabel &p)
{
    static const QString kBarang = QStringLiteral("table_barang");
    if (!p.menyentuh({kBarang}))
        return;
    // A sale's few goods are taken in row by row, each an indexed read; anything else (a
    // row gone, a name that moves the order, many rows) reads the list again.
    const auto baris = p.baris.constFind(kBarang);
    // Before the first read has arrived there is no list to patch, so a change then reloads.
    if (!p.semua && !isLoading.get() && baris != p.baris.cend() && baris->size() <= 16) {
        bool selesai = true;
        try {
            Database &db = DatabaseHelper::instance().database();
            for (const qint64 rowid : *baris) {
                const BarangRows baru =
                    BarangRows::load(db, QStringLiteral("SELECT * FROM table_barang WHERE rowid = ?"), {rowid});
                // No row back means the rowid is gone. Rows taken before a refusal stay, but the
                // reload below replaces the whole list anyway.
                if (baru.size() != 1 || !daftarBarang.takeRow(baru.text(0, baru.columnIndex(QStringLiteral("id"))), baru)) {
                    selesai = false;
                    break;
                }
            }
        } catch (const std::exception &) {
            selesai = false;
        }
        if (selesai) {
            // One changed signal for the whole batch, after every row is in.
            daftarBarang.endChanges();
            return;
        }
    }
    muat();
}

void DaftarBarangSendiri::muat()
{
    struct Muatan {
        BarangRows rows;
        QString error;
    };
    Database::Reader reader;
    try {
        // The background read opens its own connection from this reader.
        reader = DatabaseHelper::instance().database().reader();
    } catch (const std::exception &e) {
        galat.set(PesanEngine::alasan(e));
        isLoading.set(false);
        return;
    }
    m_muat.start(
        this,
        [reader](const BackgroundLoad::Batal &) {
            Muatan m;
            try {
                Database db;
                reader.open(db);
                m.rows = ProductController::bacaDaftar(db, QString(), ProductController::TabSemua);
            } catch (const std::exception &e) {
                m.error = PesanEngine::alasan(e);
            } catch (...) {
                m.error = QStringLiteral("kesalahan tidak dikenal");
            }
            return m;
        },
        [this](Muatan &m) {
            // A failed read leaves the shown list as it was, and galat is cleared after a good
            // read.
            if (m.error.isEmpty())
                daftarBarang.replace(std::move(m.rows));
            galat.set(m.error);
            isLoading.set(false);
        });
}
