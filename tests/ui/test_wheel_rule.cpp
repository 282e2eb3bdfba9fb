#include "ui/currency_line_edit.h"
#include "ui/wheel_rule.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest>

namespace {

// A tall panel in a scroll area, as the goods panel in edit mode is: a text field that holds
// the focus, then a field of every kind that a wheel could change, among spacers.
struct Panel {
    QScrollArea area;
    QWidget *content = new QWidget;
    QLineEdit *fokus = new QLineEdit;
    QComboBox *combo = new QComboBox;
    QComboBox *editable = new QComboBox;
    QSpinBox *spin = new QSpinBox;
    QDoubleSpinBox *amount = new QDoubleSpinBox;
    QDateEdit *date = new QDateEdit(QDate(2026, 1, 15));
    CurrencyLineEdit *money = new CurrencyLineEdit(QStringLiteral("95.000"));

    Panel()
    {
        auto *lay = new QVBoxLayout(content);
        lay->addWidget(fokus);
        combo->addItems({"ECER", "WARUNG DUS", "GROSIR DUS", "GROSIR PAK"});
        combo->setCurrentIndex(1);
        editable->setEditable(true);
        editable->addItems({"PCS", "DUS", "PAK"});
        spin->setRange(0, 100);
        spin->setValue(50);
        amount->setRange(0, 1e9);
        amount->setValue(95000);
        for (QWidget *w : fields()) {
            lay->addSpacing(200);
            lay->addWidget(w);
        }
        lay->addSpacing(800);
        area.setWidget(content);
        area.setWidgetResizable(true);
        area.resize(300, 400);
        area.show();
    }
    QList<QWidget *> fields() const { return {combo, editable, spin, amount, date, money}; }
    QString value(QWidget *w) const
    {
        if (auto *c = qobject_cast<QComboBox *>(w))
            return c->currentText();
        if (auto *s = qobject_cast<QAbstractSpinBox *>(w))
            return s->text();
        return static_cast<QLineEdit *>(w)->text();
    }
};

// One notch of the wheel downwards over the middle of `target` (a spin box's own line edit
// receives it first, as under a real pointer).
void wheel(QWidget *target, bool viaChild = true)
{
    QWidget *under = viaChild ? target->childAt(target->rect().center()) : nullptr;
    QWidget *w = under ? under : target;
    const QPointF at = w->rect().center();
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                  false);
    QApplication::sendEvent(w, &e);
}

} // namespace

class TestWheelRule : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { WheelRule::install(); }

    void wheelOverAFieldWithoutFocusScrollsThePage_data()
    {
        QTest::addColumn<int>("field");
        const char *names[] = {"drop-down", "editable drop-down", "spin box", "amount spin box", "date"};
        for (int i = 0; i < 5; ++i)
            QTest::newRow(names[i]) << i;
    }
    void wheelOverAFieldWithoutFocusScrollsThePage()
    {
        QFETCH(int, field);
        Panel p;
        QVERIFY(QTest::qWaitForWindowExposed(&p.area));
        p.area.activateWindow();
        p.fokus->setFocus();
        QWidget *w = p.fields().at(field);
        p.area.ensureWidgetVisible(w);
        QScrollBar *bar = p.area.verticalScrollBar();
        bar->setValue(std::min(bar->value(), bar->maximum() - 300));
        const int y = bar->value();
        const QString before = p.value(w);

        wheel(w);
        QCOMPARE(p.value(w), before);
        QVERIFY2(bar->value() > y, "the page did not scroll");
        QVERIFY(!w->hasFocus());
    }

    // With the focus the owner gave it, a drop-down or spin box takes the wheel as before.
    void aFocusedFieldTakesTheWheel_data()
    {
        QTest::addColumn<int>("field");
        QTest::newRow("drop-down") << 0;
        QTest::newRow("spin box") << 2;
        QTest::newRow("amount spin box") << 3;
    }
    void aFocusedFieldTakesTheWheel()
    {
        QFETCH(int, field);
        Panel p;
        QVERIFY(QTest::qWaitForWindowExposed(&p.area));
        p.area.activateWindow();
        QWidget *w = p.fields().at(field);
        p.area.ensureWidgetVisible(w);
        w->setFocus();
        QTRY_VERIFY(w->hasFocus());
        const QString before = p.value(w);
        wheel(w, false);
        QVERIFY(p.value(w) != before);
    }

    // A choice made after a click hands the focus back: the next notch, with the pointer still
    // over the drop-down, changes nothing.
    void aChoiceByClickGivesTheFocusBack()
    {
        Panel p;
        QVERIFY(QTest::qWaitForWindowExposed(&p.area));
        p.area.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&p.area));
        p.fokus->setFocus();
        QTRY_VERIFY(p.fokus->hasFocus());
        p.area.ensureWidgetVisible(p.combo);

        QTest::mouseClick(p.combo, Qt::LeftButton);
        QAbstractItemView *popup = p.combo->view();
        QTRY_VERIFY(popup->isVisible());
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
        QTRY_COMPARE(p.combo->currentText(), QStringLiteral("GROSIR DUS"));
        // Where the window's focus is, whether or not the closed popup left it active.
        QTRY_COMPARE(p.area.focusWidget(), p.fokus);

        wheel(p.combo, false);
        QCOMPARE(p.combo->currentText(), QStringLiteral("GROSIR DUS"));
    }
};

QTEST_MAIN(TestWheelRule)
#include "test_wheel_rule.moc"
