#pragma once
// One product's detail: view mode shows it, edit mode changes its name, category, base
// unit, prices, units and special prices; "Hapus" deletes it after a confirmation.
#include "features/product/controllers/product_detail_form_state.h"

#include <QPointer>
#include <QWidget>

class ProductController;
class QComboBox;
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
    // The same goods as stored now (see ProductDetailFormState::muatUlang); `aturanJuga`
    // reads the units and prices again even when the goods row itself is unchanged.
    void muatUlang(const QVariantMap &barang, bool aturanJuga = false);
    // The banner's text, naming the rules changed both here and elsewhere.
    static QString teksKonflik(const QStringList &aturan);

private:
    QWidget *buildHeader();
    QWidget *buildBody();
    QWidget *buildBottomBar();
    // The main fields take the state's texts in place.
    void isiUlangKolom();
    // A special price's unit choices: the form's units now, and its own unit in red when it
    // is gone from them.
    void isiPilihanSatuan(QComboBox *unit, const KhususItemPopup &item);
    // Every special price's choices again, as a unit's name is typed.
    void segarkanPilihanSatuan();
    QLineEdit *field(const QString &label, QString &target, const QString &objectName, QWidget *parent,
                     QVBoxLayout *into, bool canEdit = true, bool isDecimal = false, bool isRupiah = false);
    QWidget *satuanBox(QWidget *parent);
    QWidget *khususBox(QWidget *parent);
    void edit();
    void batal();
    void simpan();
    QCoro::Task<> simpanLatar();
    // Asks about every rule changed both here and elsewhere; false when a question was left
    // unanswered (nothing is saved then).
    QCoro::Task<bool> jawabBentrok();
    void hapus();

    ProductController *m_controller;
    ProductDetailFormState m_state;
    QWidget *m_content = nullptr;
    QPointer<QLabel> m_konflik; // "changed elsewhere", in the current body
    QList<QPointer<QComboBox>> m_pilihanSatuan; // the special prices' unit choices, by row
    bool m_menyimpan = false; // a second click while the save runs does nothing
};
