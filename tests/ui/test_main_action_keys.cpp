// Dialogs with one main action answer Enter with it, once, and Esc with their way out: the
// owner's PIN prompt in front of the branch dashboard, the point settings and the blocked-shift
// notice. Keys are real key events sent where a person's keystrokes go, to the focused control.
#include "core/database/database_helper.h"
#include "features/setting/controllers/setting_controller.h"
#include "features/setting/screens/setting_dialogs.h"
#include "features/shift/screens/shift_terblokir_dialog.h"
#include "test_env.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QtTest>

namespace {

QString k(const char *s)
{
    return QString::fromUtf8(s);
}

void key(Qt::Key which)
{
    QWidget *w = QApplication::focusWidget();
    QVERIFY2(w, "no control has the focus");
    QTest::keyClick(w, which);
}

void focus(QDialog *d, const char *field)
{
    QVERIFY(QTest::qWaitForWindowExposed(d));
    QApplication::setActiveWindow(d);
    if (field) {
        auto *e = d->findChild<QLineEdit *>(k(field));
        QVERIFY2(e, field);
        e->setFocus();
    }
}

} // namespace

class TestMainActionKeys : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pinPromptAnswersEnterOnceAndEsc_data()
    {
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("checks"); // PIN checks run (each raises one message here)
        QTest::addColumn<bool>("open");
        QTest::newRow("desktop, Enter") << true << int(Qt::Key_Return) << 1 << true;
        QTest::newRow("desktop, keypad Enter") << true << int(Qt::Key_Enter) << 1 << true;
        // The narrow layout's prompt runs its check from the button only.
        QTest::newRow("narrow, Enter") << false << int(Qt::Key_Return) << 0 << true;
        QTest::newRow("narrow, Esc") << false << int(Qt::Key_Escape) << 0 << false;
        QTest::newRow("desktop, Esc") << true << int(Qt::Key_Escape) << 0 << false;
    }

    void pinPromptAnswersEnterOnceAndEsc()
    {
        QFETCH(bool, desktop);
        QFETCH(int, key);
        QFETCH(int, checks);
        QFETCH(bool, open);
        TestEnv env;
        SettingController c;
        QPointer<QDialog> d = SettingDialogs::_showPinDashboardDialog(nullptr, &c, QColor(Qt::blue), desktop);
        focus(d, "fieldPinOwner");
        QTest::keyClicks(QApplication::focusWidget(), k("1234"));
        ::key(Qt::Key(key));
        QApplication::processEvents();
        // Nobody is logged in as the owner: every check answers with one refusal.
        QCOMPARE(int(env.snacks.size()), checks);
        QCOMPARE(!d.isNull() && d->isVisible(), open);
        delete d.data();
    }

    void pointSettingsSaveOnEnter()
    {
        TestEnv env;
        SettingController c;
        c.loadPengaturan();
        QPointer<QDialog> d = SettingDialogs::_showPoinDialog(nullptr, &c, QColor(Qt::blue));
        focus(d, "fieldKelipatanPoin");
        auto *e = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        e->selectAll();
        QTest::keyClicks(e, k("25000"));
        key(Qt::Key_Return);
        QTRY_VERIFY(d.isNull() || !d->isVisible());
        QCOMPARE(DatabaseHelper::instance()
                     .database()
                     .scalar(k("SELECT kelipatan_poin FROM table_pengaturan"))
                     .toDouble(),
                 25000.0);
        QVERIFY(env.hasSnack(k("Sukses")));

        // Esc leaves without saving.
        d = SettingDialogs::_showPoinDialog(nullptr, &c, QColor(Qt::blue));
        focus(d, "fieldKelipatanPoin");
        e = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        e->selectAll();
        QTest::keyClicks(e, k("1000"));
        key(Qt::Key_Escape);
        QTRY_VERIFY(d.isNull() || !d->isVisible());
        QCOMPARE(DatabaseHelper::instance()
                     .database()
                     .scalar(k("SELECT kelipatan_poin FROM table_pengaturan"))
                     .toDouble(),
                 25000.0);
    }

    void blockedShiftNoticeAnswersEnterAndEsc_data()
    {
        QTest::addColumn<bool>("owner");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("closesShift");
        QTest::newRow("cashier, Enter") << false << int(Qt::Key_Return) << false;
        QTest::newRow("cashier, Esc") << false << int(Qt::Key_Escape) << false;
        QTest::newRow("owner, Enter") << true << int(Qt::Key_Return) << true;
        QTest::newRow("owner, keypad Enter") << true << int(Qt::Key_Enter) << true;
        QTest::newRow("owner, Esc") << true << int(Qt::Key_Escape) << false;
    }

    void blockedShiftNoticeAnswersEnterAndEsc()
    {
        QFETCH(bool, owner);
        QFETCH(int, key);
        QFETCH(bool, closesShift);
        TestEnv env;
        const QVariantMap shift{{k("id"), k("s-1")},
                                {k("nama_kasir"), k("Ani")},
                                {k("waktu_buka"), k("2026-12-15T08:00:00.000")}};
        bool answered = false;
        bool stayedOpen = false;
        // The notice is modal: the key goes in once it shows; should it do nothing, the notice
        // is ended by hand so the wait ends and the check below fails.
        QTimer::singleShot(0, [&] {
            auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!d)
                return;
            focus(d, nullptr);
            QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key(key));
            answered = true;
            stayedOpen = d->isVisible();
            if (stayedOpen)
                d->done(QDialog::Rejected);
        });
        const bool got = ShiftTerblokirDialog::tanya(shift, owner, nullptr);
        QVERIFY(answered);
        QVERIFY2(!stayedOpen, "the key did not answer the notice");
        QCOMPARE(got, closesShift);
    }
};

QTEST_MAIN(TestMainActionKeys)
#include "test_main_action_keys.moc"
