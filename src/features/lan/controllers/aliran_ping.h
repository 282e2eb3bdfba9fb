#pragma once
// The pairing answer made a piece at a time: the six tables read row by row on a reader
// connection of its own and each piece compressed as it is made, so the first bytes can go out
// while the rest is still being read, and nothing but a piece is ever held. One thread at a
// time asks for pieces; it may be another for each piece.
#include "core/database/sqlite_db.h"

#include <QByteArray>
#include <QList>
#include <memory>

namespace LanDeflate {
class Penulis;
}

class AliranPing {
public:
    enum class Bentuk { polos, deflate, gzip };

    AliranPing(Database::Reader reader, Bentuk bentuk);
    ~AliranPing();
    AliranPing(const AliranPing &) = delete;
    AliranPing &operator=(const AliranPing &) = delete;

    // The next piece of the body as it goes out (compressed in the chosen form); empty once
    // the answer is whole. Throws when a table cannot be read or the text does not compress.
    QByteArray berikutnya();
    bool selesai() const { return m_selesai; }
    // The text so far, uncompressed, and its CRC-32.
    qint64 panjangTeks() const;
    quint32 crc() const;

    // Of the text, about this much is read before a piece is compressed and handed out.
    static constexpr qsizetype kPotongan = 2 * 1024 * 1024;

private:
    // Appends rows (or the answer's head and ends) until about kPotongan of text is held.
    void baca(QByteArray &teks);
    void tutupStatement();

    Database::Reader m_reader;
    Bentuk m_bentuk;
    std::unique_ptr<Database> m_db;
    std::unique_ptr<LanDeflate::Penulis> m_padat;
    int m_tabel = -1; // the table being read; -1 before the answer's head
    sqlite3_stmt *m_stmt = nullptr;
    QList<QByteArray> m_kunci;
    bool m_barisPertama = true;
    bool m_selesai = false;
    qint64 m_panjangPolos = 0;
};
