/*
 * Lays out receipt-style documents on a roll of fixed width and writes any PrintDocument as PDF.
 * Text is measured on a 72-dpi image so that one unit is one point. The RollLine factories build
 * lines, and RollPage sums their heights to size the page. Painting then walks the same lines with
 * the same height calculation, so the page size and the drawing stay in step. bytes sets each
 * page's layout before painting it, and throws when the painter cannot start or nothing was
 * written.
 */
#include "core/printing/pdf_roll.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <stdexcept>

QPaintDevice *rollMeasureDevice()
{
    // Built once on first use and kept for the program's life. 72 dots per inch is 72 / 0.0254,
    // about 2835 dots per metre.
    static QImage img = [] {
        QImage i(1, 1, QImage::Format_ARGB32);
        const int dpm = qRound(72.0 / 0.0254);
        i.setDotsPerMeterX(dpm);
        i.setDotsPerMeterY(dpm);
        return i;
    }();
    return &img;
}

namespace {

QFont rollFont(double size, bool bold)
{
    // One family for measuring and painting, so measured heights match the drawn text.
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSizeF(size);
    f.setBold(bold);
    return f;
}

constexpr int kWrap = Qt::TextWordWrap;

double textHeight(const QString &text, double size, bool bold, double width)
{
    QFontMetricsF fm(rollFont(size, bold), rollMeasureDevice());
    if (text.isEmpty())
        return fm.height();
    // The height of 1e6 only bounds the box, so the width alone decides the wrapping. qMax keeps a
    // zero or negative width from collapsing the box. An empty text still takes one line height,
    // so an empty Text line leaves a blank line.
    return fm.boundingRect(QRectF(0, 0, qMax(1.0, width), 1e6), kWrap, text).height();
}

double textWidth(const QString &text, double size, bool bold)
{
    QFontMetricsF fm(rollFont(size, bold), rollMeasureDevice());
    return fm.horizontalAdvance(text);
}

// A row whose two parts do not fit side by side on a narrow roll keeps its left part whole
// (the price, quantity and unit of a line; "No:" with its invoice number) and puts the right
// part, right-aligned, on the line below.
bool rowFits(const RollLine &l, double widthPt)
{
    // Example: a 48 mm content width is about 136 pt. A 100 pt left part, the 4 pt gap and a 40 pt
    // right part need 144 pt, so the row splits onto two lines.
    return textWidth(l.text, l.size, l.bold) + RollPage::kRowGap + textWidth(l.right, l.rightSize, l.rightBold) <=
           widthPt;
}

Qt::Alignment toQt(RollLine::Align a)
{
    switch (a) {
    case RollLine::Align::Center:
        return Qt::AlignHCenter;
    case RollLine::Align::Right:
        return Qt::AlignRight;
    case RollLine::Align::Left:
        break;
    }
    return Qt::AlignLeft;
}

QString alignName(RollLine::Align a)
{
    switch (a) {
    case RollLine::Align::Center:
        return QStringLiteral("C");
    case RollLine::Align::Right:
        return QStringLiteral("R");
    case RollLine::Align::Left:
        break;
    }
    return QStringLiteral("L");
}

QString sizeText(double size, bool bold)
{
    return QString::number(size) + (bold ? QStringLiteral("B") : QString());
}

} // namespace

QByteArray PrintDocument::bytes() const
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        // At resolution 72, painter units are points, matching rollMeasureDevice.
        writer.setResolution(72);
        writer.setTitle(title());
        writer.setCreator(QStringLiteral("Tendrel"));
        // The first page's layout is set before the painter begins. Later pages get theirs just
        // before newPage, so each page can have its own size.
        writer.setPageLayout(QPageLayout(pageSize(0), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        QPainter painter;
        if (!painter.begin(&writer))
            throw std::runtime_error("PDF tidak bisa dibuat");
        for (int i = 0; i < pageCount(); ++i) {
            if (i > 0) {
                writer.setPageLayout(QPageLayout(pageSize(i), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
                writer.newPage();
            }
            paintPage(painter, i);
        }
        painter.end();
    }
    if (out.isEmpty())
        throw std::runtime_error("PDF kosong");
    return out;
}

RollLine RollLine::teks(const QString &text, double size, bool bold, Align align)
{
    RollLine l;
    l.kind = Kind::Text;
    l.text = text;
    l.size = size;
    l.bold = bold;
    l.align = align;
    return l;
}

RollLine RollLine::tengah(const QString &text, double size, bool bold)
{
    return teks(text, size, bold, Align::Center);
}

RollLine RollLine::baris(const QString &left, const QString &right, double size, bool bold)
{
    // Both parts share one size and weight.
    return baris(left, size, bold, right, size, bold);
}

RollLine RollLine::baris(const QString &left, double leftSize, bool leftBold, const QString &right,
                         double rightSize, bool rightBold)
{
    RollLine l;
    l.kind = Kind::Row;
    l.text = left;
    l.right = right;
    l.size = leftSize;
    l.bold = leftBold;
    l.rightSize = rightSize;
    l.rightBold = rightBold;
    return l;
}

RollLine RollLine::garis()
{
    RollLine l;
    l.kind = Kind::SolidRule;
    return l;
}

RollLine RollLine::garisPutus()
{
    RollLine l;
    l.kind = Kind::DashedRule;
    return l;
}

RollLine RollLine::garisPutus(double tebal)
{
    RollLine l = garisPutus();
    l.tebal = tebal;
    return l;
}

RollLine RollLine::spasi(double pt)
{
    RollLine l;
    l.kind = Kind::Space;
    // size doubles as the height of a Space.
    l.size = pt;
    return l;
}

QString RollLine::describe() const
{
    switch (kind) {
    case Kind::Text: {
        QString s = QStringLiteral("text ") + alignName(align) + QLatin1Char(' ') + sizeText(size, bold);
        // Black is left out so the common case reads shorter; any other colour appears as its
        // name().
        if (color != QColor(Qt::black))
            s += QLatin1Char(' ') + color.name();
        return s + QStringLiteral(" | ") + text;
    }
    case Kind::Row:
        return QStringLiteral("row ") + sizeText(size, bold) + QLatin1Char('/') + sizeText(rightSize, rightBold) +
               QStringLiteral(" | ") + text + QStringLiteral(" | ") + right;
    case Kind::SolidRule:
        return QStringLiteral("----- solid");
    case Kind::DashedRule:
        // Only a thickness other than 1 is shown, as in "- - - dashed 2".
        return tebal == 1 ? QStringLiteral("- - - dashed") : QStringLiteral("- - - dashed ") + QString::number(tebal);
    case Kind::Space:
        return QStringLiteral("space ") + QString::number(size);
    }
    return {};
}

RollPage::RollPage(QString title, double widthMm, const QMarginsF &marginsMm, QList<RollLine> lines)
    : m_title(std::move(title)), m_widthMm(widthMm), m_margins(marginsMm), m_lines(std::move(lines))
{
}

double RollPage::contentWidthPt() const
{
    // Example: a roll 58 mm wide with 3 mm margins on each side gives 52 mm, about 147.4 pt.
    return mmToPt(m_widthMm - m_margins.left() - m_margins.right());
}

double RollPage::lineHeight(const RollLine &line, double widthPt) const
{
    switch (line.kind) {
    case RollLine::Kind::Text:
        return textHeight(line.text, line.size, line.bold, widthPt);
    case RollLine::Kind::Row: {
        // The right part is measured against its own width plus 1 pt, so it stays on one line
        // unless it holds line breaks.
        const double rw = textWidth(line.right, line.rightSize, line.rightBold);
        const double rh = textHeight(line.right, line.rightSize, line.rightBold, rw + 1);
        // A split row is the full-width left part stacked above the right part.
        if (!rowFits(line, widthPt))
            return textHeight(line.text, line.size, line.bold, widthPt) + rh;
        // Side by side, the left part wraps in the width left after the right part and the gap,
        // and the row is as tall as its taller side.
        const double lh = textHeight(line.text, line.size, line.bold, widthPt - rw - kRowGap);
        return qMax(lh, rh);
    }
    case RollLine::Kind::SolidRule:
    case RollLine::Kind::DashedRule:
        return kRuleHeight;
    case RollLine::Kind::Space:
        return line.size;
    }
    return 0;
}

double RollPage::contentHeightPt() const
{
    const double w = contentWidthPt();
    double h = 0;
    for (const RollLine &l : m_lines)
        h += lineHeight(l, w);
    return h;
}

double RollPage::heightMm() const
{
    // Points go back to millimetres at 72 pt per 25.4 mm. For example, 720 pt of lines with 2 mm
    // margins above and below gives 254 + 4 = 258 mm.
    return m_margins.top() + contentHeightPt() * 25.4 / 72.0 + m_margins.bottom();
}

QPageSize RollPage::pageSize(int) const
{
    // ExactMatch: a roll width near a standard size must not snap to it.
    return QPageSize(QSizeF(m_widthMm, heightMm()), QPageSize::Millimeter, m_title, QPageSize::ExactMatch);
}

void RollPage::paintPage(QPainter &painter, int) const
{
    const double x = mmToPt(m_margins.left());
    const double w = contentWidthPt();
    double y = mmToPt(m_margins.top());

    // save and restore give the caller back its own pen and font.
    painter.save();
    for (const RollLine &l : m_lines) {
        // The same lineHeight that heightMm sums, so the lines fill the page exactly.
        const double h = lineHeight(l, w);
        switch (l.kind) {
        case RollLine::Kind::Text:
            painter.setPen(l.color);
            painter.setFont(rollFont(l.size, l.bold));
            painter.drawText(QRectF(x, y, w, h), int(toQt(l.align)) | Qt::AlignTop | kWrap, l.text);
            break;
        case RollLine::Kind::Row: {
            const double rw = textWidth(l.right, l.rightSize, l.rightBold);
            const bool fits = rowFits(l, w);
            const double lw = fits ? w - rw - kRowGap : w;
            // When split, the left box gets only the left part's own height, and the right part
            // starts just below it.
            const double lh = fits ? h : textHeight(l.text, l.size, l.bold, w);
            painter.setPen(l.color);
            painter.setFont(rollFont(l.size, l.bold));
            painter.drawText(QRectF(x, y, lw, lh), Qt::AlignLeft | Qt::AlignTop | kWrap, l.text);
            painter.setFont(rollFont(l.rightSize, l.rightBold));
            // A little slack so the right part never wraps on rounding.
            const double ry = fits ? y : y + lh;
            // The box height h - (ry - y) is what remains of the row below ry. Side by side that
            // is h, and split it is the right part's height.
            painter.drawText(QRectF(x + w - rw - 1, ry, rw + 1, h - (ry - y)), Qt::AlignRight | Qt::AlignTop, l.right);
            break;
        }
        case RollLine::Kind::SolidRule:
            // A 1 pt band, centred in the 16 pt rule height.
            painter.fillRect(QRectF(x, y + h / 2 - 0.5, w, 1), Qt::black);
            break;
        case RollLine::Kind::DashedRule:
            // A 3 pt dash starts every 6 pt, and qMin cuts the last dash at the right edge. The
            // thickness is centred on the line's middle.
            for (double dx = 0; dx < w; dx += 6)
                painter.fillRect(QRectF(x + dx, y + h / 2 - l.tebal / 2, qMin(3.0, w - dx), l.tebal), Qt::black);
            break;
        case RollLine::Kind::Space:
            break;
        }
        y += h;
    }
    painter.restore();
}
