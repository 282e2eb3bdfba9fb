/*
 * Holds the product list compactly and keeps it in step with single-row changes. BarangRows stores
 * each cell as a tagged Cell in one flat row-major vector, with text and blob bytes appended to
 * one buffer and addressed by offset and length. Once sorted, m_order lists stored rows in display
 * order. load fills it straight from a SQLite statement, sortBy orders it by one column, and an
 * open-addressing hash on the id column lets positionOfId find a row's listed place.
 * BarangListModel exposes one BarangRows to Qt views, swapping it whole on reload and patching one
 * row through takeRow, which returns false when the place is ambiguous.
 */
#include "features/product/controllers/barang_list_model.h"

#include "core/database/sqlite_db.h"
#include "features/product/controllers/product_controller.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <sqlite3.h>
#include <string_view>

void BarangRows::appendText(Cell &cell, Kind kind, const char *data, size_t length)
{
    // Offset and length are kept in 32 bits each and point into m_text. The bytes are copied, so
    // the source may be freed afterwards.
    cell.kind = kind;
    cell.s.offset = uint32_t(m_text.size());
    cell.s.length = uint32_t(length);
    m_text.append(data, length);
}

BarangRows BarangRows::load(Database &db, const QString &sql, const QVariantList &args, const BarangRows *like)
{
    BarangRows out;
    // n stays -1 until the first row arrives, so column names are read once. A query with no rows
    // gives a result with no columns at all.
    int n = -1;
    db.forEachRow(sql, args, [&](sqlite3_stmt *stmt) {
        if (n < 0) {
            n = sqlite3_column_count(stmt);
            for (int i = 0; i < n; ++i)
                out.m_columns << QString::fromUtf8(sqlite3_column_name(stmt, i));
            // Given an earlier load of the same width, its cell count and text size plus about 3 %
            // are reserved up front. For example, 10 000 rows of 8 columns reserve 80 000 cells.
            if (like && like->size() > 0 && like->m_columns.size() == n) {
                out.m_cells.reserve(size_t(like->size()) * size_t(n));
                out.m_text.reserve(like->m_text.size() + like->m_text.size() / 32);
            }
        }
        for (int i = 0; i < n; ++i) {
            Cell c;
            // SQLITE_NULL falls to default and pushes the cell as constructed.
            switch (sqlite3_column_type(stmt, i)) {
            case SQLITE_INTEGER:
                c.kind = Kind::Integer;
                c.i = sqlite3_column_int64(stmt, i);
                break;
            case SQLITE_FLOAT:
                c.kind = Kind::Real;
                c.d = sqlite3_column_double(stmt, i);
                break;
            case SQLITE_TEXT: {
                // The text is fetched before the byte count, as SQLite asks, so the length matches
                // the returned UTF-8.
                const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
                out.appendText(c, Kind::Text, t, size_t(sqlite3_column_bytes(stmt, i)));
                break;
            }
            case SQLITE_BLOB: {
                const auto *b = static_cast<const char *>(sqlite3_column_blob(stmt, i));
                out.appendText(c, Kind::Blob, b, size_t(sqlite3_column_bytes(stmt, i)));
                break;
            }
            default:
                break;
            }
            out.m_cells.push_back(c);
        }
    });
    // Copying to trim costs a second buffer for a moment: only worth it for real slack.
    if (out.m_cells.capacity() - out.m_cells.size() > out.m_cells.size() / 8)
        out.m_cells.shrink_to_fit();
    if (out.m_text.capacity() - out.m_text.size() > out.m_text.size() / 8)
        out.m_text.shrink_to_fit();
    return out;
}

void BarangRows::append(const QVariantList &values)
{
    // Values match columns by position: missing trailing values become null and extra ones are
    // ignored. Double and float become Real; int, long long and bool become Integer; byte arrays
    // become Blob; anything else is stored as its string form in UTF-8.
    for (int i = 0; i < m_columns.size(); ++i) {
        const QVariant v = i < values.size() ? values[i] : QVariant();
        Cell c;
        if (!v.isValid() || v.isNull()) {
            // null
        } else if (v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float) {
            c.kind = Kind::Real;
            c.d = v.toDouble();
        } else if (v.metaType().id() == QMetaType::Int || v.metaType().id() == QMetaType::LongLong ||
                   v.metaType().id() == QMetaType::Bool) {
            c.kind = Kind::Integer;
            c.i = v.toLongLong();
        } else if (v.metaType().id() == QMetaType::QByteArray) {
            const QByteArray b = v.toByteArray();
            appendText(c, Kind::Blob, b.constData(), size_t(b.size()));
        } else {
            const QByteArray t = v.toString().toUtf8();
            appendText(c, Kind::Text, t.constData(), size_t(t.size()));
        }
        m_cells.push_back(c);
    }
    // When the list is sorted, the new row is listed at the end whatever its sort value.
    if (m_sorted)
        m_order.push_back(uint32_t(storedRows() - 1));
}

int BarangRows::compareCells(const Cell &a, const char *textA, const Cell &b, const char *textB)
{
    // Ranks nulls first, then numbers, then text, then blobs. Within a rank, numbers compare by
    // value and bytes compare bytewise, shorter prefix first: "AB" comes before "ABC", which comes
    // before "B".
    auto rank = [](Kind k) {
        switch (k) {
        case Kind::Null:
            return 0;
        case Kind::Integer:
        case Kind::Real:
            return 1;
        case Kind::Text:
            return 2;
        case Kind::Blob:
            return 3;
        }
        return 0;
    };
    const int ra = rank(a.kind), rb = rank(b.kind);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    if (ra == 0)
        return 0;
    if (ra == 1) {
        if (a.kind == Kind::Integer && b.kind == Kind::Integer)
            return a.i < b.i ? -1 : (a.i > b.i ? 1 : 0);
        // Mixed integer and real values compare as doubles: 3 against 2.5 gives 1.
        const double x = a.kind == Kind::Integer ? double(a.i) : a.d;
        const double y = b.kind == Kind::Integer ? double(b.i) : b.d;
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const size_t common = std::min(a.s.length, b.s.length);
    // When either length is zero, memcmp is skipped and the lengths decide, so an empty text sorts
    // before any other.
    const int c = common ? std::memcmp(textA + a.s.offset, textB + b.s.offset, common) : 0;
    if (c != 0)
        return c < 0 ? -1 : 1;
    return a.s.length < b.s.length ? -1 : (a.s.length > b.s.length ? 1 : 0);
}

void BarangRows::sortBy(const QString &name)
{
    // An unknown column name leaves the order as it was.
    const int column = columnIndex(name);
    if (column < 0)
        return;
    const size_t width = size_t(m_columns.size());
    // The listed rows, in their current order (ties keep it).
    std::vector<uint32_t> order;
    // An existing order is re-sorted instead of all stored rows, so rows dropped by removeRow stay
    // out.
    if (m_sorted) {
        order = m_order;
    } else {
        order.resize(size_t(storedRows()));
        std::iota(order.begin(), order.end(), 0u);
    }
    std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
        return compareCells(m_cells[x * width + size_t(column)], m_cells[y * width + size_t(column)]) < 0;
    });
    m_order = std::move(order);
    m_sorted = true;
    m_sortColumn = column;
}

size_t BarangRows::hashText(const char *data, size_t length)
{
    return std::hash<std::string_view>{}(std::string_view(data, length));
}

void BarangRows::indexId(uint32_t row) const
{
    // Only text ids are indexed. Slots hold row + 1, so 0 marks an empty slot.
    const Cell &c = m_cells[row * size_t(m_columns.size()) + size_t(m_idIndexColumn)];
    if (c.kind != Kind::Text)
        return;
    // Once the next insert would pass half full, the table is rebuilt. For example, with 512 of
    // 1024 slots used, the next id rebuilds it to 4096 slots: the smallest power of two of at
    // least 4 × 513, starting from 1024.
    if ((m_idIndexUsed + 1) * 2 > m_idIndex.size()) {
        // Kept at most half full, so a probe stays short; regrown by indexing the rows again.
        std::vector<uint32_t> old;
        old.swap(m_idIndex);
        size_t cap = 1024;
        while (cap < (m_idIndexUsed + 1) * 4)
            cap *= 2;
        m_idIndex.assign(cap, 0);
        m_idIndexUsed = 0;
        for (uint32_t slot : old)
            if (slot != 0)
                indexId(slot - 1);
    }
    const size_t mask = m_idIndex.size() - 1;
    // Linear probing from the hash, masked to the power-of-two size. Duplicate ids each take their
    // own slot, and the probe stops at the first empty one.
    for (size_t i = hashText(textOf(c), c.s.length) & mask;; i = (i + 1) & mask) {
        if (m_idIndex[i] == 0) {
            m_idIndex[i] = row + 1;
            ++m_idIndexUsed;
            return;
        }
    }
}

void BarangRows::indexIds(int idColumn) const
{
    // Returns at once when this column is already indexed, so each lookup after the first pays
    // nothing here.
    if (idColumn < 0 || idColumn >= m_columns.size() || m_idIndexColumn == idColumn)
        return;
    // Built once per loaded list: hashes of the stored bytes, no texts made, read in the
    // order they are stored (rows taken out of the list are checked at lookup).
    m_idIndexColumn = idColumn;
    const size_t n = size_t(storedRows());
    size_t cap = 1024;
    // Sized to a power of two of at least twice the rows plus two, never below 1024: 3 000 rows
    // give 8192 slots.
    while (cap < n * 2 + 2)
        cap *= 2;
    m_idIndex.assign(cap, 0);
    m_idIndexUsed = 0;
    for (size_t r = 0; r < n; ++r)
        indexId(uint32_t(r));
}

int BarangRows::positionOfId(int idColumn, const QString &id) const
{
    // A sorted list is required because the listed place is found by binary search in m_order.
    if (!m_sorted || idColumn < 0 || idColumn >= m_columns.size() || m_sortColumn < 0)
        return -1;
    const size_t width = size_t(m_columns.size());
    indexIds(idColumn);
    const QByteArray want = id.toUtf8();
    const size_t mask = m_idIndex.size() - 1;
    // Probes until an empty slot. A hash hit counts only after the stored bytes compare equal, and
    // a duplicate id or an unlisted row moves on to the next candidate.
    for (size_t i = hashText(want.constData(), size_t(want.size())) & mask; m_idIndex[i] != 0; i = (i + 1) & mask) {
        const uint32_t row = m_idIndex[i] - 1;
        const Cell &c = m_cells[row * width + size_t(idColumn)];
        if (c.kind != Kind::Text || c.s.length != uint32_t(want.size()) ||
            std::memcmp(textOf(c), want.constData(), size_t(want.size())) != 0)
            continue;
        // Its listed place, if it is still listed: among the rows of the same sort value.
        const Cell &key = m_cells[row * width + size_t(m_sortColumn)];
        // lower_bound finds the first listed row with the same sort value, and the run of ties is
        // then walked for this exact stored row. A removed row is absent from m_order and gives no
        // match.
        auto lo = std::lower_bound(m_order.begin(), m_order.end(), key, [&](uint32_t r, const Cell &k) {
            return compareCells(m_cells[r * width + size_t(m_sortColumn)], k) < 0;
        });
        for (; lo != m_order.end() && compareCells(m_cells[*lo * width + size_t(m_sortColumn)], key) == 0; ++lo) {
            if (*lo == row)
                return int(lo - m_order.begin());
        }
    }
    return -1;
}

int BarangRows::insertPosition(const BarangRows &src, int srcRow) const
{
    const size_t width = size_t(m_columns.size());
    // src must have this list's column layout, which takeRow checks before calling. The comparison
    // spans the two text buffers.
    const Cell &key = src.m_cells[src.stored(srcRow) * width + size_t(m_sortColumn)];
    const auto lo = std::lower_bound(m_order.begin(), m_order.end(), key, [&](uint32_t r, const Cell &k) {
        return compareCells(m_cells[r * width + size_t(m_sortColumn)], m_text.data(), k, src.m_text.data()) < 0;
    });
    return int(lo - m_order.begin());
}

int BarangRows::compareSortCell(int pos, const BarangRows &src, int srcRow) const
{
    const size_t width = size_t(m_columns.size());
    return compareCells(cell(pos, m_sortColumn), m_text.data(),
                        src.m_cells[src.stored(srcRow) * width + size_t(m_sortColumn)], src.m_text.data());
}

bool BarangRows::tiedWithNeighbour(int pos) const
{
    const Cell &c = cell(pos, m_sortColumn);
    // True when the row at pos has the same sort value as the row before or after it. takeRow
    // refuses such rows.
    return (pos > 0 && compareCells(cell(pos - 1, m_sortColumn), c) == 0) ||
           (pos + 1 < size() && compareCells(cell(pos + 1, m_sortColumn), c) == 0);
}

void BarangRows::copyCells(size_t row, const BarangRows &src, int srcRow)
{
    const size_t width = size_t(m_columns.size());
    for (size_t i = 0; i < width; ++i) {
        const Cell &from = src.m_cells[src.stored(srcRow) * width + i];
        Cell &to = m_cells[row * width + i];
        if (from.kind == Kind::Text || from.kind == Kind::Blob) {
            // A text no longer than the one it replaces is written over it: a sale changes
            // the stock, not the texts, so the buffer does not grow with every sale.
            if ((to.kind == Kind::Text || to.kind == Kind::Blob) && from.s.length <= to.s.length) {
                std::memcpy(m_text.data() + to.s.offset, src.textOf(from), from.s.length);
                to.kind = from.kind;
                to.s.length = from.s.length;
            } else {
                // A longer text is appended instead. The old bytes stay unused in the buffer until
                // the next load.
                appendText(to, from.kind, src.textOf(from), from.s.length);
            }
        } else {
            // Numbers and nulls are copied whole, replacing any earlier text reference in that
            // cell.
            to = from;
        }
    }
}

void BarangRows::replaceRow(int pos, const BarangRows &src, int srcRow)
{
    // The row keeps its id (it was read by it), so the index of ids stays right.
    copyCells(stored(pos), src, srcRow);
}

void BarangRows::insertRow(int pos, const BarangRows &src, int srcRow)
{
    // The new cells are stored at the end; only m_order puts them at pos. The id index takes the
    // row once it exists, so positionOfId finds it later.
    const size_t row = size_t(storedRows());
    m_cells.resize(m_cells.size() + size_t(m_columns.size()));
    copyCells(row, src, srcRow);
    m_order.insert(m_order.begin() + pos, uint32_t(row));
    if (m_idIndexColumn >= 0)
        indexId(uint32_t(row));
}

void BarangRows::removeRow(int pos)
{
    // The stored cells stay unused until the next load; only the listing changes.
    m_order.erase(m_order.begin() + pos);
}

bool BarangRows::isNull(int row, int column) const
{
    // An out-of-range row or column reads as null instead of failing.
    if (column < 0 || column >= m_columns.size() || row < 0 || row >= size())
        return true;
    return cell(row, column).kind == Kind::Null;
}

QVariant BarangRows::value(int row, int column) const
{
    // An out-of-range position gives an invalid QVariant. Integers come back as qlonglong and
    // blobs as QByteArray.
    if (column < 0 || column >= m_columns.size() || row < 0 || row >= size())
        return {};
    const Cell &c = cell(row, column);
    switch (c.kind) {
    case Kind::Integer:
        return QVariant(qlonglong(c.i));
    case Kind::Real:
        return QVariant(c.d);
    case Kind::Text:
        return QVariant(QString::fromUtf8(m_text.data() + c.s.offset, qsizetype(c.s.length)));
    case Kind::Blob:
        return QVariant(QByteArray(m_text.data() + c.s.offset, qsizetype(c.s.length)));
    case Kind::Null:
        break;
    }
    return {};
}

QString BarangRows::text(int row, int column) const
{
    if (column < 0 || column >= m_columns.size() || row < 0 || row >= size())
        return {};
    const Cell &c = cell(row, column);
    if (c.kind == Kind::Text)
        return QString::fromUtf8(m_text.data() + c.s.offset, qsizetype(c.s.length));
    // Null reads as an empty string. Numbers and blobs go through QVariant's string conversion, so
    // integer 12 gives "12".
    if (c.kind == Kind::Null)
        return QString(QLatin1String(""));
    return value(row, column).toString();
}

QVariantMap BarangRows::map(int row) const
{
    QVariantMap m;
    for (int i = 0; i < m_columns.size(); ++i)
        m.insert(m_columns[i], value(row, i));
    return m;
}

size_t BarangRows::bytesUsed() const
{
    // Counts allocated capacity, not used size, so slack that load's shrink rule left in place
    // shows up here.
    return m_cells.capacity() * sizeof(Cell) + m_text.capacity() + m_order.capacity() * sizeof(uint32_t);
}

BarangListModel::BarangListModel(QObject *parent) : QAbstractListModel(parent)
{
}

QList<QVariantMap> BarangListModel::toMaps() const
{
    QList<QVariantMap> out;
    out.reserve(m_rows.size());
    for (int r = 0; r < m_rows.size(); ++r)
        out << m_rows.map(r);
    return out;
}

int BarangListModel::indexOfId(const QString &id) const
{
    if (m_idColumn < 0)
        return -1;
    // A linear scan over listed rows comparing decoded texts. It needs no sorted list or hash, but
    // costs a string per row. It returns -1 when there is no id column.
    for (int r = 0; r < m_rows.size(); ++r) {
        if (m_rows.text(r, m_idColumn) == id)
            return r;
    }
    return -1;
}

void BarangListModel::replace(BarangRows rows)
{
    // A reset is used because the whole list is swapped. m_idColumn becomes -1 when the query has
    // no id column, and indexIds then does nothing.
    beginResetModel();
    m_rows = std::move(rows);
    m_idColumn = m_rows.columnIndex(QStringLiteral("id"));
    // Indexed with the load, so the first sale that takes a row pays nothing for it.
    m_rows.indexIds(m_idColumn);
    endResetModel();
    Q_EMIT changed();
}

// Applies one changed item to a sorted list in place. fresh is the row as read again, or empty if
// the item is gone. False tells the caller to reload the whole list instead.
bool BarangListModel::takeRow(const QString &id, const BarangRows &fresh)
{
    // Refused when there is no id column, when the list is unsorted, or when the fresh row's
    // columns differ.
    if (m_idColumn < 0 || !m_rows.sorted() || (!fresh.empty() && fresh.columns() != m_rows.columns()))
        return false;
    const int pos = m_rows.positionOfId(m_idColumn, id);
    if (pos >= 0) {
        // A row tied with a neighbour on its sort value is not patched.
        if (m_rows.tiedWithNeighbour(pos))
            return false;
        if (fresh.empty()) {
            beginRemoveRows({}, pos, pos);
            m_rows.removeRow(pos);
            endRemoveRows();
            return true;
        }
        // Replaced in place only while its sort value is unchanged. Sorted by name, a stock change
        // passes here but a rename returns false.
        if (m_rows.compareSortCell(pos, fresh, 0) != 0)
            return false;
        m_rows.replaceRow(pos, fresh, 0);
        Q_EMIT dataChanged(index(pos), index(pos));
        return true;
    }
    // An id that is neither listed nor read again needs nothing done, and counts as handled.
    if (fresh.empty())
        return true;
    const int at = m_rows.insertPosition(fresh, 0);
    // A new row equal on its sort value to either neighbour at its place is refused, so an
    // inserted row never sits in a tie.
    if ((at < m_rows.size() && m_rows.compareSortCell(at, fresh, 0) == 0) ||
        (at > 0 && m_rows.compareSortCell(at - 1, fresh, 0) == 0))
        return false;
    beginInsertRows({}, at, at);
    m_rows.insertRow(at, fresh, 0);
    endInsertRows();
    return true;
}

int BarangListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : m_rows.size();
}

QString BarangListModel::subtitle(int row) const
{
    // Gives "Stok: <stok> <unit> | Kategori: <category>", with "-" for a null category and an
    // empty unit for a null satuan_dasar.
    const QVariant kategori = m_rows.value(row, QStringLiteral("kategori"));
    const QString kategoriText =
        kategori.isNull() ? QStringLiteral("-") : ProductController::toTitleCase(kategori.toString());
    return QStringLiteral("Stok: ") + ProductController::formatAngka(m_rows.value(row, QStringLiteral("stok"))) +
           QLatin1Char(' ') + m_rows.text(row, QStringLiteral("satuan_dasar")) + QStringLiteral(" | Kategori: ") +
           kategoriText;
}

QVariant BarangListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        // Display and title roles both give nama_barang in title case.
        return ProductController::toTitleCase(m_rows.text(row, QStringLiteral("nama_barang")));
    case SubtitleRole:
        return subtitle(row);
    case IdRole:
        return id(row);
    case RowMapRole:
        return m_rows.map(row);
    default:
        return {};
    }
}

QHash<int, QByteArray> BarangListModel::roleNames() const
{
    // Keeps Qt's default role names and adds id, title and subtitle. RowMapRole gets no name here.
    QHash<int, QByteArray> r = QAbstractListModel::roleNames();
    r.insert(IdRole, "id");
    r.insert(TitleRole, "title");
    r.insert(SubtitleRole, "subtitle");
    return r;
}
