#pragma once
// "Buku Kasbon & Utang": the customers who owe something, one card each; a card opens the
// pay dialog. The screen also answers the book's dialogs (the proof choice and the printer).
#include "features/kasbon/controllers/kasbon_controller.h"

#include <QAbstractListModel>
#include <QDialog>
#include <QPointer>
#include <QWidget>

class CurrencyLineEdit;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;

class KasbonListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { TitleRole = Qt::UserRole + 1, DetailRole, KasbonRole, RowRole };
    explicit KasbonListModel(KasbonController *controller, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    KasbonController *m_c;
};

// "Bayar Kasbon" for one customer; the total is the credit shown when it opened.
class KasbonPayDialog : public QDialog {
    Q_OBJECT
public:
    KasbonPayDialog(KasbonController *controller, const QVariantMap &member, QWidget *parent = nullptr);

    CurrencyLineEdit *nominalField() const { return m_nominal; }
    QPushButton *prosesButton() const { return m_proses; }
    QPushButton *batalButton() const { return m_batal; }
    double total() const { return m_total; }

private:
    // The credit as the book holds it now: the dialog never asks against a stale figure.
    void ikutiBuku();

    KasbonController *m_controller;
    QVariantMap m_member;
    double m_total;
    QLabel *m_totalLabel;
    CurrencyLineEdit *m_nominal;
    QPushButton *m_proses;
    QPushButton *m_batal;
};

class KasbonScreen : public QWidget, public KasbonController::Ui {
    Q_OBJECT
public:
    // The question after a repayment, answered by done(KasbonController::Nota).
    static void isiDialogNota(QDialog &dialog);
    explicit KasbonScreen(bool asTab = false, QWidget *parent = nullptr);
    ~KasbonScreen() override;

    KasbonController *controller() const { return m_controller; }
    QListView *list() const { return m_list; }
    KasbonListModel *model() const { return m_model; }
    KasbonPayDialog *payDialog() const { return m_payDialog; }

    void _showPayDebtDialog(const QVariantMap &member);

    // KasbonController::Ui
    void tutupDialogBayar() override;
    KasbonController::Nota pilihNota() override;
    std::optional<QString> pilihPrinter(const QList<BluetoothDevice> &devices) override;

private:
    QWidget *buildAppBar();
    void updateBody();
    void updatePrinting();
    void applyColours();

    KasbonController *m_controller;
    bool m_asTab;
    QWidget *m_appBar = nullptr;
    QStackedWidget *m_body = nullptr;
    QListView *m_list = nullptr;
    QWidget *m_printing = nullptr;
    KasbonListModel *m_model = nullptr;
    QPointer<KasbonPayDialog> m_payDialog;
};
