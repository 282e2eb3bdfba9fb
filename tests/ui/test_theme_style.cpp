// What the program's theme promises: a drop-down list shows its current and its hovered item,
// whatever style sheet it carries; a disabled button looks disabled (one whose own sheet gives
// it colours through a :disabled rule of that sheet, as every such button the program disables).
#include "../support/owner_session.h"
#include "features/setting/screens/setting_dialogs.h"
#include "screen_cases.h"
#include "test_env.h"
#include "ui/theme_style.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QToolButton>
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

// How much two pictures of a button differ where the first one draws something (its text, icon,
// frame or fill), as the mean difference per pixel and channel.
double difference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return 0;
    const QColor behind = a.pixelColor(0, 0);
    qint64 sum = 0;
    qint64 drawnPixels = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            if (p == behind && q == behind)
                continue;
            ++drawnPixels;
            sum += qAbs(p.red() - q.red()) + qAbs(p.green() - q.green()) + qAbs(p.blue() - q.blue());
        }
    return drawnPixels ? double(sum) / (3.0 * drawnPixels) : 0;
}

// The button as drawn on its window, so an effect on it counts.
QImage drawn(QWidget *b)
{
    QApplication::processEvents();
    return b->window()->grab(QRect(b->mapTo(b->window(), QPoint(0, 0)), b->size())).toImage();
}

} // namespace

class TestThemeStyle : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { ScreenCases::prepareApp(); }
    void currentAndHoveredItemsShow_data();
    void currentAndHoveredItemsShow();
    void disabledButtonsLookDisabled_data();
    void disabledButtonsLookDisabled();
    void buttonsThatTheProgramDisablesLookDisabled_data();
    void buttonsThatTheProgramDisablesLookDisabled();
    void theRestoreButtonOfAStaffLooksDisabled();
};

void TestThemeStyle::currentAndHoveredItemsShow_data()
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

void TestThemeStyle::currentAndHoveredItemsShow()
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

void TestThemeStyle::disabledButtonsLookDisabled_data()
{
    QTest::addColumn<QString>("kind"); // "push" or "tool"
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<bool>("primary");
    // A button whose own sheet gives it colours wins over the theme's sheet: it carries its own
    // :disabled rule, as the program's buttons below do.
    QTest::newRow("own colours, faded by its own rule")
        << "push"
        << "QPushButton { background: #43A047; color: white; border: none; border-radius: 10px; padding: 12px; }"
           "QPushButton:disabled { background: " + ThemeStyle::pudar(QColor(0x43, 0xA0, 0x47)) + "; }"
        << false;
    QTest::newRow("theme's primary") << "push" << "" << true;
    QTest::newRow("plain") << "push" << "" << false;
    QTest::newRow("tool button with text") << "tool" << "QToolButton { font-weight: bold; border: none; }" << false;
}

void TestThemeStyle::disabledButtonsLookDisabled()
{
    QFETCH(QString, kind);
    QFETCH(QString, sheet);
    QFETCH(bool, primary);
    QWidget w;
    w.resize(320, 120);
    QAbstractButton *b = nullptr;
    if (kind == QLatin1String("tool")) {
        auto *t = new QToolButton(&w);
        t->setText(QStringLiteral("Jadikan Kasir Cabang"));
        b = t;
    } else {
        b = new QPushButton(QStringLiteral("Pulihkan Database (Import .db)"), &w);
    }
    b->setProperty("primary", primary);
    b->setStyleSheet(sheet);
    b->setGeometry(10, 10, 300, 48);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QImage enabled = drawn(b);
    b->setEnabled(false);
    const QImage disabled = drawn(b);
    QVERIFY2(difference(enabled, disabled) > 8, qPrintable(QString::number(difference(enabled, disabled))));
    // Enabled again, it looks as it did.
    b->setEnabled(true);
    QVERIFY(difference(enabled, drawn(b)) < 1);
}

void TestThemeStyle::buttonsThatTheProgramDisablesLookDisabled_data()
{
    QTest::addColumn<QString>("layar");
    QTest::addColumn<QString>("tombol");
    const QList<std::pair<const char *, const char *>> rows{
        {"riwayat", "tombolTarikCloud"},             // a staff's cloud pull: a fill of its own
        {"laporan", "tombolBagikan"},                // the app bar's share while loading: a white icon
        {"laporan-bagikan", "tombolThermal"},        // filled, with its own disabled colours
        {"laporan-bagikan", "tombolTeks"},           // outlined
        {"shift-tutup", "btnTutup"},                 // filled, while the shift closes
        {"shift-tutup", "btnBatal"},                 // flat
        {"shift-tutup", "btnSetorSemua"},            // a link-like button with an icon
        {"tambah-barang", "simpanButton"},           // while the goods are saved
        {"login-sambung-master", "loginMasuk"},      // the theme's primary, while signing in
        {"login-sambung-master", "lanToggle"},       // a tool button with text, on a disabled screen
        {"pengaturan", "card_Manajemen User"},       // a staff's owner-only tile: icon badge and texts
        {"pengaturan", "tombolUpload"},              // a staff's owner-only row: icon, text, chevron
    };
    for (const auto &[layar, tombol] : rows)
        QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QString::fromUtf8(layar), QString::fromUtf8(tombol))))
            << QString::fromUtf8(layar) << QString::fromUtf8(tombol);
}

// The program's own buttons that it disables, on their real screens: each looks disabled.
void TestThemeStyle::buttonsThatTheProgramDisablesLookDisabled()
{
    QFETCH(QString, layar);
    QFETCH(QString, tombol);
    TestEnv env;
    ScreenCases::Shown s = ScreenCases::show(layar, QSize(1366, 768));
    QVERIFY(s.window);
    auto *b = s.window->findChild<QAbstractButton *>(tombol);
    if (!b && s.under)
        b = s.under->findChild<QAbstractButton *>(tombol);
    QVERIFY2(b && b->isVisible(), qPrintable(tombol));
    b->setEnabled(true);
    const QImage enabled = drawn(b);
    b->setEnabled(false);
    const QImage disabled = drawn(b);
    QVERIFY2(difference(enabled, disabled) > 8, qPrintable(QString::number(difference(enabled, disabled))));
    b->setEnabled(true);
    QVERIFY(difference(enabled, drawn(b)) < 1);
}

void TestThemeStyle::theRestoreButtonOfAStaffLooksDisabled()
{
    TestEnv env;
    OwnerSession::masukStaff();
    QWidget main;
    main.resize(1280, 720);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QPointer<QDialog> dlg = SettingDialogs::_showBackupDialog(&main);
    QVERIFY(dlg);
    QTRY_VERIFY(dlg->isVisible());
    auto *restore = dlg->findChild<QPushButton *>(QStringLiteral("tombolRestore"));
    QVERIFY(restore && !restore->isEnabled());
    QTest::qWait(20);
    const QImage disabled = drawn(restore);
    restore->setEnabled(true);
    const QImage enabled = drawn(restore);
    QVERIFY2(difference(enabled, disabled) > 8, qPrintable(QString::number(difference(enabled, disabled))));
    delete dlg.data();
}

int main(int argc, char **argv)
{
    ScreenCases::prepareScreens();
    QApplication app(argc, argv);
    TestThemeStyle t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_theme_style.moc"
