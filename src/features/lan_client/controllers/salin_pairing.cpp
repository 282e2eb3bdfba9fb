#include "features/lan_client/controllers/salin_pairing.h"

#include "core/cloud/cloud_rows.h"
#include "core/database/database_helper.h"
#include "core/database/penulis_latar.h"
#include "core/database/tahap_tulis.h"
#include "core/database/tulis_bertahap.h"
#include "features/lan_client/controllers/kunci_master.h"
#include "features/lan_client/controllers/lan_client_controller.h"
#include "features/lan_client/controllers/lan_deflate.h"
#include "features/lan_client/controllers/pembaca_jawaban_pairing.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
#include <QTemporaryFile>
#include <QTimer>
#include <cmath>
#include <optional>
#include <sqlite3.h>
#include <stdexcept>
#include <vector>

namespace {

QStringList kunciDaftar()
{
    QStringList out;
    for (const auto &[kunci, tabel] : LanClientController::tabelSalinan()) {
        Q_UNUSED(tabel);
        out << kunci;
    }
    return out;
}

struct Dibatalkan {};

// The declared type (TEXT, REAL, INTEGER) of each column of the tables a pairing refills, from
// this PC's own schema, in tabelSalinan()'s order.
std::vector<QHash<QString, QString>> tipeKolom(const QString &pathDb)
{
    std::vector<QHash<QString, QString>> out;
    Database db;
    db.open(pathDb);
    for (const auto &[kunci, tabel] : LanClientController::tabelSalinan()) {
        QHash<QString, QString> tipe;
        // The table names are the program's own list.
        for (const QVariantMap &c : db.rawQuery(QStringLiteral("PRAGMA table_info(") + tabel + QLatin1Char(')')))
            tipe.insert(c.value(QStringLiteral("name")).toString(),
                        c.value(QStringLiteral("type")).toString().toUpper());
        out.push_back(std::move(tipe));
    }
    return out;
}

// Why a master's row does not fit its table's columns (a text where a number belongs, an
// object anywhere), or nothing when every value does. Keys that are no column are never copied.
QString tipeBarisSalah(const QJsonObject &baris, const QHash<QString, QString> &tipe, int daftar)
{
    for (auto it = baris.begin(); it != baris.end(); ++it) {
        const auto t = tipe.constFind(it.key());
        if (t == tipe.constEnd() || it.value().isNull())
            continue;
        const bool teks = *t == QLatin1String("TEXT");
        if (teks ? !it.value().isString() : !it.value().isDouble())
            return QStringLiteral("kolom %1 pada daftar %2 harus berupa %3")
                .arg(it.key(), kunciDaftar().value(daftar), teks ? QStringLiteral("teks") : QStringLiteral("angka"));
    }
    return {};
}

constexpr qsizetype kPotonganBaca = 1024 * 1024;

// A row's values in the spool: a tag and the value, a text as its UTF-8 bytes (half of what
// QVariant would write for it).
enum class JenisNilai : quint8 { kosong, bulat, pecahan, teks };

void tulisNilai(QDataStream &ke, const QVariantList &nilai)
{
    ke << quint32(nilai.size());
    for (const QVariant &v : nilai) {
        if (v.isNull()) {
            ke << quint8(JenisNilai::kosong);
        } else if (v.metaType().id() == QMetaType::Double) {
            ke << quint8(JenisNilai::pecahan) << v.toDouble();
        } else if (v.metaType().id() == QMetaType::LongLong || v.metaType().id() == QMetaType::Bool) {
            ke << quint8(JenisNilai::bulat) << qint64(v.toLongLong());
        } else {
            ke << quint8(JenisNilai::teks) << v.toString().toUtf8();
        }
    }
}

void bacaNilai(QDataStream &dari, QVariantList &nilai)
{
    nilai.clear();
    quint32 n = 0;
    dari >> n;
    for (quint32 i = 0; i < n && dari.status() == QDataStream::Ok; ++i) {
        quint8 jenis = 0;
        dari >> jenis;
        switch (JenisNilai(jenis)) {
        case JenisNilai::kosong:
            nilai << QVariant();
            break;
        case JenisNilai::bulat: {
            qint64 x = 0;
            dari >> x;
            nilai << QVariant(qlonglong(x));
            break;
        }
        case JenisNilai::pecahan: {
            double x = 0;
            dari >> x;
            nilai << QVariant(x);
            break;
        }
        case JenisNilai::teks: {
            QByteArray t;
            dari >> t;
            nilai << QVariant(QString::fromUtf8(t));
            break;
        }
        default:
            dari.setStatus(QDataStream::ReadCorruptData);
        }
    }
}
constexpr int kJedaProgresMs = 50;

} // namespace

// Lives on the pairing's own thread: the download, the check and the copy.
class PekerjaPairing : public QObject {
public:
    PekerjaPairing(QUrl url, QString pin, int batasMs, PenulisLatar::Sasaran sasaran, SalinPairing *ui,
                   std::shared_ptr<std::atomic<bool>> batal)
        : m_url(std::move(url)), m_pin(std::move(pin)), m_batasMs(batasMs), m_pathDb(sasaran.path),
          m_sasaran(std::move(sasaran)), m_ui(ui), m_batal(std::move(batal)),
          m_periksa(kunciDaftar(), {QStringLiteral("pengaturan")}, [this](int daftar, const QJsonObject &baris) {
              if (m_tipeSalah.isEmpty() && size_t(daftar) < m_tipe.size())
                  m_tipeSalah = tipeBarisSalah(baris, m_tipe[size_t(daftar)], daftar);
              if (daftar == 0 && !m_adaOwner)
                  m_adaOwner = LanClientController::ownerBisaMasuk(baris);
          })
    {
    }

    // The whole exchange, in an event loop of this worker thread's own, until it has an answer.
    HasilSalinPairing jalankan()
    {
        QEventLoop loop;
        m_loop = &loop;
        mulai();
        if (!m_berakhir)
            loop.exec();
        return m_hasil;
    }

private:
    void mulai()
    {
        if (!m_url.isValid() || m_url.host().isEmpty())
            return lapor(gagal(HasilSalinPairing::Jenis::tidakTerjangkau, QStringLiteral("Alamat Master tidak valid")));
        try {
            m_tipe = tipeKolom(m_pathDb);
        } catch (const std::exception &) {
            // Unreadable here, the copy itself will fail and say so; nothing is written.
            m_tipe.clear();
        }
        m_nam = new QNetworkAccessManager(this);
        // The master sits in the shop's own network: never through a proxy.
        m_nam->setProxy(QNetworkProxy::NoProxy);
        QNetworkRequest req(m_url);
        req.setRawHeader("X-Lan-Pin", m_pin.toUtf8());
        KunciMaster::pasang(req);
        // Set by hand, the header also keeps Qt from opening the body itself.
        req.setRawHeader("Accept-Encoding", "deflate");
        req.setTransferTimeout(m_batasMs);
        m_reply = m_nam->get(req);
        // Read no faster than the answer is checked: the socket waits instead of the heap.
        m_reply->setReadBufferSize(4 * 1024 * 1024);
        connect(m_reply, &QNetworkReply::readyRead, this, [this] { terima(); });
        connect(m_reply, &QNetworkReply::finished, this, [this] { akhirUnduhan(); });
        m_waktu = new QTimer(this);
        m_waktu->setSingleShot(true);
        connect(m_waktu, &QTimer::timeout, this, [this] {
            m_habis = true;
            m_reply->abort();
        });
        m_waktu->start(m_batasMs);
        // The window's cancel is a flag: seen here while the answer trickles in or stalls.
        auto *jaga = new QTimer(this);
        connect(jaga, &QTimer::timeout, this, [this] {
            if (m_batal->load() && m_reply && m_reply->isRunning())
                m_reply->abort();
        });
        jaga->start(kJedaProgresMs);
        m_jeda.start();
    }

    HasilSalinPairing gagal(HasilSalinPairing::Jenis jenis, const QString &error)
    {
        HasilSalinPairing h;
        h.jenis = jenis;
        h.error = error;
        return h;
    }

    void tolak(const QString &alasan)
    {
        if (m_alasanTidakSah.isEmpty())
            m_alasanTidakSah = alasan;
        m_reply->abort();
    }

    void terima()
    {
        if (m_batal->load()) {
            m_reply->abort();
            return;
        }
        const QByteArray data = m_reply->readAll();
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!m_alasanTidakSah.isEmpty() || status.toInt() != 200)
            return;
        if (!m_dibuka) {
            m_dibuka = true;
            // The time-out covers the wait for the answer to begin; from here on only a pause
            // of as long without a byte ends it (the transfer time-out), however long a large
            // shop's answer takes over a slow link.
            m_waktu->stop();
            const QByteArray enc = m_reply->rawHeader("Content-Encoding").trimmed().toLower();
            m_padat = enc == "deflate" || enc == "gzip";
            if (m_padat)
                m_pembuka.emplace(SalinPairing::batasTeks(0));
            bool ok = false;
            const qint64 panjang = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
            m_panjang = ok ? panjang : 0;
            if (!m_simpanan.open())
                return tolak(QStringLiteral("file sementara tidak bisa dibuat"));
        }
        m_diterima += data.size();
        if (m_simpanan.write(data) != data.size()) {
            m_gagalSementara = true;
            return tolak(QStringLiteral("file sementara tidak bisa ditulis"));
        }
        if (!m_pembuka) {
            if (m_diterima > SalinPairing::kBatasTeks)
                return tolak(QStringLiteral("jawaban lebih dari 1 GB"));
            if (!m_periksa.tambah(data))
                return tolak(m_periksa.alasan());
        } else {
            m_pembuka->setBatas(SalinPairing::batasTeks(m_diterima));
            if (!m_pembuka->tambah(data))
                return tolak(QStringLiteral("data padat rusak atau terbuka melebihi batas"));
            if (!m_periksa.tambah(m_pembuka->ambilTeks()))
                return tolak(m_periksa.alasan());
        }
        if (!m_tipeSalah.isEmpty())
            return tolak(m_tipeSalah);
        laporProgres(SalinPairing::Tahap::unduh, m_diterima, m_panjang, 0, 0);
    }

    void akhirUnduhan()
    {
        m_waktu->stop();
        if (m_reply->isReadable() && m_reply->bytesAvailable() > 0)
            terima();
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        using J = HasilSalinPairing::Jenis;
        if (m_batal->load())
            return lapor(gagal(J::batal, QStringLiteral("Dibatalkan")));
        if (m_gagalSementara)
            return lapor(gagalSimpan(QStringLiteral("penyimpanan perangkat penuh"), m_alasanTidakSah));
        if (!m_alasanTidakSah.isEmpty())
            return lapor(gagal(J::tidakSah, m_alasanTidakSah));
        if (m_habis)
            return lapor(gagal(J::tidakTerjangkau, QStringLiteral("Timeout")));
        const bool diam = m_reply->error() == QNetworkReply::OperationCanceledError ||
                          m_reply->error() == QNetworkReply::TimeoutError;
        if (m_dibuka && diam)
            return lapor(gagal(J::terhenti, QStringLiteral("tidak ada data selama ") +
                                                QString::number(m_batasMs / 1000) + QStringLiteral(" detik")));
        if (!status.isValid())
            return lapor(gagal(J::tidakTerjangkau, m_reply->errorString()));
        if (status.toInt() != 200) {
            HasilSalinPairing h = gagal(J::ditolak, QStringLiteral("HTTP ") + status.toString());
            h.status = status.toInt();
            return lapor(h);
        }
        // A 200 whose body broke off, or a stream that did not end whole.
        if (m_reply->error() != QNetworkReply::NoError)
            return lapor(gagal(J::tidakSah, QStringLiteral("jawaban terputus: ") + m_reply->errorString()));
        if (m_pembuka && !m_pembuka->utuh())
            return lapor(gagal(J::tidakSah, QStringLiteral("data padat terpotong")));
        if (!m_dibuka || !m_periksa.selesai())
            return lapor(gagal(J::tidakSah, m_dibuka ? m_periksa.alasan() : QStringLiteral("jawaban kosong")));
        const QStringList kunci = kunciDaftar();
        for (int d = 0; d < kunci.size(); ++d)
            if (!m_periksa.ada(d))
                return lapor(gagal(J::tidakLengkap, QStringLiteral("daftar ") + kunci[d] + QStringLiteral(" tidak ada")));
        // Without an owner who can sign in, the copied till would lock everyone out.
        if (!m_adaOwner)
            return lapor(gagal(J::tidakLengkap, QStringLiteral("tidak ada owner aktif dengan PIN")));
        m_pembuka.reset();
        m_reply->deleteLater();
        m_reply = nullptr;
        lapor(salin());
    }

    HasilSalinPairing gagalSimpan(const QString &pesan, const QString &error)
    {
        HasilSalinPairing h = gagal(HasilSalinPairing::Jenis::gagalSimpan, error);
        h.pesanSimpan = pesan;
        return h;
    }

    // The second reading of the checked answer, from the file: every row into its table.
    HasilSalinPairing salin()
    {
        const auto &daftar = LanClientController::tabelSalinan();
        qint64 semua = 0;
        for (int d = 0; d < daftar.size(); ++d)
            semua += m_periksa.jumlah(d);
        const qint64 jumlahBarang = m_periksa.jumlah(1);
        Database db;
        try {
            db.open(m_pathDb);
            DatabaseHelper::configure(db);
            db.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
            // This connection reads (the tables' columns, the rows' checks); the copy's batches run
            // on the background writer, with a cache of their own for the run. Freed when the
            // connection closes.
            db.execute(QStringLiteral("PRAGMA cache_size = -65536"));
            // "Batal" also stops a statement that runs long on its own (emptying a large table,
            // building an index): SQLite asks now and then whether to go on.
            sqlite3_progress_handler(
                db.handle(), 10000, [](void *batal) { return static_cast<std::atomic<bool> *>(batal)->load() ? 1 : 0; },
                m_batal.get());
            std::vector<QSet<QString>> kolom;
            for (const auto &[kunci, tabel] : daftar) {
                const QStringList c = CloudRows::columnsOf(db, tabel);
                kolom.emplace_back(c.cbegin(), c.cend());
            }
            // Every row is read from the checked answer and converted to its statement and
            // values before the copy begins, into a spool of its own: the file's write lock is
            // then held only while the rows go in, and a sale on this till goes on meanwhile.
            // Progress counts both passes, each row once in each.
            QTemporaryFile spool;
            if (!spool.open())
                throw std::runtime_error("file sementara tidak bisa dibuat");
            QDataStream ke(&spool);
            // A master's rows of one table share their columns: one statement for each set of
            // columns of each table, and only the values change from row to row.
            QStringList perintah;
            QHash<QString, qint32> perintahDari;
            std::vector<std::pair<QStringList, qint32>> perintahLalu(size_t(daftar.size()), {QStringList(), -1});
            qint64 disiapkan = 0, barangSiap = 0;
            QStringList nama;
            QVariantList nilai;
            PembacaJawabanPairing pembaca(kunciDaftar(), {}, [&](int d, const QJsonObject &obj) {
                if (m_batal->load())
                    throw Dibatalkan{};
                nama.clear();
                nilai.clear();
                for (auto it = obj.begin(); it != obj.end(); ++it)
                    if (kolom[size_t(d)].contains(it.key())) {
                        nama << it.key();
                        nilai << CloudRows::toDbValue(it.value());
                    }
                auto &[namaLalu, lalu] = perintahLalu[size_t(d)];
                if (lalu < 0 || nama != namaLalu) {
                    const QString kunci = daftar[d].second + QLatin1Char(':') + nama.join(QLatin1Char(','));
                    auto p = perintahDari.constFind(kunci);
                    if (p == perintahDari.constEnd()) {
                        // Column names here are the table's own (PRAGMA table_info), never the master's.
                        const QString awal = QStringLiteral("INSERT OR REPLACE INTO ") + daftar[d].second;
                        p = perintahDari.insert(kunci, qint32(perintah.size()));
                        m_tabelPerintah << d;
                        m_posisiId << int(nama.indexOf(QStringLiteral("id")));
                        // A row that gives every column can be compared with the one it would
                        // replace: only what differs is written, into the row where it is.
                        const bool semuaKolom = nama.contains(QStringLiteral("id")) &&
                                                QSet<QString>(nama.cbegin(), nama.cend()) == kolom[size_t(d)];
                        m_kolomSama << (semuaKolom ? nama : QStringList());
                        m_perintahSama << (semuaKolom ? TulisBertahap::perintahBanding(daftar[d].second, nama)
                                                      : QString());
                        perintah << (nama.isEmpty() ? awal + QStringLiteral(" DEFAULT VALUES")
                                                    : awal + QStringLiteral(" (") + nama.join(QLatin1Char(',')) +
                                                          QStringLiteral(") VALUES (") +
                                                          QStringList(nama.size(), QStringLiteral("?")).join(',') +
                                                          QLatin1Char(')'));
                    }
                    namaLalu = nama;
                    lalu = *p;
                }
                ke << qint32(d == 1) << lalu;
                tulisNilai(ke, nilai);
                ++disiapkan;
                if (d == 1)
                    ++barangSiap;
                laporProgres(SalinPairing::Tahap::salin, disiapkan, 2 * semua, barangSiap / 2, jumlahBarang);
            });
            laporProgres(SalinPairing::Tahap::salin, 0, 2 * semua, 0, jumlahBarang, true);
            std::optional<LanDeflate::Pembuka> buka;
            if (m_padat)
                buka.emplace(SalinPairing::kBatasTeks);
            if (!m_simpanan.seek(0))
                throw std::runtime_error("file sementara tidak bisa dibaca");
            while (!m_simpanan.atEnd()) {
                const QByteArray potong = m_simpanan.read(kPotonganBaca);
                if (potong.isEmpty())
                    throw std::runtime_error("file sementara tidak bisa dibaca");
                bool ok = true;
                if (buka)
                    ok = buka->tambah(potong) && pembaca.tambah(buka->ambilTeks());
                else
                    ok = pembaca.tambah(potong);
                if (!ok)
                    throw std::runtime_error("jawaban berubah saat dibaca ulang");
            }
            if (!pembaca.selesai() || (buka && !buka->utuh()))
                throw std::runtime_error("jawaban berubah saat dibaca ulang");
            buka.reset();
            if (ke.status() != QDataStream::Ok || !spool.flush() || !spool.seek(0))
                throw std::runtime_error("file sementara tidak bisa ditulis");
            if (m_batal->load())
                throw Dibatalkan{};
            TahapTulis::siap("pairing");

            const qint64 barang = tulisBertahap(db, spool, perintah, disiapkan, semua, barangSiap, jumlahBarang);
            HasilSalinPairing h;
            h.jenis = HasilSalinPairing::Jenis::sukses;
            h.pengaturan = m_periksa.nilai(QStringLiteral("pengaturan"));
            h.barang = barang;
            return h;
        } catch (const Dibatalkan &) {
            return gagal(HasilSalinPairing::Jenis::batal, QStringLiteral("Dibatalkan"));
        } catch (const DbError &e) {
            if (m_batal->load())
                return gagal(HasilSalinPairing::Jenis::batal, QStringLiteral("Dibatalkan"));
            HasilSalinPairing h = gagalSimpan({}, e.message());
            h.kodeDb = e.code();
            return h;
        } catch (const std::exception &e) {
            return gagalSimpan(QStringLiteral("file sementara tidak bisa dibaca"), QString::fromUtf8(e.what()));
        }
    }

    // The rows of the spool into their tables in short batches through the background writer,
    // a sale between any two of them; then the rows the master no longer has (and what hangs
    // on goods that are gone) are taken out, the references checked, and the run's last step
    // keeps it all. "Batal" or a failure takes every row of the run back out and puts back
    // what it replaced. Gives how many goods were copied.
    qint64 tulisBertahap(Database &db, QTemporaryFile &spool, const QStringList &perintah, qint64 disiapkan,
                         qint64 semua, qint64 barangSiap, qint64 jumlahBarang)
    {
        const auto &daftar = LanClientController::tabelSalinan();
        QStringList tabel;
        for (const auto &[kunci, t] : daftar)
            tabel << t;
        const int jumlahSalinan = int(tabel.size());
        // Rows of these hang on a good and go with it, as its foreign key says.
        const QStringList ikutBarang{QStringLiteral("table_varian_topping"), QStringLiteral("table_riwayat_stok")};
        for (const QString &t : ikutBarang)
            DatabaseHelper::createTableIfMissing(db, t);
        tabel << ikutBarang;
        TulisBertahap run(QStringLiteral("pairing"), tabel);
        // The copy rewrites every goods row, its units and prices under random ids: the pages
        // it touches stay in the writer's cache from batch to batch instead of spilling.
        run.setCacheKb(65536);
        PenulisLatar &penulis = PenulisLatar::instance();
        auto buka = [&run](Database &w) { run.buka(w); };
        penulis.tulisDanTunggu(m_sasaran, buka);

        qint64 barang = 0;
        try {
            QDataStream dari(&spool);
            qint64 disalin = 0;
            int nomor = 0;
            QVariantList nilai;
            auto batchSalin = [&](Database &w) {
                run.batchTerukur(w, "pairing", ++nomor, [&] {
                    QElapsedTimer jam;
                    jam.start();
                    // Sized by what the batches before took, their commits included.
                    const int baris = run.barisBatch();
                    const int batasMs = run.batasIsiMs();
                    for (int n = 0; disalin < disiapkan && n < baris && jam.elapsed() < batasMs; ++n, ++disalin) {
                        if (m_batal->load())
                            throw Dibatalkan{};
                        qint32 adalahBarang = 0, p = 0;
                        dari >> adalahBarang >> p;
                        bacaNilai(dari, nilai);
                        if (dari.status() != QDataStream::Ok || p < 0 || p >= perintah.size())
                            throw std::runtime_error("file sementara tidak bisa dibaca");
                        const int posisi = m_posisiId[p];
                        run.tulisKecualiSama(w, m_tabelPerintah[p], posisi >= 0 ? nilai.value(posisi) : QVariant(),
                                             perintah[p], m_perintahSama[p], m_kolomSama[p], nilai);
                        barang += adalahBarang;
                        laporProgres(SalinPairing::Tahap::salin, disiapkan + disalin + 1, 2 * semua,
                                     (barangSiap + barang) / 2, jumlahBarang);
                    }
                });
            };
            while (disalin < disiapkan)
                penulis.tulisDanTunggu(m_sasaran, batchSalin);
            // What is left of the old rows, and what hung on goods that are gone.
            run.ukurDariAwal();
            for (int t = 0; t < tabel.size(); ++t) {
                const QString where = t < jumlahSalinan ? QStringLiteral("1")
                                                        : QStringLiteral("NOT EXISTS (SELECT 1 FROM table_barang WHERE "
                                                                         "table_barang.id = %1.id_barang)")
                                                              .arg(tabel[t]);
                qint64 dariRowid = 0;
                auto batchSisa = [&](Database &w) {
                    run.batchTerukur(w, "pairing", ++nomor, [&] {
                        if (m_batal->load())
                            throw Dibatalkan{};
                        dariRowid = run.singkirkan(w, t, where, dariRowid);
                    });
                };
                while (dariRowid >= 0)
                    penulis.tulisDanTunggu(m_sasaran, batchSisa);
            }
            if (m_batal->load())
                throw Dibatalkan{};
            // A master's answer may name goods or units it does not hold: the copy is refused,
            // as a transaction's foreign keys would refuse it. Read here, off the writer.
            for (const QString &t : {QStringLiteral("table_kemasan"), QStringLiteral("table_harga"),
                                     QStringLiteral("table_pembelian_detail")}) {
                if (db.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?"),
                              {t})
                        .toInt() == 0)
                    continue;
                if (!db.rawQuery(QStringLiteral("PRAGMA foreign_key_check(") + t + QLatin1Char(')')).isEmpty())
                    throw DbError(QStringLiteral("FOREIGN KEY constraint failed"), SQLITE_CONSTRAINT_FOREIGNKEY);
            }
            auto akhir = [](Database &w) { w.transaction([&] { TulisBertahap::tandaiSelesai(w); }); };
            penulis.tulisDanTunggu(m_sasaran, akhir);
        } catch (...) {
            selesaikanRun();
            throw;
        }
        selesaikanRun();
        return barang;
    }

    // The run's record emptied, or its rows taken back out, a batch at a time; what a failure
    // here leaves is finished at the next start.
    void selesaikanRun()
    {
        auto lanjut = [](Database &w) { return TulisBertahap::lanjutkan(w); };
        try {
            while (PenulisLatar::instance().tulisDanTunggu(m_sasaran, lanjut)) {
            }
        } catch (const std::exception &) {
        }
    }

    void laporProgres(SalinPairing::Tahap tahap, qint64 nilai, qint64 maks, qint64 barang, qint64 jumlahBarang,
                      bool paksa = false)
    {
        if (!paksa && m_jeda.isValid() && m_jeda.elapsed() < kJedaProgresMs)
            return;
        m_jeda.start();
        SalinPairing *ui = m_ui;
        QMetaObject::invokeMethod(
            ui, [ui, tahap, nilai, maks, barang, jumlahBarang] { emit ui->progres(tahap, nilai, maks, barang, jumlahBarang); },
            Qt::QueuedConnection);
    }

    void lapor(const HasilSalinPairing &h)
    {
        if (m_reply) {
            m_reply->deleteLater();
            m_reply = nullptr;
        }
        m_simpanan.close();
        m_hasil = h;
        m_berakhir = true;
        m_loop->quit();
    }

    const QUrl m_url;
    const QString m_pin;
    const int m_batasMs;
    const QString m_pathDb;
    const PenulisLatar::Sasaran m_sasaran;
    SalinPairing *const m_ui;
    const std::shared_ptr<std::atomic<bool>> m_batal;

    QEventLoop *m_loop = nullptr;
    HasilSalinPairing m_hasil;
    bool m_berakhir = false;
    QNetworkAccessManager *m_nam = nullptr;
    QNetworkReply *m_reply = nullptr;
    QTimer *m_waktu = nullptr;
    QElapsedTimer m_jeda;
    // The answer's bytes as they came, read again for the copy.
    QTemporaryFile m_simpanan;
    std::optional<LanDeflate::Pembuka> m_pembuka;
    std::vector<QHash<QString, QString>> m_tipe; // declared before m_periksa, which reads it
    QString m_tipeSalah;
    PembacaJawabanPairing m_periksa;
    bool m_dibuka = false;
    bool m_padat = false;
    bool m_habis = false;
    bool m_gagalSementara = false;
    bool m_adaOwner = false;
    QString m_alasanTidakSah;
    // For each statement of the copy: the table's place in tabelSalinan() and where its id is.
    QList<int> m_tabelPerintah;
    QList<int> m_posisiId;
    // And its comparison with the row of that id already stored, with the columns it gives
    // (both empty: it does not give every column).
    QStringList m_perintahSama;
    QList<QStringList> m_kolomSama;
    qint64 m_diterima = 0;
    qint64 m_panjang = 0;
};

qint64 SalinPairing::batasTeks(qint64 padatDiterima)
{
    return std::min(kBatasTeks, padatDiterima * kRasioPadat);
}

SalinPairing::SalinPairing(const QUrl &url, const QString &pin, int batasMs, QObject *parent) : QObject(parent)
{
    // The program's own connection opens (and migrates) the file first.
    const PenulisLatar::Sasaran sasaran = PenulisLatar::sasaranSekarang();
    const auto salin = [url, pin, batasMs, sasaran, ui = this, batal = m_batal] {
        return PekerjaPairing(url, pin, batasMs, sasaran, ui, batal).jalankan();
    };
    m_kerja = OffThread::mulai(salin);
    tungguHasil(m_kerja);
}

SalinPairing::~SalinPairing()
{
    // The worker reports to this object: it ends first.
    batalkan();
    m_kerja.tungguSelesai();
}

void SalinPairing::batalkan()
{
    if (!m_berakhir)
        m_batal->store(true);
}

QCoro::Task<> SalinPairing::tungguHasil(OffThread::Kerja<HasilSalinPairing> kerja)
{
    QPointer<SalinPairing> self(this);
    const HasilSalinPairing h = co_await kerja.hasil();
    if (self)
        terimaHasil(h);
}

void SalinPairing::terimaHasil(const HasilSalinPairing &h)
{
    if (m_berakhir)
        return;
    m_hasil = h;
    m_berakhir = true;
    emit selesai();
}
