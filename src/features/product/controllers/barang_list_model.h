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
    int size() const { return m_columns.isEmpty() ? 0 : int(m_cells.size() / size_t(m_columns.size())); }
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
    const Cell &cell(int row, int column) const
    {
        const size_t physical = m_order.empty() ? size_t(row) : size_t(m_order[size_t(row)]);
        return m_cells[physical * size_t(m_columns.size()) + size_t(column)];
    }
    int compareCells(const Cell &a, const Cell &b) const;

    QStringList m_columns;
    std::vector<Cell> m_cells;
    std::string m_text;
    std::vector<uint32_t> m_order; // sorted position -> stored row; empty while unsorted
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
