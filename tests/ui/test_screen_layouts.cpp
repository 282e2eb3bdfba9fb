// Every everyday screen and dialog at the two common shop screen sizes: nothing outside the
// window, nothing cut by a parent or hidden behind a scroll bar, every text whole. With
// TENDREL_SCREENS_DIR set it also writes a picture of each (`make screens`).
#include "screen_cases.h"
#include "test_env.h"

#include <QApplication>
#include <QDir>
#include <QtTest>

class TestScreenLayouts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void laidOutWhole_data();
    void laidOutWhole();

private:
    QString m_dir;
};

void TestScreenLayouts::initTestCase()
{
    ScreenCases::prepareApp();
    m_dir = qEnvironmentVariable("TENDREL_SCREENS_DIR");
    if (!m_dir.isEmpty()) {
        QDir().mkpath(m_dir);
        qInfo().noquote() << "Gambar layar ditulis ke" << QDir(m_dir).absolutePath();
    }
}

void TestScreenLayouts::laidOutWhole_data()
{
    QTest::addColumn<QString>("layar");
    QTest::addColumn<QSize>("ukuran");
    for (const QString &name : ScreenCases::names())
        for (const QSize &size : ScreenCases::sizes())
            QTest::newRow(qPrintable(QStringLiteral("%1-%2x%3").arg(name).arg(size.width()).arg(size.height())))
                << name << size;
}

void TestScreenLayouts::laidOutWhole()
{
    QFETCH(QString, layar);
    QFETCH(QSize, ukuran);
    TestEnv env;
    ScreenCases::Shown shown = ScreenCases::show(layar, ukuran);
    QVERIFY2(shown.window, "the screen was not built");
    if (!m_dir.isEmpty())
        QVERIFY(ScreenCases::picture(shown, ukuran)
                    .save(QDir(m_dir).filePath(
                        QStringLiteral("%1-%2x%3.png").arg(layar).arg(ukuran.width()).arg(ukuran.height()))));
    QStringList faults = LayoutCheck::faults(shown.window, shown.options);
    if (layar.startsWith(QStringLiteral("pesan-")))
        faults << LayoutCheck::messageFaults(shown.message, shown.window, shown.under);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

int main(int argc, char **argv)
{
    ScreenCases::prepareScreens();
    QApplication app(argc, argv);
    TestScreenLayouts t;
    return QTest::qExec(&t, argc, argv);
}

#include "test_screen_layouts.moc"
