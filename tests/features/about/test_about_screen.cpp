/*
 * Qt Test cases for AboutScreen. Each case creates a TestEnv, opens the screen through
 * openAbout(), clicks widgets found by object name, and checks what TestEnv recorded: opened URLs,
 * snack messages and navigation calls. The contact-tile case is data-driven, with one row per
 * entry of AboutScreen::kontak(). It also sets env.urlOpenResult to false to test the failure path
 * on the same tile.
 */
#include "features/about/screens/about_screen.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "test_env.h"
#include "ui/icons.h"
#include "ui/theme_controller.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <QtTest>
#include <memory>

namespace {
// Puts a ThemeController into the Registry before the screen is built. It then shows the screen at
// 600x900 and handles pending events, so the widgets are shown before tests click their centers.
std::unique_ptr<AboutScreen> openAbout()
{
    Registry::put<ThemeController>();
    auto a = std::make_unique<AboutScreen>();
    a->resize(600, 900);
    a->show();
    QCoreApplication::processEvents();
    return a;
}

// Clicks the center of the widget with the left button. On a null widget, QVERIFY2 fails the test
// and returns from this helper only, so the caller keeps running.
void click(QWidget *w)
{
    QVERIFY2(w, "widget missing");
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

// Collects the text of every non-empty QLabel under root; findChildren searches recursively.
QStringList labels(QWidget *root)
{
    QStringList out;
    for (QLabel *l : root->findChildren<QLabel *>())
        if (!l->text().isEmpty())
            out << l->text();
    return out;
}
} // namespace

class TestAboutScreen : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { Icons::loadFonts(); }

    void pageShowsProductAndNotes()
    {
        TestEnv env;
        auto a = openAbout();
        const QStringList texts = labels(a.get());
        for (const char *t :
             {"Tentang Aplikasi", "Tendrel", "Versi 1.2.0 (Release)", "Pembaruan Utama v1.2.0",
              "Solusi Kasir untuk Usaha Toko Indonesia", "Mudah. Simple. Cepat.", "Informasi & Dukungan"})
            QVERIFY2(texts.contains(QString::fromUtf8(t)), t);
        QStringList bullets;
        // Bullet labels hold rich text, so they are converted to plain text before matching. The
        // indexes below rely on the order in which findChildren returns the labels.
        for (QLabel *l : a->findChildren<QLabel *>(QStringLiteral("bullet")))
            bullets << QTextDocumentFragment::fromHtml(l->text()).toPlainText();
        QCOMPARE(bullets.size(), 3);
        QVERIFY(bullets[0].endsWith(QStringLiteral("Multi-Cabang Sync: Kini Anda dapat menghubungkan banyak perangkat "
                                                   "kasir (cabang) ke satu akun Induk (Owner) via Cloud.")));
        QVERIFY(bullets[1].contains(QStringLiteral("Live Dashboard Owner: Pantau langsung omzet")));
        QVERIFY(bullets[2].contains(QStringLiteral("Performa Optimal: Perangkat cabang dijamin tetap ringan")));
    }

    void contactTilesOpenTheirAddresses_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("scheme");
        // One row per contact, named by its caption, expecting the scheme of that contact's URL.
        for (const AboutScreen::Kontak &k : AboutScreen::kontak())
            QTest::newRow(qPrintable(k.caption)) << k.caption << QUrl(k.url).scheme();
    }

    void contactTilesOpenTheirAddresses()
    {
        QFETCH(QString, caption);
        QFETCH(QString, scheme);
        TestEnv env;
        auto a = openAbout();
        auto *tile = a->findChild<QAbstractButton *>(QStringLiteral("kontak_") + caption);
        click(tile);
        QCOMPARE(env.openedUrls.size(), 1);
        QCOMPARE(env.openedUrls[0].scheme(), scheme);
        // A successful open shows no snack.
        QVERIFY(env.snacks.isEmpty());
        if (caption == QLatin1String("Email Support"))
            QCOMPARE(env.openedUrls[0].scheme(), QStringLiteral("mailto"));
        if (caption == QLatin1String("Facebook") || caption == QLatin1String("YouTube"))
            QCOMPARE(tile->findChild<QLabel *>(QStringLiteral("kontakShown"))->text(), QStringLiteral("Tendrel"));

        // Without a program for the link the page stays and says so.
        env.urlOpenResult = false;
        click(tile);
        QCOMPARE(env.snackTexts(), QStringList{QStringLiteral("Gagal|Tidak dapat membuka tautan")});
        QCOMPARE(env.snacks[0].tone, Tone::Red);
        QVERIFY(a->isVisible());
        QVERIFY(env.nav.calls.isEmpty());
    }

    void whatsAppButtonOpensTheWebChat()
    {
        TestEnv env;
        // The number is read on click: the second half clears it and clicks again without
        // reopening the screen.
        Preferences::setValue(QStringLiteral("support_wa"), QStringLiteral("6281122"));
        auto a = openAbout();
        click(a->findChild<QPushButton *>(QStringLiteral("aboutWhatsApp")));
        QCOMPARE(env.openedUrls.size(), 1);
        // toEncoded shows the query as it is sent, with spaces as %20 and the comma as %2C.
        QCOMPARE(QString::fromLatin1(env.openedUrls[0].toEncoded()),
                 QStringLiteral("https://wa.me/6281122?text=Halo%20Admin%20Tendrel%2C%20saya%20butuh%20bantuan."));

        Preferences::setValue(QStringLiteral("support_wa"), QString());
        click(a->findChild<QPushButton *>(QStringLiteral("aboutWhatsApp")));
        // Still one URL: an empty number opens nothing and shows a single warning snack instead.
        QCOMPARE(env.openedUrls.size(), 1);
        QCOMPARE(env.snacks.size(), 1);
        QCOMPARE(env.snacks[0].title, QStringLiteral("Peringatan"));
    }

    void backArrowClosesThePage()
    {
        TestEnv env;
        auto a = openAbout();
        click(a->findChild<QToolButton *>(QStringLiteral("aboutBack")));
        QCOMPARE(env.nav.calls.size(), 1);
        // The back arrow makes exactly one navigation call, a pop.
        QCOMPARE(env.nav.calls[0].op, QStringLiteral("pop"));
    }
};

// QTEST_MAIN builds main for this class. The moc include is needed because a Q_OBJECT class is
// declared in this .cpp file.
QTEST_MAIN(TestAboutScreen)
#include "test_about_screen.moc"
