#include "features/product/controllers/barang_list_model.h"

#include "core/database/sqlite_db.h"
#include "features/product/controllers/product_controller.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <sqlite3.h>

void BarangRows::appendText(Cell &cell, Kind kind, const char *data, size_t length)
{
    cell.kind = kind;
    cell.s.offset = uint32_t(m_text.size());
    cell.s.length = uint32_t(length);
    m_text.append(data, length);
}

BarangRows BarangRows::load(Database &db, const QString &sql, const QVariantList &args, const BarangRows *like)
{
    BarangRows out;
    int n = -1;
    db.forEachRow(sql, args, [&](sqlite3_stmt *stmt) {
        if (n < 0) {
            n = sqlite3_column_count(stmt);
            for (int i = 0; i < n; ++i)
                out.m_columns << QString::fromUtf8(sqlite3_column_name(stmt, i));
            if (like && like->size() > 0 && like->m_columns.size() == n) {
                out.m_cells.reserve(size_t(like->size()) * size_t(n));
                out.m_text.reserve(like->m_text.size() + like->m_text.size() / 32);
            }
        }
        for (int i = 0; i < n; ++i) {
            Cell c;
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
    if (!m_order.empty())
        m_order.push_back(uint32_t(size() - 1));
}

int BarangRows::compareCells(const Cell &a, const Cell &b) const
{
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
        const double x = a.kind == Kind::Integer ? double(a.i) : a.d;
        const double y = b.kind == Kind::Integer ? double(b.i) : b.d;
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const size_t common = std::min(a.s.length, b.s.length);
    const int c = common ? std::memcmp(m_text.data() + a.s.offset, m_text.data() + b.s.offset, common) : 0;
    if (c != 0)
        return c < 0 ? -1 : 1;
    return a.s.length < b.s.length ? -1 : (a.s.length > b.s.length ? 1 : 0);
}

void BarangRows::sortBy(const QString &name)
{
    const int column = columnIndex(name);
    if (column < 0 || size() < 2)
        return;
    const size_t width = size_t(m_columns.size());
    std::vector<uint32_t> order(static_cast<size_t>(size()));
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
        return compareCells(m_cells[x * width + size_t(column)], m_cells[y * width + size_t(column)]) < 0;
    });
    m_order = std::move(order);
}

bool BarangRows::isNull(int row, int column) const
{
    if (column < 0 || column >= m_columns.size() || row < 0 || row >= size())
        return true;
    return cell(row, column).kind == Kind::Null;
}

QVariant BarangRows::value(int row, int column) const
{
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
    return m_cells.capacity() * sizeof(Cell) + m_text.capacity() + m_order.capacity() * sizeof(uint32_t);
}

BarangListModel::BarangListModel(QObject *parent) : QAbstractListModel(parent) {}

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
    for (int r = 0; r < m_rows.size(); ++r) {
        if (m_rows.text(r, m_idColumn) == id)
            return r;
    }
    return -1;
}

void BarangListModel::replace(BarangRows rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_idColumn = m_rows.columnIndex(QStringLiteral("id"));
    endResetModel();
    Q_EMIT changed();
}

int BarangListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

QString BarangListModel::subtitle(int row) const
{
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
    QHash<int, QByteArray> r = QAbstractListModel::roleNames();
    r.insert(IdRole, "id");
    r.insert(TitleRole, "title");
    r.insert(SubtitleRole, "subtitle");
    return r;
}
