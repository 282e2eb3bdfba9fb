#pragma once
// Turns this PC into a client till of a master PC: reads the master's pairing text, asks the
// master for its data, then stores the master's address and PIN and replaces the accounts,
// goods, units, prices and customers with the master's, all in one transaction.
#include "platform/rx.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

// The master's address and LAN PIN read from a pairing text; both empty when not recognised.
struct PairingMaster {
    QString ip;
    QString pin;
    bool dikenali() const { return !ip.isEmpty() && !pin.isEmpty(); }
};

class SalinPairing;

class LanClientController : public QObject {
    Q_OBJECT
public:
    enum class Hasil { kosong, alamatSalah, batal, pinPemilikSalah, ditolak, tidakSah, tidakLengkap, gagalSimpan, gagal, sukses,
                       sibuk };
    enum class Progres { menyinkronkan, menyimpan };

    explicit LanClientController(QObject *parent = nullptr);

    // The panel's state; starts closed and empty with every login screen.
    Rx<bool> showLanPanel{false};
    Rx<QString> masterIpController;
    Rx<QString> masterPinController;

    // The modal progress dialogs of a connect. They default to the platform's progress
    // dialog; the panel puts its own dialogs here.
    std::function<void(Progres)> bukaProgres;
    std::function<void()> tutupProgres;
    // The open dialog's progress line and bar (`maks` 0: no known end).
    std::function<void(const QString &teks, qint64 nilai, qint64 maks)> perbaruiProgres;
    // Asks for the PIN of this PC's own owner before its data is replaced; none when the user
    // leaves the dialog. The panel puts its dialog here; without one the connect stops.
    std::function<std::optional<QString>()> mintaPinPemilik;

    static PairingMaster bacaTeksPairing(const QString &teks);
    // The master's address as it may be typed: an IPv4 address or a host name, with no port,
    // path or query.
    static bool alamatSah(const QString &alamat);
    // A row of the master's accounts that can sign in as owner: active, not deleted, with a
    // PIN in its stored form. A pairing answer without one is refused.
    static bool ownerBisaMasuk(const QJsonObject &user);

    void togglePanel();
    // The scan's outcome: fills both fields when the text names a master. Nothing or an
    // empty text does nothing. true when the fields were filled.
    bool terimaHasilScan(const std::optional<QString> &teks);
    // "Hubungkan": asks the master and, on its yes, copies its data. Never throws. A second
    // press while one connect runs does nothing and gives `sibuk`.
    QCoro::Task<Hasil> hubungkan();
    bool sedangMenghubungkan() const { return m_menghubungkan; }
    // "Batal" on the progress dialog: the running connect stops and changes nothing.
    void batalkan();

    // The local tables the master's answer refills, in order, with the answer key of each.
    static const QList<std::pair<QString, QString>> &tabelSalinan();

    static constexpr int kBatasPingMs = 15000;
    // Tests: a shorter wait for a master that never answers (0 = the real 15 seconds).
    static void setBatasPingUntukUji(int ms);

private:
    // Nothing to ask (true), or the owner's PIN was given right (true) or not (false).
    QCoro::Task<std::optional<bool>> cekPinPemilik();
    void ikutiProgres(SalinPairing *salin, const std::function<void()> &bukaSalin);
    Hasil gagalHubung(const QString &ip, const QString &error);
    QCoro::Task<Hasil> jalankanHubungkan(QString ip, QString pin);

    bool m_menghubungkan = false;
    QPointer<SalinPairing> m_salin;
};
