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

void DaftarBarangSendiri::terimaPerubahan(const Perubahan &p)
{
    if (p.menyentuh({QStringLiteral("table_barang")}))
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
            if (m.error.isEmpty())
                daftarBarang.replace(std::move(m.rows));
            galat.set(m.error);
            isLoading.set(false);
        });
}
