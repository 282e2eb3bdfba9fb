#pragma once
// The real dialogs behind the Dialogs port: message boxes, file dialogs, progress.
#include "platform/dialogs.h"

#include <QPointer>

class QDialog;
class QFileDialog;
class QMessageBox;
class QPushButton;
class QWidget;

class WidgetDialogs : public Dialogs::Port {
public:
    explicit WidgetDialogs(QWidget *window) : m_window(window) {}
    ~WidgetDialogs() override;

    bool confirm(const QString &title, const QString &message, const QString &okText, const QString &cancelText,
                 bool destructive) override;
    void message(const QString &title, const QString &message, const QString &buttonText) override;
    QString openFile(const QString &caption, const QStringList &extensions) override;
    QString saveFile(const QString &caption, const QString &suggestedName, const QStringList &extensions) override;
    void showProgress(const QString &text) override;
    void showProgressBatal(const QString &text, std::function<void()> batal) override;
    void hideProgress() override;
    void progressPercent(int percent) override;

    // The boxes behind confirm and message, filled in; confirm's answers with its confirming button.
    static QPushButton *prepareConfirm(QMessageBox &box, const QString &title, const QString &message,
                                       const QString &okText, const QString &cancelText, bool destructive);
    static void prepareMessage(QMessageBox &box, const QString &title, const QString &message,
                               const QString &buttonText);

    // Indonesian labels and buttons on a file dialog.
    static void labelIndonesia(QFileDialog &dialog);

private:
    QPointer<QWidget> m_window;
    QPointer<QDialog> m_progress;
};
