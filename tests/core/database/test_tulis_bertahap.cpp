// A large write in short steps (TulisBertahap): the step that takes out what the run did not
// write looks at a bounded stretch of the table, however much of it the run rewrote; the steps
// that take a run back or empty its record end it whole, however slowly each one runs.
#include "core/database/database_helper.h"
#include "core/database/tulis_bertahap.h"
#include "test_env.h"

#include <QtTest>

namespace {

Database &db()
{
    return DatabaseHelper::instance().database();
}

QString goods()
{
    return db()
        .scalar("SELECT group_concat(s, ';') FROM (SELECT id || '/' || nama_barang AS s FROM table_barang "
                "ORDER BY 1)")
        .toString();
}

// The goods and their units, as one text.
QString goodsAndUnits()
{
    return goods() + QLatin1Char('\n') +
           db().scalar("SELECT group_concat(s, ';') FROM (SELECT id || '/' || id_barang || '/' || barcode AS s "
                       "FROM table_kemasan ORDER BY 1)")
               .toString();
}

const QString kTulisKemasan =
    QStringLiteral("INSERT OR REPLACE INTO table_kemasan (id, id_tenant, id_device, id_barang, "
                   "nama_kemasan, faktor_konversi, barcode) VALUES (?, 't', 'd', ?, 'DUS', 12, ?)");

const QString kTulisBarang = QStringLiteral("INSERT OR REPLACE INTO table_barang (id, id_tenant, id_device, kode_item, "
                                            "nama_barang, satuan_dasar) VALUES (?, 't', 'd', ?, ?, 'PCS')");

} // namespace

class TestTulisBertahap : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        TulisBertahap::setBarisPerBatchUntukUji(0);
        TulisBertahap::setJedaLangkahUntukUji(0);
    }

    void stalledStepsStillEndTheRunWhole_data()
    {
        QTest::addColumn<bool>("kept");
        QTest::addColumn<int>("stallMs");
        QTest::newRow("taken back") << false << 0;
        QTest::newRow("taken back, every step stalled") << false << TulisBertahap::kLanjutMs + 10;
        QTest::newRow("kept") << true << 0;
        QTest::newRow("kept, every step stalled") << true << TulisBertahap::kLanjutMs + 10;
    }

    // A run replaced goods and their units, wrote new ones and took others out. Its end, in
    // steps that each stall past their time before they start (a loaded machine): taken back,
    // the goods and units are exactly as before; kept, exactly as after; either way no record
    // is left.
    void stalledStepsStillEndTheRunWhole()
    {
        QFETCH(bool, kept);
        QFETCH(int, stallMs);
        TestEnv env;
        Database &d = db();
        TulisBertahap::setBarisPerBatchUntukUji(4);
        for (int i = 0; i < 10; ++i) {
            const QString id = QStringLiteral("g%1").arg(i);
            d.execute(kTulisBarang, {id, QStringLiteral("K") + id, QStringLiteral("Lama ") + id});
            d.execute(kTulisKemasan, {id + QStringLiteral("k"), id, QStringLiteral("L") + id});
        }
        const QString before = goodsAndUnits();
        const TulisBertahap run(QStringLiteral("uji"),
                                {QStringLiteral("table_barang"), QStringLiteral("table_kemasan")});
        run.buka(d);
        int nomor = 0;
        TulisBertahap::batch(d, "uji", ++nomor, [&] {
            for (int i = 0; i < 5; ++i) {
                for (const QString &id : {QStringLiteral("g%1").arg(i), QStringLiteral("n%1").arg(i)}) {
                    run.tulis(d, 0, id, kTulisBarang, {id, QStringLiteral("K") + id, QStringLiteral("Baru ") + id});
                    run.tulis(d, 1, id + QStringLiteral("k"), kTulisKemasan,
                              {id + QStringLiteral("k"), id, QStringLiteral("B") + id});
                }
            }
        });
        // Units before their goods, as the writers take them out.
        for (int t = 1; t >= 0; --t) {
            qint64 dari = 0;
            while (dari >= 0)
                TulisBertahap::batch(d, "uji", ++nomor,
                                     [&] { dari = run.singkirkan(d, t, QStringLiteral("id LIKE 'g%'"), dari); });
        }
        const QString after = goodsAndUnits();
        QCOMPARE(d.scalar("SELECT COUNT(*) FROM table_barang").toInt(), 10);
        QCOMPARE(d.scalar("SELECT COUNT(*) FROM table_kemasan").toInt(), 10);
        if (kept)
            d.transaction([&] { TulisBertahap::tandaiSelesai(d); });

        TulisBertahap::setJedaLangkahUntukUji(stallMs);
        TulisBertahap::selesaikanSisa(d);
        QCOMPARE(goodsAndUnits(), kept ? after : before);
        QVERIFY(!TulisBertahap::adaYangTerbuka(d));
        QCOMPARE(d.scalar("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE 'tulis_bertahap%'").toInt(), 0);
    }

    // The run rewrote the goods whole and two goods came in meanwhile, past its rows: each
    // step looks at no more than its share of rows (the first step before reaching them), and
    // the steps together take out exactly those two.
    void singkirkanLooksAtABoundedStretch()
    {
        TestEnv env;
        Database &d = db();
        constexpr int kBaris = 20;
        constexpr int kGoods = 600;
        TulisBertahap::setBarisPerBatchUntukUji(kBaris);
        const TulisBertahap run(QStringLiteral("uji"), {QStringLiteral("table_barang")});
        run.buka(d);
        int nomor = 0;
        TulisBertahap::batch(d, "uji", ++nomor, [&] {
            for (int i = 0; i < kGoods; ++i) {
                const QString id = QStringLiteral("n%1").arg(i);
                run.tulis(d, 0, id, kTulisBarang, {id, QStringLiteral("K") + id, QStringLiteral("Baru ") + id});
            }
            for (const char *id : {"x1", "x2"})
                d.execute(kTulisBarang, {id, QStringLiteral("K%1").arg(id), QStringLiteral("Datang %1").arg(id)});
        });
        const qint64 batasPertama = d.scalar("SELECT rowid FROM table_barang ORDER BY rowid LIMIT 1 OFFSET ?",
                                             {TulisBertahap::barisLihatPerBatch() - 1})
                                        .toLongLong();
        qint64 dari = 0;
        QList<qint64> langkah;
        while (dari >= 0 && langkah.size() < 1000) {
            TulisBertahap::batch(d, "uji", ++nomor, [&] { dari = run.singkirkan(d, 0, QStringLiteral("1"), dari); });
            langkah << dari;
        }
        QVERIFY2(langkah.first() >= 0 && langkah.first() <= batasPertama,
                 qPrintable(QStringLiteral("first step went on from rowid %1").arg(langkah.first())));
        QVERIFY2(langkah.size() >= kGoods / TulisBertahap::barisLihatPerBatch(),
                 qPrintable(QString::number(langkah.size())));
        QCOMPARE(d.scalar("SELECT COUNT(*) FROM table_barang WHERE id LIKE 'x%'").toInt(), 0);
        QCOMPARE(d.scalar("SELECT COUNT(*) FROM table_barang WHERE id LIKE 'n%'").toInt(), kGoods);
        d.transaction([&] { TulisBertahap::tandaiSelesai(d); });
        TulisBertahap::selesaikanSisa(d);
        QVERIFY(!TulisBertahap::adaYangTerbuka(d));
        QCOMPARE(d.scalar("SELECT COUNT(*) FROM table_barang").toInt(), kGoods);
    }
};

QTEST_GUILESS_MAIN(TestTulisBertahap)
#include "test_tulis_bertahap.moc"
