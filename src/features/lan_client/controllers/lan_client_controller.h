#pragma once
// Turns this PC into a client till of a master PC: reads the master's pairing text, asks the
// master for its data, then stores the master's address and PIN and replaces the accounts,
// goods, units, prices and customers with the master's, all in one transaction.
#include "platform/rx.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// The master's address and LAN PIN read from a pairing text; both empty when not recognised.
struct PairingMaster {
    QString ip;
    QString pin;
    bool dikenali() const { return !ip.isEmpty() && !pin.isEmpty(); }
};

class LanClientController : public QObject {
    Q_OBJECT
public:
    enum class Hasil { kosong, ditolak, gagal, sukses };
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

    static PairingMaster bacaTeksPairing(const QString &teks);

    void togglePanel();
    // The scan's outcome: fills both fields when the text names a master. Nothing or an
    // empty text does nothing. true when the fields were filled.
    bool terimaHasilScan(const std::optional<QString> &teks);
    // "Hubungkan": asks the master and, on its yes, copies its data. Never throws.
    Hasil hubungkan();

    // The local tables the master's answer refills, in order, with the answer key of each.
    static const QList<std::pair<QString, QString>> &tabelSalinan();

    static constexpr int kBatasPingMs = 15000;
    // Tests: a shorter wait for a master that never answers (0 = the real 15 seconds).
    static void setBatasPingUntukUji(int ms);

private:
    void salinData(const QJsonObject &jawaban);
    Hasil gagalHubung(const QString &ip, const QString &error);
};
