#pragma once
// A shown cashier screen over a fresh database, with the checkout hook recorded.
#include "features/pos/controllers/pos_controller.h"
#include "features/pos/screens/pos_desktop_screen.h"
#include "platform/registry.h"
#include "test_pos_fixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QtTest>
#include <memory>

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
    bool searchFocused() const { return search()->hasFocus(); }
    // After a separate dialog window closes the offscreen platform does not activate the till's
    // window again (a desktop does): the field the till chose is its window's focus widget.
    bool qtyIsWindowFocus() const { return qty()->window()->focusWidget() == qty(); }
};
