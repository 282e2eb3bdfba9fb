/*
 * A modal, frameless overlay that dims the whole window it opens over and holds its content in a
 * white rounded card of fixed width, centred. A click on the dim area outside the card closes it
 * as rejected. ReportWaPrompt builds on it to ask for a WhatsApp number.
 */
#include "features/report/screens/report_dialog_shell.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <optional>

ReportDialogShell::ReportDialogShell(int lebarKartu, QWidget *parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // A translucent background lets paintEvent's half-transparent fill show the window beneath.
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);

    m_kartu = new QFrame(this);
    m_kartu->setObjectName(QStringLiteral("kartuDialog"));
    m_kartu->setStyleSheet(QStringLiteral("QFrame#kartuDialog { background: white; border-radius: 16px; }"));
    m_kartu->setFixedWidth(lebarKartu);
    m_isi = new QVBoxLayout(m_kartu);
    m_isi->setContentsMargins(20, 20, 20, 20);
    m_isi->setSpacing(12);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(24, 24, 24, 24);
    lay->addWidget(m_kartu, 0, Qt::AlignCenter);
}

void ReportDialogShell::showEvent(QShowEvent *e)
{
    // The barrier covers the whole window the dialog belongs to.
    QRect area;
    if (QWidget *p = parentWidget())
        area = p->window()->geometry();
    else if (QScreen *s = QGuiApplication::primaryScreen())
        area = s->availableGeometry();
    if (area.isValid())
        setGeometry(area);
    // The 48 pixels are the outer layout's two 24-pixel margins, so the card always fits inside
    // the overlay; it never shrinks below 200.
    m_kartu->setMaximumHeight(std::max(200, height() - 48));
    QDialog::showEvent(e);
}

void ReportDialogShell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 110));
}

void ReportDialogShell::mousePressEvent(QMouseEvent *e)
{
    // The card's geometry is in this widget's coordinates, the same as the event position.
    if (!m_kartu->geometry().contains(e->position().toPoint())) {
        reject();
        return;
    }
    QDialog::mousePressEvent(e);
}

ReportWaPrompt::ReportWaPrompt(QWidget *parent) : ReportDialogShell(360, parent)
{
    setWindowTitle(QStringLiteral("Kirim WhatsApp"));
    auto *judul = new QLabel(QStringLiteral("Kirim WhatsApp"), kartu());
    judul->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold;"));
    isi()->addWidget(judul);

    auto *field = new QLineEdit(kartu());
    field->setObjectName(QStringLiteral("fieldNomorWa"));
    field->setPlaceholderText(QStringLiteral("Contoh: 081234567890 (Nomor WA Tujuan)"));
    field->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    isi()->addWidget(field);

    auto *kirim = new QPushButton(QStringLiteral("Kirim"), kartu());
    kirim->setObjectName(QStringLiteral("tombolKirimWa"));
    // As the default button, Kirim is pressed by Enter in the number field.
    kirim->setDefault(true);
    kirim->setCursor(Qt::PointingHandCursor);
    kirim->setStyleSheet(QStringLiteral("QPushButton { background: #25D366; color: white; font-weight: bold; "
                                        "border: none; border-radius: 6px; padding: 8px 18px; }"));
    isi()->addWidget(kirim, 0, Qt::AlignRight);
    connect(kirim, &QPushButton::clicked, this, [this, field] {
        // m_nomor is assigned only here, so what tanya returns depends on Kirim having been
        // pressed.
        m_nomor = field->text().trimmed();
        accept();
    });
    field->setFocus();
}

std::optional<QString> ReportWaPrompt::tanya(QWidget *parent)
{
    ReportWaPrompt dlg(parent);
    // The exec result is not checked; the answer is whatever nomor() holds.
    dlg.exec();
    return dlg.nomor();
}
