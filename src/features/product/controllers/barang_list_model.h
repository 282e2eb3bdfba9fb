#pragma once
// The goods list of the catalogue pages, held compactly: one shared column list, one small
// tagged cell per value and the texts of all rows in one UTF-8 buffer. 100,000 goods fit in
// a few tens of megabytes, and views build only the rows they show.
#include <QAbstractListModel>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <cstdint>
#include <string>
#include <vector>

class Database;

class BarangRows {
public:
    // Runs a SELECT (values bound as positional parameters) and keeps its rows. `like`, when
    // given, is an earlier result of the same kind: its size sizes the storage once, so a
    // large list is neither regrown nor copied while it loads. Throws DbError.
    static BarangRows load(Database &db, const QString &sql, const QVariantList &args = {},
                           const BarangRows *like = nullptr);

    // Orders the rows by one column as SQLite's ORDER BY does with the default (binary)
    // collation: NULL first, then numbers by value, then texts byte by byte in UTF-8, then
    // blobs. Rows that compare equal keep their order.
    void sortBy(const QString &column);

    const QStringList &columns() const { return m_columns; }
    int columnIndex(const QString &name) const { return int(m_columns.indexOf(name)); }
    int size() const { return m_sorted ? int(m_order.size()) : storedRows(); }
    bool empty() const { return size() == 0; }

    // The value as the database gave it: qlonglong, double, QString, QByteArray or null.
    QVariant value(int row, int column) const;
    QVariant value(int row, const QString &name) const { return value(row, columnIndex(name)); }
    // A text column's value; "" for NULL.
    QString text(int row, int column) const;
    QString text(int row, const QString &name) const { return text(row, columnIndex(name)); }
    bool isNull(int row, int column) const;
    // The whole row as a map of column name to value.
    QVariantMap map(int row) const;

    // Narrow changes of a sorted list, each keeping every other row where it stands. `src` is a
    // result of the same query (same columns).
    bool sorted() const { return m_sorted; }
    // The listed position of the row whose `idColumn` holds `id`; -1 when it is not listed.
    // The first call indexes the ids, unless indexIds did.
    int positionOfId(int idColumn, const QString &id) const;
    void indexIds(int idColumn) const;
    // Where `src`'s row would be listed by the sort column, before every equal one.
    int insertPosition(const BarangRows &src, int srcRow) const;
    // -1, 0 or 1 as the sort cell of the listed row at `pos` orders against `src`'s row.
    int compareSortCell(int pos, const BarangRows &src, int srcRow) const;
    // Whether the listed row at `pos` sorts equal to a neighbour (their order is the query's).
    bool tiedWithNeighbour(int pos) const;
    // Replaces the values of the listed row at `pos` by `src`'s row.
    void replaceRow(int pos, const BarangRows &src, int srcRow);
    // Lists `src`'s row at `pos`.
    void insertRow(int pos, const BarangRows &src, int srcRow);
    // Takes the listed row at `pos` out of the list.
    void removeRow(int pos);

    void append(const QVariantList &values); // for fixtures; values in column order
    void setColumns(const QStringList &columns) { m_columns = columns; }
    size_t bytesUsed() const;
    size_t textBytes() const { return m_text.size(); }

private:
    enum class Kind : uint8_t { Null, Integer, Real, Text, Blob };
    // Packed to 9 bytes: a catalogue row holds two dozen cells, most of them small or NULL.
#pragma pack(push, 1)
    struct Cell {
        Kind kind = Kind::Null;
        union {
            qint64 i;
            double d;
            struct {
                uint32_t offset;
                uint32_t length;
            } s;
        };
        Cell() : i(0) {}
    };
#pragma pack(pop)
    static_assert(sizeof(Cell) == 9);
    void appendText(Cell &cell, Kind kind, const char *data, size_t length);
    int storedRows() const
    {
        return m_columns.isEmpty() ? 0 : int(m_cells.size() / size_t(m_columns.size()));
    }
    size_t stored(int pos) const
    {
        return m_sorted ? size_t(m_order[size_t(pos)]) : size_t(pos);
    }
    void copyCells(size_t stored, const BarangRows &src, int srcRow);
    static size_t hashText(const char *data, size_t length);
    void indexId(uint32_t row) const;
    const char *textOf(const Cell &c) const
    {
        return m_text.data() + c.s.offset;
    }
    const Cell &cell(int row, int column) const
    {
        return m_cells[stored(row) * size_t(m_columns.size()) + size_t(column)];
    }
    // SQLite's order of two cells, each read against its own text buffer.
    static int compareCells(const Cell &a, const char *textA, const Cell &b, const char *textB);
    int compareCells(const Cell &a, const Cell &b) const
    {
        return compareCells(a, m_text.data(), b, m_text.data());
    }

    QStringList m_columns;
    std::vector<Cell> m_cells;
    std::string m_text;
    std::vector<uint32_t> m_order; // listed position -> stored row, once sorted
    bool m_sorted = false;
    int m_sortColumn = -1;
    // Stored rows by the hash of their id (open addressing, 0 = free, else row + 1), built
    // on the first lookup by id. A row taken out of the list stays in it; lookups check that
    // the row they find is still listed.
    mutable std::vector<uint32_t> m_idIndex;
    mutable size_t m_idIndexUsed = 0;
    mutable int m_idIndexColumn = -1;
};

class BarangListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, TitleRole, SubtitleRole, RowMapRole };

    explicit BarangListModel(QObject *parent = nullptr);

    const BarangRows &rows() const { return m_rows; }
    int size() const { return m_rows.size(); }
    bool isEmpty() const { return m_rows.empty(); }
    QVariantMap barang(int row) const { return m_rows.map(row); }
    QVariant value(int row, const QString &column) const { return m_rows.value(row, column); }
    QString text(int row, const QString &column) const { return m_rows.text(row, column); }
    QString id(int row) const { return m_rows.text(row, m_idColumn); }
    // Every row as a map, for pages that work on plain rows (builds them all: keep it for
    // small lists or one-off uses).
    QList<QVariantMap> toMaps() const;
    // Position of the goods with this id; -1 when it is not in the list.
    int indexOfId(const QString &id) const;

    // Replaces the whole list.
    void replace(BarangRows rows);
    // Takes the current stored row of one goods into the list: `fresh` holds it when it
    // matches the list's query (a result of that query narrowed to this id), nothing when it
    // does not. Views hear the row's own change, insertion or removal; call `endChanges` after
    // a batch. Returns false, with the list unchanged, where only a full replace gives the
    // query's order (a name changed or shared with a neighbour, other columns).
    bool takeRow(const QString &id, const BarangRows &fresh);
    void endChanges() { Q_EMIT changed(); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The subtitle of a row: "Stok: 12 PCS | Kategori: Minuman".
    QString subtitle(int row) const;

Q_SIGNALS:
    // After every replace, like the `changed` of an observable value.
    void changed();

private:
    BarangRows m_rows;
    int m_idColumn = -1;
};
