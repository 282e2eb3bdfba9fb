#pragma once
// "Laporan Penjualan": the period's sales and profit figures, the warning card of goods sold
// below cost, and the share dialog with its outputs. The figures live in ReportsController.
#include <QDate>
#include <QDateTime>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

class QComboBox;
class QLabel;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class ReportsController;

class ReportsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ReportsScreen(bool asTab = false, QWidget *parent = nullptr);

    ReportsController *controller() const { return m_c; }

    // The caption under the period bar.
    static QString keteranganPeriode(const QString &periode, const QDateTime &sekarang);
    // The texts of the warning card, top to bottom (one text per line of the card).
    static QStringList teksAnomali(const QList<QVariantMap> &anomali);
    static QString angkaQty(double qty);
    static QString angkaFaktor(double faktor);

    // The date-range picker (tests replace it).
    using PilihRentang = std::function<std::optional<std::pair<QDate, QDate>>()>;
    void setPilihRentang(PilihRentang pilih) { m_pilihRentang = std::move(pilih); }

    void tampilkanDialogShare();

private:
    QWidget *buildAppBar();
    QWidget *buildPeriodBar();
    QWidget *buildBody();
    QWidget *buildReportCard(const QString &objek, const QString &judul, const QString &ikon, const QString &warna,
                             QLabel **nilai, QWidget *parent);
    QWidget *buildAnomaliCard(QWidget *parent);
    void kembali();
    void periodeDipilih(int index);
    void segarkanPeriode();
    void segarkanAngka();
    void segarkanAnomali();
    void segarkanMuat();

    ReportsController *m_c;
    QToolButton *m_tombolBagikan = nullptr;
    QComboBox *m_combo = nullptr;
    QLabel *m_keterangan = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_memuat = nullptr;
    QWidget *m_gagal = nullptr;
    QLabel *m_pesanGagal = nullptr;
    QWidget *m_isi = nullptr;
    QVBoxLayout *m_slotAnomali = nullptr;
    QWidget *m_kartuAnomali = nullptr;
    QLabel *m_omzet = nullptr;
    QLabel *m_nota = nullptr;
    QLabel *m_kasbon = nullptr;
    QLabel *m_labaKotor = nullptr;
    QLabel *m_pengeluaran = nullptr;
    QLabel *m_labaBersih = nullptr;
    PilihRentang m_pilihRentang;
};
