// A client's sale applied on the master while its customer list, its credit book and its
// goods list are open: each list takes only the rows the sale changed, and ends up exactly as
// a full fetch would give it — the same rows, the same values, in the same order.
#include "lan_lewat_server.h"
#include "features/kasbon/controllers/kasbon_controller.h"
#include "features/lan/controllers/lan_routes.h"
#include "features/member/controllers/member_controller.h"
#include "features/product/controllers/product_controller.h"
#include "lan_fixture.h"
#include "platform/registry.h"
#include "test_env.h"

#include <QAbstractItemModelTester>
#include <QScopeGuard>
#include <QThread>
#include <QtTest>

#include <atomic>

using namespace LanFixture;

namespace {

// barang() names the good after its id, so the name is overwritten afterwards. The lists sort and
// search on that name.
void barangBernama(const QString &id, const QString &nama, double stok)
{
    barang(id, stok);
    db().execute(QStringLiteral("UPDATE table_barang SET nama_barang = ? WHERE id = ?"), {nama, id});
}

// Starts with zero points, then the name that member() built from the id is replaced.
void memberBernama(const QString &id, const QString &nama, const QString &noWa, double kasbon)
{
    member(id, noWa, kasbon, 0);
    db().execute(QStringLiteral("UPDATE table_member SET nama_member = ? WHERE id = ?"), {nama, id});
}

// Goods on every side of the low-stock bounds, two goods and two customers sharing a name.
void tokoKecil()
{
    barangBernama(QStringLiteral("K1"), QStringLiteral("KOPI SUSU"), 10);
    barangBernama(QStringLiteral("T1"), QStringLiteral("TEH MANIS"), 6);
    barangBernama(QStringLiteral("T2"), QStringLiteral("TEH TAWAR"), 3);
    barangBernama(QStringLiteral("G1"), QStringLiteral("GULA PASIR"), 1);
    barangBernama(QStringLiteral("M1"), QStringLiteral("MIE GORENG"), 4);
    barangBernama(QStringLiteral("M2"), QStringLiteral("MIE GORENG"), 2);
    // A1 starts with no stock at all.
    barangBernama(QStringLiteral("A1"), QStringLiteral("AIR MINERAL"), 0);
    memberBernama(QStringLiteral("U1"), QStringLiteral("Ani"), QStringLiteral("0811"), 0);
    memberBernama(QStringLiteral("U2"), QStringLiteral("Budi"), QStringLiteral("0812"), 5000);
    memberBernama(QStringLiteral("U3"), QStringLiteral("Citra"), QStringLiteral("0813"), 2000);
    memberBernama(QStringLiteral("U4"), QStringLiteral("Dewi"), QStringLiteral("0814"), 0);
    memberBernama(QStringLiteral("U5"), QStringLiteral("Eka"), QStringLiteral("0815"), 1000);
    memberBernama(QStringLiteral("U6"), QStringLiteral("Eka"), QStringLiteral("0816"), 3000);
}

// Builds sale number ke, e.g. ke=2 gives id TRX-ID-2 and invoice TRX-1700000000002. It has one
// line per entry of potong, and the same map is used as the stock to deduct. An empty noWa posts
// no customer, and selaraskan then makes the totals follow the lines.
QByteArray penjualan(int ke, const QJsonObject &potong, const QString &noWa, double tambahKasbon, double potongKasbon,
                     int netPoin)
{
    const QString id = QStringLiteral("TRX-ID-%1").arg(ke);
    QJsonObject body = jual(id, QStringLiteral("TRX-170000000000%1").arg(ke));
    QJsonArray detailBaris;
    int n = 0;
    for (auto it = potong.begin(); it != potong.end(); ++it)
        detailBaris.append(detail(id, id + QStringLiteral("-D%1").arg(++n), it.key(), it.value()));
    body[QStringLiteral("detail_transaksi")] = detailBaris;
    body[QStringLiteral("stok_potong")] = potong;
    body[QStringLiteral("id_member")] = noWa.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(noWa);
    body[QStringLiteral("tambah_kasbon")] = tambahKasbon;
    body[QStringLiteral("potong_kasbon")] = potongKasbon;
    body[QStringLiteral("net_poin")] = netPoin;
    selaraskan(body);
    return bytes(body);
}

// True when some statement starts with the given prefix and is not narrowed to one row by id or by
// no_wa, which marks a read of the whole list.
bool bacaPenuh(const QStringList &sql, const char *awal)
{
    for (const QString &s : sql)
        if (s.startsWith(QLatin1String(awal)) && !s.contains(QLatin1String("id = ?")) &&
            !s.contains(QLatin1String("no_wa = ?")))
            return true;
    return false;
}

} // namespace

class TestLanClientSaleLists : public QObject {
    Q_OBJECT
private slots:
    void appliedSaleLeavesListsAsAFullFetch_data();
    void appliedSaleLeavesListsAsAFullFetch();
};

void TestLanClientSaleLists::appliedSaleLeavesListsAsAFullFetch_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("cari");
    QTest::addColumn<QJsonObject>("potong");
    QTest::addColumn<QString>("noWa");
    QTest::addColumn<double>("tambahKasbon");
    QTest::addColumn<double>("potongKasbon");
    QTest::addColumn<int>("netPoin");
    QTest::addColumn<int>("kali"); // the same sale posted this many times, one after another
    // Whether the goods list, and the customer lists, needed a full read to keep their order.
    QTest::addColumn<bool>("barangPenuh");
    QTest::addColumn<bool>("memberPenuh");
    // Whether the screens take all the sales in one refresh, as tills posting at once give it.
    QTest::addColumn<bool>("sekaligus");

    using P = ProductController;
    const QJsonObject kopi{{"K1", 2}};
    QTest::newRow("semua: stok turun di tempat")
        << int(P::TabSemua) << "" << kopi << "" << 0.0 << 0.0 << 0 << 1 << false << false << false;
    QTest::newRow("semua: stok di bawah nol")
        << int(P::TabSemua) << "" << QJsonObject{{"G1", 3}} << "" << 0.0 << 0.0 << 0 << 1 << false << false << false;
    QTest::newRow("menipis: masuk") << int(P::TabStokMenipis) << "" << QJsonObject{{"T1", 2}} << "" << 0.0 << 0.0 << 0
                                    << 1 << false << false << false;
    QTest::newRow("menipis: tetap") << int(P::TabStokMenipis) << "" << QJsonObject{{"T2", 1}} << "" << 0.0 << 0.0 << 0
                                    << 1 << false << false << false;
    QTest::newRow("menipis: habis keluar") << int(P::TabStokMenipis) << "" << QJsonObject{{"T2", 3}, {"G1", 1}} << ""
                                           << 0.0 << 0.0 << 0 << 1 << false << false << false;
    QTest::newRow("menipis: di luar tetap di luar") << int(P::TabStokMenipis) << "" << QJsonObject{{"K1", 1}} << ""
                                                    << 0.0 << 0.0 << 0 << 1 << false << false << false;
    QTest::newRow("habis: masuk di urutan nama") << int(P::TabHabis) << "" << QJsonObject{{"G1", 1}, {"T2", 5}} << ""
                                                 << 0.0 << 0.0 << 0 << 1 << false << false << false;
    QTest::newRow("cari: barang lain tidak masuk")
        << int(P::TabSemua) << "teh" << kopi << "" << 0.0 << 0.0 << 0 << 1 << false << false << false;
    QTest::newRow("cari dan menipis: masuk") << int(P::TabStokMenipis) << "TEH" << QJsonObject{{"T1", 3}} << "" << 0.0
                                             << 0.0 << 0 << 1 << false << false << false;
    // The twin MIE GORENG names leave the order among equal names to the database, so the goods
    // list is expected to be read whole.
    QTest::newRow("nama barang kembar: baca penuh") << int(P::TabStokMenipis) << "" << QJsonObject{{"M1", 3}} << ""
                                                    << 0.0 << 0.0 << 0 << 1 << true << false << false;
    // Through selaraskan, the 10000 coffee sale with net_poin 4 posts a grand total of 9950 (five
    // points redeemed, nine earned).
    QTest::newRow("kasbon baru: masuk buku")
        << int(P::TabSemua) << "" << kopi << "0811" << 3000.0 << 0.0 << 4 << 1 << false << false << false;
    QTest::newRow("kasbon lunas: keluar buku")
        << int(P::TabSemua) << "" << kopi << "0812" << 0.0 << 5000.0 << 0 << 1 << false << false << false;
    QTest::newRow("kasbon berkurang: tetap")
        << int(P::TabSemua) << "" << kopi << "0813" << 0.0 << 500.0 << -2 << 1 << false << false << false;
    QTest::newRow("poin saja") << int(P::TabSemua) << "" << kopi << "0814" << 0.0 << 0.0 << 7 << 1 << false << false
                               << false;
    // Eka is shared by U5 and U6, so the customer lists are expected to be read whole.
    QTest::newRow("nama member kembar: baca penuh")
        << int(P::TabSemua) << "" << kopi << "0815" << 1000.0 << 0.0 << 0 << 1 << false << true << false;
    QTest::newRow("menipis: masuk lalu turun lagi") << int(P::TabStokMenipis) << "" << QJsonObject{{"T1", 2}} << ""
                                                    << 0.0 << 0.0 << 0 << 2 << false << false << false;
    QTest::newRow("menipis: keluar lalu tetap di luar") << int(P::TabStokMenipis) << "" << QJsonObject{{"T2", 2}} << ""
                                                        << 0.0 << 0.0 << 0 << 3 << false << false << false;
    QTest::newRow("kasbon: masuk lalu bertambah")
        << int(P::TabSemua) << "" << kopi << "0811" << 1500.0 << 0.0 << 1 << 2 << false << false << false;
    // 0899 belongs to no customer, so the credit and points in this sale change no list.
    QTest::newRow("nomor tak dikenal: tidak berubah")
        << int(P::TabSemua) << "" << kopi << "0899" << 1000.0 << 0.0 << 3 << 1 << false << false << false;
    // The last three rows repeat earlier cases, but with one refresh for all the sales.
    QTest::newRow("satu refresh: menipis masuk lalu turun lagi")
        << int(P::TabStokMenipis) << "" << QJsonObject{{"T1", 2}} << "" << 0.0 << 0.0 << 0 << 2 << false << false
        << true;
    QTest::newRow("satu refresh: menipis keluar lalu tetap di luar")
        << int(P::TabStokMenipis) << "" << QJsonObject{{"T2", 2}} << "" << 0.0 << 0.0 << 0 << 3 << false << false
        << true;
    QTest::newRow("satu refresh: kasbon masuk lalu bertambah")
        << int(P::TabSemua) << "" << kopi << "0811" << 1500.0 << 0.0 << 1 << 2 << false << false << true;
}

void TestLanClientSaleLists::appliedSaleLeavesListsAsAFullFetch()
{
    QFETCH(int, tab);
    QFETCH(QString, cari);
    QFETCH(QJsonObject, potong);
    QFETCH(QString, noWa);
    QFETCH(double, tambahKasbon);
    QFETCH(double, potongKasbon);
    QFETCH(int, netPoin);
    QFETCH(int, kali);
    QFETCH(bool, barangPenuh);
    QFETCH(bool, memberPenuh);
    QFETCH(bool, sekaligus);

    TestEnv env;
    // toko() adds goods B1 and B2 and customers M1 and M2 as well, so every list also holds rows
    // that the sale leaves untouched.
    toko();
    tokoKecil();
    auto *members = Registry::put<MemberController>();
    auto *kasbon = Registry::put<KasbonController>();
    auto *products = Registry::put<ProductController>();
    products->searchCtrl.set(cari);
    products->changeTab(tab);
    // The first good in the sale, by sorted key, is selected so the test can later check that the
    // selection shows its updated row.
    const QString dipilih = potong.begin().key();
    products->selectedProduct.set(
        db().rawQuery(QStringLiteral("SELECT * FROM table_barang WHERE id = ?"), {dipilih}).first());
    // Checks every change signal the model emits for consistency and turns any breach into a test
    // failure.
    QAbstractItemModelTester tester(&products->daftarBarang, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCoreApplication::processEvents(); // the change notice of the shop written above

    QStringList sql;
    // Records every statement from here until it is cleared after the final refresh.
    db().beforeStatement = [&](const QString &s) { sql << s; };
    // A list that cannot take the sale's rows in place is read again whole, off the window's thread.
    std::atomic<int> barangDiLatar{0};
    QThread *jendela = QThread::currentThread();
    // Counts whole goods-list reads run on any thread other than the one running the test.
    db().readerHook = [&](const QString &s) {
        if (QThread::currentThread() != jendela && bacaPenuh({s}, "SELECT * FROM table_barang WHERE 1=1"))
            ++barangDiLatar;
    };
    // Clears the reader hook on every exit, including when a QCOMPARE fails and returns early.
    auto lepasHook = qScopeGuard([] { db().readerHook = {}; });
    for (int ke = 1; ke <= kali; ++ke) {
        // Each sale is posted through the server path and must be answered with 200.
        QCOMPARE(
            LanLewatServer::simpanTransaksi(penjualan(ke, potong, noWa, tambahKasbon, potongKasbon, netPoin)).status,
            200);
        if (!sekaligus)
            LanRoutes::segarkanLayarMasterSekarang(); // the refresh waits for the sales that follow
    }
    // A final refresh, so the screens have taken every posted sale before the checks.
    LanRoutes::segarkanLayarMasterSekarang();
    db().beforeStatement = nullptr;

    // None of the recorded statements may be a whole goods read. Any such read has to stay off the
    // test's thread and is counted by the hook instead.
    QVERIFY(!bacaPenuh(sql, "SELECT * FROM table_barang WHERE 1=1"));
    QCOMPARE(bacaPenuh(sql, "SELECT * FROM table_member"), memberPenuh);
    // Waits until the background read has happened and loading has ended.
    if (barangPenuh)
        QTRY_VERIFY(barangDiLatar > 0 && !products->isLoading.get());

    // A fresh controller that fetches with the same search and tab gives the reference list.
    ProductController semua;
    semua.fetchProducts(cari, tab);
    // Retried because a background read may still be filling the list.
    QTRY_COMPARE(products->daftarBarang.toMaps(), semua.daftarBarang.toMaps());
    if (!barangPenuh)
        QCOMPARE(barangDiLatar.load(), 0);
    QCOMPARE(products->selectedProduct.get(),
             db().rawQuery(QStringLiteral("SELECT * FROM table_barang WHERE id = ?"), {dipilih}).first());
    // The rows the views see, through the model's own roles.
    for (int i = 0; i < semua.daftarBarang.size(); ++i)
        QCOMPARE(products->daftarBarang.index(i).data(BarangListModel::SubtitleRole),
                 semua.daftarBarang.index(i).data(BarangListModel::SubtitleRole));
    // Fresh controllers supply the full-fetch reference for the customer list and the credit book.
    QCOMPARE(members->members.get(), MemberController().members.get());
    QCOMPARE(kasbon->debtors.get(), KasbonController().debtors.get());
}

QTEST_MAIN(TestLanClientSaleLists)
#include "test_lan_client_sale_lists.moc"
