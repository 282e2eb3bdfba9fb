#pragma once
// A shown cashier screen over a fresh database, with the checkout hook recorded.
#include "features/pos/controllers/pos_controller.h"
#include "features/pos/screens/pos_desktop_screen.h"
#include "core/printing/desktop_print_helper.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "test_pos_fixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QtTest>
#include <memory>

// Print jobs counted instead of printed.
struct PrintRecorder : DesktopPrintHelper::Port {
    int jobs = 0;
    PrintRecorder() { DesktopPrintHelper::setPort(this); }
    ~PrintRecorder() override { DesktopPrintHelper::setPort(nullptr); }
    QList<PrinterEntry> printers() override { return {{QStringLiteral("POS-58"), true}}; }
    bool printPdf(const QString &, const QByteArray &, const QString &, const QPageSize &) override
    {
        ++jobs;
        return true;
    }
    std::optional<PrinterEntry> choosePrinter(const QList<PrinterEntry> &l) override { return l.first(); }
    void printDialog(const PrintDocument &, const QString &) override {}
};

struct ShownTill {
    PosController *c = nullptr;
    std::unique_ptr<PosDesktopScreen> screen;
    QList<PilihanBayar> checkouts;

    ShownTill()
    {
        c = Registry::put<PosController>();
        PosDesktopScreen::setEksekusiTransaksi([this](PosDesktopScreen *, const PilihanBayar &p) { checkouts << p; });
        screen = std::make_unique<PosDesktopScreen>(true);
        screen->resize(1280, 800);
        screen->show();
        QApplication::setActiveWindow(screen.get());
        (void)QTest::qWaitForWindowActive(screen.get());
    }
    ~ShownTill()
    {
        PosDesktopScreen::setEksekusiTransaksi({});
        screen.reset();
    }

    QLineEdit *search() const { return screen->searchField(); }
    QLineEdit *qty() const { return screen->qtyField(); }
    // Keys go where a cashier's keystrokes go: to the focused control.
    static void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QWidget *w = QApplication::focusWidget();
        QVERIFY(w);
        QTest::keyClick(w, k, m);
    }
    static void type(const QString &text)
    {
        QWidget *w = QApplication::focusWidget();
        QVERIFY(w);
        QTest::keyClicks(w, text);
    }
    // Keys as a USB scanner sends them under X11, `gapMs` apart on the program's clock (frozen
    // for the stream, so no pace depends on the machine's load), to `to` while it is shown, else
    // to the focused control (offscreen a window may stay inactive once a popup over it is gone:
    // then to the focus child of `after`'s window). The second of two equal keys comes flagged
    // as auto-repeat. "\n" is Enter, "\t" Tab, "~" a held Enter's repeat, "\x1b" Escape, "." a pause of
    // a human's pace (150 ms), "|" a long pause (2 s).
    static void scan(const QString &stream, QWidget *to = nullptr, QWidget *after = nullptr, int gapMs = 2)
    {
        Clock::set(QDateTime::currentDateTime());
        auto realClock = qScopeGuard([] { Clock::reset(); });
        QPointer<QWidget> target = to;
        const auto receiver = [&]() -> QWidget * {
            if (target && target->isVisible())
                return target;
            if (QWidget *w = QApplication::focusWidget())
                return w;
            return after ? after->window()->focusWidget() : nullptr;
        };
        QChar prev;
        for (const QChar c : stream) {
            if (c == QLatin1Char('.') || c == QLatin1Char('|')) {
                Clock::advance(c == QLatin1Char('.') ? 150 : 2000);
                QTest::qWait(20);
                prev = QChar();
                continue;
            }
            QWidget *w = receiver();
            QVERIFY2(w, "no control has the focus");
            const bool held = c == QLatin1Char('~');
            const bool enter = held || c == QLatin1Char('\n');
            const bool repeat = held || (!prev.isNull() && c == prev);
            const bool tab = c == QLatin1Char('\t');
            const int code = enter                      ? int(Qt::Key_Return)
                             : tab                      ? int(Qt::Key_Tab)
                             : c == QLatin1Char('\x1b') ? int(Qt::Key_Escape)
                             : c.isDigit()              ? int(Qt::Key_0) + c.digitValue()
                             : c.isLetter()             ? int(Qt::Key_A) + (c.toUpper().unicode() - 'A')
                                                        : int(c.toUpper().unicode());
            const QString text = enter ? QStringLiteral("\r") : QString(c);
            QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text, repeat);
            QApplication::sendEvent(w, &press);
            if (QWidget *now = receiver()) {
                QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text, repeat);
                QApplication::sendEvent(now, &release);
            }
            prev = c;
            QTest::qWait(2);
            Clock::advance(gapMs);
        }
    }
    bool searchFocused() const { return search()->hasFocus(); }
    // After a separate dialog window closes the offscreen platform does not activate the till's
    // window again (a desktop does): the field the till chose is its window's focus widget.
    bool qtyIsWindowFocus() const { return qty()->window()->focusWidget() == qty(); }
};
