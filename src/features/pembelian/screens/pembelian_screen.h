#pragma once
// "Input Pembelian / Restock": picks goods, collects purchase lines and saves the invoice.
#include <QVariantMap>
#include <QWidget>

class CurrencyLineEdit;
class PembelianController;
class DaftarBarangSendiri;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

class PembelianScreen : public QWidget {
    Q_OBJECT
public:
    // args "asTab" = true when built as a tab of the main layout.
    explicit PembelianScreen(const QVariantMap &args = {}, QWidget *parent = nullptr);

    static QString formatRupiah(const QVariant &value);
    // The picker's text: "Ketuk untuk cari barang..." or "Gula (Stok: 12 PCS)".
    QString labelPemilih() const;

    QPushButton *pemilih() const { return m_picker; }
    CurrencyLineEdit *qtyField() const { return m_qty; }
    CurrencyLineEdit *hargaField() const { return m_harga; }
    QPushButton *tombolTambah() const { return m_tambah; }
    QPushButton *tombolSimpan() const { return m_simpan; }
    QLabel *totalLabel() const { return m_total; }
    QWidget *keranjangArea() const { return m_cartArea; }
    // The page's own goods list, which its picker filters.
    DaftarBarangSendiri *daftarBarang() const { return m_products; }

private:
    QWidget *buildInputCard();
    QWidget *buildBoxInput(CurrencyLineEdit *field, const QString &icon, const QString &label);
    QWidget *buildBottomCard();
    void showCariBarangDialog();
    void refreshPicker();
    void refreshCart();
    void refreshLoading();

    bool m_asTab;
    PembelianController *m_controller;
    DaftarBarangSendiri *m_products;
    QPushButton *m_picker;
    QLabel *m_pickerLabel;
    CurrencyLineEdit *m_qty;
    CurrencyLineEdit *m_harga;
    QPushButton *m_tambah;
    QWidget *m_cartArea;
    QVBoxLayout *m_cartLayout;
    QLabel *m_total;
    QPushButton *m_simpan;
    QProgressBar *m_busy;
};
