// Posting a sale: the figures, the one transaction, the walk-in credit refusal, the guard
// against posting a cart twice, the steps after the commit and the LAN hand-off.
#include "core/database/database_helper.h"
#include "core/database/penulis_latar.h"
#include "features/lan/controllers/periksa_transaksi.h"
#include "features/lan_client/controllers/lan_sync_service.h"
#include "features/pos/controllers/checkout_service.h"
#include "features/pos/controllers/pos_controller.h"
#include "features/shift/controllers/shift_dialogs.h"
#include "features/shift/controllers/shift_service.h"
#include "features/sync/controllers/sync_controller.h"
#include "platform/clock.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "posting.h"
#include "test_env.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QtTest>

namespace {

// A loopback port on which nothing listens.
quint16 portTanpaMaster()
{
    // Listening on port 0 lets the system pick a free loopback port. Closing it right away leaves
    // that port with nothing listening, so a connection to it is refused.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

// Turns a UTF-8 literal into a QString. It is used for every table name, key and expected text,
// including the console lines with emoji.
QString k(const char *s)
{
    return QString::fromUtf8(s);
}

Database &db()
{
    return DatabaseHelper::instance().database();
}

// Inserts one goods row whose code equals its id. stok and harga_modal are per base unit, and the
// row belongs to tenant "T".
void addGoods(const QString &id, double stok, double hargaModal)
{
    db().insert(k("table_barang"), {{k("id"), id},
                                    {k("id_tenant"), k("T")},
                                    {k("id_device"), k("T-UTAMA")},
                                    {k("kode_item"), id},
                                    {k("nama_barang"), k("Barang ") + id},
                                    {k("satuan_dasar"), k("Pcs")},
                                    {k("stok"), stok},
                                    {k("harga_modal"), hargaModal}});
}

// Inserts a member named Budi whose row id is "m-" followed by the number, with the given credit
// owed and points.
void addMember(const QString &noWa, double kasbon, int poin)
{
    db().insert(k("table_member"), {{k("id"), k("m-") + noWa},
                                    {k("id_tenant"), k("T")},
                                    {k("id_device"), k("T-UTAMA")},
                                    {k("no_wa"), noWa},
                                    {k("nama_member"), k("Budi")},
                                    {k("kategori_member"), k("ECER")},
                                    {k("kasbon_member"), kasbon},
                                    {k("poin_member"), poin}});
}

// Another customer with the number 0811 (as addMember("0811", …) makes), id "kedua".
void addSecondMemberOf0811()
{
    // Has the same number as the first member but its own row id, a different name and 1000 owed,
    // so a check can tell which row a sale changed.
    db().insert(k("table_member"), {{k("id"), k("kedua")},
                                    {k("id_tenant"), k("T")},
                                    {k("id_device"), k("T-UTAMA")},
                                    {k("no_wa"), k("0811")},
                                    {k("nama_member"), k("Budi Lain")},
                                    {k("kategori_member"), k("ECER")},
                                    {k("kasbon_member"), 1000.0},
                                    {k("poin_member"), 0}});
}

// Returns the first row with that number, or an empty map when none matches, since QList::value(0)
// yields a default value then.
QVariantMap memberRow(const QString &noWa)
{
    return db().rawQuery(k("SELECT * FROM table_member WHERE no_wa = ?"), {noWa}).value(0);
}

// A line sold by a factor other than 1 gets a packaging id made of "k-" plus the goods id.
// subtotal is price times quantity, so cartLine("g1", "Dus", 12, 11000, 2) has subtotal 22000.
// modalDasar is the cost of one base unit.
QVariantMap cartLine(const QString &idBarang, const QString &satuan, double faktor, double harga, double qty,
                     double modalDasar = 1000)
{
    return {{k("id_barang"), idBarang},
            {k("id_kemasan"), faktor == 1 ? QVariant() : QVariant(k("k-") + idBarang)},
            {k("nama_barang"), k("Barang ") + idBarang},
            {k("satuan"), satuan},
            {k("faktor_konversi"), faktor},
            {k("harga_jual"), harga},
            {k("qty"), qty},
            {k("subtotal"), harga * qty},
            {k("harga_modal_dasar"), modalDasar}};
}

double stokOf(const QString &id)
{
    return db().scalar(k("SELECT stok FROM table_barang WHERE id = ?"), {id}).toDouble();
}

// The table name is appended as given, so only literal table names are passed in.
int countRows(const char *table)
{
    return db().scalar(k("SELECT COUNT(*) FROM ") + QLatin1String(table)).toInt();
}

// Runs five rounds of pending events so work queued after a commit gets a chance to run; it does
// not wait on timers.
void drain()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// The till as the payment dialog leaves it: one registered PosController with a cart.
struct Till {
    PosController *pos = Registry::put<PosController>();
    CheckoutService *checkout = CheckoutService::instance();
    QList<SuccessPopupArgs> popups;

    Till()
    {
        // The cashier name stored here is the one each sale and popup carries.
        Preferences::setValue(k("session_nama"), k("Sari Dewi"));
        // One point is earned per 10000 spent, and one redeemed point takes 100 off.
        pos->kelipatanPoin = 10000;
        pos->nilaiTukarPoin = 100;
        // Popups are recorded in the list instead of opening a window.
        checkout->setPopupOpener([this](const SuccessPopupArgs &a) { popups << a; });
    }
    void cart(const QList<QVariantMap> &lines) { pos->keranjang.set(lines); }
    void member(const QString &noWa) { pos->selectedMember.set(memberRow(noWa)); }
};

} // namespace

class TestCheckout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // With one point per 10000, the rows trace payment, change, credit and points. A walk-in pays
    // 20000 for 12000 and gets 8000 back. A member owing 3000 pays 20000 for 12000 with 3000 cut,
    // so change is 20000 − 12000 − 3000 = 5000, credit ends at 0 and one point is earned. Credit
    // with 20000 paid on 50000 adds 30000 and earns 5 points. Credit with nothing paid adds 50000
    // to the 2000 owed, giving 52000.
    void postingFigures_data()
    {
        QTest::addColumn<bool>("withMember");
        QTest::addColumn<double>("kasbonAwal");
        QTest::addColumn<double>("bill");
        QTest::addColumn<QString>("bayarText");
        QTest::addColumn<bool>("isKasbon");
        QTest::addColumn<double>("potong");
        QTest::addColumn<double>("bayar");
        QTest::addColumn<double>("kembalian");
        QTest::addColumn<double>("kasbonAkhir");
        QTest::addColumn<int>("poinAkhir");
        QTest::addColumn<double>("kasbonBaru");

        QTest::newRow("walk-in paid") << false << 0.0 << 12000.0 << k("Rp 20.000") << false << 0.0 << 20000.0 << 8000.0
                                      << 0.0 << 0 << 0.0;
        QTest::newRow("repays 3.000 from the change")
            << true << 3000.0 << 12000.0 << k("20.000") << false << 3000.0 << 20000.0 << 5000.0 << 0.0 << 1 << 0.0;
        QTest::newRow("credit, part paid")
            << true << 0.0 << 50000.0 << k("20.000") << true << 0.0 << 20000.0 << 0.0 << 30000.0 << 5 << 30000.0;
        QTest::newRow("credit, nothing paid")
            << true << 2000.0 << 50000.0 << k("") << true << 0.0 << 0.0 << 0.0 << 52000.0 << 5 << 50000.0;
    }
    void postingFigures()
    {
        QFETCH(bool, withMember);
        QFETCH(double, kasbonAwal);
        QFETCH(double, bill);
        QFETCH(QString, bayarText);
        QFETCH(bool, isKasbon);
        QFETCH(double, potong);
        QFETCH(double, bayar);
        QFETCH(double, kembalian);
        QFETCH(double, kasbonAkhir);
        QFETCH(int, poinAkhir);
        QFETCH(double, kasbonBaru);
        TestEnv env;
        // A fixed clock makes the invoice "TRX-" plus this moment in milliseconds, and makes the
        // stored time exact.
        Clock::set(QDateTime(QDate(2026, 12, 15), QTime(9, 30, 0, 125)));
        addGoods(k("g1"), 100, 1000);
        addMember(k("0811"), kasbonAwal, 0);
        addMember(k("0822"), 0, 0); // someone else: untouched
        Till till;
        // Two pieces at half the bill each make the subtotal equal the bill, and the stock of 100
        // drops by 2 to 98.
        till.cart({cartLine(k("g1"), k("Pcs"), 1, bill / 2, 2)});
        if (withMember)
            till.member(k("0811"));
        till.pos->bayarController.set(bayarText);

        // posting returns true only when a new sale was stored.
        QVERIFY(posting(till.checkout, isKasbon, potong));
        // Any snack would mean a refusal or a failure; if one appears, the snack texts are
        // printed.
        QVERIFY2(env.snacks.isEmpty(), qPrintable(env.snackTexts().join(QLatin1Char('\n'))));

        const QList<QVariantMap> sales = db().rawQuery(k("SELECT * FROM table_transaksi"));
        QCOMPARE(sales.size(), 1);
        const QVariantMap h = sales.first();
        QCOMPARE(h.value(k("no_faktur")).toString(), k("TRX-") + QString::number(Clock::nowMs()));
        QCOMPARE(h.value(k("tanggal")).toString(), k("2026-12-15T09:30:00.125"));
        QCOMPARE(h.value(k("created_at")), h.value(k("tanggal")));
        // id_member holds the member's phone number, not its row id. For a walk-in it stays null,
        // and so does nama_member.
        QCOMPARE(h.value(k("id_member")), withMember ? QVariant(k("0811")) : QVariant());
        QCOMPARE(h.value(k("nama_member")), withMember ? QVariant(k("Budi")) : QVariant());
        QCOMPARE(h.value(k("nama_kasir")).toString(), k("Sari Dewi"));
        QCOMPARE(h.value(k("grand_total")).toDouble(), bill);
        QCOMPARE(h.value(k("bayar")).toDouble(), bayar);
        QCOMPARE(h.value(k("kembalian")).toDouble(), kembalian);
        // A new sale is stored under DatabaseHelper::kPlaceholderTenant, not under the tenant "T"
        // of the goods and members.
        QCOMPARE(h.value(k("id_tenant")).toString(), QString::fromLatin1(DatabaseHelper::kPlaceholderTenant));
        QCOMPARE(h.value(k("tipe_pesanan")).toString(), k("REGULAR"));
        QCOMPARE(h.value(k("order_status")).toString(), k("completed"));
        QCOMPARE(h.value(k("is_sync")).toInt(), 0);

        QCOMPARE(memberRow(k("0811")).value(k("kasbon_member")).toDouble(), kasbonAkhir);
        QCOMPARE(memberRow(k("0811")).value(k("poin_member")).toInt(), poinAkhir);
        // The other member's credit is left alone.
        QCOMPARE(memberRow(k("0822")).value(k("kasbon_member")).toDouble(), 0.0);
        QCOMPARE(stokOf(k("g1")), 98.0);

        // The popup gets the sale as posted; the till keeps its cart until the popup finishes.
        QCOMPARE(till.popups.size(), 1);
        const SuccessPopupArgs &p = till.popups.first();
        QCOMPARE(p.noFaktur, h.value(k("no_faktur")).toString());
        QCOMPARE(p.lines, till.pos->keranjang.get());
        QCOMPARE(p.namaKasir, k("Sari Dewi"));
        QCOMPARE(p.grandTotal, bill);
        QCOMPARE(p.bayar, bayar);
        QCOMPARE(p.potongKasbon, potong);
        QCOMPARE(p.kasbonBaru, kasbonBaru);
        QCOMPARE(p.kasbonLalu, withMember ? kasbonAwal : 0.0);
        QCOMPARE(p.profil.value(k("nama_toko")).toString(), k("Warung Saya"));
        QCOMPARE(till.pos->keranjang.get().size(), 1);
        // The payment text also stays until the till is finished.
        QCOMPARE(till.pos->bayarController.get(), bayarText);
        if (withMember) // the chosen row shows the customer after the sale
            QCOMPARE(till.pos->selectedMember.get().value(k("kasbon_member")).toDouble(), kasbonAkhir);
        Clock::reset();
    }

    void shiftGateComesFirst_data()
    {
        QTest::addColumn<bool>("opens");
        QTest::newRow("opening left: nothing posted") << false;
        QTest::newRow("shift opened: the sale goes on") << true;
    }
    void shiftGateComesFirst()
    {
        QFETCH(bool, opens);
        TestEnv env;
        // Answers the shift dialogs without a window. Each call to bukaShift counts as an ask, and
        // either opens the shift with 50000 opening cash or cancels by returning nullopt. The
        // other two prompts return false.
        struct Gate : ShiftDialogs::Port {
            bool opens = false;
            int asked = 0;
            std::optional<double> bukaShift(const QString &, double, const std::optional<QVariantMap> &) override
            {
                ++asked;
                return opens ? std::optional<double>(50000) : std::nullopt;
            }
            bool shiftTerblokir(const QVariantMap &, bool) override { return false; }
            bool tutupShift(const QVariantMap &, const std::optional<QString> &) override { return false; }
        } gate;
        gate.opens = opens;
        ShiftDialogs::setPort(&gate);
        // The scope guard clears the port when the test ends, even after a failed check.
        auto restore = qScopeGuard([] { ShiftDialogs::setPort(nullptr); });
        addGoods(k("g1"), 10, 1000);
        Till till;
        Preferences::setValue(k("session_user_id"), k("u-1"));
        till.cart({cartLine(k("g1"), k("Pcs"), 1, 5000, 1)});
        till.pos->bayarController.set(k("5000"));

        // With no open shift the gate asks once. Cancelling stores nothing and leaves stock at 10.
        // Either way the cart and the payment text stay on the till.
        QCOMPARE(posting(till.checkout, false, 0), opens);
        QCOMPARE(gate.asked, 1);
        QCOMPARE(countRows("table_transaksi"), opens ? 1 : 0);
        QCOMPARE(stokOf(k("g1")), opens ? 9.0 : 10.0);
        QCOMPARE(till.popups.size(), opens ? 1 : 0);
        QCOMPARE(till.pos->keranjang.get().size(), 1);
        QCOMPARE(till.pos->bayarController.get(), k("5000"));
        QVERIFY(!env.hasSnack(k("Error Sistem")));

        // With the shift open the next sale passes the gate without asking.
        if (opens) {
            // selesaiTransaksi readies the till. The shift opened for the first sale is still
            // open, so the second posting does not ask again and the count stays 1.
            till.checkout->selesaiTransaksi();
            till.cart({cartLine(k("g1"), k("Pcs"), 1, 5000, 1)});
            QVERIFY(posting(till.checkout, false, 0));
            QCOMPARE(gate.asked, 1);
        }
    }

    void boxesAndPiecesOfOneGoods()
    {
        TestEnv env;
        addGoods(k("g1"), 100, 1000);
        Till till;
        // Two boxes of 12 plus 3 pieces cut 2 × 12 + 3 = 27 base units, so stock goes from 100 to
        // 73. The payment of 30000 covers 22000 + 3000.
        till.cart({cartLine(k("g1"), k("Dus"), 12, 11000, 2), cartLine(k("g1"), k("Pcs"), 1, 1000, 3)});
        till.pos->bayarController.set(k("30000"));
        QVERIFY(posting(till.checkout, false, 0));

        QCOMPARE(stokOf(k("g1")), 73.0);
        const QVariantMap h = db().rawQuery(k("SELECT * FROM table_transaksi")).value(0);
        // total_item counts cart lines (2), while total_qty adds quantities in sold units: 2 + 3 =
        // 5.
        QCOMPARE(h.value(k("total_item")).toInt(), 2);
        QCOMPARE(h.value(k("total_qty")).toDouble(), 5.0);
        const QList<QVariantMap> lines = db().rawQuery(
            k("SELECT * FROM table_detail_transaksi WHERE id_transaksi = ? ORDER BY satuan"), {h.value(k("id"))});
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].value(k("satuan")).toString(), k("Dus"));
        QCOMPARE(lines[0].value(k("qty")).toDouble(), 2.0);
        QCOMPARE(lines[0].value(k("harga_jual")).toDouble(), 11000.0);
        // The box line's cost is the base cost times its factor: 1000 × 12 = 12000.
        QCOMPARE(lines[0].value(k("harga_modal")).toDouble(), 12000.0);
        QCOMPARE(lines[0].value(k("subtotal")).toDouble(), 22000.0);
        QCOMPARE(lines[1].value(k("harga_modal")).toDouble(), 1000.0);
        QCOMPARE(lines[1].value(k("id_barang")).toString(), k("g1"));
        // Detail rows are stored without created_at.
        QVERIFY(lines[1].value(k("created_at")).isNull());

        // hitungStokPotong sums base units per goods across all lines, giving the 27 above.
        QCOMPARE(CheckoutService::hitungStokPotong(till.pos->keranjang.get()), (QVariantMap{{k("g1"), 27.0}}));
    }

    void pointsRedeemedLowerThePoints()
    {
        TestEnv env;
        addGoods(k("g1"), 10, 1000);
        addMember(k("0811"), 0, 50);
        Till till;
        till.cart({cartLine(k("g1"), k("Pcs"), 1, 36000, 1)});
        till.member(k("0811"));
        // Redeeming 10 points at 100 each takes 1000 off, so 36000 becomes a grand total of 35000.
        till.pos->pakaiPoin.set(true);
        till.pos->poinDitukarController.set(k("10"));
        till.pos->bayarController.set(k("35000"));
        QCOMPARE(till.pos->grandTotal(), 35000.0);

        QVERIFY(posting(till.checkout, false, 0));
        // A total of 35000 earns 3 points at one per 10000, so 50 + 3 − 10 = 43 remain.
        QCOMPARE(memberRow(k("0811")).value(k("poin_member")).toInt(), 50 + 3 - 10);
    }

    void failureInsideTheTransactionStoresNothing()
    {
        TestEnv env;
        addGoods(k("g1"), 100, 1000);
        addGoods(k("g2"), 50, 500);
        addMember(k("0811"), 1000, 4);
        Till till;
        till.cart({cartLine(k("g1"), k("Pcs"), 1, 2000, 1), cartLine(k("g2"), k("Pcs"), 1, 3000, 2)});
        till.member(k("0811"));
        till.pos->bayarController.set(k("1000"));
        int detailInserts = 0;
        // The hook lets the first detail insert pass and throws on the second, after the header
        // and first line were already written inside the sale's transaction.
        PenulisLatar::instance().hookUji = [&](const QString &sql) {
            if (sql.contains(k("INSERT")) && sql.contains(k("table_detail_transaksi")) && ++detailInserts == 2)
                throw DbError(k("disk I/O error"));
        };
        QVERIFY(!posting(till.checkout, true, 0));
        PenulisLatar::instance().hookUji = nullptr;

        // The whole transaction rolls back: there is no header and no line, and stock, credit and
        // points are as before.
        QCOMPARE(countRows("table_transaksi"), 0);
        QCOMPARE(countRows("table_detail_transaksi"), 0);
        QCOMPARE(stokOf(k("g1")), 100.0);
        QCOMPARE(stokOf(k("g2")), 50.0);
        QCOMPARE(memberRow(k("0811")).value(k("kasbon_member")).toDouble(), 1000.0);
        QCOMPARE(memberRow(k("0811")).value(k("poin_member")).toInt(), 4);
        // The failure is reported as a red system error snack with the database message. No popup
        // opens, and the cart stays with the posted flag off.
        QCOMPARE(env.snackTexts(), QStringList{k("Error Sistem|Gagal memproses transaksi: disk I/O error")});
        QCOMPARE(env.snacks.first().tone, Tone::Red);
        QVERIFY(till.popups.isEmpty());
        QCOMPARE(till.pos->keranjang.get().size(), 2);
        QVERIFY(!till.checkout->sudahDiposting());

        // The same cart posts once the fault is gone.
        QVERIFY(posting(till.checkout, true, 0));
        QCOMPARE(countRows("table_transaksi"), 1);
        QCOMPARE(countRows("table_detail_transaksi"), 2);
    }

    void repaymentFromChangeAboveStoredCreditIsRefused()
    {
        // Budi's 3.000 was repaid in the credit book after the till chose him.
        TestEnv env;
        addGoods(k("g1"), 100, 1000);
        addMember(k("0811"), 3000, 0);
        Till till;
        till.cart({cartLine(k("g1"), k("Pcs"), 1, 12000, 1)});
        till.member(k("0811"));
        till.pos->bayarController.set(k("20.000"));
        // The stored credit is cleared without the till knowing, so the 3000 the till still shows
        // is more than he owes.
        db().execute(k("UPDATE table_member SET kasbon_member = 0"));

        // The cut is checked against the stored credit. A cut of 3000 against Rp 0 is refused with
        // a warning, and nothing is written.
        QVERIFY(!posting(till.checkout, false, 3000));
        QCOMPARE(env.snackTexts(),
                 QStringList{k("Peringatan|Potong kasbon ditolak: Nominal melebihi sisa kasbon member (Rp 0).")});
        QCOMPARE(countRows("table_transaksi"), 0);
        QCOMPARE(stokOf(k("g1")), 100.0);
        QCOMPARE(memberRow(k("0811")).value(k("kasbon_member")).toDouble(), 0.0);
        // The till now shows what he owes.
        QCOMPARE(till.pos->selectedMember.get().value(k("kasbon_member")).toDouble(), 0.0);
        QVERIFY(till.popups.isEmpty());
    }

    void creditChangesOnlyTheChosenCustomerOfASharedNumber()
    {
        TestEnv env;
        addGoods(k("g1"), 100, 1000);
        addMember(k("0811"), 1000, 0);
        addSecondMemberOf0811();
        Till till;
        till.cart({cartLine(k("g1"), k("Pcs"), 1, 50000, 1)});
        // The till chooses the second row that shares the number 0811.
        till.pos->selectedMember.set(db().rawQuery(k("SELECT * FROM table_member WHERE id = 'kedua'")).first());
        till.pos->bayarController.set(k("20.000"));
        QVERIFY(posting(till.checkout, true, 0));
        auto kasbon = [](const char *id) {
            return db().scalar(k("SELECT kasbon_member FROM table_member WHERE id = ?"), {k(id)}).toDouble();
        };
        // Credit on 50000 with 20000 paid adds 30000 to the chosen row's 1000, giving 31000. The
        // other row with the same number keeps its 1000.
        QCOMPARE(kasbon("kedua"), 31000.0);
        QCOMPARE(kasbon("m-0811"), 1000.0);
        // The selected member stays the chosen row after the sale.
        QCOMPARE(till.pos->selectedMember.get().value(k("id")).toString(), k("kedua"));
    }

    void walkInCreditIsRefused()
    {
        TestEnv env;
        addGoods(k("g1"), 100, 1000);
        Till till;
        till.cart({cartLine(k("g1"), k("Pcs"), 1, 5000, 1)});
        till.pos->bayarController.set(k("1000"));
        // Credit without a member is refused with a red snack before anything is written, and the
        // cart and payment text stay.
        QVERIFY(!posting(till.checkout, true, 0));
        QCOMPARE(env.snackTexts(),
                 QStringList{k("Gagal!|Pelanggan Umum wajib bayar lunas. Pilih Member untuk kasbon.")});
        QCOMPARE(env.snacks.first().tone, Tone::Red);
        QCOMPARE(countRows("table_transaksi"), 0);
        QCOMPARE(countRows("table_detail_transaksi"), 0);
        QCOMPARE(stokOf(k("g1")), 100.0);
        QCOMPARE(till.pos->keranjang.get().size(), 1);
        QCOMPARE(till.pos->bayarController.get(), k("1000"));
        QVERIFY(till.popups.isEmpty());
    }

    void aCartIsNeverPostedTwice()
    {
        TestEnv env;
        addGoods(k("g1"), 100, 1000);
        Till till;
        till.cart({cartLine(k("g1"), k("Pcs"), 1, 5000, 2)});
        till.pos->bayarController.set(k("10000"));

        // A second End/Enter while the first posting is still on its way to the writer does
        // nothing: the first has marked the till as storing before it hands the write over.
        QCoro::Task<bool> pertama = till.checkout->eksekusiTransaksiLatar(false, 0);
        // The busy flags are set before the coroutine first suspends, so they can be read right
        // after the call.
        QVERIFY(till.checkout->sedangMemproses());
        QVERIFY(till.pos->menyimpan.get());
        // A second posting is turned away while the first is still in flight.
        QVERIFY(!posting(till.checkout, false, 0));
        // The first posting then finishes with one sale and one popup, and both busy flags go back
        // to false.
        QVERIFY(QCoro::waitFor(pertama));
        QCOMPARE(till.popups.size(), 1);
        QVERIFY(!till.checkout->sedangMemproses());
        QVERIFY(!till.pos->menyimpan.get());
        QCOMPARE(countRows("table_transaksi"), 1);

        // The posted cart still on the till only shows its sale again.
        till.checkout->setPopupOpener([&](const SuccessPopupArgs &a) { till.popups << a; });
        // The till still holds the posted cart, so posting again writes nothing and stock stays at
        // 98. It only reopens the popup with the same invoice number.
        QVERIFY(till.checkout->sudahDiposting());
        QVERIFY(!posting(till.checkout, false, 0));
        QCOMPARE(countRows("table_transaksi"), 1);
        QCOMPARE(stokOf(k("g1")), 98.0);
        QCOMPARE(till.popups.size(), 2);
        QCOMPARE(till.popups[1].noFaktur, till.popups[0].noFaktur);

        // Finishing readies the till; the next cart is a new sale.
        till.checkout->selesaiTransaksi();
        QVERIFY(till.pos->keranjang.get().isEmpty());
        QVERIFY(!till.pos->hasMember());
        QVERIFY(till.pos->bayarController.get().isEmpty());
        QVERIFY(!till.checkout->sudahDiposting());
        // The clock is fixed 5 ms ahead, so the next sale gets a later time and a later invoice
        // number than the first.
        Clock::set(Clock::now().addMSecs(5));
        till.cart({cartLine(k("g1"), k("Pcs"), 1, 5000, 2)});
        till.pos->bayarController.set(k("10000"));
        QVERIFY(posting(till.checkout, false, 0));
        QCOMPARE(countRows("table_transaksi"), 2);
        Clock::reset();
    }

    void emptyingTheCartStartsANewSale()
    {
        TestEnv env;
        addGoods(k("g1"), 100, 1000);
        Till till;
        till.cart({cartLine(k("g1"), k("Pcs"), 1, 5000, 1)});
        QVERIFY(posting(till.checkout, false, 0));
        // Emptying the cart also drops the posted flag; with the cart empty, the next posting
        // stores nothing.
        till.pos->kosongkanTransaksi(); // Esc on the till
        QVERIFY(!till.checkout->sudahDiposting());
        QVERIFY(!posting(till.checkout, false, 0)); // nothing to post
        QCOMPARE(countRows("table_transaksi"), 1);
    }

    void failuresAfterTheCommitStillOpenThePopup()
    {
        TestEnv env;
        addGoods(k("g1"), 100, 1000);
        addMember(k("0811"), 0, 0);
        // The shop name is changed so the popup shows whether the profile was read after the
        // commit.
        db().execute(k("UPDATE table_pengaturan SET nama_toko = 'Toko Jaya'"));
        Till till;
        till.cart({cartLine(k("g1"), k("Pcs"), 1, 5000, 1)});
        till.member(k("0811"));
        // Both reads that follow the commit throw: the settings read and the member re-read by
        // number.
        db().beforeStatement = [](const QString &sql) {
            if (sql == k("SELECT * FROM table_pengaturan") ||
                sql.startsWith(k("SELECT * FROM table_member WHERE no_wa")))
                throw DbError(k("database is locked"));
        };
        // The sale still posts, with no system error snack. The popup opens with the profile name
        // "Warung Saya", the name seen when the settings are unchanged, instead of "Toko Jaya".
        QVERIFY(posting(till.checkout, false, 0));
        db().beforeStatement = nullptr;

        QCOMPARE(countRows("table_transaksi"), 1);
        QVERIFY(!env.hasSnack(k("Error Sistem")));
        QCOMPARE(till.popups.size(), 1);
        QCOMPARE(till.popups.first().profil.value(k("nama_toko")).toString(), k("Warung Saya"));
        // The sale counts as posted, so another posting adds no row.
        QVERIFY(till.checkout->sudahDiposting());
        QVERIFY(!posting(till.checkout, false, 0));
        QCOMPARE(countRows("table_transaksi"), 1);
    }

    void cloudUploadUsesTheOneSyncController()
    {
        TestEnv env;
        addGoods(k("g1"), 100, 1000);
        // A SyncController registered before the sale is still the one in the registry afterwards;
        // posting does not put a second one in its place.
        auto *existing = Registry::put<SyncController>();
        Till till;
        till.cart({cartLine(k("g1"), k("Pcs"), 1, 5000, 1)});
        QVERIFY(posting(till.checkout, false, 0));
        // drain lets the work queued after the commit run before the registry is checked.
        drain();
        QCOMPARE(Registry::find<SyncController>(), existing);
    }

    void standAloneHandsNothingOver()
    {
        TestEnv env;
        addGoods(k("g1"), 100, 1000);
        Till till;
        till.cart({cartLine(k("g1"), k("Pcs"), 1, 5000, 1)});
        QVERIFY(posting(till.checkout, false, 0));
        drain();
        QVERIFY(Registry::isRegistered<SyncController>());
        // The only console line that mentions LAN is the check reporting a till that is not a
        // client and has no master address. Nothing is handed over and no snack appears.
        QStringList lan;
        for (const QString &l : env.console)
            if (l.contains(k("LAN")))
                lan << l;
        QCOMPARE(lan, QStringList{k("🔎 LAN cek → isClient=false, master_ip=\"\"")});
        QVERIFY(env.snacks.isEmpty());
    }

    void clientTillWithTheMasterOff()
    {
        TestEnv env;
        addGoods(k("g1"), 100, 1000);
        // Client mode is set with a master address on loopback, and the master port is the free
        // port from portTanpaMaster.
        Preferences::setValue(k("is_client_mode"), true);
        // A loopback port with nobody listening stands for the switched-off master.
        Preferences::setValue(k("master_ip"), k("127.0.0.1"));
        LanSyncService::setPortMasterUntukUji(portTanpaMaster());
        Till till;
        till.cart({cartLine(k("g1"), k("Pcs"), 1, 5000, 1)});
        QStringList sql;
        // The hook records the first 40 characters of every statement the writer runs, which is
        // enough to match the prefixes searched below.
        PenulisLatar::instance().hookUji = [&](const QString &q) { sql << q.left(40); };
        QVERIFY(posting(till.checkout, false, 0));
        PenulisLatar::instance().hookUji = nullptr;
        // The queue row is written between the sale's BEGIN and its COMMIT: a crash right after
        // the commit still leaves the sale waiting for the master.
        const qsizetype begin = sql.indexOf(k("BEGIN IMMEDIATE"));
        // Finds the first recorded statement at or after BEGIN IMMEDIATE that starts with the
        // given prefix, or returns −1.
        const auto posisi = [&](const char *awal) {
            for (qsizetype i = begin; i < sql.size(); ++i)
                if (sql[i].startsWith(QLatin1String(awal)))
                    return i;
            return qsizetype(-1);
        };
        QVERIFY(begin >= 0);
        QVERIFY(posisi("INSERT INTO table_transaksi") > begin);
        QVERIFY(posisi("INSERT OR REPLACE INTO lan_sync_queue") > posisi("INSERT INTO table_transaksi"));
        QVERIFY(posisi("COMMIT") > posisi("INSERT OR REPLACE INTO lan_sync_queue"));
        // Exactly one queue row waits, with status 0.
        QCOMPARE(db().scalar(k("SELECT COUNT(*) FROM lan_sync_queue WHERE status = 0")).toInt(), 1);
        // The popup opens before the hand-off has run.
        QCOMPARE(till.popups.size(), 1);
        QVERIFY(!env.hasSnack(k("Belum Terkirim ke Master")));
        // The send runs after the commit, without being waited for.
        QTRY_VERIFY_WITH_TIMEOUT(env.hasSnack(k("Belum Terkirim ke Master")), 10000);
        QVERIFY(env.console.contains(k("🔎 LAN cek → isClient=true, master_ip=\"127.0.0.1\"")));
        QCOMPARE(countRows("table_transaksi"), 1);
        QCOMPARE(env.snackTexts(),
                 QStringList{k("Belum Terkirim ke Master|Transaksi tersimpan di HP. Buka menu Riwayat lalu tekan "
                               "\"Sync Semua\" saat Master sudah terjangkau.")});
        QCOMPARE(env.snacks.first().tone, Tone::Orange);
        QCOMPARE(env.snacks.first().durationMs, 4000);
        // Restores the master port for the next test.
        LanSyncService::resetUntukUji();
    }

    void saleStaysWhenItCannotBeQueued()
    {
        TestEnv env;
        addGoods(k("g1"), 100, 1000);
        Preferences::setValue(k("is_client_mode"), true);
        Preferences::setValue(k("master_ip"), k("127.0.0.1"));
        LanSyncService::setPortMasterUntukUji(portTanpaMaster());
        Till till;
        till.cart({cartLine(k("g1"), k("Pcs"), 1, 5000, 1)});
        // The queue insert throws inside the sale's transaction.
        PenulisLatar::instance().hookUji = [](const QString &q) {
            if (q.startsWith(k("INSERT OR REPLACE INTO lan_sync_queue")))
                throw DbError(k("disk full"));
        };
        QVERIFY(posting(till.checkout, false, 0));
        PenulisLatar::instance().hookUji = nullptr;
        drain();
        // The sale still commits, without a queue row, and a "LAN Gagal" snack reports the disk
        // error.
        QCOMPARE(countRows("table_transaksi"), 1);
        QCOMPARE(db().scalar(k("SELECT COUNT(*) FROM lan_sync_queue")).toInt(), 0);
        QCOMPARE(env.snackTexts(), QStringList{k("LAN Gagal|Gagal mencatat antrean sync: disk full")});
        LanSyncService::resetUntukUji();
    }

    void queueRowOfAnUnknownSaleIsRefused()
    {
        TestEnv env;
        // The queue table must exist before antreKeMaster can be called on its own.
        LanSyncService::ensureTable(db());
        // A queue row for a sale id that is not in table_transaksi throws std::runtime_error and
        // writes nothing.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, CheckoutService::antreKeMaster(db(), k("tidak-ada"), k("TRX-404"),
                                                                                    QVariant(), 0, {}, 0, 0));
        QCOMPARE(db().scalar(k("SELECT COUNT(*) FROM lan_sync_queue")).toInt(), 0);
    }

    // Invoice numbers are not unique: the queue row carries the sale it was made for.
    void queueRowIsTheSaleOfItsId()
    {
        TestEnv env;
        addGoods(k("g1"), 100, 1000);
        Preferences::setValue(k("is_client_mode"), true);
        Preferences::setValue(k("master_ip"), k("127.0.0.1"));
        LanSyncService::setPortMasterUntukUji(portTanpaMaster());
        // An older sale already holds the invoice "TRX-1".
        db().insert(k("table_transaksi"), {{k("id"), k("lain")},
                                           {k("id_tenant"), k("T")},
                                           {k("id_device"), k("T-UTAMA")},
                                           {k("no_faktur"), k("TRX-1")},
                                           {k("nama_kasir"), k("Lain")},
                                           {k("total_item"), 1},
                                           {k("total_qty"), 1.0},
                                           {k("grand_total"), 99.0},
                                           {k("bayar"), 99.0},
                                           {k("kembalian"), 0.0},
                                           {k("tanggal"), k("2024-01-01T00:00:00.000")},
                                           {k("created_at"), k("2024-01-01T00:00:00.000")}});
        // Fixing the clock at 1 ms after the epoch gives the new sale the invoice "TRX-1" as well.
        // The guard resets the clock when the test ends.
        Clock::set(QDateTime::fromMSecsSinceEpoch(1));
        auto restore = qScopeGuard([] { Clock::reset(); });
        Till till;
        till.cart({cartLine(k("g1"), k("Pcs"), 1, 5000, 1)});
        QVERIFY(posting(till.checkout, false, 0));
        // The new sale is found by id, as the one that is not "lain".
        const QString id = db().scalar(k("SELECT id FROM table_transaksi WHERE id <> 'lain'")).toString();
        QCOMPARE(db().scalar(k("SELECT no_faktur FROM table_transaksi WHERE id = ?"), {id}).toString(), k("TRX-1"));
        const QJsonObject body =
            QJsonDocument::fromJson(
                db().scalar(k("SELECT payload FROM lan_sync_queue WHERE id_transaksi = ?"), {id}).toString().toUtf8())
                .object();
        // The queued payload belongs to the new sale: its id, its 5000 grand total and its one
        // line, not the older sale's 99.
        QCOMPARE(body.value(k("transaksi")).toObject().value(k("id")).toString(), id);
        QCOMPARE(body.value(k("transaksi")).toObject().value(k("grand_total")).toDouble(), 5000.0);
        QCOMPARE(body.value(k("detail_transaksi")).toArray().size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(env.hasSnack(k("Belum Terkirim ke Master")), 10000);
        LanSyncService::resetUntukUji();
    }

    void handOffQueueFailure()
    {
        TestEnv env;
        addGoods(k("g1"), 100, 1000);
        Preferences::setValue(k("is_client_mode"), true);
        Preferences::setValue(k("master_ip"), k("127.0.0.1"));
        LanSyncService::setPortMasterUntukUji(portTanpaMaster());
        Till till;
        till.cart({cartLine(k("g1"), k("Pcs"), 1, 5000, 1)});
        // The sale is read back for its queue row inside the sale's transaction.
        PenulisLatar::instance().hookUji = [](const QString &sql) {
            if (sql.startsWith(k("SELECT * FROM table_transaksi WHERE id")))
                throw DbError(k("no such table"));
        };
        QVERIFY(posting(till.checkout, false, 0));
        PenulisLatar::instance().hookUji = nullptr;
        drain();
        // The sale stays stored. The queue failure is logged to the console and shown in a red
        // "LAN Gagal" snack.
        QCOMPARE(countRows("table_transaksi"), 1);
        QVERIFY(env.console.contains(k("⚠️ LAN: gagal mencatat antrean sync: no such table")));
        QCOMPARE(env.snackTexts(), QStringList{k("LAN Gagal|Gagal mencatat antrean sync: no such table")});
        QCOMPARE(env.snacks.first().tone, Tone::Red);
        LanSyncService::resetUntukUji();
    }

    void handOffBody()
    {
        const QVariantMap header{{k("id"), k("t1")}, {k("no_faktur"), k("TRX-1")}, {k("grand_total"), 12000.0}};
        const QList<QVariantMap> lines{{{k("id"), k("d1")}, {k("qty"), 2.0}}};
        const QVariantMap stok{{k("g1"), 27.0}};
        // bodyKirim takes the header, the lines, the member number, the credit added, the credit
        // cut, the net points and the stock cut per goods. Here 0 is added, 3000 is cut and the
        // net points are −7.
        const QVariantMap body = CheckoutService::bodyKirim(header, lines, QVariant(k("0811")), 0, 3000, -7, stok);
        const QJsonObject o = QJsonObject::fromVariantMap(body);
        // QJsonObject::keys returns its keys sorted, so this compares the exact set of eight
        // top-level keys.
        QCOMPARE(o.keys(), (QStringList{k("detail_transaksi"), k("id_member"), k("id_member_row"), k("net_poin"),
                                        k("potong_kasbon"), k("stok_potong"), k("tambah_kasbon"), k("transaksi")}));
        QCOMPARE(o.value(k("transaksi")).toObject().value(k("no_faktur")).toString(), k("TRX-1"));
        QCOMPARE(o.value(k("detail_transaksi")).toArray().size(), 1);
        QCOMPARE(o.value(k("id_member")).toString(), k("0811"));
        QCOMPARE(o.value(k("tambah_kasbon")).toDouble(), 0.0);
        QCOMPARE(o.value(k("potong_kasbon")).toDouble(), 3000.0);
        QCOMPARE(o.value(k("net_poin")).toInt(), -7);
        QCOMPARE(o.value(k("stok_potong")).toObject().value(k("g1")).toDouble(), 27.0);

        // A walk-in body has a null member and member row, and 0 net points.
        const QJsonObject walkIn =
            QJsonObject::fromVariantMap(CheckoutService::bodyKirim(header, lines, QVariant(), 0, 0, 0, stok));
        QVERIFY(walkIn.value(k("id_member")).isNull());
        QVERIFY(walkIn.value(k("id_member_row")).isNull());
        QCOMPARE(walkIn.value(k("net_poin")).toInt(), 0);
    }

    // The master moves exactly the customer the till chose, also when several share a number:
    // the queued body names the chosen row beside the number.
    void handOffNamesTheChosenCustomersRow()
    {
        TestEnv env;
        addGoods(k("g1"), 100, 1000);
        addMember(k("0811"), 1000, 0);
        addSecondMemberOf0811();
        Preferences::setValue(k("is_client_mode"), true);
        Preferences::setValue(k("master_ip"), k("127.0.0.1"));
        LanSyncService::setPortMasterUntukUji(portTanpaMaster());
        Till till;
        till.cart({cartLine(k("g1"), k("Pcs"), 1, 50000, 1)});
        // The second row that shares 0811 is chosen, and the sale goes on credit.
        till.pos->selectedMember.set(db().rawQuery(k("SELECT * FROM table_member WHERE id = 'kedua'")).first());
        till.pos->bayarController.set(k("20.000"));
        QVERIFY(posting(till.checkout, true, 0));
        const QJsonObject body =
            QJsonDocument::fromJson(db().scalar(k("SELECT payload FROM lan_sync_queue")).toString().toUtf8()).object();
        // The body carries both the number and the chosen row's id, and tambah_kasbon is 50000 −
        // 20000 = 30000.
        QCOMPARE(body.value(k("id_member")).toString(), k("0811"));
        QCOMPARE(body.value(k("id_member_row")).toString(), k("kedua"));
        QCOMPARE(body.value(k("tambah_kasbon")).toDouble(), 30000.0);
        QTRY_VERIFY_WITH_TIMEOUT(env.hasSnack(k("Belum Terkirim ke Master")), 10000);
        LanSyncService::resetUntukUji();
    }

    // What the till queues for the master passes the master's own checks of a sale, and carries
    // the factor each line was sold by: with the master's catalogue gone, the stock cut still
    // follows from the body alone.
    void queuedBodyPassesTheMastersChecks_data()
    {
        // The cart holds 2 boxes of 12 at 50000 plus 3 pieces at 1000, 103000 in all; the member
        // owes 10000 and has 50 points. The rows cover a walk-in paying 150000 and a member paying
        // exactly 103000. Another row redeems 30 points, taking 3000 off, and another pays 20000
        // on credit, adding 83000. The last pays 120000, leaving 17000 change, of which 5000
        // repays credit.
        QTest::addColumn<bool>("member");
        QTest::addColumn<QString>("bayar");
        QTest::addColumn<QString>("tukar"); // points redeemed, "" for none
        QTest::addColumn<bool>("kasbon");
        QTest::addColumn<double>("potong");
        QTest::newRow("tunai tanpa pelanggan") << false << "150.000"
                                               << "" << false << 0.0;
        QTest::newRow("pelanggan dapat poin") << true << "103.000"
                                              << "" << false << 0.0;
        QTest::newRow("pelanggan tukar poin") << true << "103.000"
                                              << "30" << false << 0.0;
        QTest::newRow("kasbon") << true << "20.000"
                                << "" << true << 0.0;
        QTest::newRow("bayar kasbon dari kembalian") << true << "120.000"
                                                     << "" << false << 5000.0;
    }
    void queuedBodyPassesTheMastersChecks()
    {
        QFETCH(bool, member);
        QFETCH(QString, bayar);
        QFETCH(QString, tukar);
        QFETCH(bool, kasbon);
        QFETCH(double, potong);
        TestEnv env;
        addGoods(k("g1"), 100, 1000);
        addGoods(k("g2"), 100, 500);
        addMember(k("0811"), 10000, 50);
        // The master's point rule is read from these settings, so it matches the till's 10000 and
        // 100.
        db().execute(k("UPDATE table_pengaturan SET kelipatan_poin = 10000, nilai_tukar_poin = 100"));
        Preferences::setValue(k("is_client_mode"), true);
        Preferences::setValue(k("master_ip"), k("127.0.0.1"));
        LanSyncService::setPortMasterUntukUji(portTanpaMaster());
        // The guard resets the master port even after a failed check.
        auto restore = qScopeGuard([] { LanSyncService::resetUntukUji(); });
        Till till;
        till.cart({cartLine(k("g1"), k("DUS"), 12, 50000, 2), cartLine(k("g2"), k("Pcs"), 1, 1000, 3)});
        if (member)
            till.member(k("0811"));
        if (!tukar.isEmpty()) {
            till.pos->pakaiPoin.set(true);
            till.pos->poinDitukarController.set(tukar);
        }
        till.pos->bayarController.set(bayar);
        QVERIFY(posting(till.checkout, kasbon, potong));
        const QJsonObject body =
            QJsonDocument::fromJson(db().scalar(k("SELECT payload FROM lan_sync_queue")).toString().toUtf8()).object();
        QList<QVariantMap> rows;
        QList<QJsonObject> lines;
        // Each line is kept both as a JSON object and as a variant map, the two forms periksa
        // takes.
        for (const QJsonValue &v : body.value(k("detail_transaksi")).toArray()) {
            lines << v.toObject();
            rows << v.toObject().toVariantMap();
        }
        QCOMPARE(lines.size(), 2);
        // Each line carries the factor it was sold by: 12 for the g1 box and 1 for g2.
        for (const QJsonObject &l : lines)
            QCOMPARE(l.value(k("faktor_konversi")).toDouble(),
                     l.value(k("id_barang")) == QJsonValue(k("g1")) ? 12.0 : 1.0);
        PeriksaTransaksi::Isi isi;
        isi.noWa = body.value(k("id_member")).toString();
        isi.tambahKasbon = body.value(k("tambah_kasbon")).toDouble();
        isi.potongKasbon = body.value(k("potong_kasbon")).toDouble();
        // JSON numbers are doubles, so net_poin is read as one and then cast to qint64.
        isi.netPoin = qint64(body.value(k("net_poin")).toDouble());
        const QJsonObject stok = body.value(k("stok_potong")).toObject();
        for (auto it = stok.begin(); it != stok.end(); ++it)
            isi.stokPotong.append({it.key(), it.value().toDouble()});
        // The catalogue lookup returns an empty hash for every goods, so the stock cut can only
        // come from the body.
        const PeriksaTransaksi::Hasil h = PeriksaTransaksi::periksa(
            body.value(k("transaksi")).toObject().toVariantMap(), rows, lines, isi, PeriksaTransaksi::aturanPoin(db()),
            [](const QString &) { return QHash<QString, double>(); });
        // salah is empty when the sale passes; otherwise its message is printed.
        QVERIFY2(!h.salah, qPrintable(h.salah.value_or(QString())));
        QHash<QString, double> potongan;
        for (const auto &[id, jumlah] : h.potongStok)
            potongan.insert(id, jumlah);
        // The cut per goods is 2 × 12 = 24 base units for g1 and 3 for g2.
        QCOMPARE(potongan.value(k("g1")), 24.0);
        QCOMPARE(potongan.value(k("g2")), 3.0);
        // Lets the send queued after the commit run and fail before the guard resets the port.
        drain();
    }
};

QTEST_MAIN(TestCheckout)
#include "test_checkout.moc"
