#pragma once
// Reads the master's pairing answer (one JSON object holding lists of rows) as its text
// arrives, one row at a time: a large shop's answer runs to hundreds of megabytes, and
// neither the whole text nor all its rows are ever held. Each row and every other value is
// checked whole by Qt's JSON parser; the object around them is checked here.
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class PembacaJawabanPairing {
public:
    // The most text one row (or any other value) may take: far above any real row, and a
    // bound on a single huge string.
    static constexpr qsizetype kBatasNilai = 4 * 1024 * 1024;

    // `daftar`: the keys of the lists whose rows are handed to `padaBaris` (with the list's
    // index in `daftar`); `simpan`: other keys whose values are kept for nilai(). padaBaris
    // may throw; the exception leaves tambah().
    using PadaBaris = std::function<void(int daftar, const QJsonObject &baris)>;
    PembacaJawabanPairing(QStringList daftar, QStringList simpan, PadaBaris padaBaris);

    // false once the text is refused (alasan() says why); later text is ignored.
    bool tambah(QByteArrayView teks);
    // The object has ended, with nothing but blanks after it.
    bool selesai();
    QString alasan() const { return m_alasan; }

    bool ada(int daftar) const { return m_jumlah[size_t(daftar)] >= 0; }
    // Rows read from a list (-1 when the list was not in the answer).
    qint64 jumlah(int daftar) const { return m_jumlah[size_t(daftar)]; }
    QJsonValue nilai(const QString &kunci) const { return m_simpanan.value(kunci); }

private:
    enum class Tahap {
        awal,
        kunciAtauTutup,
        kunci,
        titikDua,
        nilai,
        nilaiLain,
        daftarAwal,
        baris,
        setelahBaris,
        barisBerikut,
        setelahNilai,
        kunciBerikut,
        selesai,
        rusak,
    };

    bool gagal(const QString &alasan);
    void mulaiTangkap(char c);
    // Takes bytes of the value being caught from p[i] on; true when it has ended, with i
    // just past it.
    bool tangkap(const char *p, qsizetype n, qsizetype &i);
    bool nilaiSelesai();

    QStringList m_daftar;
    QStringList m_simpan;
    PadaBaris m_padaBaris;
    std::vector<qint64> m_jumlah;
    QHash<QString, QJsonValue> m_simpanan;
    QString m_alasan;

    Tahap m_tahap = Tahap::awal;
    Tahap m_tahapTangkap = Tahap::awal; // which value is being caught: key, row or other
    QByteArray m_tangkap;
    QString m_kunci;
    int m_daftarKini = -1;
    int m_kedalaman = 0;
    bool m_dalamTeks = false;
    bool m_escape = false;
    bool m_skalar = false;
};
