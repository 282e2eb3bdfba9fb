#pragma once
// The goods names held in memory for the till's search, so a keystroke does not scan the
// goods table: finds the names that `nama_barang LIKE '%' || text || '%'` finds.
#include <QByteArray>
#include <QString>

#include <vector>

class NamaIndex {
public:
    void clear();
    // Rowids must come in ascending order, as a scan of the goods table gives them.
    void add(qint64 rowid, const char *utf8, int bytes);
    size_t size() const { return m_rowid.size(); }

    // Texts holding LIKE's wildcards (or a NUL) are left to LIKE itself.
    static bool bisaMenjawab(const QString &text);
    // The rowids, ascending, of the names that hold `text`; ASCII letters match in either case
    // and every other character only itself, as LIKE compares them. At most `batas` rowids when
    // batas > 0.
    std::vector<qint64> cari(const QString &text, size_t batas = 0) const;
    // Whether the goods `rowid` holds this name here, as the index compares names (ASCII
    // letters in either case); a null `utf8` stands for a row without a name or no row at all.
    bool samaNama(qint64 rowid, const char *utf8, int bytes) const;

private:
    QByteArray m_teks;           // every name with ASCII letters lower-cased, each followed by a NUL
    std::vector<qsizetype> m_awal; // where each name starts in m_teks
    std::vector<qint64> m_rowid;
};
