#pragma once
// "Bagikan Laporan": a preview of the report (what the image output captures) and the three
// outputs — roll print, PNG image, WhatsApp text. None of them closes the dialog. The shop
// profile is read off the UI thread when the dialog opens; the outputs wait for it and for the
// report's load, and after a failed load the preview shows the failure instead of figures.
#include "features/report/screens/report_dialog_shell.h"

#include <QColor>
#include <QImage>
#include <QVariantMap>

class QLabel;
class QPushButton;
class ReportsController;

class ReportShareDialog : public ReportDialogShell {
    Q_OBJECT
public:
    ReportShareDialog(ReportsController *controller, const QColor &warna, QWidget *parent = nullptr);
    // A profile still waiting for the file is no longer wanted.
    ~ReportShareDialog() override;

    QWidget *pratinjau() const { return m_pratinjau; }
    // The preview drawn at 3 physical pixels per logical pixel.
    QImage gambarPratinjau() const;

    // Replaces the number prompt of "Teks" (tests).
    void setPromptNomor(std::function<std::optional<QString>()> prompt) { m_prompt = std::move(prompt); }

private:
    QWidget *buildPratinjau();
    QWidget *buildAngka(QWidget *parent);
    QWidget *barisLaporan(const QString &label, QLabel **nilai, QWidget *parent);
    void segarkan();
    void segarkanProfil();
    void segarkanTombol();

    ReportsController *m_c;
    QColor m_warna;
    QWidget *m_pratinjau = nullptr;
    QLabel *m_namaToko = nullptr;
    QLabel *m_alamatToko = nullptr;
    QLabel *m_telpToko = nullptr;
    QLabel *m_periode = nullptr;
    QWidget *m_angka = nullptr;
    QLabel *m_status = nullptr;
    QList<QPushButton *> m_tombolKirim;
    QLabel *m_omzet = nullptr;
    QLabel *m_transaksi = nullptr;
    QLabel *m_kasbon = nullptr;
    QLabel *m_labaKotor = nullptr;
    QLabel *m_pengeluaran = nullptr;
    QLabel *m_labaBersih = nullptr;
    std::function<std::optional<QString>()> m_prompt;
};
