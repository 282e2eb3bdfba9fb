#pragma once
// The shop's settings row as editable fields, shared by both settings layouts, with its
// load, save, the support form and the narrow layout's own backup and restore.
#include "platform/rx.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QNetworkAccessManager;

class SettingController : public QObject {
    Q_OBJECT
public:
    explicit SettingController(QObject *parent = nullptr);

    Rx<bool> isLoading{true};
    Rx<QString> idTenant{QStringLiteral("-")};
    Rx<QString> idDevice{QStringLiteral("KASIR-01")};
    Rx<QString> namaTokoController;
    Rx<QString> alamatTokoController;
    Rx<QString> noWaTokoController;
    Rx<QString> pesanStrukController;
    Rx<QString> kelipatanPoinController;
    Rx<QString> nilaiTukarPoinController;
    Rx<QString> pinPairingController;
    Rx<QString> ukuranPrinter{QStringLiteral("58")};
    Rx<QString> namaKeluhanController;
    Rx<QString> emailKeluhanController;
    Rx<QString> pesanKeluhanController;

    // Called once by whoever registers the controller: starts the first load.
    void onInit();

    void loadPengaturan();
    // Writes the form on the background writer; tells simpanSelesai and shows the outcome.
    QCoro::Task<> simpanPengaturan();
    void kirimKeluhan();
    void hubungiAdminWA();
    // Checkpoints and copies the file on a worker under a progress card; a click starts it
    // and goes on.
    QCoro::Task<> backupDatabaseLokal();
    // Awaits its checks and copies off the window's thread; a click starts it and goes on.
    QCoro::Task<> restoreDatabaseLokal();

    enum class HasilPin { Kosong, Cocok, Salah };
    // The owner's PIN in front of the branch dashboard, compared with the stored cloud PIN,
    // which is read and compared off the window's thread.
    QCoro::Task<HasilPin> cekPinDashboard(QString typed);

    static inline const QString kSupportBaseUrl = QStringLiteral("support_base_url");
    static inline const QString kSupportWa = QStringLiteral("support_wa");
    static inline const QString kPesanSupportWA =
        QStringLiteral("Halo Admin Tendrel, saya butuh bantuan terkait aplikasi.");
    static constexpr int kSupportTimeoutMs = 30000;

    // "Backup_Tendrel_2025-05-03T14-07-00.db"
    static QString namaFileBackupLokal(const QDateTime &at);
    // "10000" -> 10000; digits only are read, empty gives the fallback.
    static double angkaDariField(const QString &text, double fallback);

    // Told after every successful save, so whatever shows the shop's name or receipt text
    // (the right panel, the till's shop card) reads it again at once. Installed at start-up.
    static QList<std::function<void()>> &pengikutTersimpan();

    // Ends the program after a restore; tests replace it.
    static void setExitHandler(std::function<void(int)> handler);
    // Tests: called before the restored file takes the database's place; may throw.
    static void setRestoreFaultHook(std::function<void()> hook);

Q_SIGNALS:
    // The save succeeded: the dialog it came from closes.
    void simpanSelesai();
    // The support form was delivered: the support dialog closes.
    void keluhanTerkirim();

private:
    QNetworkAccessManager *network();
    QNetworkAccessManager *m_network = nullptr;
    bool m_memeriksaPin = false;
    bool m_menyimpan = false;
};
