#include "ui/widget_dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QString filterFor(const QStringList &extensions)
{
    if (extensions.isEmpty())
        return {};
    QStringList pats;
    for (const QString &e : extensions)
        pats << QStringLiteral("*.") + e;
    return QStringLiteral("File (%1)").arg(pats.join(QLatin1Char(' ')));
}

// A progress dialog that neither Esc nor the close button dismisses.
class StuckDialog : public QDialog {
public:
    using QDialog::QDialog;

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        if (e->key() == Qt::Key_Escape)
            return;
        QDialog::keyPressEvent(e);
    }
    void reject() override {}
};
} // namespace

WidgetDialogs::~WidgetDialogs()
{
    delete m_progress.data();
}

bool WidgetDialogs::confirm(const QString &title, const QString &message, const QString &okText,
                            const QString &cancelText, bool destructive)
{
    QMessageBox box(m_window);
    box.setWindowTitle(title);
    box.setText(QStringLiteral("<b>%1</b>").arg(title.toHtmlEscaped()));
    box.setInformativeText(message);
    QPushButton *cancel = box.addButton(cancelText, QMessageBox::RejectRole);
    QPushButton *ok = box.addButton(okText, QMessageBox::AcceptRole);
    if (destructive)
        ok->setStyleSheet(QStringLiteral("background:#D32F2F;color:white;border:none;border-radius:6px;padding:8px 14px;"));
    box.setDefaultButton(cancel);
    box.exec();
    return box.clickedButton() == ok;
}

void WidgetDialogs::message(const QString &title, const QString &message, const QString &buttonText)
{
    QMessageBox box(m_window);
    box.setWindowTitle(title);
    box.setText(QStringLiteral("<b>%1</b>").arg(title.toHtmlEscaped()));
    box.setInformativeText(message);
    box.addButton(buttonText, QMessageBox::AcceptRole);
    box.exec();
}

QString WidgetDialogs::openFile(const QString &caption, const QStringList &extensions)
{
    return QFileDialog::getOpenFileName(m_window, caption, QString(), filterFor(extensions));
}

QString WidgetDialogs::saveFile(const QString &caption, const QString &suggestedName, const QStringList &extensions)
{
    return QFileDialog::getSaveFileName(m_window, caption, suggestedName, filterFor(extensions));
}

void WidgetDialogs::showProgress(const QString &text)
{
    hideProgress();
    auto *dlg = new StuckDialog(m_window);
    dlg->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    dlg->setModal(true);
    auto *lay = new QVBoxLayout(dlg);
    auto *bar = new QProgressBar(dlg);
    bar->setRange(0, 0);
    lay->addWidget(bar);
    lay->addWidget(new QLabel(text, dlg));
    m_progress = dlg;
    dlg->show();
    QApplication::processEvents();
}

void WidgetDialogs::hideProgress()
{
    if (m_progress) {
        m_progress->hide();
        m_progress->deleteLater();
    }
    m_progress = nullptr;
}
