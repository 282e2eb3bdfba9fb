#pragma once
// The home dashboard: the shop's name, a clock line and four figures of the day.
// Its start also starts the installation's LAN server (once per process).
#include "core/async/background_load.h"
#include "core/database/database_helper.h"
#include "platform/rx.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <optional>

class QTimer;
struct PerubahanTabel;

class HomeController : public QObject {
    Q_OBJECT
public:
    explicit HomeController(QObject *parent = nullptr);

    Rx<double> omzetHariIni{0.0};
    Rx<int> jumlahTransaksiHariIni{0};
    Rx<double> totalKasbon{0.0};
    Rx<double> pengeluaranHariIni{0.0};
    Rx<QString> namaToko{QStringLiteral("Memuat...")};
    Rx<QString> waktuSekarang{QString()};

    void updateWaktu();
    // Reloads the shop name and the four figures; never throws.
    void loadDashboardData();
    // Reloads them only when the file changed or the day turned since the last load: showing
    // the home tab again costs no read then. Never throws.
    void refreshIfChanged();
    // Reads the name and the figures on a worker thread, then shows them; a newer load wins.
    void muatDiLatar();
    // A change notice: reads again when it names the tables the figures come from.
    void terimaPerubahan(const PerubahanTabel &p);

Q_SIGNALS:
    // After every load of the figures, whoever asked for it: views beside the figures that
    // read the same file follow from here.
    void dimuat();

public:
    // "Ringkasan Hari Ini, 3 Maret 2025, Jam 9:05"
    static QString teksWaktu(const QDateTime &t);

    // The minute timer of the clock line; it lives and dies with the controller.
    QTimer *clockTimer() const { return m_clock; }

private:
    // The figures read so far: a failed step leaves the rest empty.
    struct Ringkasan {
        std::optional<QString> namaToko;
        std::optional<double> omzet;
        std::optional<int> jumlahTransaksi;
        std::optional<double> totalKasbon;
        std::optional<double> pengeluaran;
    };
    static void bacaRingkasan(Database &db, const QDate &day, Ringkasan &r);
    void terapkan(const Ringkasan &r);
    void onInit();
    void onReady();

    QTimer *m_clock = nullptr;
    std::optional<DatabaseHelper::DataStamp> m_stamp;
    QDate m_stampDay;
    // Last: its destructor waits for a load still running.
    BackgroundLoad m_muat;
};
