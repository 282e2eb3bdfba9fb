// A message raised while a dialog is up is drawn over that dialog, where the user looks, and the
// back step closes the message before the dialog.
#include "screen_cases.h"
#include "test_env.h"
#include "ui/snackbar_host.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

// The real host over the case's main window, in place of the test's recorder.
struct RealSnackbars {
    SnackbarHost *host;
    TestEnv &env;
    RealSnackbars(QWidget *mainWindow, TestEnv &e) : host(new SnackbarHost(mainWindow)), env(e)
    {
        Snackbar::setSink([this](const SnackMessage &m) { host->enqueue(m); }, [this] { host->closeAll(); });
    }
    ~RealSnackbars()
    {
        TestEnv *e = &env;
        Snackbar::setSink([e](const SnackMessage &m) { e->snacks << m; }, [] {});
    }
};

QPushButton *button(QWidget *root, const QString &name)
{
    return root ? root->findChild<QPushButton *>(name) : nullptr;
}

bool drawnOnTop(QFrame *snack, QWidget *window)
{
    if (!snack || snack->window() != window)
        return false;
    const QPoint centre = snack->mapTo(window, snack->rect().center());
    QWidget *top = window->childAt(centre);
    return top == snack || snack->isAncestorOf(top);
}

} // namespace

class TestSnackbarOverDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { ScreenCases::prepareApp(); }
    void messageOverTheDialog_data();
    void messageOverTheDialog();
    void messageFollowsTheActiveWindow();
    void batalClosesTheMessageFirst();
};

void TestSnackbarOverDialogs::messageOverTheDialog_data()
{
    QTest::addColumn<QString>("layar");
    QTest::addColumn<QString>("tombol"); // the button whose click raises it; "" = raised directly
    QTest::addColumn<QString>("judul");
    QTest::newRow("tutup shift: uang fisik kosong") << "shift-tutup-kosong"
                                                    << "btnTutup"
                                                    << "Isi Uang Fisik";
    QTest::newRow("tutup shift: setoran") << "shift-tutup"
                                          << ""
                                          << "Setoran Terlalu Besar";
    QTest::newRow("hasil shift: gagal cetak") << "shift-hasil"
                                              << ""
                                              << "Gagal Cetak";
    QTest::newRow("tambah barang: nama kosong") << "tambah-barang"
                                                << ""
                                                << "Peringatan";
    QTest::newRow("user: nama dipakai") << "user-hak-akses"
                                        << ""
                                        << "Nama Sudah Dipakai";
    QTest::newRow("struk: gagal whatsapp") << "sukses"
                                           << ""
                                           << "Gagal";
    QTest::newRow("bayar: kasbon") << "bayar-member-kasbon"
                                   << ""
                                   << "Peringatan";
}

void TestSnackbarOverDialogs::messageOverTheDialog()
{
    QFETCH(QString, layar);
    QFETCH(QString, tombol);
    QFETCH(QString, judul);
    TestEnv env;
    const bool kosong = layar.endsWith(QStringLiteral("-kosong"));
    ScreenCases::Shown s = ScreenCases::show(kosong ? layar.chopped(7) : layar, QSize(1366, 768));
    QVERIFY(s.window && s.under && s.window != s.under);
    RealSnackbars snacks(s.under, env);
    if (kosong)
        if (auto *field = s.window->findChild<QLineEdit *>(QStringLiteral("uangFisik")))
            field->clear();
    if (!tombol.isEmpty()) {
        QPushButton *b = button(s.window, tombol);
        QVERIFY(b);
        QTest::mouseClick(b, Qt::LeftButton);
    } else {
        Snackbar::show(judul, QStringLiteral("Pesan untuk pengguna"), Tone::Red);
    }
    QTRY_VERIFY(snacks.host->isShowing());
    QCOMPARE(snacks.host->currentText().section(QLatin1Char('\n'), 0, 0), judul);
    QTRY_VERIFY2(drawnOnTop(snacks.host->currentFrame(), s.window), "the message is not over the dialog");

    // Esc closes the message; the dialog stays.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : s.window.data(), Qt::Key_Escape);
    QVERIFY(!snacks.host->isShowing());
    QVERIFY(s.window->isVisible());
}

void TestSnackbarOverDialogs::messageFollowsTheActiveWindow()
{
    TestEnv env;
    ScreenCases::Shown s = ScreenCases::show(QStringLiteral("user-hak-akses"), QSize(1280, 720));
    QVERIFY(s.window && s.under);
    RealSnackbars snacks(s.under, env);
    s.window->hide();
    QTest::qWait(10);
    Snackbar::show(SnackMessage{QStringLiteral("Sukses"), QStringLiteral("User tersimpan"), Tone::Green, 5000, {}, {}});
    QTRY_VERIFY(drawnOnTop(snacks.host->currentFrame(), s.under));
    // A dialog opening over the main window takes the message along…
    s.window->show();
    QTRY_VERIFY(drawnOnTop(snacks.host->currentFrame(), s.window));
    // …and closing hands it back instead of destroying it.
    s.window->hide();
    QTRY_VERIFY(drawnOnTop(snacks.host->currentFrame(), s.under));
    QCOMPARE(snacks.host->currentText(), QStringLiteral("Sukses\nUser tersimpan"));
}

void TestSnackbarOverDialogs::batalClosesTheMessageFirst()
{
    TestEnv env;
    ScreenCases::Shown s = ScreenCases::show(QStringLiteral("shift-tutup"), QSize(1366, 768));
    QVERIFY(s.window && s.under);
    RealSnackbars snacks(s.under, env);
    Snackbar::show(SnackMessage{
        QStringLiteral("Isi Uang Fisik"), QStringLiteral("Hitung uang di laci"), Tone::Orange, 5000, {}, {}});
    QTRY_VERIFY(drawnOnTop(snacks.host->currentFrame(), s.window));
    QPushButton *batal = button(s.window, QStringLiteral("btnBatal"));
    QVERIFY(batal);
    QTest::mouseClick(batal, Qt::LeftButton);
    QVERIFY(!snacks.host->isShowing());
    QVERIFY(s.window->isVisible());
    // With no message showing, "Batal" does its own work.
    QTest::mouseClick(batal, Qt::LeftButton);
    QTRY_VERIFY(!s.window->isVisible());
}

int main(int argc, char **argv)
{
    ScreenCases::prepareScreens();
    QApplication app(argc, argv);
    TestSnackbarOverDialogs t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_snackbar_over_dialogs.moc"
