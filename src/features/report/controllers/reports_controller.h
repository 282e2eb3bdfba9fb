#pragma once
// The sales and profit report of one period, read from this PC's tables only: sales count,
// turnover, credit given, gross and net profit, expenses, and the goods sold below cost.
// Its outputs (WhatsApp text, PNG image, roll print) are members too (report_outputs.cpp); the
// screen only shows.
#include "core/async/background_load.h"
#include "core/printing/pdf_roll.h"
#include "platform/rx.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>

class Database;

class ReportsController : public QObject {
    Q_OBJECT
public:
    explicit ReportsController(QObject *parent = nullptr);
    // Waits for the load still running: it stops at its next step.
    ~ReportsController() override;

    Rx<QString> periode{QStringLiteral("Hari Ini")};
    const QStringList daftarPeriode{QStringLiteral("Hari Ini"), QStringLiteral("Bulan Ini"),
                                    QStringLiteral("Tahun Ini"), QStringLiteral("Pilih Tanggal"),
                                    QStringLiteral("Semua")};
    Rx<std::optional<QDateTime>> tanggalMulai;
    Rx<std::optional<QDateTime>> tanggalAkhir;
    Rx<double> totalOmzet{0.0};
    Rx<int> totalNota{0};
    Rx<double> totalKasbon{0.0};
    Rx<double> labaKotor{0.0};
    Rx<double> totalPengeluaran{0.0};
    Rx<double> labaBersih{0.0};
    Rx<bool> isLoading{false};
    Rx<QList<QVariantMap>> anomaliModal;
    // Set by a load that failed, with the reason; empty after a load that computed every
    // figure. While it is set the figures belong to no period and nothing shows or sends them.
    Rx<QString> pesanGagal;
    bool gagalDimuat() const { return !pesanGagal.get().isEmpty(); }

    // The period as the outputs name it: the label, or for "Pilih Tanggal" the chosen days
    // ("05 Jan 2025 - 10 Jan 2025", one day alone when both ends are the same).
    QString teksPeriode() const;

    void changePeriode(const QString &periode);
    // Recomputes every figure for `periode` off the UI thread, on a read-only connection of
    // its own; `isLoading` stays true until the newest load has been applied. A load that a
    // newer one overtakes is stopped and its answer dropped. Never throws.
    void loadLaporan();

    // "nama_toko", "alamat_toko", "telp_toko", "ukuran_printer"; defaults on any failure.
    static QVariantMap getProfilTokoLokal();
    // The same profile for the outputs, read off the UI thread: empty until it has been read.
    // A file held by another writer is waited for there until it is free or the profile is no
    // longer wanted (lepasProfilToko, or a newer read).
    Rx<std::optional<QVariantMap>> profilToko;
    void muatProfilToko();
    void lepasProfilToko();
    // The outputs carry figures of the period shown: none while a load runs or after one failed.
    bool bisaDikirim() const { return !isLoading.get() && !gagalDimuat(); }
    // "Rp 12.500", "-Rp 1.500", "Rp 0".
    static QString formatRupiah(double amount);

    // The period filter on a `tanggal` column (fixed SQL text) and its bound values.
    struct Kondisi {
        QString sql;
        QVariantList args;
    };
    Kondisi kondisiPeriode(const QString &kolom, const QDate &hariIni) const;

    // The figures of one load, in the order they are assigned. A failed load carries the
    // steps it finished before the failure and the error text.
    struct HasilLaporan {
        struct Penjualan {
            int nota = 0;
            double omzet = 0;
            double kasbon = 0;
        };
        struct Baris {
            QList<QVariantMap> anomali;
            double modalTerjual = 0;
        };
        std::optional<Penjualan> penjualan;
        std::optional<Baris> baris;
        std::optional<double> pengeluaran;
        std::optional<QString> error;
    };
    // Computes the report of the period `kondisi` (from kondisiPeriode on the bare `tanggal`
    // column) on `db`, within one read of the file; `batal` is asked now and then and stops
    // the computation when true. Runs on any thread.
    static HasilLaporan hitungLaporan(Database &db, const Kondisi &kondisi, const std::function<bool()> &batal = {});

    // --- Outputs ---
    QString generateTeksLaporan() const;
    // Asks for the number through `prompt` (none: closed without sending) and hands the text
    // to the messaging application.
    using PromptNomor = std::function<std::optional<QString>()>;
    void kirimTeksWAHybrid(const QString &text, const PromptNomor &prompt);
    // Saves the rendered preview as "Laporan_<period>.png" in the documents folder; returns
    // the path, empty on failure (which it reports).
    QString prosesKirimJPG(const QImage &preview, const QString &periode);
    static QString namaFileLaporan(const QString &periode);
    void cetakLaporanDesktop();

    // The print page of the current figures (a pure function of the fields and its inputs).
    QList<RollLine> barisCetak(const QVariantMap &profil, const QDateTime &waktu) const;
    RollPage halamanCetak(const QVariantMap &profil, const QDateTime &waktu) const;
    static double lebarKertasMm(const QVariant &ukuranPrinter);
    static QMarginsF marginCetak(double lebarMm);

Q_SIGNALS:
    // A load's answer has been applied (or its failure handled); `isLoading` is false again.
    void laporanSelesai();

private:
    void onInit();
    // The one place where a load's answer reaches the fields.
    void terapkanHasil(const HasilLaporan &hasil);
    void terapkanGagal(const QString &alasan);

    BackgroundLoad m_muat;
    BackgroundLoad m_muatProfil;
};
