// The first sale of a shift opens the shift. While another connection holds the file the
// opening waits off the window's thread: the window keeps turning, and a hold longer than the
// writer waits gives an Indonesian message with the cart kept and nothing stored.
#include "test_env.h"
#include "test_shift_fixture.h"
#include "jaga_jendela_uji.h"
#include "../lan/lan_fixture.h"

#include "core/async/pemantau_giliran.h"
#include "core/database/penulis_latar.h"
#include "features/pos/controllers/checkout_service.h"
#include "features/pos/controllers/pos_controller.h"
#include "platform/preferences.h"
#include "platform/registry.h"

#include <QCoroTask>
#include <QtTest>

namespace {

QString k(const char *s)
{
    return QString::fromUtf8(s);
}

// One cart line of 2 PCS at 5000, subtotal 10000, which matches the 10000 paid below; the held row
// compares the cart after the failure with this same list.
QList<QVariantMap> keranjang()
{
    return {{{k("id_barang"), k("G1")},
             {k("id_kemasan"), QVariant()},
             {k("nama_barang"), k("Barang G1")},
             {k("satuan"), k("PCS")},
             {k("faktor_konversi"), 1.0},
             {k("harga_jual"), 5000.0},
             {k("qty"), 2.0},
             {k("subtotal"), 10000.0},
             {k("harga_modal_dasar"), 1000.0}}};
}

} // namespace

class TestShiftOpenBusy : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Puts the writer's busy timeout back to 0 after each row, so the 300 set for the held row
    // does not carry into the next test.
    void cleanup() { PenulisLatar::instance().setBusyTimeoutMs(0); }

    void firstSaleOpensTheShiftWhileTheFileIsHeld_data()
    {
        QTest::addColumn<bool>("dilepas");
        QTest::newRow("held until the writer gives up") << false;
        QTest::newRow("let go while the opening waits") << true;
    }

    void firstSaleOpensTheShiftWhileTheFileIsHeld()
    {
        QFETCH(bool, dilepas);
        TestEnv env;
        fx::Dialogs dialogs;
        LanFixture::barang(k("G1"), 100);
        fx::login(k("u-sari"), k("Sari Dewi"));
        // Answers the opening dialog with 50000 as the opening cash.
        dialogs.bukaAnswers.enqueue(50000.0);
        ShiftService::ensureTable(fx::db());
        // Only the held row shortens the writer's wait to 300, so the writer gives up while lain
        // still holds the file; the released row keeps the default wait.
        if (!dilepas)
            PenulisLatar::instance().setBusyTimeoutMs(300);

        auto *pos = Registry::put<PosController>();
        pos->keranjang.set(keranjang());
        pos->bayarController.set(k("10000"));

        // The test reads at least ten ticks from giliran, counted after ulang, as proof that the
        // window's thread kept running while the sale waited.
        PemantauGiliran giliran;
        giliran.mulai();

        Database lain;
        lain.open(DatabaseHelper::instance().filePath());
        // BEGIN IMMEDIATE plus a write on a second connection takes the file's write lock, so the
        // shift insert for the first sale has to wait on it.
        lain.execute(k("BEGIN IMMEDIATE"));
        lain.execute(k("UPDATE table_barang SET stok = stok WHERE id = 'G1'"));

        TanpaTungguDiJendela jaga;
        bool selesai = false;
        bool tersimpan = false;
        // The coroutine captures the two flags by reference; they stay alive because the test
        // waits for selesai before leaving this scope.
        [](bool &selesai, bool &tersimpan) -> QCoro::Task<> {
            tersimpan = co_await CheckoutService::instance()->eksekusiTransaksiLatar(false, 0);
            selesai = true;
        }(selesai, tersimpan);

        // The opening waits for the other connection on the writer's thread, not here.
        giliran.ulang();
        QTRY_VERIFY(giliran.detak() >= 10 || selesai);
        // In the released row the sale may not end before the ticks arrive, because the file is
        // still held then; in the held row it may already have ended once the 300 ran out.
        QVERIFY2(!selesai || !dilepas, "the sale ended while the file was still held");
        if (dilepas) {
            // The opening dialog has already been answered, so the lock is dropped while the
            // opening is under way.
            QCOMPARE(dialogs.log, QStringList{k("buka:Sari Dewi")});
            lain.execute(k("ROLLBACK"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(selesai, 20000);
        // The held row rolls back only after the sale gave up, so the failure comes from the lock
        // and not from its release.
        if (!dilepas)
            lain.execute(k("ROLLBACK"));
        VERIFY_JENDELA_BERSIH(jaga);

        if (dilepas) {
            QVERIFY(tersimpan);
            QCOMPARE(fx::jumlahShift(k("status = 'BUKA' AND id_user = 'u-sari'")), 1);
            QCOMPARE(fx::db().scalar(k("SELECT count(*) FROM table_transaksi")).toInt(), 1);
            return;
        }
        QVERIFY(!tersimpan);
        QCOMPARE(fx::jumlahShift(), 0);
        QCOMPARE(fx::db().scalar(k("SELECT count(*) FROM table_transaksi")).toInt(), 0);
        // On failure the cart stays as it was, and exactly one snack gives the reason in words
        // free of raw database terms.
        QCOMPARE(pos->keranjang.get(), keranjang());
        QCOMPARE(env.snacks.size(), 1);
        QCOMPARE(env.snacks[0].title, k("Gagal Membuka Shift"));
        const QString pesan = env.snacks[0].message;
        QVERIFY2(!pesan.isEmpty(), "no reason given");
        for (const char *asing : {"locked", "INSERT", "table_shift", "busy"})
            QVERIFY2(!pesan.contains(QLatin1String(asing), Qt::CaseInsensitive), qPrintable(pesan));
    }
};

QTEST_MAIN(TestShiftOpenBusy)
#include "test_shift_open_busy.moc"
