#pragma once
// The add dialog of the expenses screen: a description and an amount, "Batal" and "Simpan".
// The fields follow the controller's two text fields both ways.
#include <QCoroTask>
#include <QDialog>

class CurrencyLineEdit;
class PengeluaranController;
class QLineEdit;
class QPushButton;

class TambahPengeluaranDialog : public QDialog {
    Q_OBJECT
public:
    explicit TambahPengeluaranDialog(PengeluaranController *controller, QWidget *parent = nullptr);

    QLineEdit *fieldKeterangan() const { return m_keterangan; }
    CurrencyLineEdit *fieldNominal() const { return m_nominal; }
    QPushButton *tombolSimpan() const { return m_simpan; }
    QPushButton *tombolBatal() const { return m_batal; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> simpan();

    PengeluaranController *m_controller;
    QLineEdit *m_keterangan;
    CurrencyLineEdit *m_nominal;
    QPushButton *m_simpan;
    QPushButton *m_batal;
};
