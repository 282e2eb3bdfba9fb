#pragma once
// Holds back PIN guessing on the LAN port: an address that gave too many wrong PINs within a
// minute is refused for a minute, whatever PIN it sends next.
#include <QHash>
#include <QList>
#include <QString>

class PembatasPin {
public:
    static constexpr int kBatasSalah = 5;
    static constexpr qint64 kJendelaMs = 60 * 1000;
    static constexpr qint64 kBlokirMs = 60 * 1000;

    static PembatasPin &instance();

    // Milliseconds the address must still wait (0 = it may try).
    qint64 sisaBlokirMs(const QString &alamat);
    // Records one wrong PIN; true when this one started the block.
    bool catatSalah(const QString &alamat);

    void reset();

private:
    struct Catatan {
        QList<qint64> salah; // times of recent wrong PINs
        qint64 blokirSampai = 0;
    };
    void bersihkan(qint64 sekarang);

    QHash<QString, Catatan> m_catatan;
};
