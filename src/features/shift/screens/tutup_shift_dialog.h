#pragma once
// Where a shift ends: the running summary, the counted cash, the handover to the owner and a
// note; checked, closed, and followed by the result dialog.
#include "features/shift/screens/shift_dialog_shell.h"

#include <QCoroTask>
#include <QVariantMap>
#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

class TutupShiftDialog : public ShiftDialogShell {
    Q_OBJECT
public:
    TutupShiftDialog(const QVariantMap &shift, const std::optional<QString> &paksaOleh, QWidget *parent = nullptr);

    // true once the shift was closed here.
    bool hasil() const { return m_hasil; }
    static bool tanya(const QVariantMap &shift, const std::optional<QString> &paksaOleh, QWidget *parent);

    // Shows the closed row; the result dialog unless replaced.
    std::function<void(const QVariantMap &row, bool modeClient)> tampilHasil;

    QLineEdit *fisikField() const { return m_fisikCtrl; }
    QLineEdit *setorField() const { return m_setorCtrl; }
    QLineEdit *catatanField() const { return m_catatanCtrl; }

    double seharusnya() const;
    double selisih() const;
    double sisa() const;
    // The difference colour: green when even, orange up to Rp 1.000, red beyond.
    static QColor warnaSelisih(double selisih);

protected:
    void reject() override;

private:
    void muat();
    void gambar();
    QCoro::Task<> tutup();
    QCoro::Task<> kirimSekarang();
    void setorSemua();

    bool paksa() const { return m_paksaOleh.has_value(); }
    double kasAwal() const;
    double fisik() const;
    double disetor() const;
    bool adaFisik() const;

    QVariantMap m_shift;
    std::optional<QString> m_paksaOleh;
    std::optional<QVariantMap> m_ringkasan;
    bool m_modeClient = false;
    int m_belumTerkirim = 0;
    bool m_mengirim = false;
    bool m_menutup = false;
    bool m_hasil = false;

    QLineEdit *m_fisikCtrl;
    QLineEdit *m_setorCtrl;
    QLineEdit *m_catatanCtrl;
    QFrame *m_banner;
    QLabel *m_bannerTeks;
    QPushButton *m_kirim;
    QFrame *m_selisihBox;
    QLabel *m_selisihIkon;
    QLabel *m_selisihTeks;
    QPushButton *m_setorSemua;
    QLabel *m_sisaTeks;
    QPushButton *m_batal;
    QPushButton *m_tombolTutup;
};
