/*
 * Implements the dialog port for a Qt widget window: confirmations and result messages through
 * QMessageBox, open and save pickers through Qt's non-native QFileDialog with Indonesian labels,
 * and one modal progress card. Each modal call builds a dialog on the stack, parented to m_window,
 * and blocks in exec until it closes. The progress card lives on the heap and is tracked by the
 * QPointer m_progress. showProgress replaces it, progressPercent and showProgressBatal change it,
 * and hideProgress or the destructor removes it. saveFile asks its overwrite question through
 * confirm, so both share the same button layout.
 */
#include "ui/widget_dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// Builds one filter from bare extensions, e.g. {"xlsx","csv"} gives "File (*.xlsx *.csv)". An
// empty list gives an empty filter, which puts no filter on the dialog.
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
        // Esc is swallowed before QDialog's own handling, which would otherwise reject the dialog.
        if (e->key() == Qt::Key_Escape)
            return;
        QDialog::keyPressEvent(e);
    }
    // A no-op, so the close button and anything else that ends in reject leave the card open; it
    // goes away only through hideProgress or the destructor.
    void reject() override {}
};
} // namespace

WidgetDialogs::~WidgetDialogs()
{
    // Deletes at once rather than through deleteLater. If the card is already gone, the QPointer
    // yields null and the delete does nothing.
    delete m_progress.data();
}

QPushButton *WidgetDialogs::prepareConfirm(QMessageBox &box, const QString &title, const QString &message,
                                           const QString &okText, const QString &cancelText, bool destructive)
{
    box.setWindowTitle(title);
    // The title is escaped before it is wrapped in bold markup, so a '<' or '&' in it shows as
    // typed.
    box.setText(QStringLiteral("<b>%1</b>").arg(title.toHtmlEscaped()));
    box.setInformativeText(message);
    // Cancel is added first and made the default, so Enter does not confirm a destructive action
    // by accident.
    QPushButton *cancel = box.addButton(cancelText, QMessageBox::RejectRole);
    QPushButton *ok = box.addButton(okText, QMessageBox::AcceptRole);
    if (destructive)
        ok->setStyleSheet(QStringLiteral("background:#D32F2F;color:white;border:none;border-radius:6px;padding:8px 14px;"));
    box.setDefaultButton(cancel);
    // The caller compares clickedButton against this pointer: closing the box any other way counts
    // as a no.
    return ok;
}

void WidgetDialogs::prepareMessage(QMessageBox &box, const QString &title, const QString &message,
                                   const QString &buttonText)
{
    box.setWindowTitle(title);
    box.setText(QStringLiteral("<b>%1</b>").arg(title.toHtmlEscaped()));
    box.setInformativeText(message);
    // A result may name a file: its path is one long word, which the box's own narrow wrap would
    // cut. Give the text the width of its longest line, within what a small screen holds.
    if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"))) {
        // Polishing first makes fontMetrics reflect any style-sheet font before the lines are
        // measured.
        label->ensurePolished();
        int widest = 0;
        for (const QString &line : message.split(QLatin1Char('\n')))
            widest = std::max(widest, label->fontMetrics().horizontalAdvance(line));
        // Example: a 300 px path gives a 304 px minimum, and a 900 px one is capped at 720.
        label->setMinimumWidth(std::min(widest + 4, 720));
    }
    // The one answer of a result message is a filled green button.
    QPushButton *ok = box.addButton(buttonText, QMessageBox::AcceptRole);
    ok->setStyleSheet(
        QStringLiteral("QPushButton { background: #43A047; color: white; border: none; border-radius: 8px;"
                       " padding: 8px 20px; font-weight: 600; }"));
}

bool WidgetDialogs::confirm(const QString &title, const QString &message, const QString &okText,
                            const QString &cancelText, bool destructive)
{
    QMessageBox box(m_window);
    QPushButton *ok = prepareConfirm(box, title, message, okText, cancelText, destructive);
    box.exec();
    // True only when the confirming button was the one clicked.
    return box.clickedButton() == ok;
}

void WidgetDialogs::message(const QString &title, const QString &message, const QString &buttonText)
{
    QMessageBox box(m_window);
    prepareMessage(box, title, message, buttonText);
    box.exec();
}

void WidgetDialogs::labelIndonesia(QFileDialog &dialog)
{
    // Qt ships no Indonesian for its own dialogs, and the native ones follow the system's
    // language: use Qt's dialog and name its parts ourselves.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Cari di:"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Nama file:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Jenis file:"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Batal"));
    // Reads the accept mode at call time, so callers must set it before labelling, as openFile and
    // saveFile do.
    dialog.setLabelText(QFileDialog::Accept, dialog.acceptMode() == QFileDialog::AcceptSave ? QStringLiteral("Simpan")
                                                                                            : QStringLiteral("Buka"));
    const QList<QPair<const char *, const char *>> tips{{"backButton", "Kembali"},
                                                        {"forwardButton", "Maju"},
                                                        {"toParentButton", "Folder di atasnya"},
                                                        {"newFolderButton", "Buat folder baru"},
                                                        {"listModeButton", "Tampilan daftar"},
                                                        {"detailModeButton", "Tampilan detail"}};
    // A button missing under its object name is skipped, not an error.
    for (const auto &[name, tip] : tips)
        if (auto *b = dialog.findChild<QWidget *>(QString::fromLatin1(name)))
            b->setToolTip(QString::fromUtf8(tip));
}

QString WidgetDialogs::openFile(const QString &caption, const QStringList &extensions)
{
    QFileDialog dialog(m_window, caption, QString(), filterFor(extensions));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    labelIndonesia(dialog);
    // Cancel, or an accept with no selection, returns an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString WidgetDialogs::saveFile(const QString &caption, const QString &suggestedName, const QStringList &extensions)
{
    QFileDialog dialog(m_window, caption, QString(), filterFor(extensions));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.selectFile(suggestedName);
    // Qt's own question about replacing a file is English: ask it ourselves.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    labelIndonesia(dialog);
    // The loop reopens the picker when the owner declines to replace an existing file, and ends on
    // cancel.
    while (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        const QString path = dialog.selectedFiles().constFirst();
        // A new name returns at once; an existing one returns only after a confirmed replace.
        if (!QFileInfo::exists(path) ||
            confirm(QStringLiteral("File Sudah Ada"),
                    QStringLiteral("%1 sudah ada. Ganti dengan yang baru?").arg(QFileInfo(path).fileName()),
                    QStringLiteral("Ganti"), QStringLiteral("Batal"), true))
            return path;
    }
    return {};
}

void WidgetDialogs::showProgress(const QString &text)
{
    // Any previous card is removed first, so at most one is tracked at a time.
    hideProgress();
    auto *dlg = new StuckDialog(m_window);
    dlg->setObjectName(QStringLiteral("dialogProgres"));
    dlg->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    dlg->setAttribute(Qt::WA_StyledBackground, true);
    dlg->setStyleSheet(QStringLiteral("QDialog#dialogProgres { background: white; border: 1px solid #E0E0E0;"
                                      " border-radius: 16px; }"));
    dlg->setModal(true);
    // A card: the indicator, then the first line bold and centred, the rest under it.
    auto *lay = new QVBoxLayout(dlg);
    lay->setContentsMargins(28, 24, 28, 24);
    lay->setSpacing(14);
    auto *bar = new QProgressBar(dlg);
    // A 0..0 range shows a busy indicator until progressPercent gives a real figure.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    lay->addWidget(bar);
    // Example: "Menyimpan\nmohon tunggu" shows "Menyimpan" as the bold head and "mohon tunggu"
    // below it. An empty text still gives one empty head line.
    const QStringList lines = text.split(QLatin1Char('\n'));
    auto *head = new QLabel(lines.value(0), dlg);
    head->setObjectName(QStringLiteral("progresJudul"));
    head->setAlignment(Qt::AlignCenter);
    head->setWordWrap(true);
    head->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 15px; color: #212121;"));
    lay->addWidget(head);
    if (lines.size() > 1) {
        auto *rest = new QLabel(lines.mid(1).join(QLatin1Char('\n')), dlg);
        rest->setObjectName(QStringLiteral("progresTeks"));
        rest->setAlignment(Qt::AlignCenter);
        rest->setWordWrap(true);
        rest->setStyleSheet(QStringLiteral("color: #616161;"));
        lay->addWidget(rest);
    }
    dlg->setFixedWidth(380);
    m_progress = dlg;
    dlg->show();
    // Lets the card paint before the caller goes on with work that may block the event loop.
    QApplication::processEvents();
}

void WidgetDialogs::showProgressBatal(const QString &text, std::function<void()> batal)
{
    showProgress(text);
    // Pressed once: the work stops at its next step and closes the card itself.
    auto *tombol = new QPushButton(QStringLiteral("Batal"), m_progress);
    tombol->setObjectName(QStringLiteral("progresBatal"));
    tombol->setCursor(Qt::PointingHandCursor);
    QObject::connect(tombol, &QPushButton::clicked, tombol, [tombol, batal = std::move(batal)] {
        // Disabling before calling batal means a second click cannot run it twice.
        tombol->setEnabled(false);
        tombol->setText(QStringLiteral("Membatalkan..."));
        batal();
    });
    m_progress->layout()->addWidget(tombol);
    // Grows the card to fit the added button.
    m_progress->adjustSize();
}

void WidgetDialogs::progressPercent(int percent)
{
    // With no card shown, percentages are dropped.
    if (!m_progress)
        return;
    if (auto *bar = m_progress->findChild<QProgressBar *>()) {
        bar->setRange(0, 100);
        // Values are clamped, e.g. 150 shows 100% and -5 shows 0%. The first call switches the bar
        // from busy to determinate and makes it tall enough for its text.
        bar->setValue(std::clamp(percent, 0, 100));
        bar->setTextVisible(true);
        bar->setFormat(QStringLiteral("%p%"));
        bar->setFixedHeight(18);
    }
}

void WidgetDialogs::hideProgress()
{
    if (m_progress) {
        m_progress->hide();
        // Deletion waits for the event loop, so a call made from inside one of the card's own
        // handlers, such as the cancel button's, does not destroy the sender while it is still
        // running.
        m_progress->deleteLater();
    }
    // Cleared even when the card was already gone, so later calls see no card.
    m_progress = nullptr;
}
