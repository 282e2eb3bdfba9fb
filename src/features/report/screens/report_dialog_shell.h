#pragma once
// The frame of the report's dialogs: a dimmed barrier over the window with a rounded white
// card in the middle. A click on the barrier or the Escape key closes the dialog unanswered.
#include <QDialog>
#include <QString>
#include <optional>

class QFrame;
class QVBoxLayout;

class ReportDialogShell : public QDialog {
    Q_OBJECT
public:
    ReportDialogShell(int lebarKartu, QWidget *parent = nullptr);

    QFrame *kartu() const { return m_kartu; }
    QVBoxLayout *isi() const { return m_isi; }

protected:
    void showEvent(QShowEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;

private:
    QFrame *m_kartu;
    QVBoxLayout *m_isi;
};

// "Kirim WhatsApp": one number field and "Kirim"; no cancel button.
class ReportWaPrompt : public ReportDialogShell {
    Q_OBJECT
public:
    explicit ReportWaPrompt(QWidget *parent = nullptr);

    // The typed text when "Kirim" was pressed; none when closed otherwise.
    std::optional<QString> nomor() const { return m_nomor; }
    static std::optional<QString> tanya(QWidget *parent);

private:
    std::optional<QString> m_nomor;
};
