#include "core/async/background_load.h"
#include "core/async/off_thread.h"
#include "core/database/sqlite_db.h"

#include <QCoroTask>
#include <QPointer>
#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Counts its live copies, the lowest count seen included: a copy freed twice drives it below
// zero. Its text lives on the heap, so a double free also shows as a broken heap.
struct Hitung {
    static inline std::atomic<int> hidup{0};
    static inline std::atomic<int> terendah{0};
    QString nama;

    explicit Hitung(QString n) : nama(std::move(n)) { ++hidup; }
    Hitung(const Hitung &o) : nama(o.nama) { ++hidup; }
    Hitung &operator=(const Hitung &) = default;
    ~Hitung()
    {
        const int n = --hidup;
        int t = terendah.load();
        while (n < t && !terendah.compare_exchange_weak(t, n)) {
        }
    }
    static void mulaiHitung()
    {
        hidup = 0;
        terendah = 0;
    }
};

// A work made inside the co_await expression is the form GCC 12 frees twice: it must not compile.
using KerjaSementara = decltype([h = Hitung(QString())] { return h.nama; });
template <class W>
concept MenerimaSementara = requires(W w) { offThread(std::move(w)); };
template <class W>
concept MulaiSementara = requires(W w) { OffThread::mulai(std::move(w)); };
template <class W>
concept MenerimaNama = requires(W &w) { offThread(w); };
static_assert(!MenerimaSementara<KerjaSementara> && !MulaiSementara<KerjaSementara>);
static_assert(MenerimaNama<KerjaSementara>);

// An object whose coroutine awaits one work: the work captures a counted copy and waits at
// the gate; the object may be deleted meanwhile.
class Pemilik : public QObject {
public:
    QString jawaban;
    bool dilepasSebelumLanjut = false;
    bool diUtas = false;

    QCoro::Task<> tunggu(std::shared_ptr<QSemaphore> gerbang, int i)
    {
        QPointer<Pemilik> self(this);
        std::weak_ptr<int> tanda;
        QCoro::Task<QString> t = mulaiKerja(gerbang, i, tanda);
        const QString s = co_await t;
        if (!self)
            co_return; // gone while the work ran: nothing of it is touched
        jawaban = s;
        dilepasSebelumLanjut = tanda.expired();
        diUtas = QThread::currentThread() == thread();
    }

private:
    // The work is named in a scope of its own, so the worker's copy is the only one left.
    static QCoro::Task<QString> mulaiKerja(std::shared_ptr<QSemaphore> gerbang, int i, std::weak_ptr<int> &tanda)
    {
        const Hitung h(QStringLiteral("kerja-%1").arg(i));
        auto token = std::make_shared<int>(i);
        tanda = token;
        const auto kerja = [h, gerbang, token] {
            gerbang->acquire();
            gerbang->release();
            return h.nama + QLatin1Char('@') + QString::number(*token);
        };
        return offThread(kerja);
    }
};

bool semuaSelesai(const std::vector<QCoro::Task<>> &tugas)
{
    return std::all_of(tugas.begin(), tugas.end(), [](const QCoro::Task<> &t) { return t.isReady(); });
}

} // namespace

class TestOffThread : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Many awaits at once, and half of the objects that await deleted before their work ends:
    // every copy of what the works captured is freed exactly once, the worker's own before the
    // awaiting coroutine goes on, and each answer comes back on the awaiting thread.
    void whatTheWorkCapturedIsFreedOnce_data()
    {
        QTest::addColumn<int>("jumlah");
        QTest::addColumn<bool>("hapusSebagian");
        QTest::newRow("one, kept") << 1 << false;
        QTest::newRow("more than the pool's threads, kept") << 64 << false;
        QTest::newRow("more than the pool's threads, half deleted") << 64 << true;
    }
    void whatTheWorkCapturedIsFreedOnce()
    {
        QFETCH(int, jumlah);
        QFETCH(bool, hapusSebagian);
        Hitung::mulaiHitung();
        {
            auto gerbang = std::make_shared<QSemaphore>(0);
            std::vector<std::unique_ptr<Pemilik>> pemilik;
            std::vector<QCoro::Task<>> tugas;
            for (int i = 0; i < jumlah; ++i) {
                pemilik.push_back(std::make_unique<Pemilik>());
                tugas.push_back(pemilik.back()->tunggu(gerbang, i));
            }
            QVERIFY(!semuaSelesai(tugas));
            if (hapusSebagian)
                for (int i = 1; i < jumlah; i += 2)
                    pemilik[size_t(i)].reset();
            gerbang->release();
            QTRY_VERIFY_WITH_TIMEOUT(semuaSelesai(tugas), 20000);
            for (int i = 0; i < jumlah; ++i) {
                const Pemilik *p = pemilik[size_t(i)].get();
                if (!p)
                    continue;
                QCOMPARE(p->jawaban, QStringLiteral("kerja-%1@%1").arg(i));
                QVERIFY(p->dilepasSebelumLanjut);
                QVERIFY(p->diUtas);
            }
        }
        QCOMPARE(Hitung::terendah.load(), 0);
        QCOMPARE(Hitung::hidup.load(), 0);
    }

    // What a work throws reaches the awaiting coroutine as it was thrown.
    void aFailureIsRethrownWhereTheWorkIsAwaited()
    {
        const auto gagal = [] {
            throw DbError(QStringLiteral("database is locked"), 5);
            return 0;
        };
        QString pesan;
        int kode = 0;
        const auto uji = [&]() -> QCoro::Task<> {
            try {
                co_await offThread(gagal);
            } catch (const DbError &e) {
                pesan = e.message();
                kode = e.code();
            }
        };
        QCoro::waitFor(uji());
        QCOMPARE(pesan, QStringLiteral("database is locked"));
        QCOMPARE(kode, 5);

        const auto gagalTanpaJawaban = [] { throw std::runtime_error("disk penuh"); };
        bool tertangkap = false;
        const auto ujiVoid = [&]() -> QCoro::Task<> {
            try {
                co_await offThread(gagalTanpaJawaban);
            } catch (const std::runtime_error &e) {
                tertangkap = QByteArray(e.what()) == "disk penuh";
            }
        };
        QCoro::waitFor(ujiVoid());
        QVERIFY(tertangkap);
    }

    // A work that has already ended still resumes its awaiter from a later turn of the event
    // loop, never inside the call that awaits it: a load's answer is never applied within the
    // call that started it.
    void anEndedWorkResumesFromTheEventLoop()
    {
        const auto kerja = [] { return 7; };
        const OffThread::Kerja<int> k = OffThread::mulai(kerja);
        k.tungguSelesai();
        int jawaban = 0;
        const auto tunggu = [&]() -> QCoro::Task<> { jawaban = co_await k.hasil(); };
        QCoro::Task<> t = tunggu();
        QVERIFY(!t.isReady());
        QCOMPARE(jawaban, 0);
        QTRY_VERIFY(t.isReady());
        QCOMPARE(jawaban, 7);

        int diterapkan = 0;
        quint64 nomor = 0;
        {
            QObject penerima;
            BackgroundLoad muat;
            nomor = muat.start(
                &penerima, [](const BackgroundLoad::Batal &) { return 1; },
                [&](int n) {
                    QVERIFY(nomor != 0); // start() has returned
                    diterapkan += n;
                });
            muat.wait();
            QCOMPARE(diterapkan, 0);
            QTRY_COMPARE(diterapkan, 1);
        }
    }
};

QTEST_GUILESS_MAIN(TestOffThread)
#include "test_off_thread.moc"
