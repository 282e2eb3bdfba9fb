// The screens' saves while another connection holds the shop's file: a stock count, a
// purchase, an expense, a new customer, a customer's edit, a credit repayment and the owner's
// first PIN. Each waits on the background writer, never on the window's thread. A hold that
// ends in time stores the row once with the success message; a hold past the writer's wait
// gives the Indonesian failure message, stores nothing and keeps what was typed. A second try
// while the first still waits stores nothing twice.
#include "jaga_jendela_uji.h"
#include "test_env.h"

#include "core/async/pemantau_giliran.h"
#include "core/database/database_helper.h"
#include "core/database/penulis_latar.h"
#include "features/auth/controllers/auth_controller.h"
#include "features/kasbon/controllers/kasbon_controller.h"
#include "features/member/controllers/member_controller.h"
#include "features/pembelian/controllers/pembelian_controller.h"
#include "features/pengeluaran/controllers/pengeluaran_controller.h"
#include "features/stock/controllers/stock_controller.h"

#include <QCoroTask>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Each action becomes two rows of the data table; it travels through QFETCH as an int and is cast
// back to Aksi before siapkan.
enum class Aksi { Opname, Pembelian, Pengeluaran, TambahMember, UbahMember, BayarKasbon, PinPemilik };

// Every failed save's message must equal its action's awalanGagal followed by exactly this text; a
// raw database error in its place fails the check.
const QString kSibuk = QStringLiteral("database sedang dipakai, coba lagi sebentar");

Database &db()
{
    return DatabaseHelper::instance().database();
}

// Runs a single-value query and takes it as an int. It is used both for counts in tersimpan and
// for reading a stored balance.
int hitung(const char *sql)
{
    return db().scalar(QString::fromUtf8(sql)).toInt();
}

// Turns the stock count's result into the bool the other saves return: true only for Disesuaikan.
// G1 in PCS goes from the recorded 10 to a counted 4.
QCoro::Task<bool> opname(StockController *c)
{
    co_return co_await c->updateStockOpname(QStringLiteral("G1"), QStringLiteral("PCS"), 10, 4) ==
        StockController::Hasil::Disesuaikan;
}

// One action: its controller made and filled in before the file is held, how it starts, what
// it stores, and the messages it gives.
struct Kasus {
    // Owning the controller here deletes it when the Kasus leaves the test function, after every
    // check on it has run.
    std::unique_ptr<QObject> controller;
    std::function<QCoro::Task<bool>()> jalankan;
    // Gives 2 when the action is stored exactly once and 0 when nothing is stored. Each case
    // either adds two counts of 1 or doubles one count of 1, so a duplicate shows as 3 or 4.
    std::function<int()> tersimpan;
    // What was typed is still there (after a failure).
    std::function<void()> periksaKetikan = [] {};
    bool dijaga = true; // a second try while the first runs does nothing
    // The success title the action's snack must carry. Only the owner's PIN uses another one.
    QString judulSukses = QStringLiteral("Sukses");
    QString pesanSukses;
    // The part of the failure message that names the action; kSibuk follows it.
    QString awalanGagal;
};

// Seeds good G1 with stock 10 and customer Budi owing 70000, then builds and fills the action's
// controller. A failing QVERIFY or QCOMPARE in here only returns from this function, so the caller
// checks currentTestFailed itself.
void siapkan(Aksi aksi, Kasus &k)
{
    db().execute(QStringLiteral("INSERT INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, "
                                "satuan_dasar, stok, harga_modal, updated_at, is_sync) "
                                "VALUES ('G1', 'T', 'D', 'G1', 'Gula', 'PCS', 10, 900, '2026-01-01T00:00:00.000', 1)"));
    db().execute(
        QStringLiteral("INSERT INTO table_member (id, id_tenant, id_device, no_wa, nama_member, alamat_member, "
                       "kategori_member, poin_member, kasbon_member, limit_kasbon, created_at, is_sync) "
                       "VALUES ('m-budi', 'T', 'D', '0812', 'Budi', '', 'ECER', 0, 70000, -1, "
                       "'2026-01-01T08:00:00.000', 1)"));
    // Both rows are read back whole, as maps, because the controllers take a selected row in that
    // form.
    const QVariantMap budi = db().rawQuery(QStringLiteral("SELECT * FROM table_member WHERE id = 'm-budi'")).first();
    const QVariantMap gula = db().rawQuery(QStringLiteral("SELECT * FROM table_barang WHERE id = 'G1'")).first();

    switch (aksi) {
    case Aksi::Opname: {
        auto *c = new StockController;
        k.controller.reset(c);
        k.jalankan = [c] { return opname(c); };
        k.tersimpan = [] {
            // One OPNAME history row plus G1 now at stock 4 gives 2.
            return hitung("SELECT COUNT(*) FROM table_riwayat_stok WHERE jenis_transaksi = 'OPNAME'") +
                   hitung("SELECT COUNT(*) FROM table_barang WHERE id = 'G1' AND stok = 4");
        };
        k.dijaga = false; // the count's dialog is modal: there is no second click
        k.pesanSukses = QStringLiteral("Stok disesuaikan dan diaudit!");
        k.awalanGagal = QStringLiteral("Gagal menyesuaikan stok: ");
        break;
    }
    case Aksi::Pembelian: {
        auto *c = new PembelianController;
        k.controller.reset(c);
        c->pilihBarang(gula);
        c->qtyCtrl.set(QStringLiteral("5"));
        c->hargaBeliCtrl.set(QStringLiteral("1.000"));
        c->tambahKeKeranjang(QList<QVariantMap>{gula});
        QCOMPARE_EQ(c->keranjang.get().size(), 1);
        // A copy of the cart taken before the save, so a failed save can be checked to have left
        // it untouched.
        const QList<QVariantMap> cart = c->keranjang.get();
        k.jalankan = [c] { return c->simpanPembelian(); };
        k.tersimpan = [] {
            return hitung("SELECT COUNT(*) FROM table_pembelian_header") +
                   hitung("SELECT COUNT(*) FROM table_riwayat_stok WHERE jenis_transaksi = 'PEMBELIAN'");
        };
        k.periksaKetikan = [c, cart] {
            QCOMPARE(c->keranjang.get(), cart);
            QVERIFY(!c->isLoading.get());
        };
        k.pesanSukses = QStringLiteral("Pembelian berhasil disimpan & log stok tercatat!");
        k.awalanGagal = QStringLiteral("Gagal memproses pembelian: ");
        break;
    }
    case Aksi::Pengeluaran: {
        auto *c = new PengeluaranController;
        k.controller.reset(c);
        c->keterangan.set(QStringLiteral("Plastik"));
        c->nominal.set(QStringLiteral("12.000"));
        k.jalankan = [c] { return c->tambahPengeluaran(); };
        // Doubled so that one stored expense counts as 2, like the actions that add two counts.
        k.tersimpan = [] { return 2 * hitung("SELECT COUNT(*) FROM table_pengeluaran WHERE keterangan = 'Plastik'"); };
        k.periksaKetikan = [c] {
            QCOMPARE(c->keterangan.get(), QStringLiteral("Plastik"));
            QCOMPARE(c->nominal.get(), QStringLiteral("12.000"));
        };
        k.pesanSukses = QStringLiteral("Pengeluaran berhasil dicatat");
        k.awalanGagal = QStringLiteral("Gagal menyimpan pengeluaran: ");
        break;
    }
    case Aksi::TambahMember: {
        auto *c = new MemberController;
        k.controller.reset(c);
        c->nama.set(QStringLiteral("Citra"));
        c->noWa.set(QStringLiteral("0899"));
        k.jalankan = [c] { return c->addMember(); };
        k.tersimpan = [] { return 2 * hitung("SELECT COUNT(*) FROM table_member WHERE no_wa = '0899'"); };
        k.periksaKetikan = [c] {
            QCOMPARE(c->nama.get(), QStringLiteral("Citra"));
            QCOMPARE(c->noWa.get(), QStringLiteral("0899"));
        };
        k.pesanSukses = QStringLiteral("Member berhasil ditambahkan");
        k.awalanGagal = QStringLiteral("Gagal menyimpan member: ");
        break;
    }
    case Aksi::UbahMember: {
        auto *c = new MemberController;
        k.controller.reset(c);
        c->selectMember(budi);
        c->nama.set(QStringLiteral("Budi Baru"));
        k.jalankan = [c] { return c->updateMemberDariPanel(); };
        k.tersimpan = [] {
            return 2 * hitung("SELECT COUNT(*) FROM table_member WHERE id = 'm-budi' AND nama_member = 'Budi Baru' "
                              "AND is_sync = 0");
        };
        k.periksaKetikan = [c] {
            QCOMPARE(c->nama.get(), QStringLiteral("Budi Baru"));
            QVERIFY(c->gagalMenulis());
        };
        k.pesanSukses = QStringLiteral("Profil member berhasil diperbarui");
        k.awalanGagal = QStringLiteral("Gagal memperbarui profil: ");
        break;
    }
    case Aksi::BayarKasbon: {
        auto *c = new KasbonController;
        k.controller.reset(c);
        c->bayar.set(QStringLiteral("50.000"));
        // Pays 50000 against the 70000 owed. Stored once, this leaves one history row of 50000 and
        // a balance of 20000, which tersimpan counts as 2.
        k.jalankan = [c, budi] { return c->prosesBayarKasbon(budi, 70000); };
        k.tersimpan = [] {
            return hitung("SELECT COUNT(*) FROM table_riwayat_kasbon WHERE nominal_bayar = 50000") +
                   hitung("SELECT COUNT(*) FROM table_member WHERE id = 'm-budi' AND kasbon_member = 20000");
        };
        k.periksaKetikan = [c] {
            QCOMPARE(c->bayar.get(), QStringLiteral("50.000"));
            // A failed repayment must leave the debt at its seeded 70000.
            QCOMPARE(hitung("SELECT kasbon_member FROM table_member WHERE id = 'm-budi'"), 70000);
        };
        k.pesanSukses = QStringLiteral("Pembayaran kasbon berhasil dicatat & masuk riwayat!");
        k.awalanGagal = QStringLiteral("Gagal memproses pembayaran: ");
        break;
    }
    case Aksi::PinPemilik: {
        auto *c = new AuthController;
        k.controller.reset(c);
        // Requires an owner without a PIN to be listed, so that there is a first PIN to save.
        QVERIFY2(!c->pemilikTanpaPin.get().isEmpty(), "the seeded owner has a PIN already");
        k.jalankan = [c] { return c->simpanPinPemilik(QStringLiteral("2468"), QStringLiteral("2468")); };
        k.tersimpan = [] {
            return 2 * hitung("SELECT COUNT(*) FROM users WHERE role = 'OWNER' AND pin IS NOT NULL AND pin != ''");
        };
        // After a failure the owner is still listed as having no PIN.
        k.periksaKetikan = [c] { QVERIFY(!c->pemilikTanpaPin.get().isEmpty()); };
        k.judulSukses = QStringLiteral("Berhasil");
        k.pesanSukses = QStringLiteral("PIN pemilik tersimpan. Silakan masuk dengan PIN tersebut.");
        k.awalanGagal = QStringLiteral("Gagal menyimpan PIN: ");
        break;
    }
    }
}

} // namespace

class TestWritesLeaveTheWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Puts back the writer's wait after every row, so the 300 ms set for a held row does not carry
    // into the next one.
    void cleanup() { PenulisLatar::instance().setBusyTimeoutMs(0); }

    void saveWaitsForTheFileOffTheWindow_data()
    {
        QTest::addColumn<int>("aksi");
        QTest::addColumn<bool>("dilepas");
        // Every action gets one row where the file is released in time and one where it stays
        // held.
        const std::pair<const char *, Aksi> semua[] = {
            {"stock count", Aksi::Opname},           {"purchase", Aksi::Pembelian},
            {"expense", Aksi::Pengeluaran},          {"new customer", Aksi::TambahMember},
            {"customer edit", Aksi::UbahMember},     {"credit repayment", Aksi::BayarKasbon},
            {"owner's first PIN", Aksi::PinPemilik},
        };
        for (const auto &[nama, aksi] : semua) {
            QTest::addRow("%s, file let go", nama) << int(aksi) << true;
            QTest::addRow("%s, file held past the wait", nama) << int(aksi) << false;
        }
    }

    void saveWaitsForTheFileOffTheWindow()
    {
        QFETCH(int, aksi);
        QFETCH(bool, dilepas);
        TestEnv env;
        Kasus kasus;
        // siapkan may have stopped on a failed check; going on would run a half-built Kasus.
        siapkan(Aksi(aksi), kasus);
        if (QTest::currentTestFailed())
            return;
        // Nothing is stored before the save starts, so any later count comes from the save.
        QCOMPARE(kasus.tersimpan(), 0);
        // Only rows that hold the file past the wait shorten it, so the writer gives up while the
        // other connection still holds the file.
        if (!dilepas)
            PenulisLatar::instance().setBusyTimeoutMs(300);
        QCoreApplication::processEvents(); // the change notice of the rows written above
        // Cleared so the only messages counted below come from the save.
        env.snacks.clear();

        Database lain;
        lain.open(DatabaseHelper::instance().filePath());
        // BEGIN IMMEDIATE takes the write lock at once on a second connection, holding the file
        // until the ROLLBACK below.
        lain.execute(QStringLiteral("BEGIN IMMEDIATE"));

        PemantauGiliran giliran;
        giliran.mulai();
        TanpaTungguDiJendela jaga;
        QCoro::Task<bool> pertama = kasus.jalankan();
        if (kasus.dijaga) {
            // A second click while the first save waits stores nothing twice.
            QCoro::Task<bool> kedua = kasus.jalankan();
            // The guard must refuse the second call at once: the task is already ready and returns
            // false, so it never queues behind the first.
            QVERIFY2(kedua.isReady(), "a second save ran while the first waited");
            QVERIFY(!QCoro::waitFor(std::move(kedua)));
        }
        // Restarts the turn count, so only turns made after both calls have started count.
        giliran.ulang();
        if (dilepas) {
            // The window keeps turning while the save waits for the other connection.
            QTRY_VERIFY(giliran.detak() >= 10 || pertama.isReady());
            QVERIFY2(!pertama.isReady(), "the save ended while the file was held");
            lain.execute(QStringLiteral("ROLLBACK"));
            QVERIFY(QCoro::waitFor(std::move(pertama)));
        } else {
            // Waits up to 20 s for the writer to give up on the held file, and only then lets the
            // file go, so the failure comes from the hold.
            QTRY_VERIFY_WITH_TIMEOUT(pertama.isReady(), 20000);
            lain.execute(QStringLiteral("ROLLBACK"));
            QVERIFY(!QCoro::waitFor(std::move(pertama)));
        }
        QCoreApplication::processEvents(); // the change notice and the lists' reloads
        // The window's thread must not have blocked on the file at any point during the save.
        VERIFY_JENDELA_BERSIH(jaga);

        if (dilepas) {
            QCOMPARE(kasus.tersimpan(), 2);
            QVERIFY2(env.hasSnack(kasus.judulSukses, kasus.pesanSukses), qPrintable(env.snackTexts().join(';')));
            QCOMPARE(env.snacks.size(), 1);
            return;
        }
        QCOMPARE(kasus.tersimpan(), 0);
        QVERIFY2(env.hasSnack(QStringLiteral("Error"), kasus.awalanGagal + kSibuk),
                 qPrintable(env.snackTexts().join(';')));
        QCOMPARE(env.snacks.size(), 1);
        // The user-facing message must not leak SQLite's own words or fragments of SQL.
        for (const char *asing : {"locked", "busy", "UPDATE", "INSERT", "table_"})
            QVERIFY2(!env.snacks[0].message.contains(QLatin1String(asing), Qt::CaseInsensitive),
                     qPrintable(env.snacks[0].message));
        // Whatever the user typed or selected must still be there, so they can try the save again.
        kasus.periksaKetikan();
    }
};

QTEST_MAIN(TestWritesLeaveTheWindow)
#include "test_writes_leave_the_window.moc"
