#pragma once
// Holds back PIN guessing on the LAN port: an address that gave too many wrong PINs within a
// minute is refused for a minute, whatever PIN it sends next. Guesses spread over many
// addresses are held back together: after many wrong PINs within a minute from anywhere, at
// most one PIN a second is checked for devices that never gave the right one, while the
// shop's own tills (accepted before) go on as usual.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

class PembatasPin {
public:
    static constexpr int kBatasSalah = 5;
    static constexpr qint64 kJendelaMs = 60 * 1000;
    static constexpr qint64 kBlokirMs = 60 * 1000;
    static constexpr int kBatasSalahSemua = 20;
    static constexpr qint64 kJedaPelanMs = 1000;

    // A run of wrong PINs from all addresses that slowed the checks down.
    struct Ledakan {
        int jumlah = 0;     // wrong PINs within the minute when it began
        QStringList alamat; // the addresses they came from, first seen first
    };

    static PembatasPin &instance();

    // Milliseconds the address must still wait (0 = it may try).
    qint64 sisaBlokirMs(const QString &alamat);
    // Whether a PIN from `alamat` may be checked now; while slowed, a device never accepted
    // before takes the one check of the second, or is refused unchecked. Addresses that have
    // not given a wrong PIN within the window share a second of their own, so a till pairing
    // for the first time is not starved by the guessers.
    bool bolehPeriksa(const QString &alamat);
    // Records one wrong PIN; true when this one started the address's block. With `pencatat`
    // (a paired till's key) the block is that till's own, wherever it sends from; the run of
    // all wrong PINs still names the address.
    bool catatSalah(const QString &alamat, const QString &pencatat = {});
    // The address gave the right PIN: it is one of the shop's devices from now on.
    void catatBenar(const QString &alamat);
    // The run that the last wrong PIN began, handed out once per run.
    std::optional<Ledakan> ambilLedakanBaru();

    void reset();

private:
    struct Catatan {
        QList<qint64> salah; // times of recent wrong PINs
        qint64 blokirSampai = 0;
    };
    void bersihkan(qint64 sekarang);
    // Drops wrong PINs older than the window; true while the checks are slowed.
    bool pelan(qint64 sekarang);

    QHash<QString, Catatan> m_catatan;
    QList<QPair<qint64, QString>> m_salahSemua; // every address's wrong PINs within the window
    QSet<QString> m_diterima;
    qint64 m_periksaTerakhir = 0;
    qint64 m_periksaBaruTerakhir = 0; // the check of the second for addresses without wrong PINs
    QSet<QString> m_ditahan;          // addresses refused unchecked during this slow-down
    static constexpr int kMaksDitahan = 4096;
    bool m_dalamLedakan = false;
    std::optional<Ledakan> m_ledakanBaru;
};
