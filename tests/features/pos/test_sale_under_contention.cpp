// A sale while another connection holds the file: an import's write transaction, a long read,
// a backup copy; the sale from the till's checkout, from a client till over the real LAN
// server, or a client's shift close over the same server. Every sale is stored exactly once,
// nothing is shown as an error, and the window's event loop keeps turning while the sale waits
// for the other writer. A writer that never lets go within the busy wait gives the Indonesian
// message with the cart kept, or a 500 to the client, and the resend stores it once.
#include "core/database/database_helper.h"
#include "core/database/penulis_latar.h"
#include "features/lan/controllers/local_server_controller.h"
#include "features/pos/controllers/checkout_service.h"
#include "features/pos/controllers/pos_controller.h"
#include "features/pos/screens/pos_desktop_screen.h"
#include "features/pos/screens/pos_payment_dialog.h"
#include "features/pos/screens/sale_success_popup.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "test_env.h"
#include "../lan/lan_fixture.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

QString k(const char *s)
{
    return QString::fromUtf8(s);
}

Database &db()
{
    return DatabaseHelper::instance().database();
}

int jumlah(const QString &sql, const QVariantList &args = {})
{
    return db().scalar(sql, args).toInt();
}

// What holds the file on another connection, on a thread of its own.
enum class Penahan {
    impor,    // BEGIN IMMEDIATE and 2,000 goods rows, committed at the end of the hold
    baca,     // one read transaction over the sales
    cadangan, // a copy of the file through the backup API, a few pages at a time
};

// Where the sale comes from.
enum class Sumber { kasir, clientJual, clientShift };

class PemegangFile {
public:
    // `tahanMs` < 0: held until lepas().
    PemegangFile(Penahan jenis, QString path, int tahanMs, QString tujuan)
        : m_thread([this, jenis, path = std::move(path), tahanMs, tujuan = std::move(tujuan)] {
              jalan(jenis, path, tahanMs, tujuan);
          })
    {
    }
    ~PemegangFile()
    {
        lepas();
        m_thread.join();
    }
    // 1 while the other connection holds its transaction or its copy, 2 once it has ended.
    int tahap() const { return m_tahap.load(); }
    void lepas() { m_lepas = true; }
    QString gagal() const { return m_gagal; }

private:
    void tunggu(int tahanMs)
    {
        const auto akhir = std::chrono::steady_clock::now() + std::chrono::milliseconds(tahanMs);
        while (!m_lepas && (tahanMs < 0 || std::chrono::steady_clock::now() < akhir))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    void jalan(Penahan jenis, const QString &path, int tahanMs, const QString &tujuan)
    {
        try {
            Database lain;
            lain.open(path);
            if (jenis == Penahan::impor) {
                lain.execute(k("BEGIN IMMEDIATE"));
                for (int i = 0; i < 2000; ++i)
                    lain.execute(k("INSERT INTO table_barang (id, id_tenant, id_device, kode_item, nama_barang, "
                                   "satuan_dasar, stok) VALUES (?, 'T', 'T-UTAMA', ?, ?, 'PCS', 1)"),
                                 {k("IMP-%1").arg(i), k("IMP%1").arg(i), k("Impor %1").arg(i)});
                m_tahap = 1;
                tunggu(tahanMs);
                lain.execute(k("COMMIT"));
            } else if (jenis == Penahan::baca) {
                lain.execute(k("BEGIN"));
                lain.scalar(k("SELECT count(*) FROM table_transaksi"));
                m_tahap = 1;
                tunggu(tahanMs);
                lain.execute(k("COMMIT"));
            } else {
                sqlite3 *ke = nullptr;
                sqlite3_open(tujuan.toUtf8().constData(), &ke);
                sqlite3_backup *b = sqlite3_backup_init(ke, "main", lain.handle(), "main");
                m_tahap = 1;
                // A page at a time with a pause between, copy after copy, until the hold has passed.
                const auto akhir = std::chrono::steady_clock::now() + std::chrono::milliseconds(tahanMs);
                while (!m_lepas && std::chrono::steady_clock::now() < akhir) {
                    if (sqlite3_backup_step(b, 1) == SQLITE_DONE) {
                        sqlite3_backup_finish(b);
                        b = sqlite3_backup_init(ke, "main", lain.handle(), "main");
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                sqlite3_backup_finish(b);
                sqlite3_close(ke);
            }
        } catch (const std::exception &e) {
            m_gagal = QString::fromUtf8(e.what());
        }
        m_tahap = 2;
    }

    std::atomic<int> m_tahap{0};
    std::atomic<bool> m_lepas{false};
    QString m_gagal;
    std::thread m_thread;
};

// The master's shop: goods B1 and B2 (and two customers) for the client's sale, G1 for the till's.
void toko()
{
    LanFixture::toko();
    LanFixture::barang(k("G1"), 100);
    Preferences::setValue(k("lan_pin"), k("2468"));
    Preferences::setValue(k("session_nama"), k("Sari Dewi"));
}

// The till's cart: G1 x2 at 5.000.
QList<QVariantMap> keranjangG1()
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

// A client till's walk-in sale of B1 x2 and B2 x3.
QByteArray jualClient(const QString &id)
{
    return LanFixture::bytes(LanFixture::jual(id, k("TRX-") + id));
}

QByteArray shiftClient(const QString &id)
{
    return LanFixture::bytes(LanFixture::shiftTutup(id));
}

struct Jawaban {
    int status = 0;
    QJsonObject body;
};

// One POST to the running master, sent from this thread's event loop; `selesai` is set when
// its answer is in.
class Kiriman {
public:
    Kiriman(const QString &path, const QByteArray &body)
    {
        QNetworkRequest req(
            QUrl(k("http://127.0.0.1:%1%2").arg(LocalServerController::portBerjalan()).arg(path)));
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        req.setRawHeader("X-Lan-Pin", "2468");
        m_reply = m_nam.post(req, body);
    }
    bool selesai() const { return m_reply->isFinished(); }
    Jawaban jawaban() const
    {
        return {m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                QJsonDocument::fromJson(m_reply->readAll()).object()};
    }

private:
    QNetworkAccessManager m_nam;
    QNetworkReply *m_reply = nullptr;
};

// One sale from one source, started now and followed to its end.
class Penjualan {
public:
    Penjualan(Sumber sumber, const QString &id) : m_sumber(sumber), m_id(id)
    {
        if (sumber == Sumber::kasir) {
            auto *pos = Registry::put<PosController>();
            pos->keranjang.set(keranjangG1());
            pos->bayarController.set(k("10000"));
            m_pos = pos;
            mulaiKasir();
        } else if (sumber == Sumber::clientJual) {
            m_kiriman = std::make_unique<Kiriman>(k("/api/simpan_transaksi"), jualClient(id));
        } else {
            m_kiriman = std::make_unique<Kiriman>(k("/api/simpan_shift"), shiftClient(id));
        }
    }
    bool selesai() const { return m_kiriman ? m_kiriman->selesai() : m_kasirSelesai; }
    // The till's answer: stored or not.
    bool tersimpanKasir() const { return m_kasirTersimpan; }
    Jawaban jawaban() const { return m_kiriman->jawaban(); }
    // How many times the sale (or the shift) is in the master's file.
    int tersimpan() const
    {
        if (m_sumber == Sumber::kasir)
            return jumlah(k("SELECT count(*) FROM table_transaksi WHERE nama_kasir = 'Sari Dewi'"));
        if (m_sumber == Sumber::clientJual)
            return jumlah(k("SELECT count(*) FROM table_transaksi WHERE id = ?"), {m_id});
        return jumlah(k("SELECT count(*) FROM table_shift WHERE id = ?"), {m_id});
    }
    PosController *pos() const { return m_pos; }

private:
    void mulaiKasir()
    {
        // The pay dialog's end, as the cashier screen runs it.
        [](Penjualan *self) -> QCoro::Task<> {
            const bool ok = co_await CheckoutService::instance()->eksekusiTransaksiLatar(false, 0);
            self->m_kasirTersimpan = ok;
            self->m_kasirSelesai = true;
        }(this);
    }

    Sumber m_sumber;
    QString m_id;
    PosController *m_pos = nullptr;
    std::unique_ptr<Kiriman> m_kiriman;
    bool m_kasirSelesai = false;
    bool m_kasirTersimpan = false;
};

void mulaiMaster()
{
    LocalServerController::setAlamatDengar(QHostAddress::LocalHost, 0);
    Registry::put<LocalServerController>()->startServer();
}

bool adaSnackMerah(const TestEnv &env)
{
    for (const SnackMessage &s : env.snacks)
        if (s.tone == Tone::Red || s.tone == Tone::Orange)
            return true;
    return false;
}

} // namespace

class TestSaleUnderContention : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        PenulisLatar::instance().setBusyTimeoutMs(0);
        PenulisLatar::instance().hookUji = nullptr;
        LocalServerController::hentikanUntukTes();
    }

    void saleWhileAnotherHoldsTheFile_data()
    {
        QTest::addColumn<Penahan>("penahan");
        QTest::addColumn<int>("tahanMs");
        QTest::addColumn<Sumber>("sumber");
        const std::pair<const char *, Sumber> sumber[] = {
            {"kasir", Sumber::kasir}, {"client jual", Sumber::clientJual}, {"client tutup shift", Sumber::clientShift}};
        for (const auto &[nama, s] : sumber) {
            QTest::newRow(qPrintable(k("impor 1 s / ") + k(nama))) << Penahan::impor << 1000 << s;
            QTest::newRow(qPrintable(k("baca panjang / ") + k(nama))) << Penahan::baca << 1000 << s;
            QTest::newRow(qPrintable(k("cadangan / ") + k(nama))) << Penahan::cadangan << 1000 << s;
        }
        // Longer than the window's own connection waits for a lock (5 s).
        QTest::newRow("impor 6 s / kasir") << Penahan::impor << 6000 << Sumber::kasir;
    }

    void saleWhileAnotherHoldsTheFile()
    {
        QFETCH(Penahan, penahan);
        QFETCH(int, tahanMs);
        QFETCH(Sumber, sumber);
        TestEnv env;
        toko();
        if (sumber != Sumber::kasir)
            mulaiMaster();
        PemegangFile pemegang(penahan, DatabaseHelper::instance().filePath(), tahanMs, env.path(k("salinan.db")));
        QTRY_VERIFY_WITH_TIMEOUT(pemegang.tahap() >= 1, 10000);
        QCOMPARE(pemegang.tahap(), 1);

        // The window's loop: a timer that counts its turns while the sale waits on the holder.
        int putaranSaatDitahan = 0;
        bool selesaiSaatDitahan = false;
        std::unique_ptr<Penjualan> jual;
        QTimer detak;
        detak.setInterval(10);
        connect(&detak, &QTimer::timeout, this, [&] {
            if (jual && !jual->selesai() && pemegang.tahap() == 1)
                ++putaranSaatDitahan;
        });
        detak.start();
        jual = std::make_unique<Penjualan>(sumber, k("TRX-SIBUK-1"));
        QTRY_VERIFY_WITH_TIMEOUT(jual->selesai(), 40000);
        selesaiSaatDitahan = pemegang.tahap() == 1;
        detak.stop();
        pemegang.lepas();
        QTRY_COMPARE_WITH_TIMEOUT(pemegang.tahap(), 2, 10000);
        QCOMPARE(pemegang.gagal(), QString());

        if (sumber == Sumber::kasir) {
            QVERIFY(jual->tersimpanKasir());
            QVERIFY(jual->pos()->keranjang.get().size() == 1); // waits for the popup's finish
        } else {
            const Jawaban j = jual->jawaban();
            QCOMPARE(j.status, 200);
            QCOMPARE(j.body.value(k("status")).toString(), k("success"));
        }
        QCOMPARE(jual->tersimpan(), 1);
        QVERIFY2(!adaSnackMerah(env), qPrintable(env.snackTexts().join(k("; "))));
        if (penahan == Penahan::impor) {
            // The sale waited for the import's commit, and the window went on meanwhile.
            QVERIFY2(putaranSaatDitahan >= 5, qPrintable(k("putaran: %1").arg(putaranSaatDitahan)));
            QCOMPARE(jumlah(k("SELECT count(*) FROM table_barang WHERE id LIKE 'IMP-%'")), 2000);
        } else {
            // Readers and copies never hold a sale up.
            QVERIFY(selesaiSaatDitahan);
        }
    }

    void writerThatNeverLetsGoKeepsTheSale_data()
    {
        QTest::addColumn<Sumber>("sumber");
        QTest::newRow("kasir") << Sumber::kasir;
        QTest::newRow("client jual") << Sumber::clientJual;
        QTest::newRow("client tutup shift") << Sumber::clientShift;
    }

    void writerThatNeverLetsGoKeepsTheSale()
    {
        QFETCH(Sumber, sumber);
        TestEnv env;
        toko();
        if (sumber != Sumber::kasir)
            mulaiMaster();
        PenulisLatar::instance().setBusyTimeoutMs(300);
        auto pemegang = std::make_unique<PemegangFile>(Penahan::impor, DatabaseHelper::instance().filePath(), -1,
                                                       QString());
        QTRY_VERIFY_WITH_TIMEOUT(pemegang->tahap() >= 1, 10000);

        auto jual = std::make_unique<Penjualan>(sumber, k("TRX-TERTAHAN-1"));
        QTRY_VERIFY_WITH_TIMEOUT(jual->selesai(), 40000);
        if (sumber == Sumber::kasir) {
            QVERIFY(!jual->tersimpanKasir());
            QVERIFY(env.hasSnack(k("Error Sistem"),
                                 k("Gagal memproses transaksi: database sedang dipakai, coba lagi sebentar")));
            QCOMPARE(jual->pos()->keranjang.get().size(), 1);
            QVERIFY(!jual->pos()->menyimpan.get());
        } else {
            const Jawaban j = jual->jawaban();
            QCOMPARE(j.status, 500);
            QVERIFY2(j.body.value(k("message")).toString().contains(k("belum bisa disimpan di Master")),
                     qPrintable(j.body.value(k("message")).toString()));
        }
        pemegang.reset();
        QCOMPARE(jual->tersimpan(), 0);

        // Sent again once the file is free: stored once, and a third send changes nothing.
        if (sumber == Sumber::kasir) {
            bool ok = false;
            bool selesai = false;
            [](bool &ok, bool &selesai) -> QCoro::Task<> {
                ok = co_await CheckoutService::instance()->eksekusiTransaksiLatar(false, 0);
                selesai = true;
            }(ok, selesai);
            QTRY_VERIFY_WITH_TIMEOUT(selesai, 40000);
            QVERIFY(ok);
            QCOMPARE(jual->tersimpan(), 1);
            return;
        }
        const QString path = sumber == Sumber::clientJual ? k("/api/simpan_transaksi") : k("/api/simpan_shift");
        const QByteArray body = sumber == Sumber::clientJual ? jualClient(k("TRX-TERTAHAN-1"))
                                                             : shiftClient(k("TRX-TERTAHAN-1"));
        for (int kali = 0; kali < 2; ++kali) {
            Kiriman lagi(path, body);
            QTRY_VERIFY_WITH_TIMEOUT(lagi.selesai(), 40000);
            QCOMPARE(lagi.jawaban().status, 200);
            QCOMPARE(jual->tersimpan(), 1);
        }
        if (sumber == Sumber::clientJual)
            QCOMPARE(db().scalar(k("SELECT stok FROM table_barang WHERE id = 'B1'")).toDouble(), 48.0);
    }

    void tillShowsItIsStoringAndPostsOnce()
    {
        // The real till: End, the amount, Enter, while an import holds the file. The pay button
        // says the sale is being stored, a second End or Enter posts nothing, and the popup
        // follows the commit.
        TestEnv env;
        toko();
        SaleSuccessPopup::pasangKeKasir();
        auto restore = qScopeGuard([] { PosDesktopScreen::setEksekusiTransaksi({}); });
        PosDesktopScreen screen(false);
        screen.resize(1280, 800);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QApplication::setActiveWindow(&screen);
        PosController *pos = screen.controller();
        pos->keranjang.set(keranjangG1());
        auto pemegang =
            std::make_unique<PemegangFile>(Penahan::impor, DatabaseHelper::instance().filePath(), -1, QString());
        QTRY_VERIFY_WITH_TIMEOUT(pemegang->tahap() >= 1, 10000);

        screen.searchField()->setFocus();
        QTRY_VERIFY(screen.searchField()->hasFocus());
        QTest::keyClick(screen.searchField(), Qt::Key_End);
        PosPaymentDialog *pay = nullptr;
        QTRY_VERIFY((pay = qobject_cast<PosPaymentDialog *>(QApplication::activeModalWidget())) != nullptr);
        QTest::keyClicks(pay->bayarField(), k("10000"));
        QTest::keyClick(pay->bayarField(), Qt::Key_Return);
        QTRY_VERIFY(QApplication::activeModalWidget() == nullptr);

        auto *bayar = screen.findChild<QPushButton *>(k("bayarButton"));
        QVERIFY(bayar);
        QVERIFY(pos->menyimpan.get());
        QVERIFY(!bayar->isEnabled());
        QCOMPARE(bayar->text(), k("MENYIMPAN..."));
        screen.searchField()->setFocus();
        QTRY_VERIFY(screen.searchField()->hasFocus());
        QTest::keyClick(screen.searchField(), Qt::Key_End);
        QTest::keyClick(screen.searchField(), Qt::Key_Return);
        QTest::keyClicks(screen.searchField(), k("G1"));
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::activeModalWidget(), nullptr); // no second pay dialog
        QCOMPARE(pos->keranjang.get().size(), 1);
        QCOMPARE(screen.searchField()->text(), QString());

        pemegang.reset();
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<SaleSuccessPopup *>(QApplication::activeModalWidget()) != nullptr,
                                 40000);
        QVERIFY(!pos->menyimpan.get());
        QVERIFY(bayar->isEnabled());
        QCOMPARE(bayar->text(), k("BAYAR [END]"));
        QCOMPARE(jumlah(k("SELECT count(*) FROM table_transaksi")), 1);
        QCOMPARE(jumlah(k("SELECT stok FROM table_barang WHERE id = 'G1'")), 98);
        QVERIFY2(!adaSnackMerah(env), qPrintable(env.snackTexts().join(k("; "))));
        QApplication::activeModalWidget()->close();
    }

    void closedConnectionWhileItsWriteWaits()
    {
        // The client gives up while its sale waits for the import: the master does not fall
        // over, the sale is stored once when the lock is free, and the resend finds it.
        TestEnv env;
        toko();
        mulaiMaster();
        auto pemegang =
            std::make_unique<PemegangFile>(Penahan::impor, DatabaseHelper::instance().filePath(), -1, QString());
        QTRY_VERIFY_WITH_TIMEOUT(pemegang->tahap() >= 1, 10000);
        // Set on the writer's thread once the sale's write waits for the lock.
        auto menunggu = std::make_shared<std::atomic<bool>>(false);
        PenulisLatar::instance().hookUji = [menunggu](const QString &sql) {
            if (sql == k("BEGIN IMMEDIATE"))
                *menunggu = true;
        };
        auto kiriman = std::make_unique<Kiriman>(k("/api/simpan_transaksi"), jualClient(k("TRX-PUTUS-1")));
        QTRY_VERIFY_WITH_TIMEOUT(menunggu->load(), 10000);
        kiriman.reset(); // the reply aborts and the connection closes
        QTRY_COMPARE_WITH_TIMEOUT(LocalServerController::jumlahSambungan(), 0, 10000);
        pemegang.reset();
        QTRY_COMPARE_WITH_TIMEOUT(jumlah(k("SELECT count(*) FROM table_transaksi WHERE id = 'TRX-PUTUS-1'")), 1,
                                  40000);

        Kiriman lagi(k("/api/simpan_transaksi"), jualClient(k("TRX-PUTUS-1")));
        QTRY_VERIFY_WITH_TIMEOUT(lagi.selesai(), 40000);
        const Jawaban j = lagi.jawaban();
        QCOMPARE(j.status, 200);
        QCOMPARE(j.body.value(k("message")).toString(), k("Transaksi sudah ada di Master"));
        QCOMPARE(jumlah(k("SELECT count(*) FROM table_transaksi WHERE id = 'TRX-PUTUS-1'")), 1);
        // Read once the writer has nothing left to log.
        QVERIFY(env.console.contains(k("ℹ️ Sambungan LAN tertutup sebelum jawabannya siap")));
    }
};

QTEST_MAIN(TestSaleUnderContention)
#include "test_sale_under_contention.moc"
