#pragma once
// The cashier counts the opening cash into the drawer before the first sale of a shift.
#include "features/shift/screens/shift_dialog_shell.h"

#include <QVariantMap>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

class BukaShiftDialog : public ShiftDialogShell {
    Q_OBJECT
public:
    BukaShiftDialog(const QString &namaKasir, double saranKasAwal, const std::optional<QVariantMap> &shiftTerakhir,
                    QWidget *parent = nullptr);

    // The opening cash once "Mulai Shift" was accepted; none when left.
    std::optional<double> hasil() const { return m_hasil; }
    static std::optional<double> tanya(const QString &namaKasir, double saranKasAwal,
                                       const std::optional<QVariantMap> &shiftTerakhir, QWidget *parent);

    QLineEdit *field() const { return m_ctrl; }
    QString error() const;

private:
    void buka();
    void setError(const QString &text);
    void perbaruiCatatan();

    double m_saran;
    QLineEdit *m_ctrl;
    QLabel *m_error;
    QWidget *m_catatan;
    QLabel *m_catatanTeks;
    std::optional<double> m_hasil;
};
