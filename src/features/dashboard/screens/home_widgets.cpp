/*
 * Implements the shell's small widgets: two labels that paint their own text, eliding it or
 * shrinking the font, a summary card and a menu tile that build a desktop or a narrow look from
 * the same inputs, and two grids that place their children with setGeometry instead of a layout.
 * SummaryCard reads its value through a stored callback each time refresh() runs, then paints a
 * white shape, a wave band clipped to it and a border, while a private graphics effect draws a
 * cached shadow pixmap beneath. AspectGrid derives and fixes its own height from its width.
 * DesktopMenuGrid takes whatever size it is given and derives the tiles' aspect ratio from it, and
 * both grids reposition every child on each resize.
 */
#include "features/dashboard/screens/home_widgets.h"

#include "features/dashboard/screens/wave_painter.h"
#include "ui/icons.h"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QHelpEvent>
#include <QResizeEvent>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>

// setAlphaF replaces the alpha rather than scaling it, so a colour that is already half
// transparent comes out at exactly `opacity`.
QColor withOpacity(const QColor &c, double opacity)
{
    QColor out = c;
    out.setAlphaF(float(opacity));
    return out;
}

namespace {
// Shared by the card's own painting and the shadow's shape, so the shadow outline matches the
// card's corners.
constexpr qreal kCardRadius = 14;
constexpr qreal kShadowBlur = 14;
const QPointF kShadowOffset(0, 3);

QPainterPath cardShape(const QSizeF &size)
{
    QPainterPath shape;
    // Inset by half a pixel so that the 1 px border stroked along this path falls wholly inside
    // the widget instead of being half clipped at its edge.
    shape.addRoundedRect(QRectF(QPointF(0, 0), size).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
    return shape;
}

// The cards' soft drop shadow. A QGraphicsDropShadowEffect renders the card with all its
// labels into a pixmap and blurs it at every paint, which made showing the home tab slow.
// A card is an opaque rounded rectangle, so its shadow depends on its size alone: it is
// blurred once per size (by the same drop shadow, over the bare shape) and the card then
// paints itself directly on top of it.
class CardShadow : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

protected:
    QRectF boundingRectFor(const QRectF &rect) const override
    {
        // For a 200x100 card the offset rect (0,3)-(200,103), grown by 14, gives
        // (-14,-11)-(214,117); it already contains the card, so the area is 228x128 starting at
        // (-14,-11).
        return rect.united(rect.translated(kShadowOffset).adjusted(-kShadowBlur, -kShadowBlur, kShadowBlur, kShadowBlur));
    }

    void draw(QPainter *painter) override
    {
        const QRectF card = sourceBoundingRect(Qt::LogicalCoordinates);
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // The area is worked out at the origin and then shifted by the card's top-left, so one
        // cached pixmap serves a card of this size at any position.
        const QRectF area = boundingRectFor(QRectF(QPointF(0, 0), card.size()));
        painter->drawPixmap(card.topLeft() + area.topLeft(), shadow(card.size().toSize(), area, dpr));
        // Drawn after the shadow so that the card covers it.
        drawSource(painter);
    }

private:
    static QPixmap shadow(const QSize &size, const QRectF &area, qreal dpr)
    {
        // The key holds both size and scale, so cards of equal size share one pixmap and each
        // screen scale gets its own. If the cache evicts an entry it is simply rebuilt here.
        const QString key = QStringLiteral("tendrel-card-shadow:%1x%2@%3").arg(size.width()).arg(size.height()).arg(dpr);
        QPixmap out;
        if (QPixmapCache::find(key, &out))
            return out;
        // Sized in device pixels and rounded up, so a fractional scale never cuts off the last row
        // or column of the shape.
        QPixmap shape(QSize(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr))));
        shape.setDevicePixelRatio(dpr);
        shape.fill(Qt::transparent);
        {
            QPainter p(&shape);
            p.setRenderHint(QPainter::Antialiasing);
            p.fillPath(cardShape(size), Qt::white);
        }
        // The scene deletes the item when it goes out of scope, and the item owns the effect given
        // to it, so the effect is freed along with the scene. The effect also draws the white
        // shape itself, and the card later paints over it.
        QGraphicsScene scene;
        QGraphicsPixmapItem *item = scene.addPixmap(shape);
        auto *drop = new QGraphicsDropShadowEffect;
        drop->setBlurRadius(kShadowBlur);
        drop->setOffset(kShadowOffset);
        drop->setColor(QColor(0, 0, 0, 22));
        item->setGraphicsEffect(drop);
        out = QPixmap(QSize(int(std::ceil(area.width() * dpr)), int(std::ceil(area.height() * dpr))));
        out.setDevicePixelRatio(dpr);
        out.fill(Qt::transparent);
        {
            QPainter p(&out);
            // The source rect is the area in scene coordinates, negative origin included, mapped
            // onto the whole pixmap, so the blur that spreads left of and above the shape is kept.
            scene.render(&p, QRectF(QPointF(0, 0), area.size()), area);
        }
        QPixmapCache::insert(key, out);
        return out;
    }
};
} // namespace

// ---- ElidedLabel

QSize ElidedLabel::minimumSizeHint() const
{
    // A minimum width of zero lets layouts squeeze the label below its text width, and paintEvent
    // then elides.
    return {0, QLabel::minimumSizeHint().height()};
}

QSize ElidedLabel::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(text()) + 2, QLabel::sizeHint().height()};
}

bool ElidedLabel::elided() const
{
    // Measured against contentsRect, the same width paintEvent elides to, so this test and the
    // drawing always agree.
    return fontMetrics().horizontalAdvance(text()) > contentsRect().width();
}

// A cut text shows whole on hover, unless the label was given a tooltip of its own.
bool ElidedLabel::event(QEvent *e)
{
    if (e->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        if (elided())
            QToolTip::showText(static_cast<QHelpEvent *>(e)->globalPos(), text(), this);
        else
            QToolTip::hideText();
        // The event is consumed either way, which keeps QLabel from showing an empty tip, and
        // hiding it when nothing is cut removes a tip left over from before a resize.
        return true;
    }
    return QLabel::event(e);
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(foregroundRole()));
    const QRect r = contentsRect();
    // TextSingleLine keeps any newline from breaking the line, so elidedText's one-line result is
    // drawn as measured.
    p.drawText(r, int(alignment() | Qt::TextSingleLine),
               fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
}

// ---- FitLabel

QSize FitLabel::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

qreal FitLabel::drawnPixelSize() const
{
    QFont f = font();
    // pixelSize() is -1 for a font set in points, so QFontInfo supplies the size actually
    // resolved.
    const qreal base = f.pixelSize() > 0 ? f.pixelSize() : QFontInfo(f).pixelSize();
    const int need = QFontMetrics(f).horizontalAdvance(text());
    const int have = contentsRect().width();
    // Empty text gives need 0 and keeps the base size instead of dividing by zero.
    if (need <= have || need <= 0)
        return base;
    // For example, base 22, need 200 and have 150 give 16.5; the result never drops below 1.
    return std::max<qreal>(1.0, base * qreal(have) / qreal(need));
}

void FitLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QFont f = font();
    const qreal size = drawnPixelSize();
    // Rounded down so the text drawn at the reduced size does not exceed the width.
    f.setPixelSize(std::max(1, int(std::floor(size))));
    p.setFont(f);
    p.setPen(palette().color(foregroundRole()));
    p.drawText(contentsRect(), int(alignment() | Qt::TextSingleLine), text());
}

// ---- SummaryCard

SummaryCard::SummaryCard(Form form, const QString &caption, const QString &icon, const QColor &accent,
                         const QString &subtitle, QWidget *parent)
    : QWidget(parent), m_form(form), m_caption(caption), m_accent(accent), m_value(new FitLabel(this))
{
    setObjectName(QStringLiteral("summaryCard"));
    const bool desktop = form == Form::Desktop;
    // The widget owns the effect, so it is deleted together with the card.
    setGraphicsEffect(new CardShadow(this));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(desktop ? 18 : 12, desktop ? 14 : 10, desktop ? 18 : 12, desktop ? 14 : 10);
    row->setSpacing(desktop ? 14 : 10);

    const int circle = desktop ? 48 : 36;
    auto *badge = new QLabel(this);
    badge->setObjectName(QStringLiteral("cardIcon"));
    badge->setFixedSize(circle, circle);
    badge->setAlignment(Qt::AlignCenter);
    // Desktop shows a solid accent circle with a white icon, narrow shows the accent at 15% with
    // an accent-coloured icon.
    const QColor circleColor = desktop ? accent : withOpacity(accent, 0.15);
    badge->setPixmap(Icons::pixmap(icon, desktop ? QColor(Qt::white) : accent, desktop ? 26 : 20));
    // Alpha is written as an integer 0–255, and a radius of half the side turns the square badge
    // into a circle.
    badge->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,%4); border-radius: %5px;")
                             .arg(circleColor.red())
                             .arg(circleColor.green())
                             .arg(circleColor.blue())
                             .arg(circleColor.alpha())
                             .arg(circle / 2));
    row->addWidget(badge, 0, Qt::AlignTop);

    auto *col = new QVBoxLayout();
    col->setSpacing(2);
    // On the desktop form four cards share the row: the caption wraps rather than being cut.
    QLabel *cap = desktop ? new QLabel(caption, this) : new ElidedLabel(caption, this);
    if (desktop) {
        cap->setWordWrap(true);
        // Ignored horizontally so that a long caption cannot widen the card; it wraps inside the
        // width the row hands it.
        cap->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    cap->setObjectName(QStringLiteral("cardCaption"));
    cap->setStyleSheet(QStringLiteral("color:#757575; font-weight:bold; font-size:%1px;").arg(desktop ? 12 : 11));
    col->addWidget(cap);
    m_value->setObjectName(QStringLiteral("cardValue"));
    m_value->setStyleSheet(
        QStringLiteral("color:%1; font-weight:900; font-size:%2px;").arg(accent.name()).arg(desktop ? 22 : 17));
    col->addWidget(m_value);
    if (desktop) {
        auto *sub = new ElidedLabel(subtitle, this);
        sub->setObjectName(QStringLiteral("cardSubtitle"));
        sub->setStyleSheet(QStringLiteral("color:#9E9E9E; font-size:11px;"));
        col->addWidget(sub);
    }
    // The stretch holds the labels at the top, leaving the wave band below them clear.
    col->addStretch();
    row->addLayout(col, 1);
}

void SummaryCard::setValueSource(std::function<QString()> value)
{
    m_source = std::move(value);
    // Reads once at once so the value shows without a separate refresh; an empty callback leaves
    // the current text as it is.
    refresh();
}

void SummaryCard::refresh()
{
    if (m_source)
        m_value->setText(m_source());
}

QString SummaryCard::valueText() const
{
    return m_value->text();
}

void SummaryCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = cardShape(size());
    p.fillPath(shape, Qt::white);
    p.save();
    // The clip keeps the wave inside the rounded bottom corners; restore lifts both clip and
    // translation before the border is stroked around the whole shape.
    p.setClipPath(shape);
    const int band = waveHeight();
    p.translate(0, height() - band);
    WavePainter(withOpacity(m_accent, 0.12)).paint(p, QSizeF(width(), band));
    p.restore();
    p.setPen(QPen(QColor(QStringLiteral("#EEEEEE")), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}

// ---- MenuTile

MenuTile::MenuTile(Form form, const QString &title, const QString &subtitle, const QString &icon,
                   const QColor &color, QWidget *parent)
    : QPushButton(parent), m_title(title)
{
    setObjectName(QStringLiteral("menuTile"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    const QColor tint = withOpacity(color, 0.12);
    const QString tintCss = QStringLiteral("rgba(%1,%2,%3,%4)")
                                .arg(tint.red())
                                .arg(tint.green())
                                .arg(tint.blue())
                                .arg(tint.alpha());
    auto *iconBox = new QLabel(this);
    iconBox->setObjectName(QStringLiteral("tileIcon"));
    iconBox->setAlignment(Qt::AlignCenter);
    // Each child passes mouse events through, so a click anywhere on the tile reaches the button.
    iconBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *titleLabel = new ElidedLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("tileTitle"));
    titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    // On the desktop the caption takes a second line rather than being cut in a narrow tile.
    QLabel *subLabel = form == Form::Desktop ? new QLabel(subtitle, this) : new ElidedLabel(subtitle, this);
    subLabel->setWordWrap(form == Form::Desktop);
    subLabel->setObjectName(QStringLiteral("tileSubtitle"));
    subLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    subLabel->setStyleSheet(QStringLiteral("color:#9E9E9E; font-size:11px; background:transparent;"));

    if (form == Form::Desktop) {
        setStyleSheet(QStringLiteral("QPushButton { background:white; border:1px solid #EEEEEE;"
                                     " border-radius:14px; text-align:left; }"
                                     "QPushButton:hover { background:#FAFAFA; }"
                                     "QPushButton:focus { border:1px solid #BDBDBD; }"));
        iconBox->setFixedSize(44, 44);
        iconBox->setStyleSheet(QStringLiteral("background:%1; border-radius:12px;").arg(tintCss));
        iconBox->setPixmap(Icons::pixmap(icon, color, 24));
        titleLabel->setStyleSheet(QStringLiteral("font-weight:bold; font-size:14px; color:#212121; background:transparent;"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(14, 8, 10, 8);
        row->setSpacing(12);
        row->addWidget(iconBox, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout();
        texts->setSpacing(2);
        texts->addStretch();
        texts->addWidget(titleLabel);
        texts->addWidget(subLabel);
        texts->addStretch();
        row->addLayout(texts, 1);
        auto *chevron = Icons::label(QStringLiteral("chevron_right"), QColor(QStringLiteral("#BDBDBD")), 20, this);
        chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(chevron, 0, Qt::AlignVCenter);
    } else {
        setStyleSheet(QStringLiteral("QPushButton { background:transparent; border:none; }"
                                     "QPushButton:focus { background:#F5F5F5; border-radius:12px; }"));
        iconBox->setMinimumSize(40, 40);
        // On the narrow form the icon box takes all spare height (stretch 1 below), and the texts
        // keep their natural height.
        iconBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        iconBox->setStyleSheet(QStringLiteral("background:%1; border-radius:14px;").arg(tintCss));
        iconBox->setPixmap(Icons::pixmap(icon, color, 28));
        titleLabel->setStyleSheet(QStringLiteral("font-weight:bold; font-size:12px; color:#212121; background:transparent;"));
        titleLabel->setAlignment(Qt::AlignCenter);
        subLabel->setAlignment(Qt::AlignCenter);
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(2, 2, 2, 2);
        col->setSpacing(3);
        col->addWidget(iconBox, 1);
        col->addWidget(titleLabel);
        col->addWidget(subLabel);
    }
}

QSize MenuTile::sizeHint() const
{
    // A nominal size; both grids set tile geometry directly, so this matters only inside ordinary
    // layouts.
    return {120, 60};
}

QSize MenuTile::minimumSizeHint() const
{
    return {0, 0};
}

// ---- AspectGrid

AspectGrid::AspectGrid(int columns, double aspect, int spacing, QWidget *parent)
    : QWidget(parent), m_columns(columns), m_aspect(aspect), m_spacing(spacing)
{
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Fixed vertically with height-for-width, so layouts ask heightForWidth for the height instead
    // of stretching the grid.
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

void AspectGrid::addCell(QWidget *w)
{
    w->setParent(this);
    m_cells << w;
    // updateGeometry makes the parent layout ask heightForWidth again, and place() positions the
    // new cell at once.
    updateGeometry();
    place();
}

int AspectGrid::heightForWidth(int w) const
{
    if (m_cells.isEmpty())
        return 0;
    const int rows = int((m_cells.size() + m_columns - 1) / m_columns);
    const double cellW = double(w - m_spacing * (m_columns - 1)) / m_columns;
    const double cellH = cellW / m_aspect;
    // For example, 10 cells, 4 columns, spacing 12, width 400 and aspect 1: 3 rows, cells
    // (400-36)/4 = 91 square, height ceil(273 + 24) = 297.
    return int(std::ceil(rows * cellH + (rows - 1) * m_spacing));
}

QSize AspectGrid::sizeHint() const
{
    const int w = 400;
    return {w, heightForWidth(w)};
}

QSize AspectGrid::minimumSizeHint() const
{
    return {0, 0};
}

void AspectGrid::resizeEvent(QResizeEvent *e)
{
    // The height follows the width; a scrolling page honours the fixed height.
    const int h = heightForWidth(e->size().width());
    // Set only when it changes, so the resize this triggers finds the same height and stops.
    if (h != height())
        setFixedHeight(h);
    place();
}

void AspectGrid::place()
{
    const double cellW = double(width() - m_spacing * (m_columns - 1)) / m_columns;
    const double cellH = cellW / m_aspect;
    for (int i = 0; i < m_cells.size(); ++i) {
        const int r = i / m_columns, c = i % m_columns;
        const int x = int(std::round(c * (cellW + m_spacing)));
        // Each position is rounded from the exact double, so rounding errors do not pile up along
        // a row or column.
        const int y = int(std::round(r * (cellH + m_spacing)));
        m_cells[i]->setGeometry(x, y, int(std::round(cellW)), int(std::round(cellH)));
    }
}

// ---- DesktopMenuGrid

DesktopMenuGrid::DesktopMenuGrid(QWidget *parent) : QWidget(parent)
{
    // Expanding both ways, so the grid takes the space its layout offers and place() derives the
    // tile shape from it.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void DesktopMenuGrid::addTile(QWidget *w)
{
    w->setParent(this);
    m_tiles << w;
    place();
}

double DesktopMenuGrid::aspectFor(double width, double height)
{
    const double rowsHeight = (height - 20) / 3;
    // Heights of 20 or less give no row height, and the default ratio is used.
    if (rowsHeight <= 0)
        return 2.5;
    const double ratio = (width / 4) / rowsHeight;
    // For example, 1200x300 gives rows of 93.3 and 300/93.3 = 3.21, which is used; 1000x400 gives
    // 250/126.7 = 1.97, below 2.2, so 2.5 is used.
    return ratio < 2.2 ? 2.5 : ratio;
}

void DesktopMenuGrid::resizeEvent(QResizeEvent *)
{
    place();
}

void DesktopMenuGrid::place()
{
    constexpr int kColumns = 4;
    constexpr int kGap = 12;
    // Recomputed on every placement, so currentAspect() reports the ratio of the latest layout.
    m_aspect = aspectFor(width(), height());
    const double cellW = double(width() - kGap * (kColumns - 1)) / kColumns;
    const double cellH = cellW / m_aspect;
    for (int i = 0; i < m_tiles.size(); ++i) {
        const int r = i / kColumns, c = i % kColumns;
        m_tiles[i]->setGeometry(int(std::round(c * (cellW + kGap))), int(std::round(r * (cellH + kGap))),
                                int(std::round(cellW)), int(std::round(cellH)));
    }
}
