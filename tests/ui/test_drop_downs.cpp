// Every drop-down list shows which item is current and which one the pointer is on, whatever
// style sheet its box or its screen carries.
#include "screen_cases.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// How far a colour lies from white, summed over the channels.
int fromWhite(const QColor &c)
{
    return (255 - c.red()) + (255 - c.green()) + (255 - c.blue());
}

// The colour of a row away from its text: its right end.
QColor rowColour(QAbstractItemView *view, int row)
{
    const QRect r = view->visualRect(view->model()->index(row, 0));
    QWidget *popup = view->window();
    const QImage img = popup->grab().toImage();
    const QPoint at = view->viewport()->mapTo(popup, QPoint(qMin(r.right(), view->viewport()->width()) - 8, r.center().y()));
    return img.pixelColor(at);
}

} // namespace

class TestDropDowns : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { ScreenCases::prepareApp(); }
    void currentAndHoveredItemsShow_data();
    void currentAndHoveredItemsShow();
};

void TestDropDowns::currentAndHoveredItemsShow_data()
{
    QTest::addColumn<QString>("boxSheet");    // the box's own style sheet
    QTest::addColumn<QString>("screenSheet"); // its screen's style sheet
    QTest::newRow("plain") << "" << "";
    QTest::newRow("box in red text") << "QComboBox { color: #E53935; }" << "";
    QTest::newRow("box with its own frame")
        << "QComboBox { border: 1px solid #1565C0; border-radius: 8px; padding: 6px; background: #E3F2FD; "
           "color: #1565C0; font-weight: bold; }"
        << "";
    QTest::newRow("screen styles its boxes") << ""
                                             << "QComboBox { border: 1px solid #BDBDBD; border-radius: 6px; "
                                                "background: white; } QLabel { color: #616161; }";
}

void TestDropDowns::currentAndHoveredItemsShow()
{
    QFETCH(QString, boxSheet);
    QFETCH(QString, screenSheet);
    QWidget screen;
    screen.setStyleSheet(screenSheet);
    auto *lay = new QVBoxLayout(&screen);
    auto *box = new QComboBox(&screen);
    box->addItems({QStringLiteral("Hari Ini"), QStringLiteral("Kemarin"), QStringLiteral("7 Hari Terakhir"),
                   QStringLiteral("Bulan Ini")});
    box->setStyleSheet(boxSheet);
    lay->addWidget(box);
    lay->addStretch();
    screen.resize(400, 300);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    box->setCurrentIndex(1);
    box->showPopup();
    QAbstractItemView *view = box->view();
    QTRY_VERIFY(view->isVisible());
    QTest::qWait(20);
    const int white = fromWhite(rowColour(view, 3));
    QVERIFY2(fromWhite(rowColour(view, 1)) > white + 40,
             qPrintable(QStringLiteral("current item %1").arg(rowColour(view, 1).name())));
    // The pointer on another item marks that one.
    const QPoint on = view->visualRect(view->model()->index(2, 0)).center();
    QTest::mouseMove(view->viewport(), on);
    QTest::qWait(20);
    QVERIFY2(fromWhite(rowColour(view, 2)) > white + 40,
             qPrintable(QStringLiteral("hovered item %1").arg(rowColour(view, 2).name())));
    box->hidePopup();
}

int main(int argc, char **argv)
{
    ScreenCases::prepareScreens();
    QApplication app(argc, argv);
    TestDropDowns t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_drop_downs.moc"
