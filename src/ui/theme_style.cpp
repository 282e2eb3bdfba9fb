#include "ui/theme_style.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QStyledItemDelegate>
#include <QWidget>

// The style sheet's images live in the UI library's resources, which a static library does not
// register on its own.
static void pasangSumberGambar()
{
    Q_INIT_RESOURCE(resources);
}

namespace {

// A drop-down's own item painter ignores the style sheet's item rules on most styles, so the
// current and the hovered item looked like the rest: every box gets the styled one.
class ThemeFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *obj, QEvent *ev) override
    {
        if (ev->type() == QEvent::Polish)
            dropDownItems(qobject_cast<QComboBox *>(obj));
        return QObject::eventFilter(obj, ev);
    }

private:
    static void dropDownItems(QComboBox *box)
    {
        if (!box || qobject_cast<QStyledItemDelegate *>(box->itemDelegate()))
            return;
        box->setItemDelegate(new QStyledItemDelegate(box));
        box->view()->viewport()->setAttribute(Qt::WA_Hover);
    }
};

// Disabled pictures, a button's icon or a label's, are the style's disabled picture at half
// strength, as the style sheet fades disabled text: a style sheet has no say over pictures,
// and the style's own disabled picture leaves a white glyph white.
class FadedPictures : public QProxyStyle {
public:
    QPixmap generatedIconPixmap(QIcon::Mode mode, const QPixmap &pixmap, const QStyleOption *opt) const override
    {
        const QPixmap own = QProxyStyle::generatedIconPixmap(mode, pixmap, opt);
        if (mode != QIcon::Disabled)
            return own;
        QPixmap faded(own.size());
        faded.setDevicePixelRatio(own.devicePixelRatio());
        faded.fill(Qt::transparent);
        QPainter p(&faded);
        p.setOpacity(0.5);
        p.drawPixmap(0, 0, own);
        return faded;
    }
};

void installThemeFixes()
{
    static ThemeFilter *filter = nullptr;
    if (filter)
        return;
    filter = new ThemeFilter(qApp);
    qApp->installEventFilter(filter);
    QApplication::setStyle(new FadedPictures);
}

} // namespace

namespace ThemeStyle {

void apply(const ThemeData &t)
{
    pasangSumberGambar();
    installThemeFixes();
    QPalette pal = QApplication::palette();
    pal.setColor(QPalette::Window, t.background);
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Highlight, t.primary);
    pal.setColor(QPalette::HighlightedText, Qt::white);
    pal.setColor(QPalette::Button, Qt::white);
    pal.setColor(QPalette::Link, t.primary);
    QApplication::setPalette(pal);

    const QString primary = t.primary.name();
    const QString light = t.primary.lighter(185).name();
    qApp->setStyleSheet(
        QStringLiteral("QWidget#appBar { background: %1; }"
                       "QWidget#appBar QLabel { color: %2; font-size: 18px; font-weight: 600; }"
                       "QPushButton[primary=\"true\"] { background: %1; color: white; border: none;"
                       "  border-radius: 8px; padding: 10px 18px; font-weight: 600; }"
                       // Disabled is drawn faded, as if half see-through over the window. A button
                       // whose own style sheet gives it colours says so in a :disabled rule of its
                       // own: a widget's own sheet wins over this one.
                       "QPushButton:disabled, QToolButton:disabled { color: #9E9E9E; }"
                       "QLabel:disabled { color: #BDBDBD; }"
                       "QPushButton[primary=\"true\"]:disabled { background: #DEDEDE; color: white; }"
                       "QLineEdit:focus, QComboBox:focus { border: 2px solid %1; }"
                       "QLineEdit, QComboBox { border: 1px solid #CFCFCF; border-radius: 8px; padding: 6px 8px;"
                       "  background: white; }"
                       // A styled indicator loses the style's own tick, so draw one.
                       "QCheckBox::indicator { width: 18px; height: 18px; border: 2px solid #757575;"
                       "  border-radius: 3px; background: white; }"
                       "QCheckBox::indicator:checked { background: %1; border: 2px solid %1;"
                       "  image: url(:/check.svg); }"
                       "QCheckBox::indicator:disabled { border-color: #BDBDBD; }"
                       // Drop-down lists: without their own colours the current item is white on white.
                       "QComboBox QAbstractItemView { background: white; color: #212121; border: 1px solid #CFCFCF;"
                       "  selection-background-color: %3; selection-color: #212121; outline: none; }"
                       "QComboBox QAbstractItemView::item { min-height: 28px; padding: 2px 8px; color: #212121; }"
                       "QComboBox QAbstractItemView::item:hover, QComboBox QAbstractItemView::item:selected"
                       "  { background: %3; color: #212121; }"
                       "QToolButton[autoRaise=\"true\"]:hover { background: rgba(0,0,0,22); border: none;"
                       "  border-radius: 8px; }"
                       // App-bar icons are white: hover tints the bar instead of painting a white panel.
                       "QWidget#appBar QToolButton { background: transparent; border: none; border-radius: 8px;"
                       "  padding: 4px; }"
                       "QWidget#appBar QToolButton:hover { background: rgba(255,255,255,46); }"
                       "QWidget#appBar QToolButton:pressed { background: rgba(255,255,255,80); }"
                       "QProgressBar::chunk { background: %1; }"
                       "*[themeTint=\"true\"] { background: %3; }")
            .arg(primary, t.appBarForeground.name(), light));
}

QString tombolTeks(const QString &text)
{
    QString out = text;
    return out.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString pudar(const QColor &color)
{
    QColor c = color;
    c.setAlphaF(color.alphaF() / 2);
    return c.name(QColor::HexArgb);
}

QWidget *appBar(const QString &title, QWidget *parent)
{
    auto *bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("appBar"));
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setFixedHeight(56);
    auto *lay = new QHBoxLayout(bar);
    lay->setContentsMargins(16, 0, 16, 0);
    auto *label = new QLabel(title, bar);
    label->setObjectName(QStringLiteral("appBarTitle"));
    lay->addWidget(label);
    lay->addStretch();
    return bar;
}

} // namespace ThemeStyle
