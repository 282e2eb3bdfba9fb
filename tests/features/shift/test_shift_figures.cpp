// The running summary, expected drawer cash, summary lines and breakdown of one shift.
#include "test_env.h"
#include "test_shift_fixture.h"

#include <QtTest>

namespace {

// Flattens each summary line into "label = value" plus a marker for bold, for the main line and
// for a valid colour's name, so a whole list of lines can be checked with one string-list
// comparison.
QStringList teksBaris(const QList<ShiftBaris> &baris)
{
    QStringList out;
    for (const ShiftBaris &b : baris)
        out << b.label + QStringLiteral(" = ") + b.nilai + (b.tebal ? QStringLiteral(" [tebal]") : QString()) +
                   (b.utama ? QStringLiteral(" [utama]") : QString()) +
                   (b.warna.isValid() ? QStringLiteral(" [") + b.warna.name() + QStringLiteral("]") : QString());
    return out;
}

// Budi's shift from 10:00 to 12:00 with sales, repayments and expenses around its window.
QVariantMap isiShiftBudi()
{
    // The fixture's shift is closed at 12:00, so that instant is its window's end; sales at
    // 12:00:00.000 count and those at 12:00:00.001 do not.
    const QVariantMap row = fx::shift({{"waktu_tutup", fx::t("12:00")}, {"status", "TUTUP"}});
    fx::member("0811", "Sari");
    // Total 100 000, paid 150 000, change 40 000: 110 000 reaches the drawer, 10 000 more than the
    // sale, and that surplus is the member's instalment.
    fx::jual("Budi", fx::t("10:30"), 100000, 150000, 40000, "Sari", "0811");   // instalment of 10 000
    fx::jual("Budi", fx::t("11:00"), 100000, 30000, 0);                        // 70 000 on credit
    fx::jual("Budi", fx::t("12:00"), 50000, 50000, 0);                         // on the closing instant
    fx::jual("Budi", fx::t("09:59", "59.999"), 70000, 70000, 0);               // before the window
    fx::jual("Budi", fx::t("12:00", "00.001"), 70000, 70000, 0);               // after it
    fx::jual("Ani", fx::t("10:45"), 80000, 80000, 0);                          // another cashier's sale
    // The last argument is the deletion time; a deleted sale is left out even though it falls
    // inside the window.
    fx::jual("Budi", fx::t("10:50"), 90000, 90000, 0, {}, {}, fx::t("11:10")); // deleted
    fx::bayarKasbon(fx::t("10:15"), 25000, "0811", "KSB-01");
    // Still counted in the totals although no member has this number; the breakdown keeps the
    // number and leaves the name empty.
    fx::bayarKasbon(fx::t("11:30"), 5000, "0899", "KSB-02"); // the customer no longer exists
    fx::bayarKasbon(fx::t("12:01"), 9000, "0811", "KSB-03");
    fx::pengeluaran(fx::t("10:20"), 20000, "Plastik");
    fx::pengeluaran(fx::t("10:40"), 7000, "Batal", fx::t("10:41"));
    fx::pengeluaran(fx::t("09:00"), 3000, "Kemarin");
    return row;
}

} // namespace

class TestShiftFigures : public QObject {
    Q_OBJECT

private slots:
    // With no activity, every summary key must still be present as zero, not missing, and the
    // expected cash equals the opening cash alone.
    void emptyShiftHasOnlyItsOpeningCash()
    {
        TestEnv env;
        const QVariantMap row = fx::shift({{"kas_awal", 150000.0}});
        const QVariantMap r = ShiftService::hitungRingkasan(row, fx::t("18:00"));
        for (const char *k : {"jml", "omzet", "kas", "kasbon_baru", "bayar_kasbon", "pengeluaran"}) {
            QVERIFY2(r.contains(QLatin1String(k)), k);
            QCOMPARE(r.value(QLatin1String(k)).toDouble(), 0.0);
        }
        QCOMPARE(ShiftService::kasSeharusnya(r, 150000), 150000.0);
        // Arguments run count, repayments, opening cash, new credit, turnover, expenses, expected
        // cash, sale cash, the order used again below.
        const auto baris = ShiftService::barisHitung(0, 0, 150000, 0, 0, 0, 150000, 0);
        QCOMPARE(baris.at(1).nilai, QStringLiteral("- Rp 0"));
        QCOMPARE(baris.at(5).nilai, QStringLiteral("- Rp 0"));
        QVERIFY(!baris.at(1).warna.isValid());
        QVERIFY(!baris.at(5).warna.isValid());
        const auto kosong = ShiftService::rincian(row);
        // The breakdown always returns these four lists, in key order, even when each one is
        // empty.
        QCOMPARE(kosong.keys(), (QStringList{"bayar_kasbon", "cicilan", "kasbon_baru", "pengeluaran"}));
        for (const auto &list : kosong)
            QVERIFY(list.isEmpty());
    }

    void summaryCountsTheWindowOnly()
    {
        TestEnv env;
        const QVariantMap row = isiShiftBudi();
        // In window: the 10:30, 11:00 and 12:00 sales, giving 3 sales and turnover 250 000; cash
        // 110 000 + 30 000 + 50 000 = 190 000; repayments 25 000 + 5 000 = 30 000; expenses 20 000
        // only.
        const QVariantMap r = ShiftService::hitungRingkasan(row, fx::t("12:00"));
        QCOMPARE(r.value("jml").toDouble(), 3.0);
        QCOMPARE(r.value("omzet").toDouble(), 250000.0);
        QCOMPARE(r.value("kas").toDouble(), 190000.0);
        QCOMPARE(r.value("kasbon_baru").toDouble(), 70000.0);
        QCOMPARE(r.value("bayar_kasbon").toDouble(), 30000.0);
        QCOMPARE(r.value("pengeluaran").toDouble(), 20000.0);
        // 100 000 opening + 190 000 sale cash + 30 000 repayments − 20 000 expenses = 300 000.
        QCOMPARE(ShiftService::kasSeharusnya(r, 100000), 300000.0);
        // No query failed, so no failure warning was logged.
        QVERIFY(env.console.filter("query ringkasan").isEmpty());
    }

    void summaryLinesOfTheFixture()
    {
        TestEnv env;
        const QVariantMap row = isiShiftBudi();
        const QVariantMap r = ShiftService::hitungRingkasan(row, fx::t("12:00"));
        const auto baris = ShiftService::barisHitung(int(r.value("jml").toDouble()), r.value("bayar_kasbon").toDouble(),
                                                     100000, r.value("kasbon_baru").toDouble(),
                                                     r.value("omzet").toDouble(), r.value("pengeluaran").toDouble(),
                                                     ShiftService::kasSeharusnya(r, 100000), r.value("kas").toDouble());
        // Tunai 190 000 = 250 000 − 70 000 + 10 000 instalment; shift income 200 000 = 190 000 +
        // 30 000 − 20 000; drawer 300 000 adds the 100 000 opening cash.
        QCOMPARE(teksBaris(baris), (QStringList{
                                       "Omzet penjualan (3 transaksi) = Rp 250.000",
                                       "- Dijual secara kasbon (tidak masuk laci) = - Rp 70.000 [#d32f2f]",
                                       "+ Cicilan kasbon dibayar saat transaksi = Rp 10.000",
                                       "= Tunai dari transaksi = Rp 190.000 [tebal]",
                                       "+ Pembayaran kasbon (menu Kasbon) = Rp 30.000",
                                       "- Pengeluaran laci = - Rp 20.000 [#d32f2f]",
                                       "= Pendapatan tunai shift (tanpa modal) = Rp 200.000 [tebal]",
                                       "+ Modal awal (kas awal) = Rp 100.000",
                                       "UANG CASH SEHARUSNYA DI LACI = Rp 300.000 [tebal] [utama]",
                                   }));
    }

    void breakdownOfTheFixture()
    {
        TestEnv env;
        const auto d = ShiftService::rincian(isiShiftBudi());

        const auto kasbon = d.value("kasbon_baru");
        QCOMPARE(kasbon.size(), 1);
        QCOMPARE(kasbon[0].value("nominal").toDouble(), 70000.0);
        QCOMPARE(kasbon[0].value("tanggal").toString(), fx::t("11:00"));
        // The credit sale had no member, so its name stays null rather than becoming an empty
        // string.
        QVERIFY(kasbon[0].value("nama_member").isNull());

        const auto cicilan = d.value("cicilan");
        QCOMPARE(cicilan.size(), 1);
        QCOMPARE(cicilan[0].value("nominal").toDouble(), 10000.0);
        QCOMPARE(cicilan[0].value("nama_member").toString(), QStringLiteral("Sari"));
        QVERIFY(!cicilan[0].value("no_faktur").toString().isEmpty());

        const auto bayar = d.value("bayar_kasbon");
        // Only KSB-01 and KSB-02 fall in the window, listed by time; KSB-03 at 12:01 is after the
        // close.
        QCOMPARE(bayar.size(), 2);
        QCOMPARE(bayar[0].value("no_ref").toString(), QStringLiteral("KSB-01"));
        QCOMPARE(bayar[0].value("nama_member").toString(), QStringLiteral("Sari"));
        QCOMPARE(bayar[0].value("nominal").toDouble(), 25000.0);
        QCOMPARE(bayar[0].value("tanggal").toString(), fx::t("10:15"));
        QCOMPARE(bayar[1].value("id_member").toString(), QStringLiteral("0899"));
        QVERIFY(bayar[1].value("nama_member").toString().isEmpty());

        const auto keluar = d.value("pengeluaran");
        QCOMPARE(keluar.size(), 1);
        QCOMPARE(keluar[0].value("keterangan").toString(), QStringLiteral("Plastik"));
        QCOMPARE(keluar[0].value("nominal").toDouble(), 20000.0);
        QCOMPARE(keluar[0].value("tanggal").toString(), fx::t("10:20"));
    }

    // Two customers on one number (a pairing or a download can leave them so): a repayment in
    // the book is listed under the customer it was for; an older row, which holds only the
    // number, under the first live customer with it.
    void repaymentIsListedUnderTheCustomerItWasFor()
    {
        TestEnv env;
        const QVariantMap row = fx::shift({{"waktu_tutup", fx::t("12:00")}, {"status", "TUTUP"}});
        fx::member("0811", "Dewi Lestari");
        const QString cabang = fx::member("0811", "Dewi L. (cabang)");
        // The last argument ties the repayment to one customer record; KSB-02 below carries only
        // the number.
        fx::bayarKasbon(fx::t("10:15"), 25000, "0811", "KSB-01", cabang);
        fx::bayarKasbon(fx::t("10:30"), 5000, "0811", "KSB-02");
        // Removing that record afterwards must not move KSB-01 or KSB-03, which name it, while
        // KSB-02 falls to the first customer still live.
        fx::db().execute("UPDATE table_member SET deleted_at = ? WHERE id = ?", {fx::t("11:00"), cabang});
        fx::bayarKasbon(fx::t("11:15"), 7000, "0811", "KSB-03", cabang);
        const auto bayar = ShiftService::rincian(row).value("bayar_kasbon");
        QStringList seen;
        for (const QVariantMap &b : bayar)
            seen << b.value("no_ref").toString() + " " + b.value("nama_member").toString();
        QCOMPARE(seen, (QStringList{"KSB-01 Dewi L. (cabang)", "KSB-02 Dewi Lestari", "KSB-03 Dewi L. (cabang)"}));
    }

    void breakdownOfAnOpenShiftRunsToNow()
    {
        TestEnv env;
        // Without a closing time, both the breakdown and the summary called with no end time run
        // up to the present, so an expense after this opening is counted.
        const QVariantMap row = fx::shift({{"waktu_buka", "2020-01-01T08:00:00.000"}});
        fx::pengeluaran(fx::t("10:20"), 20000, "Plastik");
        QCOMPARE(ShiftService::rincian(row).value("pengeluaran").size(), 1);
        QCOMPARE(ShiftService::hitungRingkasan(row).value("pengeluaran").toDouble(), 20000.0);
    }

    void clientShiftListsNoneOfTheMastersDrawer()
    {
        TestEnv env;
        QVariantMap row = isiShiftBudi();
        // A shift from a LAN client lists its own sales, but repayments and expenses belong to the
        // master's drawer and are left out.
        row.insert("sumber", "LAN");
        const auto d = ShiftService::rincian(row);
        QCOMPARE(d.value("kasbon_baru").size(), 1);
        QCOMPARE(d.value("cicilan").size(), 1);
        QVERIFY(d.value("bayar_kasbon").isEmpty());
        QVERIFY(d.value("pengeluaran").isEmpty());
    }

    void salesTableWithoutDeletedAtUsesTheSecondForm()
    {
        TestEnv env;
        const QVariantMap row = fx::shift();
        fx::jual("Budi", fx::t("10:30"), 100000, 30000, 0);
        // With the deletion column gone, both figures still come out through the other query form,
        // and no failure is logged.
        fx::db().execute("ALTER TABLE table_transaksi DROP COLUMN deleted_at");
        const QVariantMap r = ShiftService::hitungRingkasan(row, fx::t("12:00"));
        QCOMPARE(r.value("jml").toDouble(), 1.0);
        QCOMPARE(r.value("kasbon_baru").toDouble(), 70000.0);
        QCOMPARE(ShiftService::rincian(row).value("kasbon_baru").size(), 1);
        QVERIFY(env.console.filter("query ringkasan").isEmpty());
    }

    void aFailingQueryCountsAsZeroAndTheRestStands()
    {
        TestEnv env;
        const QVariantMap row = fx::shift();
        fx::jual("Budi", fx::t("10:30"), 40000, 40000, 0);
        fx::bayarKasbon(fx::t("10:40"), 15000, "0811", "KSB-1");
        // Only the expense query now fails; it counts as zero while the sale's 40 000 and the
        // repayment's 15 000 are still read.
        fx::db().execute("DROP TABLE table_pengeluaran");
        const QVariantMap r = ShiftService::hitungRingkasan(row, fx::t("12:00"));
        QCOMPARE(r.value("pengeluaran").toDouble(), 0.0);
        QCOMPARE(r.value("kas").toDouble(), 40000.0);
        QCOMPARE(r.value("bayar_kasbon").toDouble(), 15000.0);
        // Exactly one warning, which names the failing table and ends with the closing bracket.
        const QStringList log = env.console.filter("⚠️ Shift: query ringkasan gagal (");
        QCOMPARE(log.size(), 1);
        QVERIFY(log.first().contains("table_pengeluaran"));
        QVERIFY(log.first().endsWith(")"));

        const auto d = ShiftService::rincian(row);
        QVERIFY(d.value("pengeluaran").isEmpty());
        QCOMPARE(d.value("bayar_kasbon").size(), 1);

        // the close still stores what could be read
        const QVariantMap closed = ShiftService::tutupShift("", row.value("id").toString(), 0, 155000);
        QCOMPARE(closed.value("kas_seharusnya").toDouble(), 155000.0);
        QCOMPARE(closed.value("pengeluaran").toDouble(), 0.0);
    }

    // Instalment = cash − (turnover − credit), shown as zero when the result is below one rupiah:
    // 110 000 − 100 000 = 10 000; 25 000 − 30 000 = −5 000 shows Rp 0; 0.4 shows Rp 0.
    void instalmentLine_data()
    {
        QTest::addColumn<double>("omzet");
        QTest::addColumn<double>("kasbon");
        QTest::addColumn<double>("kas");
        QTest::addColumn<QString>("nilai");
        QTest::newRow("paid exactly") << 100000.0 << 0.0 << 100000.0 << "Rp 0";
        QTest::newRow("instalment") << 100000.0 << 0.0 << 110000.0 << "Rp 10.000";
        QTest::newRow("credit") << 100000.0 << 70000.0 << 30000.0 << "Rp 0";
        QTest::newRow("rounding remainder") << 100000.0 << 0.0 << 100000.4 << "Rp 0";
        QTest::newRow("change on a credit sale") << 100000.0 << 70000.0 << 25000.0 << "Rp 0";
    }

    void instalmentLine()
    {
        QFETCH(double, omzet);
        QFETCH(double, kasbon);
        QFETCH(double, kas);
        QFETCH(QString, nilai);
        QCOMPARE(ShiftService::barisHitung(1, 0, 0, kasbon, omzet, 0, 0, kas).at(2).nilai, nilai);
    }

    void linesOfAStoredRow()
    {
        TestEnv env;
        // A stored row is rebuilt into lines without touching the database.
        const QVariantMap row{{"jml_transaksi", 4},         {"bayar_kasbon", 5000.0},   {"kas_awal", 50000.0},
                              {"kasbon_baru", 0.0},         {"omzet", 120000.0},        {"pengeluaran", 10000.0},
                              {"kas_seharusnya", 165000.0}, {"kas_penjualan", 120000.0}};
        const auto baris = ShiftService::barisHitungDariRow(row);
        QCOMPARE(baris.size(), 9);
        QCOMPARE(baris[0].label, QStringLiteral("Omzet penjualan (4 transaksi)"));
        // Shift income 120 000 sale cash + 5 000 repayments − 10 000 expenses = 115 000, and the
        // last line shows the stored 165 000 as is.
        QCOMPARE(baris[6].nilai, QStringLiteral("Rp 115.000"));
        QCOMPARE(baris[8].nilai, QStringLiteral("Rp 165.000"));

        QVariantMap tanpaJumlah = row;
        // A null count drops the bracketed number from the first label.
        tanpaJumlah.insert("jml_transaksi", QVariant());
        QCOMPARE(ShiftService::barisHitungDariRow(tanpaJumlah)[0].label, QStringLiteral("Omzet penjualan"));
    }
};

// Generates the main function that runs every private slot above as a test.
QTEST_MAIN(TestShiftFigures)
#include "test_shift_figures.moc"
