#pragma once
// The "Tambah Barang" dialog: main fields, extra units, fractional-quantity prices and
// special prices, saved at once by "SIMPAN BARANG".
#include "features/product/controllers/add_product_form_state.h"
#include "platform/rx.h"

#include <QDialog>
#include <functional>
#include <optional>

class ProductController;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

class AddProductScreen : public QDialog {
    Q_OBJECT
public:
    explicit AddProductScreen(QWidget *parent = nullptr);

    AddProductFormState &state() { return m_state; }

    // The camera button's scan: hands the read code (or nothing) to `done`. Replaceable so
    // tests and machines without a camera can stand in for the scanner.
    using Scanner = std::function<void(QWidget *parent, std::function<void(std::optional<QString>)> done)>;
    static void setScanner(Scanner scanner);

protected:
    // Enter moves to the next field (a scanner ends every code with one); it never presses a
    // button of its own accord.
    void keyPressEvent(QKeyEvent *ev) override;

private:
    QWidget *buildTitleBar();
    QWidget *buildMainSection();
    QWidget *buildBox(const QString &title, const QString &objectName, QVBoxLayout *&rows,
                      const std::function<void()> &onAdd);
    QLineEdit *textField(const QString &label, const QString &icon, const QString &objectName,
                         Rx<QString> &bound, bool isCurrency, bool isNumber, QWidget *parent,
                         QWidget **boxOut);
    void rebuildSatuan();
    void rebuildQty();
    void rebuildKhusus();
    void scan();
    void simpan();
    QCoro::Task<> simpanLatar();

    ProductController *m_controller;
    AddProductFormState m_state;
    QLineEdit *m_kode = nullptr;
    QVBoxLayout *m_satuanRows = nullptr;
    QVBoxLayout *m_qtyRows = nullptr;
    QVBoxLayout *m_khususRows = nullptr;
    QPushButton *m_simpan = nullptr;
};
