/*
 * Tests the theme controller and the application window. For the theme, it checks the default
 * purple when nothing is saved, saving to Preferences and reading it back after a reload, the
 * colour each name gives, unknown names that keep their text, applying a theme without saving it,
 * and the app-bar data. For the window, it checks the title, the first screen, an application-wide
 * repaint on a theme change, and push, pop and replaceAll on the navigation stack.
 */
#include "app/tillora_app.h"
#include "platform/navigation.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "test_env.h"
#include "ui/theme_controller.h"

#include <QApplication>
#include <QtTest>

class TestApp : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void noSavedThemeIsPurpleAndWritesNothing();
    void setThemeStoresAndSurvivesRestart();
    void otherNamesGivePurpleButAreKept_data();
    void otherNamesGivePurpleButAreKept();
    void setThemeWithoutSaving();
    void themeDataBars();
    void windowTitleFirstScreenAndRepaint();
};

void TestApp::noSavedThemeIsPurpleAndWritesNothing()
{
    TestEnv env;
    ThemeController t;
    t.loadTheme();
    QCOMPARE(t.themeColor.get(), QColor("#6D28D9"));
    QCOMPARE(t.themeSwatch.get(), QColor("#673AB7"));
    QCOMPARE(t.themeName.get(), QString("purple"));
    // Loading must not write the default back into preferences.
    QVERIFY(!Preferences::contains("app_theme_color"));
}

void TestApp::setThemeStoresAndSurvivesRestart()
{
    TestEnv env;
    {
        ThemeController t;
        t.setTheme("green");
        QCOMPARE(t.themeColor.get(), QColor("#388E3C"));
    }
    // Later values must come from stored preferences, not from the first controller, which is
    // already destroyed.
    Preferences::reload(); // a new run
    ThemeController again;
    again.loadTheme();
    QCOMPARE(again.themeName.get(), QString("green"));
    QCOMPARE(again.themeColor.get(), QColor("#388E3C"));
}

void TestApp::otherNamesGivePurpleButAreKept_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("color");
    QTest::newRow("red") << "red" << QColor("#D32F2F");
    QTest::newRow("blue") << "blue" << QColor("#1976D2");
    QTest::newRow("orange") << "orange" << QColor("#F57C00");
    // Lookup is case-sensitive: "Green" falls back to the purple colour, yet the name is still
    // stored as given.
    QTest::newRow("capital G") << "Green" << QColor("#6D28D9");
    QTest::newRow("unknown") << "pink" << QColor("#6D28D9");
}

void TestApp::otherNamesGivePurpleButAreKept()
{
    QFETCH(QString, name);
    QFETCH(QColor, color);
    TestEnv env;
    ThemeController t;
    t.setTheme(name);
    QCOMPARE(t.themeColor.get(), color);
    QCOMPARE(t.themeName.get(), name);
    // The raw name is saved even when it maps to no known colour.
    QCOMPARE(Preferences::getString("app_theme_color"), name);
}

void TestApp::setThemeWithoutSaving()
{
    TestEnv env;
    ThemeController t;
    // The second argument false applies the colours without writing the preference.
    t.setTheme("blue", false);
    QCOMPARE(t.themeColor.get(), QColor("#1976D2"));
    QVERIFY(!Preferences::contains("app_theme_color"));
}

void TestApp::themeDataBars()
{
    // This test has no TestEnv, because nothing is saved here.
    ThemeController t;
    t.setTheme("red", false);
    const ThemeData d = t.themeData();
    QCOMPARE(d.appBarBackground, QColor("#D32F2F"));
    QCOMPARE(d.appBarForeground, QColor(Qt::white));
    QCOMPARE(d.appBarIcon, QColor(Qt::white)); // visible on the bar's own colour
    QCOMPARE(d.background, QColor("#FAFAFA"));
    QCOMPARE(d.appBarElevation, 0);
}

void TestApp::windowTitleFirstScreenAndRepaint()
{
    TestEnv env;
    TilloraApp app;
    QCOMPARE(app.windowTitle(), QString("TENDREL"));
    QCOMPARE(app.depth(), 1);
    QVERIFY(app.currentScreen());

    // The whole program repaints at once when the theme changes.
    Registry::find<ThemeController>()->setTheme("orange");
    QCOMPARE(QApplication::palette().color(QPalette::Highlight), QColor("#F57C00"));
    // The style sheet carries the colour in lowercase hex, so the check matches that form.
    QVERIFY(qApp->styleSheet().contains("#f57c00"));

    // Navigation by call: push, pop, replace the whole stack.
    Navigation::push("Nowhere");
    QCOMPARE(app.depth(), 2);
    Navigation::pop();
    QCOMPARE(app.depth(), 1);
    Navigation::push("A");
    Navigation::push("B");
    // Replacing the stack drops A and B and leaves C as the only screen.
    Navigation::replaceAll("C");
    QCOMPARE(app.depth(), 1);
    QVERIFY(app.currentScreen());
    QCOMPARE(app.currentScreen()->objectName(), QString("C"));
    QCOMPARE(Navigation::current(), app.currentScreen());
}

QTEST_MAIN(TestApp)
#include "test_app.moc"
