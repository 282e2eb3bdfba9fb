#pragma once
// "Cari Barang / Restock": picks the goods of the next purchase line from the goods list.
#include <QDialog>

class NamaBarangFilter;
class PembelianController;
class DaftarBarangSendiri;
class QLabel;
class QLineEdit;
class QListView;
class QModelIndex;
class QStackedWidget;

class CariBarangDialog : public QDialog {
    Q_OBJECT
public:
    // `barang`: the purchase page's own goods list, filtered here by the dialog's own search.
    CariBarangDialog(PembelianController *controller, DaftarBarangSendiri *barang, QWidget *parent = nullptr);

    QLineEdit *searchField() const { return m_search; }
    QListView *list() const { return m_list; }
    // The goods list has not arrived yet.
    bool memuat() const;
    // "Stok: 12 PCS  •  Modal: Rp 12.500"
    static QString subjudul(const QVariantMap &barang);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *obj, QEvent *ev) override;

private:
    void refresh();
    void pilih(const QModelIndex &index);

    PembelianController *m_controller;
    DaftarBarangSendiri *m_barang;
    NamaBarangFilter *m_filter;
    QLineEdit *m_search;
    QStackedWidget *m_body;
    QListView *m_list;
    QLabel *m_empty;
};
