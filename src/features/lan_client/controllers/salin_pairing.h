#pragma once
// One pairing's exchange with the master, off the UI thread (a work of offThread, in an event
// loop of that worker's own): asks GET /api/ping, reads and checks the answer as it arrives
// (keeping only its bytes as received, in a temporary file), and once the whole answer is
// sound copies it into the local tables through the background writer, in short batches that
// keep a record of the run. Nothing is written before the whole answer has been checked, and a
// cancel, a failure or the next start after a kill takes every row of the run back out (and
// puts back what it replaced). Progress comes to this object through queued calls; a cancel is a flag the
// worker reads.
#include "core/async/off_thread.h"

#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QUrl>
#include <atomic>
#include <memory>

struct HasilSalinPairing {
    // terhenti: the answer began but no byte came for the time-out.
    enum class Jenis { sukses, batal, tidakTerjangkau, terhenti, ditolak, tidakSah, tidakLengkap, gagalSimpan };
    Jenis jenis = Jenis::tidakTerjangkau;
    int status = 0;          // the master's HTTP status, once it answered
    QString error;           // why, in the console's words
    QString pesanSimpan;     // gagalSimpan: what failed, in the user's words (none for the database's)
    int kodeDb = 0;          // gagalSimpan: SQLite's result code when the database failed
    QJsonValue pengaturan;   // sukses: the master's settings rows
    qint64 barang = 0;       // sukses: goods copied
};

class SalinPairing : public QObject {
    Q_OBJECT
public:
    enum class Tahap { unduh, salin };

    // The most text one answer may open to: 40 times the compressed bytes received so far,
    // and never more than 1 GB. A shop's JSON shrinks about sixfold, so an honest answer stays
    // far below the ratio; a stream past it is a bomb, refused before it grows.
    static constexpr qint64 kBatasTeks = qint64(1024) * 1024 * 1024;
    static constexpr qint64 kRasioPadat = 40;
    static qint64 batasTeks(qint64 padatDiterima);

    // Starts at once; the UI thread only hears the progress and the end.
    SalinPairing(const QUrl &url, const QString &pin, int batasMs, QObject *parent = nullptr);
    ~SalinPairing() override;

    // Stops the exchange: the download ends, a running copy rolls back. Too late once the copy
    // is committing.
    void batalkan();
    bool berakhir() const { return m_berakhir; }
    const HasilSalinPairing &hasil() const { return m_hasil; }

Q_SIGNALS:
    // unduh: bytes received of `maks` (0 when the master gave no length);
    // salin: rows copied of `maks`, `barang` goods of `jumlahBarang`.
    void progres(SalinPairing::Tahap tahap, qint64 nilai, qint64 maks, qint64 barang, qint64 jumlahBarang);
    void selesai();

private:
    QCoro::Task<> tungguHasil(OffThread::Kerja<HasilSalinPairing> kerja);
    void terimaHasil(const HasilSalinPairing &h);

    OffThread::Kerja<HasilSalinPairing> m_kerja;
    std::shared_ptr<std::atomic<bool>> m_batal = std::make_shared<std::atomic<bool>>(false);
    HasilSalinPairing m_hasil;
    bool m_berakhir = false;
};
