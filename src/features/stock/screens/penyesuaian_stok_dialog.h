#pragma once
// "Penyesuaian Stok": the counted stock of one product, in its base unit.
#include <QDialog>
#include <QVariantMap>
#include <optional>

class QLineEdit;
class QPushButton;

class PenyesuaianStokDialog : public QDialog {
    Q_OBJECT
public:
    explicit PenyesuaianStokDialog(const QVariantMap &barang, QWidget *parent = nullptr);

    // The count read when "Simpan" closed the dialog.
    std::optional<double> stokFisik() const { return m_stokFisik; }
    QLineEdit *field() const { return m_field; }

private:
    void simpan();

    QLineEdit *m_field;
    std::optional<double> m_stokFisik;
};
