// The customers' credit and points rules, and every path that moves them: the till (a credit
// sale, a repayment from the change, a redemption), the credit book, and the master's route for
// a client's sale. A stored figure may carry a fraction of a rupiah (older files, a client's
// figures); what the customer is shown is whole rupiah, and paying it clears the debt.
#include "lan_lewat_server.h"
#include "core/database/database_helper.h"
#include "features/kasbon/controllers/kasbon_controller.h"
#include "features/lan/controllers/lan_routes.h"
#include "features/member/controllers/member_kredit.h"
#include "kredit_fixture.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "posting.h"
#include "test_env.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QtTest>

using KreditFixture::jualClient;
using KreditFixture::kasir;

namespace {

// Every helper below goes through the helper singleton's database, so it reads and writes the same
// store that TestEnv prepares and the code under test uses.
Database &db()
{
    return DatabaseHelper::instance().database();
}

// Inserts one customer for tenant T with the given credit and points, named "Bu " + id, category
// ECER. It starts with is_sync 1, so a test can tell that a change has reset it to 0.
void pelanggan(const QString &id, const QString &noWa, double kasbon, int poin)
{
    db().insert(QStringLiteral("table_member"), {{"id", id},
                                                 {"id_tenant", "T"},
                                                 {"id_device", "T-UTAMA"},
                                                 {"no_wa", noWa},
                                                 {"nama_member", "Bu " + id},
                                                 {"kategori_member", "ECER"},
                                                 {"kasbon_member", kasbon},
                                                 {"poin_member", poin},
                                                 {"updated_at", "2026-01-01T00:00:00.000"},
                                                 {"is_sync", 1}});
}

double kasbonOf(const QString &id)
{
    return db().scalar(QStringLiteral("SELECT kasbon_member FROM table_member WHERE id = ?"), {id}).toDouble();
}

int poinOf(const QString &id)
{
    return db().scalar(QStringLiteral("SELECT poin_member FROM table_member WHERE id = ?"), {id}).toInt();
}

// A fixed five turns of the event loop let the work queued after a posting, such as signals and
// snack messages, arrive before the test checks the table.
void drain()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

class TestMemberKredit : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // tersimpan is the stored credit, tambah the new credit from this sale, potong the amount
    // paid, baru the figure stored afterwards, tampil the whole rupiah shown, lebih the amount
    // over what is shown. For example, 1172.5 shows as 1173 and paying 1173 leaves 0, while paying
    // 1000 leaves 172.5 with its fraction kept.
    void rule_data()
    {
        QTest::addColumn<double>("tersimpan");
        QTest::addColumn<double>("tambah");
        QTest::addColumn<double>("potong");
        QTest::addColumn<double>("baru");
        QTest::addColumn<double>("tampil");
        QTest::addColumn<double>("lebih");
        QTest::newRow("lunas pas") << 5000.0 << 0.0 << 5000.0 << 0.0 << 5000.0 << 0.0;
        QTest::newRow("setengah ke atas, bayar yang tampil") << 1172.5 << 0.0 << 1173.0 << 0.0 << 1173.0 << 0.0;
        QTest::newRow("pecahan ke bawah, bayar yang tampil") << 1172.4 << 0.0 << 1172.0 << 0.0 << 1172.0 << 0.0;
        QTest::newRow("pecahan klien") << 30999.6 << 0.0 << 31000.0 << 0.0 << 31000.0 << 0.0;
        QTest::newRow("cicil sebagian tetap pecahan") << 1172.5 << 0.0 << 1000.0 << 172.5 << 1173.0 << 0.0;
        // 1174 against a shown 1173 is 1 over. baru still reads 0 here, so the refusal comes from
        // lebih and ditolak(), not from baru.
        QTest::newRow("lebih satu rupiah") << 1172.5 << 0.0 << 1174.0 << 0.0 << 1173.0 << 1.0;
        QTest::newRow("kasbon baru") << 1000.0 << 2500.0 << 0.0 << 3500.0 << 3500.0 << 0.0;
        // 0.5 + 2000 = 2000.5, shown as 2001, so paying 2001 clears both the old fraction and the
        // new credit.
        QTest::newRow("kasbon baru dan bayar semuanya") << 0.5 << 2000.0 << 2001.0 << 0.0 << 2001.0 << 0.0;
        // A stored figure below 0 counts as 0. Paying 1 against it, as in the next row, is 1 over.
        QTest::newRow("tersimpan di bawah 0 dari versi lama") << -0.5 << 0.0 << 0.0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("tersimpan di bawah 0, bayar") << -0.5 << 0.0 << 1.0 << 0.0 << 0.0 << 1.0;
        // An unreadable stored figure counts as 0, so a new credit of 500 alone becomes the stored
        // figure.
        QTest::newRow("tersimpan tak terbaca") << qQNaN() << 500.0 << 0.0 << 500.0 << 500.0 << 0.0;
    }

    // Alongside the table, checks that ditolak() holds exactly when something is over, and that
    // the new figure never drops below 0.
    void rule()
    {
        QFETCH(double, tersimpan);
        QFETCH(double, tambah);
        QFETCH(double, potong);
        QFETCH(double, baru);
        QFETCH(double, tampil);
        QFETCH(double, lebih);
        const MemberKredit::Kredit k = MemberKredit::kredit(tersimpan, tambah, potong);
        QCOMPARE(k.baru, baru);
        QCOMPARE(k.tampil, tampil);
        QCOMPARE(k.lebih, lebih);
        QCOMPARE(k.ditolak(), lebih > 0);
        QVERIFY(k.baru >= 0);
    }

    // Points are whole numbers. In "tukar basi", 30 are held but 35 are redeemed: the redemption
    // stops at 30, leaving only the 1 earned, and the 5 missing go to lebih.
    void pointsRule_data()
    {
        QTest::addColumn<qint64>("tersimpan");
        QTest::addColumn<qint64>("diperoleh");
        QTest::addColumn<qint64>("ditukar");
        QTest::addColumn<qint64>("baru");
        QTest::addColumn<qint64>("lebih");
        QTest::newRow("dapat poin") << qint64(5) << qint64(3) << qint64(0) << qint64(8) << qint64(0);
        QTest::newRow("tukar semua") << qint64(35) << qint64(0) << qint64(35) << qint64(0) << qint64(0);
        QTest::newRow("tukar dan dapat") << qint64(35) << qint64(2) << qint64(10) << qint64(27) << qint64(0);
        QTest::newRow("tukar basi") << qint64(30) << qint64(1) << qint64(35) << qint64(1) << qint64(5);
        QTest::newRow("tersimpan di bawah 0") << qint64(-4) << qint64(0) << qint64(0) << qint64(0) << qint64(0);
    }

    void pointsRule()
    {
        QFETCH(qint64, tersimpan);
        QFETCH(qint64, diperoleh);
        QFETCH(qint64, ditukar);
        QFETCH(qint64, baru);
        QFETCH(qint64, lebih);
        const MemberKredit::Poin p = MemberKredit::poin(tersimpan, diperoleh, ditukar);
        QCOMPARE(p.baru, baru);
        QCOMPARE(p.lebih, lebih);
    }

    // The same stored figures on each path: the figure shown clears them, a part leaves the
    // fraction, more than shown is refused (the till, the book) or cut to what is owed (the
    // master, where the client's sale has happened already). Never below 0, and every change
    // marks the customer as not uploaded yet.
    void everyPathClearsTheShownFigure_data()
    {
        // jalur names the path (the till, the credit book or the master), sisa is the credit
        // expected afterwards, and diterima says whether the payment is accepted.
        QTest::addColumn<QString>("jalur");
        QTest::addColumn<double>("tersimpan");
        QTest::addColumn<double>("bayar");
        QTest::addColumn<double>("sisa");
        QTest::addColumn<bool>("diterima");
        // All three paths get the same six rows, so a figure cleared on one path must be cleared
        // on the others.
        for (const char *jalur : {"kasir", "buku", "master"}) {
            const QString j = QString::fromLatin1(jalur);
            QTest::addRow("%s: 1.172,5 dibayar 1.173", jalur) << j << 1172.5 << 1173.0 << 0.0 << true;
            QTest::addRow("%s: 1.172,4 dibayar 1.172", jalur) << j << 1172.4 << 1172.0 << 0.0 << true;
            QTest::addRow("%s: 30.999,6 dibayar 31.000", jalur) << j << 30999.6 << 31000.0 << 0.0 << true;
            QTest::addRow("%s: 30.999,51 dibayar 31.000", jalur) << j << 30999.51 << 31000.0 << 0.0 << true;
            QTest::addRow("%s: 1.172,5 dicicil 1.000", jalur) << j << 1172.5 << 1000.0 << 172.5 << true;
            // 1174 is one more than the shown 1173. The master accepts it and stops the credit at
            // 0, while the till and the book refuse it and leave 1172.5 stored.
            const bool master = j == QLatin1String("master");
            QTest::addRow("%s: 1.172,5 dibayar 1.174", jalur) << j << 1172.5 << 1174.0 << (master ? 0.0 : 1172.5)
                                                              << master;
        }
    }

    void everyPathClearsTheShownFigure()
    {
        QFETCH(QString, jalur);
        QFETCH(double, tersimpan);
        QFETCH(double, bayar);
        QFETCH(double, sisa);
        QFETCH(bool, diterima);
        // A fresh environment for each row, so rows don't see each other's customers or postings.
        TestEnv env;
        pelanggan(QStringLiteral("dewi"), QStringLiteral("081111"), tersimpan, 0);
        // A bystander with 20.000 credit. Later checks confirm that only dewi's row moves.
        pelanggan(QStringLiteral("budi"), QStringLiteral("082222"), 20000, 0);
        // dewi's row is read before any payment and handed to the book path as the row on screen.
        const QVariantMap dewi = db().rawQuery(QStringLiteral("SELECT * FROM table_member WHERE id = 'dewi'")).first();

        if (jalur == QLatin1String("kasir")) {
            // A 5.000 sale paid with 5.000 + the repayment: the change repays the credit.
            kasir(QStringLiteral("dewi"), 5000, 5000 + bayar);
            // bayar is passed to posting with the sale. The return value shows whether the
            // checkout accepted it.
            QCOMPARE(posting(CheckoutService::instance(), false, bayar), diterima);
            drain();
        } else if (jalur == QLatin1String("buku")) {
            // The amount is typed as a whole number, which the whole-valued bayar figures in the
            // table allow. waitFor runs the coroutine to its end before the result is compared.
            KasbonController c;
            c.bayar.set(QString::number(qint64(bayar)));
            QCOMPARE(QCoro::waitFor(c.prosesBayarKasbon(dewi, tersimpan)), diterima);
        } else {
            // Stocks two items with 50 and 20 units before the client's sale is replayed on the
            // master for dewi's number 081111, paying bayar.
            LanFixture::barang(QStringLiteral("B1"), 50);
            LanFixture::barang(QStringLiteral("B2"), 20);
            const JawabanRute j =
                LanLewatServer::simpanTransaksi(jualClient(QStringLiteral("081111"), {}, 0, bayar, 0));
            // The master answers 200 even when the payment is over, because it cuts the payment
            // rather than refusing. On failure the body is printed.
            QVERIFY2(j.status == 200, j.body.constData());
        }
        QCOMPARE(kasbonOf(QStringLiteral("dewi")), sisa);
        QVERIFY(kasbonOf(QStringLiteral("dewi")) >= 0);
        // is_sync drops to 0 only when the payment went through. A refused payment leaves the row
        // marked as uploaded.
        QCOMPARE(db().scalar("SELECT is_sync FROM table_member WHERE id = 'dewi'").toInt(), diterima ? 0 : 1);
        // Nobody else moves.
        QCOMPARE(kasbonOf(QStringLiteral("budi")), 20000.0);
        QCOMPARE(db().scalar("SELECT is_sync FROM table_member WHERE id = 'budi'").toInt(), 1);
        // A refused payment must leave a snack message containing "melebihi", and the message
        // texts are printed if the check fails.
        if (!diterima)
            QVERIFY2(env.snackTexts().join('\n').contains(QStringLiteral("melebihi")),
                     qPrintable(env.snackTexts().join('\n')));
        // When the master cuts a payment over 1173, the console names the client's invoice.
        if (jalur == QLatin1String("master") && bayar > 1173)
            QVERIFY2(env.console.join('\n').contains(QStringLiteral("TRX-1700000000001")), qPrintable(env.console.join('\n')));
    }

    // The cashier saw 35 points taken off; another till redeemed 5 of them meanwhile. The sale
    // is refused with the stored points named, instead of posting another total unasked.
    void staleRedemptionAtTheTillIsRefused()
    {
        // A sale of 20.000 paid with 20.000 exactly. Redeeming 35 points brings the total to
        // 16.500, which is 100 rupiah a point, and redeeming 30 later gives 17.000.
        TestEnv env;
        pelanggan(QStringLiteral("dewi"), QStringLiteral("081111"), 0, 35);
        PosController *pos = kasir(QStringLiteral("dewi"), 20000, 20000);
        pos->pakaiPoin.set(true);
        pos->poinDitukarController.set(QStringLiteral("35"));
        QCOMPARE(pos->grandTotal(), 16500.0);
        // Stands in for the other till's redemption by lowering the stored points to 30 behind the
        // open sale.
        db().execute(QStringLiteral("UPDATE table_member SET poin_member = 30 WHERE id = 'dewi'"));
        // Counts the refusal signal, which must fire once for the stale redemption.
        QSignalSpy ditolak(CheckoutService::instance(), &CheckoutService::transaksiDitolak);

        QVERIFY(!posting(CheckoutService::instance(), false, 0));
        drain();
        QCOMPARE(ditolak.count(), 1);
        QVERIFY2(env.hasSnack(QStringLiteral("Peringatan"),
                              QStringLiteral("Tukar poin ditolak: Poin member tinggal 30, tidak cukup untuk ditukar 35.")),
                 qPrintable(env.snackTexts().join('\n')));
        // Nothing is written for the refused sale: no transaction row, and the points stay at 30.
        QCOMPARE(db().scalar("SELECT COUNT(*) FROM table_transaksi").toInt(), 0);
        QCOMPARE(poinOf(QStringLiteral("dewi")), 30);
        // The till shows the stored points now.
        QCOMPARE(pos->selectedMember.get().value("poin_member").toInt(), 30);

        // Redeeming what is held goes through, at the figures the cashier sees.
        pos->poinDitukarController.set(QStringLiteral("30"));
        QCOMPARE(pos->grandTotal(), 17000.0);
        QVERIFY(posting(CheckoutService::instance(), false, 0));
        drain();
        QCOMPARE(poinOf(QStringLiteral("dewi")), 0);
        QCOMPARE(db().scalar("SELECT grand_total FROM table_transaksi").toDouble(), 17000.0);
    }

    // A client redeemed more than the master holds: the points stop at 0, and the owner reads
    // once which invoice it was.
    void excessRedemptionOfAClientIsReported()
    {
        // M1 holds 5 points and the client's sale redeems 8. The points stop at 0, and the 3 not
        // covered are named in exactly one console line, together with the invoice, and in one
        // snack message.
        TestEnv env;
        LanFixture::toko(); // M1 holds 5 points
        const JawabanRute j =
            LanLewatServer::simpanTransaksi(jualClient(QStringLiteral("081111"), {}, 0, 0, -8));
        QVERIFY2(j.status == 200, j.body.constData());
        QCOMPARE(poinOf(QStringLiteral("M1")), 0);
        const QStringList baris = env.console.filter(QStringLiteral("tukar poin"));
        QCOMPARE(baris.size(), 1);
        QVERIFY2(baris.first().contains(QStringLiteral("TRX-1700000000001")) && baris.first().contains(QStringLiteral("3 poin")),
                 qPrintable(baris.first()));
        QCOMPARE(env.snackTexts().filter(QStringLiteral("Poin Client Melebihi Sisa")).size(), 1);
    }

    // The number the cashier chose decides; the row id only picks among the rows of that number.
    void theSalesNumberWinsOverTheRowId_data()
    {
        // kena is the row that should take the 5.000 credit. M1 belongs to 081111, so a sale to
        // 082222 still lands on M2. M3 is one of the 081111 rows, so it is kept. With no id, the
        // oldest row of the number, M1, takes it. An unknown id falls back to the number's row.
        QTest::addColumn<QString>("noWa");
        QTest::addColumn<QString>("idBaris");
        QTest::addColumn<QString>("kena");
        QTest::newRow("id milik nomor lain") << "082222" << "M1" << "M2";
        QTest::newRow("id di antara pemilik nomor") << "081111" << "M3" << "M3";
        QTest::newRow("tanpa id: yang tertua") << "081111" << "" << "M1";
        QTest::newRow("id tak dikenal") << "082222" << "M9" << "M2";
    }

    void theSalesNumberWinsOverTheRowId()
    {
        QFETCH(QString, noWa);
        QFETCH(QString, idBaris);
        QFETCH(QString, kena);
        TestEnv env;
        LanFixture::toko(); // M1 081111 (10.000), M2 082222 (0)
        // Adds a second row for 081111, so the number alone matches two customers.
        LanFixture::member(QStringLiteral("M3"), QStringLiteral("081111"), 0, 0);
        const QHash<QString, double> sebelum{{"M1", 10000}, {"M2", 0}, {"M3", 0}};
        const JawabanRute j = LanLewatServer::simpanTransaksi(jualClient(noWa, idBaris, 5000, 0, 0));
        QVERIFY2(j.status == 200, j.body.constData());
        // Every row is checked, not only the target, so a credit landing on two rows, or on the
        // wrong one, fails.
        for (auto it = sebelum.begin(); it != sebelum.end(); ++it)
            QCOMPARE(kasbonOf(it.key()), it.value() + (it.key() == kena ? 5000 : 0));
    }
};

QTEST_MAIN(TestMemberKredit)
#include "test_member_kredit.moc"
