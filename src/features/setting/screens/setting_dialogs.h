#pragma once
// The modal dialogs of the settings screens. Both layouts open the same dialogs; only the
// owner-PIN dialog differs (the desktop focuses its field and submits on Enter).
// Every dialog is opened over `parent` without blocking and deletes itself when closed.
#include "platform/rx.h"

#include <QAbstractButton>
#include <QColor>
#include <QDialog>
#include <QList>
#include <functional>

class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class SettingController;
class SyncController;
class ThemeController;

// The shell of every settings dialog: title and close button, a divider, then the children;
// the content is 450 px wide and scrolls when taller than the window.
class SettingDialogShell : public QDialog {
    Q_OBJECT
public:
    SettingDialogShell(const QString &title, QWidget *parent);
    void addChild(QWidget *child);
    QToolButton *closeButton() const { return m_close; }
    QWidget *content() const { return m_content; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    void fit();
    QToolButton *m_close;
    QWidget *m_content;
    QVBoxLayout *m_body;
};

// One theme circle of the theme dialog.
class ThemeOption : public QAbstractButton {
    Q_OBJECT
public:
    ThemeOption(const QString &name, const QColor &color, const QString &key, ThemeController *theme,
                QWidget *parent);
    QString key() const { return m_key; }
    bool isSelectedTheme() const;
    QSize sizeHint() const override { return QSize(76, 90); }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QString m_name;
    QColor m_color;
    QString m_key;
    ThemeController *m_theme;
};

namespace SettingDialogs {

struct FieldOptions {
    bool isCurrency = false;
    bool isNumber = false;
    int maxLines = 1;
    bool hidden = false; // digits hidden as typed (PIN)
};

SettingDialogShell *_buildDialogTemplate(const QString &title, const QList<QWidget *> &children, QWidget *parent);
// A labelled input bound to a field of the form; objectName names the input itself.
QWidget *_buildTextField(const QString &label, Rx<QString> &field, const FieldOptions &opt, const QString &objectName,
                         QWidget *parent);
QPushButton *_buildSaveButton(const QString &label, std::function<void()> action, const QColor &color,
                              QWidget *parent);

SettingDialogShell *_showIdentitasDialog(QWidget *parent, SettingController *c, const QColor &theme);
SettingDialogShell *_showPoinDialog(QWidget *parent, SettingController *c, const QColor &theme);
SettingDialogShell *_showThemeDialog(QWidget *parent);
SettingDialogShell *_showSupportDialog(QWidget *parent, SettingController *c, const QColor &theme);
QDialog *_showPinDashboardDialog(QWidget *parent, SettingController *c, const QColor &theme, bool desktop);
QDialog *_showTarikDataDialog(QWidget *parent, SettingController *c, SyncController *sync);
SettingDialogShell *_showBackupDialog(QWidget *parent);
QDialog *_showRestoreConfirm(QWidget *parent, SettingController *c);
// The device's own settings: LAN PIN, cloud and support addresses, support chat number.
SettingDialogShell *_showPerangkatDialog(QWidget *parent, const QColor &theme);

} // namespace SettingDialogs
