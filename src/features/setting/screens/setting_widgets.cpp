/*
 * Shared helpers for the settings screens. SettingTile is a button that paints its own rounded
 * fill, slightly darker when hovered or pressed, and a theme-colored ring when focused; ElideLabel
 * keeps the full text and re-cuts it on every resize. SettingBind keeps an input and an
 * Rx<QString> field in step both ways, SettingCloud routes upload and download through replaceable
 * function slots that fall back to SyncController, and SettingStyle makes labels and marks
 * owner-only entries.
 */
#include "features/setting/screens/setting_widgets.h"

#include "features/auth/controllers/owner_access.h"
#include "features/sync/controllers/sync_controller.h"
#include "platform/registry.h"
#include "ui/theme_controller.h"

#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QResizeEvent>

SettingTile::SettingTile(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void SettingTile::setFill(const QColor &fill, const QColor &border, int radius)
{
    m_fill = fill;
    m_border = border;
    m_radius = radius;
    update();
}

QSize SettingTile::sizeHint() const
{
    // Once a layout is set the tile takes its size from it; the fixed sizes apply only to a tile
    // with no layout.
    return layout() ? layout()->sizeHint() : QSize(120, 48);
}

QSize SettingTile::minimumSizeHint() const
{
    return layout() ? layout()->minimumSize() : QSize(48, 32);
}

void SettingTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_fill;
    // Pressed uses darker(106), a stronger shade than the darker(102) of hover, so the two states
    // differ.
    if (isDown())
        fill = fill.darker(106);
    else if (underMouse())
        fill = fill.darker(102);
    // A half-pixel inset puts the 1 px border on pixel centers, so it draws sharp and fully inside
    // the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(m_border.isValid() ? QPen(m_border, 1) : Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, m_radius, m_radius);
    if (hasFocus()) {
        p.setPen(QPen(SettingStyle::themeColor(), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), m_radius, m_radius);
    }
}

ElideLabel::ElideLabel(QWidget *parent) : QLabel(parent)
{
    // Horizontal policy Ignored lets the layout make the label narrower than its text; refit then
    // adds the ellipsis.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElideLabel::setFullText(const QString &text)
{
    m_full = text;
    setToolTip(text);
    refit();
}

QSize ElideLabel::minimumSizeHint() const
{
    return QSize(16, QLabel::minimumSizeHint().height());
}

void ElideLabel::resizeEvent(QResizeEvent *e)
{
    QLabel::resizeEvent(e);
    refit();
}

void ElideLabel::refit()
{
    // Before the first layout the width is 0; a width of 10000 keeps the full text instead of
    // cutting it down to an ellipsis.
    const int w = width() > 0 ? width() : 10000;
    QLabel::setText(fontMetrics().elidedText(m_full, Qt::ElideRight, w));
}

namespace SettingBind {

void text(QLineEdit *edit, Rx<QString> &field)
{
    // QPointer guards both lambdas: once the field is deleted, edits and signals are ignored.
    QPointer<Rx<QString>> f(&field);
    edit->setText(field.get());
    // The edit's own text, not the signal's copy: a filtering field rewrites its text inside
    // textEdited, before the first textChanged of that keystroke arrives.
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, f] {
        if (f)
            f->set(edit->text());
    });
    QObject::connect(&field, &RxSignal::changed, edit, [edit, f] {
        // The comparison stops the echo: the edit's textChanged stores the text, the field's
        // changed then finds it equal and does not call setText, which would also move the cursor.
        if (f && edit->text() != f->get())
            edit->setText(f->get());
    });
}

void text(QPlainTextEdit *edit, Rx<QString> &field)
{
    QPointer<Rx<QString>> f(&field);
    edit->setPlainText(field.get());
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, f] {
        if (f)
            f->set(edit->toPlainText());
    });
    QObject::connect(&field, &RxSignal::changed, edit, [edit, f] {
        if (f && edit->toPlainText() != f->get())
            edit->setPlainText(f->get());
    });
}

} // namespace SettingBind

namespace SettingCloud {
namespace {
Upload &uploadFn()
{
    // Both slots start empty, so upload and download call SyncController directly until a setter
    // installs a function; setting an empty one restores that path.
    static Upload fn;
    return fn;
}
Download &downloadFn()
{
    static Download fn;
    return fn;
}
} // namespace

void upload(SyncController *sync)
{
    if (uploadFn())
        uploadFn()(sync);
    else if (sync)
        sync->uploadMasterData();
}

void download(SyncController *sync, const QString &idDevice, const QString &idTenant, const QString &pin)
{
    if (downloadFn())
        downloadFn()(sync, idDevice, idTenant, pin);
    else if (sync)
        sync->downloadMasterData(idDevice, idTenant, pin);
}

void setUpload(Upload fn)
{
    uploadFn() = std::move(fn);
}

void setDownload(Download fn)
{
    downloadFn() = std::move(fn);
}
} // namespace SettingCloud

namespace SettingStyle {

QColor themeColor()
{
    if (auto *theme = Registry::find<ThemeController>())
        return theme->themeColor.get();
    // Fallback color used when no ThemeController is registered.
    return QColor(QStringLiteral("#6D28D9"));
}

QLabel *bold(const QString &text, int px, QWidget *parent, const QColor &color)
{
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setBold(true);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

QLabel *small(const QString &text, QWidget *parent, const QColor &color)
{
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(12);
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

void khususOwner(QAbstractButton *entry, QLabel *caption)
{
    // The entry is disabled and given a tooltip; the caption, when given, is replaced with
    // OwnerAccess::kAlasan.
    entry->setEnabled(false);
    entry->setToolTip(QStringLiteral("Khusus Owner: masuk dengan akun Owner untuk membuka menu ini."));
    if (caption)
        caption->setText(OwnerAccess::kAlasan);
}

} // namespace SettingStyle
