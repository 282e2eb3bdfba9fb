#pragma once
// The frame every shift dialog shares: a dimmed barrier over the window and, centred on it, a
// rounded card with a tinted header (badge, title, subtitle), a body that scrolls when the
// card is taller than the window, and the action buttons aligned right, wrapping when they
// do not fit.
#include <QColor>
#include <QDialog>
#include <QVariant>

class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QWidget;

class ShiftDialogShell : public QDialog {
    Q_OBJECT
public:
    ShiftDialogShell(const QString &icon, const QColor &warna, const QString &judul, const QString &subjudul,
                     double lebarMaks, QWidget *parent = nullptr);

    // The body; the shell takes ownership.
    void setIsi(QWidget *isi);
    // An action button; a valid colour gives a filled button in that colour.
    QPushButton *tambahAksi(const QString &text, const QString &icon = {}, const QColor &warna = {});
    void setJudul(const QString &judul);
    void setSubjudul(const QString &subjudul);
    QString judul() const;
    QString subjudul() const;
    QColor warna() const { return m_warna; }
    QString ikon() const { return m_ikon; }
    QWidget *kartu() const;
    // A click on the barrier around the card closes the dialog (rejected) when set.
    void setTutupDenganKlikLuar(bool on) { m_klikLuar = on; }

    // Short day/month and time of a stored timestamp: "dd/MM HH:mm"; "-" when missing.
    static QString jamPendek(const QVariant &value);
    // Fits the card to its body again after the body grew or shrank.
    void sesuaikanUkuran() { ukurKartu(); }
    // The card's reading area width (lebarMaks less the window margins).
    int lebarKartu() const;

protected:
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    bool eventFilter(QObject *obj, QEvent *ev) override;

private:
    void tempatkan();
    void ukurKartu();

    QColor m_warna;
    QString m_ikon;
    double m_lebarMaks;
    bool m_klikLuar = false;
    bool m_ukurNanti = false;
    int m_tinggiIsi = -1;
    QFrame *m_kartu;
    QLabel *m_judul;
    QLabel *m_subjudul;
    QScrollArea *m_scroll;
    QWidget *m_aksi;
};
