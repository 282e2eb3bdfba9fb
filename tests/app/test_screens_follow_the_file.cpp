// Whoever writes the shop's file — this till, a client till (through the background writer or
// over HTTP to the running LAN server), an import, a stock count, a purchase, a cloud download —
// every open screen that shows stored figures ends up showing what a fresh read of the file
// gives, without a tab change or a new login.
#include "../data/xlsx/xlsx_writer.h"
#include "core/database/database_helper.h"
#include "core/database/penulis_latar.h"
#include "features/dashboard/controllers/home_controller.h"
#include "features/dashboard/controllers/main_controller.h"
#include "features/kasbon/controllers/kasbon_controller.h"
#include "features/kasbon/screens/kasbon_screen.h"
#include "features/lan/controllers/lan_routes.h"
#include "features/pembelian/controllers/pembelian_controller.h"
#include "features/pembelian/screens/cari_barang_dialog.h"
#include "features/pembelian/screens/pembelian_screen.h"
#include "features/pos/controllers/checkout_service.h"
#include "features/pos/controllers/pos_controller.h"
#include "features/product/controllers/daftar_barang_sendiri.h"
#include "features/product/controllers/excel_import_helper.h"
#include "features/product/controllers/product_controller.h"
#include "features/stock/controllers/stock_controller.h"
#include "features/stock/screens/stock_screen.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "../features/sync/cloud_fixture.h"
#include "lan_lewat_server.h"
#include "posting.h"
#include "test_env.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QtTest>

namespace {

// Turns a UTF-8 literal into a QString; used for every key, value and SQL text below.
QString k(const char *s)
{
    return QString::fromUtf8(s);
}

// The shared database that both the screens and the expected-value queries read.
Database &db()
{
    return DatabaseHelper::instance().database();
}

// Two goods, one of them low, and a customer who owes 10.000.
void toko()
{
    // g1's stock of 8 is at or under the 10 that the right-panel low-stock query uses, and g2's 50
    // is over it, so only g1 starts as low.
    for (const auto &[id, nama, stok] : {std::tuple{"g1", "Barang Gula", 8.0}, std::tuple{"g2", "Barang Kopi", 50.0}})
        db().insert(k("table_barang"), {{k("id"), k(id)},
                                        {k("id_tenant"), k("T")},
                                        {k("id_device"), k("T-UTAMA")},
                                        {k("kode_item"), k(id)},
                                        {k("nama_barang"), k(nama)},
                                        {k("satuan_dasar"), k("PCS")},
                                        {k("stok"), stok},
                                        {k("harga_modal"), 1000.0}});
    // A debt above zero puts Budi in the debtor list that bukuDariBerkas reads.
    db().insert(k("table_member"), {{k("id"), k("m-0811")},
                                    {k("id_tenant"), k("T")},
                                    {k("id_device"), k("T-UTAMA")},
                                    {k("no_wa"), k("0811")},
                                    {k("nama_member"), k("Budi")},
                                    {k("kategori_member"), k("ECER")},
                                    {k("kasbon_member"), 10000.0},
                                    {k("poin_member"), 0}});
}

// Formats "id:stok" pairs, e.g. "g1:8 g2:50". QString::number drops the ".0" of 8.0, so model and
// SQL rows produce the same text.
QString barisBarang(const BarangListModel &m)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.value(r, "id").toString() + QLatin1Char(':') + QString::number(m.value(r, "stok").toDouble());
    return out.join(QLatin1Char(' '));
}

// Same format as barisBarang, read straight from the file, so each screen can be compared to it as
// plain strings.
QString barisDari(const QString &sql)
{
    QStringList out;
    for (const QVariantMap &r : db().rawQuery(sql))
        out << r.value("id").toString() + QLatin1Char(':') + QString::number(r.value("stok").toDouble());
    return out.join(QLatin1Char(' '));
}

QString semuaBarang()
{
    // Ordered by name, so the seeded goods give "g1:8 g2:50"; screens compared with this must list
    // goods in the same order.
    return barisDari(k("SELECT id, stok FROM table_barang ORDER BY nama_barang"));
}

// Formats "no_wa:kasbon" pairs, e.g. "0811:10000" for the seeded customer.
QString buku(const QList<QVariantMap> &rows)
{
    QStringList out;
    for (const QVariantMap &r : rows)
        out << r.value("no_wa").toString() + QLatin1Char(':') + QString::number(r.value("kasbon_member").toDouble());
    return out.join(QLatin1Char(' '));
}

QString bukuDariBerkas()
{
    return buku(db().rawQuery(k("SELECT * FROM table_member WHERE kasbon_member > 0 ORDER BY nama_member")));
}

// One screen as it stands: what it shows, and the same figures read fresh from the file.
struct Layar {
    // Reads what the screen or controller currently holds.
    std::function<QString()> tampil;
    // Computes the same string from a fresh query, for comparison with tampil.
    std::function<QString()> berkas;
    // Keeps the screens this row creates alive for the whole test. shared_ptr<void> still runs
    // each object's own destructor.
    std::vector<std::shared_ptr<void>> milik;
};

// Each name listed in screenShowsTheFileAfterAWrite_data has a branch here that fills tampil and
// berkas with matching formats.
Layar buatLayar(const QString &nama)
{
    Layar l;
    if (nama == k("beranda")) {
        auto *home = Registry::put<HomeController>();
        l.tampil = [home] {
            return QString::number(home->omzetHariIni.get()) + QLatin1Char('/')
                   + QString::number(home->jumlahTransaksiHariIni.get()) + QLatin1Char('/')
                   + QString::number(home->totalKasbon.get());
        };
        l.berkas = [] {
            // Today's date from Clock; substr(tanggal, 1, 10) keeps only the date part of a stored
            // timestamp. Before any sale, this gives "0/0/10000".
            const QString hari = Clock::now().toString(k("yyyy-MM-dd"));
            const QVariantMap j = db().rawQuery(k("SELECT IFNULL(SUM(grand_total), 0) AS t, COUNT(*) AS n FROM "
                                                  "table_transaksi WHERE substr(tanggal, 1, 10) = ?"),
                                                {hari})
                                      .value(0);
            const double kasbon = db().scalar(k("SELECT IFNULL(SUM(kasbon_member), 0) FROM table_member")).toDouble();
            return QString::number(j.value("t").toDouble()) + QLatin1Char('/') + QString::number(j.value("n").toInt())
                   + QLatin1Char('/') + QString::number(kasbon);
        };
    } else if (nama == k("panel kanan")) {
        auto *main = Registry::put<MainController>();
        l.tampil = [main] {
            QStringList jual;
            for (const QVariantMap &r : main->transaksiTerbaru.get())
                jual << r.value("id").toString();
            QStringList stok;
            for (const QVariantMap &r : main->stokMenipis.get())
                stok << r.value("id").toString() + QLatin1Char(':') + QString::number(r.value("stok").toDouble());
            return jual.join(QLatin1Char(',')) + QLatin1Char('|') + stok.join(QLatin1Char(' '));
        };
        // The newest 5 sales, then up to 5 goods with stock of 10 or less, lowest first. Before
        // any write, this gives "|g1:8".
        l.berkas = [] {
            QStringList jual;
            for (const QVariantMap &r :
                 db().rawQuery(k("SELECT id FROM table_transaksi ORDER BY created_at DESC LIMIT 5")))
                jual << r.value("id").toString();
            return jual.join(QLatin1Char(',')) + QLatin1Char('|')
                   + barisDari(k("SELECT id, stok FROM table_barang WHERE stok <= 10 ORDER BY stok ASC LIMIT 5"));
        };
    } else if (nama == k("Data Barang")) {
        // Searched for "Barang" on the "Semua" tab: the search stays through every reload.
        auto *products = Registry::put<ProductController>();
        // The search text is set and run before the reads; tampil includes it, so a reload that
        // cleared the search would no longer match berkas.
        products->searchCtrl.set(k("Barang"));
        products->searchProduct(k("Barang"));
        l.tampil = [products] { return products->searchCtrl.get() + QLatin1Char('|') + barisBarang(products->daftarBarang); };
        l.berkas = [] {
            // LIKE '%Barang%' matches every good whose name contains "Barang", as the search on
            // the screen does.
            return k("Barang|")
                   + barisDari(k("SELECT id, stok FROM table_barang WHERE nama_barang LIKE '%Barang%' "
                                 "ORDER BY nama_barang"));
        };
    } else if (nama == k("Kulakan")) {
        // Owned through milik; the lambda holds only a raw pointer, which stays valid while the
        // Layar lives.
        auto screen = std::make_shared<PembelianScreen>();
        l.milik.push_back(screen);
        PembelianScreen *s = screen.get();
        l.tampil = [s] { return barisBarang(s->daftarBarang()->daftarBarang); };
        l.berkas = semuaBarang;
    } else if (nama == k("stok")) {
        auto screen = std::make_shared<StockScreen>();
        l.milik.push_back(screen);
        StockScreen *s = screen.get();
        l.tampil = [s] {
            QStringList out;
            QAbstractItemModel *m = s->list()->model();
            for (int r = 0; r < m->rowCount(); ++r) {
                // RowMapRole hands back the whole row, from which id and stok are read.
                const QVariantMap b = m->index(r, 0).data(BarangListModel::RowMapRole).toMap();
                out << b.value("id").toString() + QLatin1Char(':') + QString::number(b.value("stok").toDouble());
            }
            return out.join(QLatin1Char(' '));
        };
        l.berkas = semuaBarang;
    } else if (nama == k("buku kasbon")) {
        auto *kasbon = Registry::put<KasbonController>();
        l.tampil = [kasbon] { return buku(kasbon->debtors.get()); };
        l.berkas = bukuDariBerkas;
    } else if (nama == k("dialog bayar")) {
        auto *kasbon = Registry::put<KasbonController>();
        // Opens the pay dialog for the first debtor, which in this seed is Budi alone.
        auto dialog = std::make_shared<KasbonPayDialog>(kasbon, kasbon->debtors.get().value(0));
        l.milik.push_back(dialog);
        KasbonPayDialog *d = dialog.get();
        dialog->show();
        l.tampil = [d] {
            return QString::number(d->total()) + QLatin1Char('|') + d->findChild<QLabel *>(k("totalLabel"))->text();
        };
        l.berkas = [] {
            const double sisa =
                db().scalar(k("SELECT kasbon_member FROM table_member WHERE no_wa = '0811'")).toDouble();
            // The expected label joins the remaining debt with MainController::formatRupiah, the
            // same formatter the comparison relies on.
            return QString::number(sisa) + k("|Total Sisa Utang: ") + MainController::formatRupiah(sisa);
        };
    }
    return l;
}

// A sale on this till: Budi takes 2 of g1 on credit.
void penjualanKasir(TestEnv &)
{
    // Sets the cashier name in the session before the sale is posted.
    Preferences::setValue(k("session_nama"), k("Sari Dewi"));
    auto *pos = Registry::put<PosController>();
    auto *checkout = CheckoutService::instance();
    // A no-op popup opener, so posting opens no success window.
    checkout->setPopupOpener([](const SuccessPopupArgs &) {});
    // One cart line: 2 × 6000 = 12000 for g1.
    pos->keranjang.set({{{k("id_barang"), k("g1")},
                         {k("id_kemasan"), QVariant()},
                         {k("nama_barang"), k("Barang Gula")},
                         {k("satuan"), k("PCS")},
                         {k("faktor_konversi"), 1.0},
                         {k("harga_jual"), 6000.0},
                         {k("qty"), 2.0},
                         {k("subtotal"), 12000.0},
                         {k("harga_modal_dasar"), 1000.0}}});
    // Selects Budi, whose debt the sale on credit raises.
    pos->selectedMember.set(db().rawQuery(k("SELECT * FROM table_member WHERE no_wa = '0811'")).value(0));
    pos->bayarController.set(QString());
    QVERIFY(posting(checkout, true, 0));
}

// A client till's sale as the master stores it, on a connection of the background writer.
QByteArray jualanClient()
{
    const QString sekarang = Clock::isoNow();
    // The sale is 3 × 5000 = 15000, dated now, so today's turnover and count move too.
    const QJsonObject trx{{"id", "TRX-CLIENT-1"}, {"id_tenant", "CLIENT"},       {"id_device", "CLIENT-2"},
                          {"no_faktur", "TRX-1"}, {"tanggal", sekarang},        {"id_member", "0811"},
                          {"nama_member", "Budi"}, {"nama_kasir", "Ani"},        {"total_item", 1},
                          {"total_qty", 3},       {"grand_total", 15000},       {"bayar", 0},
                          {"kembalian", 0},       {"created_at", sekarang},     {"is_sync", 0}};
    const QJsonObject detail{{"id", "TRX-CLIENT-1-D1"}, {"id_tenant", "CLIENT"}, {"id_device", "CLIENT-2"},
                             {"id_transaksi", "TRX-CLIENT-1"}, {"id_barang", "g1"}, {"qty", 3},
                             {"satuan", "PCS"}, {"harga_jual", 5000}, {"harga_modal", 1000},
                             {"subtotal", 15000}, {"is_sync", 0}};
    // Besides the rows, the body asks to add 15000 to Budi's debt and to take 3 of g1 from stock.
    const QByteArray body = QJsonDocument(QJsonObject{{"transaksi", trx},
                                                      {"detail_transaksi", QJsonArray{detail}},
                                                      {"id_member", "0811"},
                                                      {"tambah_kasbon", 15000},
                                                      {"potong_kasbon", 0},
                                                      {"net_poin", 0},
                                                      {"stok_potong", QJsonObject{{"g1", 3}}}})
                                .toJson(QJsonDocument::Compact);
    return body;
}

void penjualanClient(TestEnv &)
{
    const QByteArray body = jualanClient();
    // Runs the route's write on a connection of the background writer; waitFor blocks until its
    // task ends and yields the HTTP status.
    auto tulis = [body](Database &d) { return LanRoutes::tulisSimpanTransaksi(d, body).jawaban.status; };
    QCOMPARE(QCoro::waitFor(PenulisLatar::instance().tulis(tulis)), 200);
}

// The same sale as a client till sends it: over HTTP on the loopback interface to the running
// LAN server, whose routes answer from a thread of their own.
void penjualanClientLewatHttp(TestEnv &)
{
    // The same body goes through the LAN server helper; only a 200 answer counts as stored.
    QCOMPARE(LanLewatServer::simpanTransaksi(jualanClient()).status, 200);
}

// The branch's goods and customers pulled from the cloud replace this PC's: Barang Gula comes
// back with 4 in stock and Budi owes 25.000, and a third good arrives.
void unduhCloud(TestEnv &env)
{
    using namespace CloudFixture;
    const QString toko = QStringLiteral("6285700002222");
    const QString cabang = toko + QStringLiteral("-UTAMA");
    // Builds one cloud row for a good in this branch, with a cost of 1000 and not yet synced.
    auto barang = [&](const char *id, const char *nama, double stok) {
        return QJsonObject{{"id", id},         {"id_toko", toko},     {"id_cabang", cabang},
                           {"kode_item", id},  {"nama_barang", nama}, {"satuan_dasar", "PCS"},
                           {"stok", stok},     {"harga_modal", 1000}, {"is_sync", 0}};
    };
    const QJsonObject data{
        {"barang", QJsonArray{barang("g1", "Barang Gula", 4), barang("g2", "Barang Kopi", 50),
                              barang("g3", "Barang Teh", 7)}},
        {"kemasan", QJsonArray{}},
        {"harga", QJsonArray{}},
        {"member", QJsonArray{QJsonObject{{"id", "m-0811"},
                                          {"no_wa", "0811"},
                                          {"nama_member", "Budi"},
                                          {"kategori_member", "ECER"},
                                          {"poin_member", 0},
                                          {"kasbon_member", 25000},
                                          {"id_toko", toko}}}},
    };
    // Budi's row was uploaded already, so the branch's copy of him is the one that counts.
    db().execute(k("UPDATE table_member SET is_sync = 1"));
    FakeCloud cloud;
    cloud.answer.body = FakeCloud::json(QJsonObject{{"status", "success"}, {"message", "ok"}, {"data", data}});
    // Queues a yes as the answer to the confirmation put to the fake dialogs.
    env.dialogs.confirmAnswers << true;
    SyncController *c = controller(cloud.base());
    QVERIFY(runToEnd(c, [&] { c->downloadMasterData(cabang, toko, QStringLiteral("1234")); }));
    // Three goods prove the cloud set replaced the local one, including the new g3.
    QCOMPARE(db().scalar(k("SELECT COUNT(*) FROM table_barang")).toInt(), 3);
}

void hitungStok(TestEnv &)
{
    // The count on g1 must report Disesuaikan; any other result fails here.
    QCOMPARE(QCoro::waitFor(Registry::put<StockController>()->updateStockOpname(k("g1"), k("PCS"), 8, 3)),
             StockController::Hasil::Disesuaikan);
}

void pembelian(TestEnv &)
{
    auto *beli = Registry::put<PembelianController>();
    const QVariantMap g1 = db().rawQuery(k("SELECT * FROM table_barang WHERE id = 'g1'")).value(0);
    // Picks g1, then sets the quantity 4 and the buying-price text before adding it to the cart.
    beli->pilihBarang(g1);
    beli->qtyCtrl.set(k("4"));
    beli->hargaBeliCtrl.set(k("1.000"));
    beli->tambahKeKeranjang(QList<QVariantMap>{g1});
    // The save must succeed for the row's change to count.
    QVERIFY(QCoro::waitFor(beli->simpanPembelian()));
}

void impor(TestEnv &env)
{
    using namespace xlsxfix;
    Workbook wb;
    // One data row, K9 Barang Teh, under the header row the importer reads.
    wb.sheet("Barang", {Row{"Kode", "Nama", "Satuan", "Stok Min", "Modal", "Jual", "Stok", "Kategori"},
                        Row{"K9", "Barang Teh", "pcs", num(1), num(2000), num(3000)}});
    const QString path = env.path(k("impor.xlsx"));
    QVERIFY(wb.save(path));
    // The importer's open-file dialog gets this path from the fake dialogs.
    env.dialogs.fileAnswers << path;
    QCoro::waitFor(ExcelImportHelper::importExcelBarang());
    // The two seeded goods plus the imported one make three.
    QCOMPARE(db().scalar(k("SELECT COUNT(*) FROM table_barang")).toInt(), 3);
}

using Penulis = void (*)(TestEnv &);

} // namespace

// Lets a writer function pointer be a column of data-driven rows.
Q_DECLARE_METATYPE(Penulis)

class TestScreensFollowTheFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void screenShowsTheFileAfterAWrite_data();
    void screenShowsTheFileAfterAWrite();
    void listsKeepTheirOwnSearch();
};

// Crosses each writer with the screens whose figures its write moves, giving rows named like
// "kasir / beranda".
void TestScreensFollowTheFile::screenShowsTheFileAfterAWrite_data()
{
    QTest::addColumn<Penulis>("penulis");
    QTest::addColumn<QString>("layar");
    const QStringList semuaLayar{k("beranda"), k("panel kanan"), k("Data Barang"), k("Kulakan"), k("stok"),
                                 k("buku kasbon"), k("dialog bayar")};
    // Count, purchase and similar writes touch only goods, so only screens that list goods are
    // checked for them.
    const QStringList layarBarang{k("panel kanan"), k("Data Barang"), k("Kulakan"), k("stok")};
    const struct {
        const char *nama;
        Penulis tulis;
        QStringList layar; // the screens whose figures the write moves
    } penulis[] = {
        {"kasir", penjualanKasir, semuaLayar},
        {"kasir client", penjualanClient, semuaLayar},
        {"kasir client lewat HTTP", penjualanClientLewatHttp, semuaLayar},
        {"stok opname", hitungStok, layarBarang},
        {"pembelian", pembelian, layarBarang},
        {"impor", impor, {k("Data Barang"), k("Kulakan"), k("stok")}},
        {"unduh cloud", unduhCloud, {k("beranda"), k("panel kanan"), k("Data Barang"), k("Kulakan"), k("stok"),
                                     k("buku kasbon")}},
    };
    for (const auto &p : penulis)
        for (const QString &l : p.layar)
            QTest::addRow("%s / %s", p.nama, qPrintable(l)) << p.tulis << l;
}

void TestScreensFollowTheFile::screenShowsTheFileAfterAWrite()
{
    QFETCH(Penulis, penulis);
    QFETCH(QString, layar);
    TestEnv env;
    toko();
    Layar l = buatLayar(layar);
    // The screen must first settle on the file's figures, so that a match after the write proves
    // it followed that write.
    QTRY_COMPARE(l.tampil(), l.berkas());
    const QString sebelum = l.berkas();

    penulis(env);
    // Writers check with QVERIFY and QCOMPARE inside helper functions, which return only from the
    // helper on failure, so the failure is caught here.
    if (QTest::currentTestFailed())
        return;
    // Guards the row itself: if the write left these figures alone, a screen that never refreshes
    // would still pass.
    QVERIFY2(l.berkas() != sebelum, "the write did not move what this screen shows");
    // QTRY_COMPARE keeps processing events until the values match or the timeout passes, so
    // asynchronous reloads have time to land.
    QTRY_COMPARE(l.tampil(), l.berkas());
}

// The purchase picker and the stock count read their own goods: a search left on Data Barang
// hides nothing from them, and a save on either keeps Data Barang's search and tab.
void TestScreensFollowTheFile::listsKeepTheirOwnSearch()
{
    TestEnv env;
    toko();
    auto *products = Registry::put<ProductController>();
    // On the Semua tab, the "Kopi" search leaves only g2 in Data Barang.
    products->searchCtrl.set(k("Kopi"));
    products->activeTab.set(ProductController::TabSemua);
    products->searchProduct(k("Kopi"));
    QCOMPARE(barisBarang(products->daftarBarang), k("g2:50"));

    PembelianScreen beli;
    StockScreen stok;
    // The purchase list shows both goods despite the search left on Data Barang.
    QTRY_COMPARE(barisBarang(beli.daftarBarang()->daftarBarang), semuaBarang());
    QTRY_COMPARE(stok.list()->model()->rowCount(), 2);
    CariBarangDialog picker(Registry::put<PembelianController>(), beli.daftarBarang());
    picker.show();
    // The lowercase text must still find Barang Gula, narrowing the picker to one row.
    QTest::keyClicks(picker.searchField(), k("gula"));
    QCOMPARE(picker.list()->model()->rowCount(), 1);

    // The count writes g1; afterwards the purchase list must match the file again.
    hitungStok(env);
    QTRY_COMPARE(barisBarang(beli.daftarBarang()->daftarBarang), semuaBarang());
    // Data Barang keeps its "Kopi" search and its single g2 row through the reload.
    QTRY_COMPARE(barisBarang(products->daftarBarang), k("g2:50"));
    QCOMPARE(products->searchCtrl.get(), k("Kopi"));
    QCOMPARE(picker.list()->model()->rowCount(), 1);
}

QTEST_MAIN(TestScreensFollowTheFile)
#include "test_screens_follow_the_file.moc"
