#pragma once
// Small pieces both settings layouts and their dialogs share: a tappable tile, a label that
// cuts long values, bindings between inputs and the controller's fields, and the two cloud
// calls behind a seam.
#include "platform/rx.h"

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QString>
#include <functional>

class QLineEdit;
class QPlainTextEdit;
class SyncController;

// A card or list entry that runs its action on a tap anywhere on it.
class SettingTile : public QAbstractButton {
    Q_OBJECT
public:
    explicit SettingTile(QWidget *parent = nullptr);
    void setFill(const QColor &fill, const QColor &border, int radius);
    // Keeps width / height at this ratio (0: any height).
    void setAspect(double ratio) { m_aspect = ratio; }
    bool hasHeightForWidth() const override { return m_aspect > 0; }
    int heightForWidth(int w) const override { return m_aspect > 0 ? int(w / m_aspect) : -1; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QColor m_fill = Qt::white;
    QColor m_border;
    int m_radius = 12;
    double m_aspect = 0;
};

// One line of text cut with an ellipsis when it does not fit.
class ElideLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElideLabel(QWidget *parent = nullptr);
    void setFullText(const QString &text);
    QString fullText() const { return m_full; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void refit();
    QString m_full;
};

namespace SettingBind {
// The input shows the field and every edit goes straight into it (and back when the field
// changes elsewhere).
void text(QLineEdit *edit, Rx<QString> &field);
void text(QPlainTextEdit *edit, Rx<QString> &field);
} // namespace SettingBind

namespace SettingCloud {
using Upload = std::function<void(SyncController *)>;
using Download =
    std::function<void(SyncController *, const QString &idDevice, const QString &idTenant, const QString &pin)>;
void upload(SyncController *sync);
void download(SyncController *sync, const QString &idDevice, const QString &idTenant, const QString &pin);
// Tests: stand in for the cloud calls; empty restores the real ones.
void setUpload(Upload fn);
void setDownload(Download fn);
} // namespace SettingCloud

namespace SettingStyle {
QColor themeColor();
QLabel *bold(const QString &text, int px, QWidget *parent, const QColor &color = QColor(0x21, 0x21, 0x21));
QLabel *small(const QString &text, QWidget *parent, const QColor &color = QColor(0x75, 0x75, 0x75));
// An entry only the owner may use, as anyone else sees it: disabled, the reason in its caption
// (when it has one) and in its tooltip.
void khususOwner(QAbstractButton *entry, QLabel *caption);
} // namespace SettingStyle
