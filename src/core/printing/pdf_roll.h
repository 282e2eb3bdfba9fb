#pragma once
// Roll-sized paged documents for the thermal printer: laid out once, then written as PDF
// bytes or painted onto any other paged device (the print dialog's printer) with the very
// same drawing code, so the paper shows what the PDF shows.
#include <QByteArray>
#include <QColor>
#include <QList>
#include <QMarginsF>
#include <QPageSize>
#include <QString>

class QPaintDevice;
class QPainter;

// A 72-dpi surface to measure text on, so that one unit is one point as on the PDF writer
// (resolution 72) and the printer (set to 72 before painting).
QPaintDevice *rollMeasureDevice();

// A finished document of one or more pages. Coordinates are points (1/72 inch) from the
// page's top-left corner; margins are the document's own business.
class PrintDocument {
public:
    virtual ~PrintDocument() = default;
    virtual QString title() const = 0;
    virtual int pageCount() const = 0;
    virtual QPageSize pageSize(int page) const = 0;
    virtual void paintPage(QPainter &painter, int page) const = 0;

    // The whole document as PDF. Throws std::runtime_error when it cannot be produced.
    virtual QByteArray bytes() const;
};

// One line of a roll page, top to bottom.
struct RollLine {
    enum class Kind { Text, Row, SolidRule, DashedRule, Space };
    enum class Align { Left, Center, Right };

    Kind kind = Kind::Text;
    QString text;      // Text; the left part of a Row
    QString right;     // the right part of a Row
    double size = 9;   // pt (Text, left of a Row); height of a Space
    double rightSize = 9;
    bool bold = false;
    bool rightBold = false;
    Align align = Align::Left;
    QColor color = Qt::black;
    double tebal = 1;  // pt, thickness of a rule

    static RollLine teks(const QString &text, double size, bool bold = false, Align align = Align::Left);
    static RollLine tengah(const QString &text, double size, bool bold = false);
    static RollLine baris(const QString &left, const QString &right, double size, bool bold = false);
    static RollLine baris(const QString &left, double leftSize, bool leftBold, const QString &right,
                          double rightSize, bool rightBold);
    static RollLine garis();       // solid rule, 1 pt
    static RollLine garisPutus();  // dashed rule, 1 pt, 3 pt dashes and gaps
    static RollLine garisPutus(double tebal);
    static RollLine spasi(double pt);

    bool operator==(const RollLine &o) const = default;
    // One readable line per item, for comparing layouts whole in tests and logs.
    QString describe() const;
};

// A single roll page: a fixed width, a height that follows the content, one column of lines.
class RollPage : public PrintDocument {
public:
    static constexpr double kRuleHeight = 16;  // pt, with the rule in the middle
    static constexpr double kRowGap = 4;       // pt between the left and right part of a row

    RollPage(QString title, double widthMm, const QMarginsF &marginsMm, QList<RollLine> lines);

    QString title() const override { return m_title; }
    int pageCount() const override { return 1; }
    QPageSize pageSize(int page = 0) const override;
    void paintPage(QPainter &painter, int page = 0) const override;

    double widthMm() const { return m_widthMm; }
    double heightMm() const;
    QMarginsF marginsMm() const { return m_margins; }
    const QList<RollLine> &lines() const { return m_lines; }
    double contentHeightPt() const;

    static double mmToPt(double mm) { return mm * 72.0 / 25.4; }

private:
    double lineHeight(const RollLine &line, double widthPt) const;
    double contentWidthPt() const;

    QString m_title;
    double m_widthMm;
    QMarginsF m_margins;
    QList<RollLine> m_lines;
};
