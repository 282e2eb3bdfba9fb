/*
 * Tests CurrencyInputFormatter::formatEditUpdate, which takes the previous text and caret and the
 * newly edited ones and returns ASCII digits only, leading zeros dropped and a dot before every
 * group of three. The caret goes to the end, and an edit past eighteen digits returns the previous
 * value unchanged. The same rules are then driven through CurrencyLineEdit by real keystrokes,
 * deletes in the middle, setText and clipboard pastes. Formatted text is also read back through
 * both readValue and ProductController::parseRupiah, and both must give the whole number.
 */
#include "core/money/currency_input_formatter.h"
#include "features/product/controllers/product_controller.h"
#include "ui/currency_line_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QtTest>

namespace {
// Builds an edit value with a collapsed selection at caret, at the end by default: typed("12")
// gives text "12" with base and extent both 2.
TextEditValue typed(const QString &text, int caret = -1)
{
    const int c = caret < 0 ? int(text.size()) : caret;
    return TextEditValue{text, c, c};
}

// Sends each character as a key click; only ASCII digits are passed, so toLatin1 loses nothing.
void typeDigits(QLineEdit &e, const QString &digits)
{
    for (QChar ch : digits)
        QTest::keyClick(&e, ch.toLatin1());
}
} // namespace

class TestCurrencyInputFormatter : public QObject {
    Q_OBJECT
private slots:
    void format_data();
    void format();
    void typingDigitByDigitRegroups();
    void tooManyDigitsKeepThePreviousValue();
    void formattedTextsReadBackAsTheWholeNumber_data();
    void formattedTextsReadBackAsTheWholeNumber();

    void fieldRegroupsRealKeystrokes();
    void fieldEditsInTheMiddleAndDeletes();
    void fieldKeepsItsValueOnAnOverlongKeystroke();
    void fieldPasteAndProgramText();
};

void TestCurrencyInputFormatter::format_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("empty") << "" << "";
    QTest::newRow("one digit") << "5" << "5";
    QTest::newRow("thousand") << "1250" << "1.250";
    // Backspace on "1.000" leaves "1.00"; the dot is dropped and the digits 100 are regrouped,
    // which needs no dot.
    QTest::newRow("deleted last digit of 1.000") << "1.00" << "100";
    QTest::newRow("deleted the dot of 1.000") << "1000" << "1.000";
    // The comma is dropped like any other non-digit rather than read as a decimal mark: digits
    // 1250075 give "1.250.075".
    QTest::newRow("pasted decimal comma") << "12.500,75" << "1.250.075";
    QTest::newRow("letters only") << "abc" << "";
    QTest::newRow("minus alone") << "-" << "";
    QTest::newRow("minus before digits") << "-1500" << "1.500";
    QTest::newRow("leading zeros") << "007" << "7";
    QTest::newRow("zero stays") << "0" << "0";
    QTest::newRow("digit typed after 0") << "05" << "5";
    QTest::newRow("symbol and blanks") << " Rp 12 500 " << "12.500";
    QTest::newRow("non-ascii digits dropped") << "١٢3" << "3";
    QTest::newRow("eighteen digits") << "999999999999999999" << "999.999.999.999.999.999";
    // Leading zeros are stripped before the eighteen-digit limit is applied, so 23 characters
    // still give "42".
    QTest::newRow("many leading zeros") << "00000000000000000000042" << "42";
}

void TestCurrencyInputFormatter::format()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    // The incoming caret is 0, yet the expected caret is at the end, so the result does not depend
    // on where the caret was.
    const TextEditValue r = CurrencyInputFormatter::formatEditUpdate(typed("x"), typed(in, 0));
    QCOMPARE(r.text, out);
    if (!out.isEmpty()) {
        // The caret always goes to the end, with nothing being composed.
        QCOMPARE(r.selectionBase, int(out.size()));
        QCOMPARE(r.selectionExtent, int(out.size()));
        QCOMPARE(r.composingStart, -1);
    }
}

void TestCurrencyInputFormatter::typingDigitByDigitRegroups()
{
    TextEditValue shown;
    QStringList seen;
    for (QChar d : QStringLiteral("12500")) {
        // Each step feeds back the previous output plus one digit, so the formatter also sees the
        // dots it added: "1.250" plus "0" becomes "1.2500", which gives "12.500".
        shown = CurrencyInputFormatter::formatEditUpdate(shown, typed(shown.text + d));
        seen << shown.text;
    }
    QCOMPARE(seen, (QStringList{"1", "12", "125", "1.250", "12.500"}));
}

void TestCurrencyInputFormatter::tooManyDigitsKeepThePreviousValue()
{
    const TextEditValue before = typed("999.999.999.999.999.999", 4);
    const TextEditValue r = CurrencyInputFormatter::formatEditUpdate(before, typed(before.text + "9"));
    // The whole previous value comes back, including its caret at 4, not a caret moved to the end.
    QCOMPARE(r, before);
    // A 23-digit text that replaces everything is rejected in the same way.
    const TextEditValue huge = CurrencyInputFormatter::formatEditUpdate(before, typed("99999999999999999999999"));
    QCOMPARE(huge, before);
}

void TestCurrencyInputFormatter::formattedTextsReadBackAsTheWholeNumber_data()
{
    QTest::addColumn<QString>("typedText");
    QTest::addColumn<double>("value");
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("12500") << "12500" << 12500.0;
    QTest::newRow("paste with comma") << "12.500,75" << 1250075.0;
    QTest::newRow("large") << "123456789012" << 123456789012.0;
}

void TestCurrencyInputFormatter::formattedTextsReadBackAsTheWholeNumber()
{
    QFETCH(QString, typedText);
    QFETCH(double, value);
    const QString shown = CurrencyInputFormatter::formatEditUpdate({}, typed(typedText)).text;
    // Both readers must agree with each other and with the digits typed.
    QCOMPARE(ProductController::parseRupiah(shown), value);
    QCOMPARE(CurrencyInputFormatter::readValue(shown), value);
}

void TestCurrencyInputFormatter::fieldRegroupsRealKeystrokes()
{
    CurrencyLineEdit e;
    e.show();
    QStringList seen;
    for (QChar ch : QStringLiteral("12500")) {
        QTest::keyClick(&e, ch.toLatin1());
        seen << e.text();
    }
    QCOMPARE(seen, (QStringList{"1", "12", "125", "1.250", "12.500"}));
    // Six is the length of "12.500", so the caret sits at the end after regrouping.
    QCOMPARE(e.cursorPosition(), 6);
    QCOMPARE(e.value(), 12500.0);

    // A letter and a minus are filtered out, so the text does not change.
    QTest::keyClick(&e, Qt::Key_A);
    QTest::keyClick(&e, Qt::Key_Minus);
    QCOMPARE(e.text(), QString("12.500"));
}

void TestCurrencyInputFormatter::fieldEditsInTheMiddleAndDeletes()
{
    CurrencyLineEdit e;
    e.show();
    typeDigits(e, "1000");
    QCOMPARE(e.text(), QString("1.000"));
    QTest::keyClick(&e, Qt::Key_Backspace);
    QCOMPARE(e.text(), QString("100"));
    typeDigits(e, "0");
    // Deleting the "." regroups the same digits.
    e.setCursorPosition(2);
    QTest::keyClick(&e, Qt::Key_Backspace);
    QCOMPARE(e.text(), QString("1.000"));
    QCOMPARE(e.cursorPosition(), 5);
    // A digit typed in the middle lands there; the caret then moves to the end.
    e.setCursorPosition(1);
    QTest::keyClick(&e, Qt::Key_5);
    QCOMPARE(e.text(), QString("15.000"));
    QCOMPARE(e.cursorPosition(), 6);
    e.selectAll();
    QTest::keyClick(&e, Qt::Key_Delete);
    QCOMPARE(e.text(), QString());
    QCOMPARE(e.value(), 0.0);
    typeDigits(e, "05");
    QCOMPARE(e.text(), QString("5"));
}

void TestCurrencyInputFormatter::fieldKeepsItsValueOnAnOverlongKeystroke()
{
    CurrencyLineEdit e;
    e.show();
    typeDigits(e, "123456789012345678");
    QCOMPARE(e.text(), QString("123.456.789.012.345.678"));
    QTest::keyClick(&e, Qt::Key_9);
    QCOMPARE(e.text(), QString("123.456.789.012.345.678"));
    // With the nineteenth digit refused, backspace removes the last of the eighteen, and the 17
    // digits left regroup as shown.
    QTest::keyClick(&e, Qt::Key_Backspace);
    QCOMPARE(e.text(), QString("12.345.678.901.234.567"));
}

void TestCurrencyInputFormatter::fieldPasteAndProgramText()
{
    CurrencyLineEdit e;
    e.show();
    // Text the program puts in is shown as given.
    e.setText("0");
    QCOMPARE(e.text(), QString("0"));
    e.setCursorPosition(1);
    QTest::keyClick(&e, Qt::Key_7);
    QCOMPARE(e.text(), QString("7"));

    QApplication::clipboard()->setText("12.500,75");
    // The clipboard is read back after setting it; when it does not hold the text, there is
    // nothing to paste and the rest is skipped.
    if (QApplication::clipboard()->text() != "12.500,75")
        QSKIP("no clipboard on this platform");
    e.clear();
    // A paste goes through the same formatting as typing, giving the same result as the
    // pasted-comma row of format_data.
    QTest::keyClick(&e, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(e.text(), QString("1.250.075"));
    QApplication::clipboard()->setText("abc");
    e.selectAll();
    QTest::keyClick(&e, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(e.text(), QString());
}

// Widgets are created, so a full QApplication main is used.
QTEST_MAIN(TestCurrencyInputFormatter)
#include "test_currency_input_formatter.moc"
