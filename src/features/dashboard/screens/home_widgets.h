#pragma once
// Small widgets of the shell's screens: labels that elide or shrink to fit, the summary card
// with its wave band, the menu tile and a grid that keeps its cells' aspect ratio.
#include <QColor>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <functional>

class QVBoxLayout;

// Shows its text on one line, cut with an ellipsis when too long; text() stays whole.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

    // True when the text is cut at the current width.
    bool elided() const;

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *) override;
};

// Shrinks its font to fit the width instead of wrapping or cutting.
class FitLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override;
    // The point size the text is drawn at in the current width.
    qreal drawnPixelSize() const;

protected:
    void paintEvent(QPaintEvent *) override;
};

// A white rounded card with a soft shadow and the wave band along its bottom.
class SummaryCard : public QWidget {
    Q_OBJECT
public:
    enum class Form { Desktop, Narrow };
    SummaryCard(Form form, const QString &caption, const QString &icon, const QColor &accent,
                const QString &subtitle, QWidget *parent = nullptr);

    // The value is read through `value` now and whenever refresh() is called.
    void setValueSource(std::function<QString()> value);
    void refresh();
    QString caption() const { return m_caption; }
    QString valueText() const;
    QColor accent() const { return m_accent; }
    int waveHeight() const { return m_form == Form::Desktop ? 40 : 35; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Form m_form;
    QString m_caption;
    QColor m_accent;
    FitLabel *m_value;
    std::function<QString()> m_source;
};

// One tile of the home menu; the whole tile is the button.
class MenuTile : public QPushButton {
    Q_OBJECT
public:
    enum class Form { Desktop, Narrow };
    MenuTile(Form form, const QString &title, const QString &subtitle, const QString &icon, const QColor &color,
             QWidget *parent = nullptr);
    QString title() const { return m_title; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    QString m_title;
};

// Lays its children out in `columns` columns, each cell `aspect` times as wide as high,
// `spacing` apart; as tall as its rows.
class AspectGrid : public QWidget {
    Q_OBJECT
public:
    AspectGrid(int columns, double aspect, int spacing, QWidget *parent = nullptr);
    void addCell(QWidget *w);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void place();
    int m_columns;
    double m_aspect;
    int m_spacing;
    QList<QWidget *> m_cells;
};

// The desktop menu grid: four columns, 12 apart, the tiles' aspect ratio worked out from the
// space given so that three rows fill the height.
class DesktopMenuGrid : public QWidget {
    Q_OBJECT
public:
    explicit DesktopMenuGrid(QWidget *parent = nullptr);
    void addTile(QWidget *w);
    // (W / 4) / ((H - 20) / 3), or 2.5 when that is below 2.2.
    static double aspectFor(double width, double height);
    double currentAspect() const { return m_aspect; }
    QSize sizeHint() const override { return {600, 300}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void place();
    QList<QWidget *> m_tiles;
    double m_aspect = 2.5;
};

// A colour at the given opacity (0..1).
QColor withOpacity(const QColor &c, double opacity);
