// A message raised while a dialog is up is shown whole, above every window and clear of the
// dialog's title, text, fields and buttons; the dialog's own Esc and "Batal" keep working while
// it shows. On a screen of the main window the back step closes the message first.
#include "layout_check.h"
#include "screen_cases.h"
#include "test_env.h"
#include "ui/snackbar_host.h"
#include "ui/widget_dialogs.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

// The real host over the case's main window, in place of the test's recorder.
struct RealSnackbars {
    // Created with the main window as parent and deleted by the destructor.
    SnackbarHost *host;
    TestEnv &env;
    // Every Snackbar::show from now on is queued on the real host, and a request to close all
    // messages closes the host's.
    RealSnackbars(QWidget *mainWindow, TestEnv &e) : host(new SnackbarHost(mainWindow)), env(e)
    {
        Snackbar::setSink([this](const SnackMessage &m) { host->enqueue(m); }, [this] { host->closeAll(); });
    }
    ~RealSnackbars()
    {
        // The env pointer is copied into the new sink because this object is gone once the
        // destructor ends.
        TestEnv *e = &env;
        // The recording sink goes back before the host is deleted, so no message can reach a
        // deleted host.
        Snackbar::setSink([e](const SnackMessage &m) { e->snacks << m; }, [] {});
        delete host;
    }
};

QPushButton *button(QWidget *root, const QString &name)
{
    // A null root gives null; otherwise findChild searches every descendant for that object name.
    return root ? root->findChild<QPushButton *>(name) : nullptr;
}

QRect globalRect(const QWidget *w)
{
    // Rects in screen coordinates let the test compare widgets that sit in different windows.
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

QWidget *focusIn(QWidget *window)
{
    QWidget *f = QApplication::focusWidget();
    // Keys go to the focused control only if it is inside that window; else to the window itself,
    // where a person's keystroke would land.
    return f && f->window() == window ? f : window;
}

// One long, unbroken message; a row joins two copies to force wrapping.
const QString kLong = QStringLiteral("Salinan database sebelum restore: /home/kasir/.local/share/Tendrel/"
                                     "tendrel-sebelum-restore-20261216-214530.db");

// A screen whose Esc steps back.
struct EscScreen : QWidget {
    // Refers to a counter the test owns and reads after each step.
    int &backs;
    explicit EscScreen(int &b) : backs(b) {}
    void keyPressEvent(QKeyEvent *e) override
    {
        // Esc counts as one back step and is not passed on; every other key gets the base
        // handling.
        if (e->key() == Qt::Key_Escape)
            ++backs;
        else
            QWidget::keyPressEvent(e);
    }
};

} // namespace

class TestSnackbarOverDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { ScreenCases::prepareApp(); }
    void messageBesideTheDialog_data();
    void messageBesideTheDialog();
    void confirmationAnswersEscUnderAMessage_data();
    void confirmationAnswersEscUnderAMessage();
    void messageFollowsTheActiveWindow();
    void batalClosesTheDialogUnderAMessage();
    void backStepOnAScreenClosesTheMessageFirst_data();
    void backStepOnAScreenClosesTheMessageFirst();
};

void TestSnackbarOverDialogs::messageBesideTheDialog_data()
{
    QTest::addColumn<QString>("layar");
    QTest::addColumn<QSize>("ukuran");
    QTest::addColumn<QString>("tombol"); // the button whose click raises it; "" = raised directly
    QTest::addColumn<QString>("judul");
    QTest::addColumn<QString>("teks");
    QTest::addColumn<bool>("escMenutup"); // the dialog's own Esc closes it
    const QString pesan = QStringLiteral("Pesan untuk pengguna");
    struct Row {
        const char *layar;
        const char *tombol;
        const char *judul;
        QString teks;
        bool esc;
    };
    // A layar ending in "-kosong" is the shift closing screen with its cash field emptied; see
    // messageBesideTheDialog.
    const QList<Row> rows{
        {"shift-tutup-kosong", "btnTutup", "Isi Uang Fisik", {}, true},
        {"shift-tutup", "", "Setoran Terlalu Besar", pesan, true},
        {"shift-hasil", "", "Gagal Cetak", pesan, true},
        {"tambah-barang", "", "Peringatan", pesan, true},
        {"user-hak-akses", "", "Nama Sudah Dipakai", pesan, true},
        {"sukses", "", "Gagal", pesan, true},
        // The payment dialog closes only by its cross or an action, never by Esc.
        {"bayar-member-kasbon", "", "Peringatan", pesan, false},
        {"pesan-nota-pembayaran", "", "Sukses", QStringLiteral("Pembayaran kasbon berhasil dicatat & masuk riwayat!"),
         true},
        {"pesan-tambah-member", "", "Peringatan", QStringLiteral("Nama dan Nomor WhatsApp wajib diisi!"), true},
        {"pesan-bayar-kasbon", "", "Peringatan", QStringLiteral("Nominal pembayaran melebihi total kasbon member!"),
         true},
        {"pesan-unduh-master", "", "Menyambungkan...", QStringLiteral("Memverifikasi PIN & Menarik data..."), true},
        {"pesan-restore", "", "Data Lama Disimpan", kLong, true},
        // A message longer than the main window is wide wraps onto more lines instead of being cut.
        {"pesan-nota-pembayaran", "", "Laporan Gagal Dimuat", kLong + QLatin1Char(' ') + kLong, true},
    };
    // Every row runs at each screen size, named by screen, width and title, such as "sukses 1366:
    // Gagal".
    for (const QSize &size : ScreenCases::sizes())
        for (const Row &r : rows)
            QTest::newRow(qPrintable(QStringLiteral("%1 %2: %3").arg(QString::fromUtf8(r.layar)).arg(size.width())
                                         .arg(QString::fromUtf8(r.judul))))
                << QString::fromUtf8(r.layar) << size << QString::fromUtf8(r.tombol) << QString::fromUtf8(r.judul)
                << r.teks << r.esc;
}

void TestSnackbarOverDialogs::messageBesideTheDialog()
{
    QFETCH(QString, layar);
    QFETCH(QSize, ukuran);
    QFETCH(QString, tombol);
    QFETCH(QString, judul);
    QFETCH(QString, teks);
    QFETCH(bool, escMenutup);
    TestEnv env;
    // "-kosong" is 7 characters, so chopping 7 turns "shift-tutup-kosong" into "shift-tutup".
    const bool kosong = layar.endsWith(QStringLiteral("-kosong"));
    ScreenCases::Shown s = ScreenCases::show(kosong ? layar.chopped(7) : layar, ukuran);
    // The dialog and the main window under it must be two different windows, since the message is
    // placed against both.
    QVERIFY(s.window && s.under && s.window != s.under);
    // The cases that bring their own message get this one instead.
    if (auto *own = s.message.data())
        own->close();
    // The host is put over the main window only after the case's own message is closed, so just
    // this test's message shows.
    RealSnackbars snacks(s.under, env);
    if (kosong)
        if (auto *field = s.window->findChild<QLineEdit *>(QStringLiteral("uangFisik")))
            field->clear();
    if (!tombol.isEmpty()) {
        QPushButton *b = button(s.window, tombol);
        QVERIFY(b);
        QTest::mouseClick(b, Qt::LeftButton);
    } else {
        // Sixty seconds keeps the message up for the rest of the test.
        Snackbar::show(SnackMessage{judul, teks, Tone::Red, 60000, QColor(Qt::white), {}});
    }
    QTRY_VERIFY(snacks.host->isShowing());
    // The host's text holds the title on its first line, as "Sukses\nUser tersimpan" shows below.
    QCOMPARE(snacks.host->currentText().section(QLatin1Char('\n'), 0, 0), judul);
    // The short wait lets the host finish placing its frame before it is measured.
    QTest::qWait(20);
    const QStringList faults = LayoutCheck::messageFaults(snacks.host->currentFrame(), s.window, s.under);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));

    // The dialog's own Esc still works; the message stays, back at the top of the main window.
    QTest::keyClick(focusIn(s.window), Qt::Key_Escape);
    // Only dialogs that close on Esc are waited on; the payment dialog stays open, yet the message
    // must still show.
    if (escMenutup)
        QTRY_VERIFY(!s.window->isVisible());
    QVERIFY(snacks.host->isShowing());
    // With the dialog gone the message returns to 16 px below the main window's top.
    QTRY_COMPARE(globalRect(snacks.host->currentFrame()).top(), globalRect(s.under).top() + 16);
}

void TestSnackbarOverDialogs::confirmationAnswersEscUnderAMessage_data()
{
    QTest::addColumn<QSize>("ukuran");
    QTest::addColumn<QString>("tombolnya"); // "esc" or the button's text
    QTest::addColumn<bool>("jawaban");
    for (const QSize &size : ScreenCases::sizes()) {
        const QString n = QString::number(size.width());
        QTest::newRow(qPrintable(n + QStringLiteral(" esc"))) << size << QStringLiteral("esc") << false;
        QTest::newRow(qPrintable(n + QStringLiteral(" batal"))) << size << QStringLiteral("Batal") << false;
        QTest::newRow(qPrintable(n + QStringLiteral(" ya"))) << size << QStringLiteral("Ya, Ganti Data") << true;
    }
}

// The download's confirmation opens under "Menyambungkan...": through the program's own dialog
// port, as the download asks it.
void TestSnackbarOverDialogs::confirmationAnswersEscUnderAMessage()
{
    QFETCH(QSize, ukuran);
    QFETCH(QString, tombolnya);
    QFETCH(bool, jawaban);
    TestEnv env;
    QWidget main;
    LayoutCheck::showOn(&main, ukuran);
    RealSnackbars snacks(&main, env);
    WidgetDialogs dialogs(&main);
    // The orange message is up before confirm opens, so the confirmation opens underneath it.
    Snackbar::show(QStringLiteral("Menyambungkan..."), QStringLiteral("Memverifikasi PIN & Menarik data..."),
                   Tone::Orange, 60000);
    // Starts as a failure so the test fails if the timer never finds the confirmation.
    QStringList faults{QStringLiteral("the confirmation never showed")};
    // confirm below blocks in its own modal loop; a zero timer runs this lambda inside that loop,
    // once the box is up.
    QTimer::singleShot(0, [&] {
        // On failure QTRY_VERIFY returns from the lambda, leaving faults at its starting message.
        QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QTest::qWait(30);
        faults = LayoutCheck::messageFaults(snacks.host->currentFrame(), box, &main);
        if (tombolnya == QLatin1String("esc")) {
            QTest::keyClick(focusIn(box), Qt::Key_Escape);
        } else {
            // Clicks every button whose text equals the row's value, such as "Batal" or "Ya, Ganti
            // Data".
            for (QAbstractButton *b : box->buttons())
                if (b->text() == tombolnya)
                    QTest::mouseClick(b, Qt::LeftButton);
        }
        // If neither key nor click ended the box, Abort ends it after two seconds so confirm
        // returns; the box as context drops the timer once the box is destroyed.
        QTimer::singleShot(2000, box, [box] { box->done(QMessageBox::Abort); }); // never left hanging
    });
    const bool answer = dialogs.confirm(QStringLiteral("Ganti Data Master?"),
                                        QStringLiteral("Barang, kemasan, harga dan member di PC ini akan diganti "
                                                       "dengan data Cloud: 1250 barang, 310 kemasan."),
                                        QStringLiteral("Ya, Ganti Data"), QStringLiteral("Batal"), true);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    QCOMPARE(answer, jawaban);
    // Answering the confirmation must not close the message raised before it.
    QVERIFY(snacks.host->isShowing());
}

void TestSnackbarOverDialogs::messageFollowsTheActiveWindow()
{
    TestEnv env;
    ScreenCases::Shown s = ScreenCases::show(QStringLiteral("pesan-nota-pembayaran"), QSize(1280, 720));
    QVERIFY(s.window && s.under);
    if (auto *own = s.message.data())
        own->close();
    RealSnackbars snacks(s.under, env);
    // With the dialog hidden, the message is placed against the main window alone.
    s.window->hide();
    QTest::qWait(10);
    Snackbar::show(SnackMessage{QStringLiteral("Sukses"), QStringLiteral("User tersimpan"), Tone::Green, 5000, {}, {}});
    QTRY_VERIFY(snacks.host->isShowing());
    // The main window is passed as both dialog and main window, as no dialog is up.
    QVERIFY(LayoutCheck::messageFaults(snacks.host->currentFrame(), s.under, s.under).isEmpty());
    // A dialog opening over the message moves it clear of the dialog, still above it…
    s.window->show();
    QTRY_VERIFY(LayoutCheck::messageFaults(snacks.host->currentFrame(), s.window, s.under).isEmpty());
    QVERIFY(!globalRect(snacks.host->currentFrame()).intersects(s.window->frameGeometry()) ||
            LayoutCheck::messageFaults(snacks.host->currentFrame(), s.window, s.under).isEmpty());
    // …and closing it leaves the message showing at the top of the main window.
    s.window->hide();
    // Hiding the dialog brings the message back to 16 px below the main window's top.
    QTRY_COMPARE(globalRect(snacks.host->currentFrame()).top(), globalRect(s.under).top() + 16);
    // The host's text is the title and body joined by a newline.
    QCOMPARE(snacks.host->currentText(), QStringLiteral("Sukses\nUser tersimpan"));
}

void TestSnackbarOverDialogs::batalClosesTheDialogUnderAMessage()
{
    TestEnv env;
    ScreenCases::Shown s = ScreenCases::show(QStringLiteral("shift-tutup"), QSize(1366, 768));
    QVERIFY(s.window && s.under);
    RealSnackbars snacks(s.under, env);
    Snackbar::show(SnackMessage{
        QStringLiteral("Isi Uang Fisik"), QStringLiteral("Hitung uang di laci"), Tone::Orange, 5000, {}, {}});
    QTRY_VERIFY(snacks.host->isShowing());
    // Batal is found by object name inside the dialog, not by its text.
    QPushButton *batal = button(s.window, QStringLiteral("btnBatal"));
    QVERIFY(batal);
    QTest::mouseClick(batal, Qt::LeftButton);
    QTRY_VERIFY(!s.window->isVisible());
    // Batal closes only the dialog; the message over the main window stays.
    QVERIFY(snacks.host->isShowing());
}

void TestSnackbarOverDialogs::backStepOnAScreenClosesTheMessageFirst_data()
{
    QTest::addColumn<QString>("langkah"); // "esc", or the back button's text
    QTest::newRow("esc") << "esc";
    QTest::newRow("batal") << "Batal";
    QTest::newRow("kembali") << "Kembali";
}

void TestSnackbarOverDialogs::backStepOnAScreenClosesTheMessageFirst()
{
    QFETCH(QString, langkah);
    TestEnv env;
    int backs = 0;
    EscScreen main(backs);
    // For "esc" a "Kembali" button still exists, but only the Esc key is used; each click adds a
    // back step.
    auto *back = new QPushButton(langkah == QLatin1String("esc") ? QStringLiteral("Kembali") : langkah, &main);
    connect(back, &QPushButton::clicked, [&backs] { ++backs; });
    LayoutCheck::showOn(&main, QSize(1366, 768));
    RealSnackbars snacks(&main, env);
    Snackbar::show(QStringLiteral("Sukses"), QStringLiteral("Barang tersimpan"), Tone::Green, 60000);
    QTRY_VERIFY(snacks.host->isShowing());
    // One back step, by Esc on the screen or by clicking its back button, depending on the row.
    auto step = [&] {
        if (langkah == QLatin1String("esc"))
            QTest::keyClick(&main, Qt::Key_Escape);
        else
            QTest::mouseClick(back, Qt::LeftButton);
    };
    // The first step must only close the message, so no back step is counted.
    step();
    QVERIFY(!snacks.host->isShowing());
    QCOMPARE(backs, 0);
    // With no message showing, the step does its own work.
    step();
    // The second step, with no message up, counts once.
    QCOMPARE(backs, 1);
}

int main(int argc, char **argv)
{
    // Runs before QApplication is built, as in the file's other tests.
    ScreenCases::prepareScreens();
    QApplication app(argc, argv);
    TestSnackbarOverDialogs t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_snackbar_over_dialogs.moc"
