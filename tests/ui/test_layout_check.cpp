// The layout check finds the faults seen on shop screens, and passes a window laid out whole.
#include "layout_check.h"

#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

// Builds the inside of a 400x300 window.
using Build = std::function<void(QWidget *)>;

// A scroll area filling the window, its content laid out in a column; `onPurpose` marks it as
// a list that scrolls by design.
QVBoxLayout *scrollingColumn(QWidget *w, bool onPurpose)
{
    // The outer column makes the scroll area fill the whole 400x300 window, so its viewport, not
    // the window, bounds the content.
    auto *lay = new QVBoxLayout(w);
    auto *scroll = new QScrollArea(w);
    // findsTheFault reads this property back from every child and puts the area into
    // options.scrollsOnPurpose, so a row passing true tells the check that scrolling here is
    // intended.
    scroll->setProperty("scrollsOnPurpose", onPurpose);
    // With a resizable widget the content tracks the viewport's size and only scrolls once its
    // minimum size exceeds the viewport.
    scroll->setWidgetResizable(true);
    // The content starts without a parent; setWidget below places it inside the scroll area, which
    // then owns it.
    auto *inner = new QWidget;
    auto *column = new QVBoxLayout(inner);
    scroll->setWidget(inner);
    lay->addWidget(scroll);
    // Callers add their widgets to this inner column, not to the window, so they land inside the
    // scrolling content.
    return column;
}

} // namespace

// Registering Build lets a std::function travel through a QTest data column and come back out with
// QFETCH.
Q_DECLARE_METATYPE(Build)

class TestLayoutCheck : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void findsTheFault_data();
    void findsTheFault();
};

void TestLayoutCheck::findsTheFault_data()
{
    QTest::addColumn<Build>("build");
    // A non-empty value is a fragment that must appear somewhere in the joined fault text.
    QTest::addColumn<QString>("fault"); // "" = whole

    // Three widgets stacked by a layout fit the 400x300 window, so the check must find nothing
    // here.
    QTest::newRow("whole") << Build([](QWidget *w) {
        auto *lay = new QVBoxLayout(w);
        lay->addWidget(new QLabel(QStringLiteral("Total Tagihan"), w));
        lay->addWidget(new QPushButton(QStringLiteral("PROSES TRANSAKSI"), w));
        lay->addWidget(new QLineEdit(QStringLiteral("2.134.000"), w));
    }) << QString();
    // The button runs from y 280 to 320, 20 px past the 300 px window.
    QTest::newRow("button below the window") << Build([](QWidget *w) {
        auto *b = new QPushButton(QStringLiteral("Simpan"), w);
        b->setGeometry(20, 280, 120, 40);
    }) << "outside the window";
    // The button spans y 10 to 50 inside a box only 30 px high, so its lower 20 px are clipped by
    // its parent.
    QTest::newRow("button cut by its box") << Build([](QWidget *w) {
        auto *box = new QWidget(w);
        box->setGeometry(0, 0, 200, 30);
        auto *b = new QPushButton(QStringLiteral("Simpan"), box);
        b->setGeometry(0, 10, 120, 40);
    }) << "cut by";
    // An 8 px high button is far below any height its long text could be read in.
    QTest::newRow("button squeezed to a sliver") << Build([](QWidget *w) {
        auto *b = new QPushButton(QStringLiteral("PROSES TRANSAKSI (LUNAS) [Enter]"), w);
        b->setGeometry(10, 10, 380, 8);
    }) << "px high";
    // A 40 px wide label cannot hold the text, so the check reports how much width the text needs.
    QTest::newRow("label text cut") << Build([](QWidget *w) {
        auto *l = new QLabel(QStringLiteral("Penjualan Hari Ini"), w);
        l->setGeometry(10, 10, 40, 20);
    }) << "text needs";
    // A 50 px field is narrower than the price it shows, and the fault names that text.
    QTest::newRow("price cut in its field") << Build([](QWidget *w) {
        auto *e = new QLineEdit(QStringLiteral("2.134.000"), w);
        e->setGeometry(10, 10, 50, 30);
    }) << "text \"2.134.000\"";
    // The content asks for 900 px of height in a window of 300 with no scrollsOnPurpose mark, so
    // the scroll bar counts as a fault.
    QTest::newRow("form behind a scroll bar") << Build([](QWidget *w) {
        auto *lay = new QVBoxLayout(w);
        auto *scroll = new QScrollArea(w);
        auto *inner = new QWidget;
        inner->setMinimumHeight(900);
        scroll->setWidget(inner);
        lay->addWidget(scroll);
    }) << "needs a scroll bar";
    // Fixed sizing keeps column 0 at 24 px even though its header text is much wider.
    QTest::newRow("narrow table columns") << Build([](QWidget *w) {
        auto *lay = new QVBoxLayout(w);
        auto *t = new QTableWidget(1, 2, w);
        t->setHorizontalHeaderLabels({QStringLiteral("Nama Barang"), QStringLiteral("Subtotal")});
        t->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        t->setColumnWidth(0, 24);
        lay->addWidget(t);
    }) << "header 'Nama Barang'";
    // A fixed 60 px column holds a long amount in rows 44 px high; the fault expected is text not
    // kept on one line.
    QTest::newRow("price wrapped in a table cell") << Build([](QWidget *w) {
        auto *lay = new QVBoxLayout(w);
        auto *t = new QTableWidget(1, 2, w);
        t->setObjectName(QStringLiteral("cartTable"));
        t->horizontalHeader()->hide();
        t->setProperty("noHeader", true);
        t->setItem(0, 0, new QTableWidgetItem(QStringLiteral("Gula")));
        t->setItem(0, 1, new QTableWidgetItem(QStringLiteral("Rp 99.999.999")));
        t->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        t->setColumnWidth(1, 60);
        t->verticalHeader()->setDefaultSectionSize(44);
        lay->addWidget(t);
    }) << "on one line";
    // The list may scroll on purpose, but with its horizontal bar turned off a 600 px field in a
    // 400 px window is cut at the right.
    QTest::newRow("field past a scrolling list's right edge") << Build([](QWidget *w) {
        QVBoxLayout *column = scrollingColumn(w, true);
        auto *e = new QLineEdit(QStringLiteral("95.000.000"));
        e->setMinimumWidth(600);
        column->addWidget(e);
        w->findChild<QScrollArea *>()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }) << "cut sideways";
    // Zero margins put the right-aligned amounts flush with the right edge, and twenty rows
    // overflow the height, so the vertical bar lands against them.
    QTest::newRow("amount against a list's scroll bar") << Build([](QWidget *w) {
        QVBoxLayout *column = scrollingColumn(w, true);
        column->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < 20; ++i) {
            auto *l = new QLabel(QStringLiteral("Rp 99.999.999"));
            l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            column->addWidget(l);
        }
    }) << "touches the scroll bar";
    // Zero margins and 300 px of fixed-width content in a scroll area about 400 px wide leave an
    // empty strip beside the content.
    QTest::newRow("content leaving a band in its scroll area") << Build([](QWidget *w) {
        auto *lay = new QVBoxLayout(w);
        lay->setContentsMargins(0, 0, 0, 0);
        auto *scroll = new QScrollArea(w);
        scroll->setWidgetResizable(true);
        auto *inner = new QWidget;
        inner->setFixedWidth(300);
        scroll->setWidget(inner);
        lay->addWidget(scroll);
    }) << "leaves a band";
    // A minimum width 17 px over the screen's available width makes the window unable to fit the
    // screen at all.
    QTest::newRow("a page wider than the screen") << Build([](QWidget *w) {
        auto *lay = new QHBoxLayout(w);
        auto *wide = new QLabel(QStringLiteral("Data Barang"), w);
        wide->setMinimumWidth(w->screen()->availableGeometry().width() + 17);
        lay->addWidget(wide);
    }) << "more than the screen";
    // 600 px of spacing pushes the button below the 300 px window, and inView demands it show
    // without scrolling, so scrolling on purpose does not excuse it.
    QTest::newRow("button below the fold that must show") << Build([](QWidget *w) {
        QVBoxLayout *column = scrollingColumn(w, true);
        column->addSpacing(600);
        auto *b = new QPushButton(QStringLiteral("Hubungkan"));
        b->setProperty("inView", true);
        column->addWidget(b);
    }) << "not in view without scrolling";
}

void TestLayoutCheck::findsTheFault()
{
    QFETCH(Build, build);
    QFETCH(QString, fault);
    QWidget window;
    // Building before resize lets the layouts lay out at the 400x300 size the rows expect.
    build(&window);
    window.resize(400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Pending layout and resize events are handled here so the check measures settled geometry.
    QApplication::processEvents();
    // Rows mark what scrolls on purpose and what must show without scrolling.
    LayoutCheck::Options options;
    // findChildren searches recursively, so widgets inside scroll contents are marked as well.
    for (QWidget *c : window.findChildren<QWidget *>()) {
        if (c->property("scrollsOnPurpose").toBool())
            options.scrollsOnPurpose << c;
        if (c->property("inView").toBool())
            options.inView << c;
    }
    const QStringList found = LayoutCheck::faults(&window, options);
    // An empty fault expects no faults at all; either way the message on failure lists everything
    // found.
    if (fault.isEmpty())
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
    else
        QVERIFY2(found.join(QLatin1Char('\n')).contains(fault), qPrintable(found.join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestLayoutCheck)
#include "test_layout_check.moc"
