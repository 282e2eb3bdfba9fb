#pragma once
// One product's detail: view mode shows it, edit mode changes its name, category, base
// unit, prices, units and special prices; "Hapus" deletes it after a confirmation.
#include "features/product/controllers/product_detail_form_state.h"

#include <QPointer>
#include <QWidget>

class ProductController;
class QLabel;
class QLineEdit;
class QVBoxLayout;

class ProductDetailForm : public QWidget {
    Q_OBJECT
public:
    ProductDetailForm(const QVariantMap &barang, QWidget *parent = nullptr);

    QString idBarang() const { return m_state.idBarang(); }
    ProductDetailFormState &state() { return m_state; }

    // Builds the form again from its state (mode switches, rows added or removed).
    void rebuild();
    // The same goods as stored now (see ProductDetailFormState::muatUlang).
    void muatUlang(const QVariantMap &barang);

private:
    QWidget *buildHeader();
    QWidget *buildBody();
    QWidget *buildBottomBar();
    // The main fields take the state's texts in place.
    void isiUlangKolom();
    QLineEdit *field(const QString &label, QString &target, const QString &objectName, QWidget *parent,
                     QVBoxLayout *into, bool canEdit = true, bool isDecimal = false, bool isRupiah = false);
    QWidget *satuanBox(QWidget *parent);
    QWidget *khususBox(QWidget *parent);
    void edit();
    void batal();
    void simpan();
    void hapus();

    ProductController *m_controller;
    ProductDetailFormState m_state;
    QWidget *m_content = nullptr;
    QPointer<QLabel> m_konflik; // "changed elsewhere", in the current body
};
