#pragma once
// A small reader for .xlsx workbooks: the sheet list in workbook order and the cells of one
// sheet, placed by their reference (a workbook leaves empty cells out).
//
// A workbook is outside input: everything it unpacks is bounded (file size, number of zip
// entries, uncompressed bytes per entry and in total, stored cells, nesting depth, elements
// per part, attributes per element, characters per cell), DTDs are refused so no
// entity is ever resolved, and every broken zip or XML ends in an XlsxError.
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

class QuaZip;

class XlsxError : public std::runtime_error {
public:
    explicit XlsxError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

struct XlsxCell {
    enum class Type { Text, Number, Bool, Error };
    Type type = Type::Text;
    // The value as text: a number as written without a fraction when whole in the sheet
    // (12500) and with one when the sheet holds a real value (12500.0, 12.5); true/false.
    QString text;
    double number = 0; // Number and Bool
};

struct XlsxRow {
    int index = 0;                               // 0-based row number
    std::vector<std::pair<int, XlsxCell>> cells; // (0-based column, cell), by column

    const XlsxCell *cell(int column) const;
};

struct XlsxSheet {
    QString name;
    int rowCount = 0;          // last row holding a value + 1; rows left out count as empty
    int columnCount = 0;       // last column holding a value + 1, over all rows
    // Rows holding at least one kept value, in row order. A deque: a sheet of a million rows
    // grows without the copy of the whole list that a vector's growth makes.
    std::deque<XlsxRow> rows;

    const XlsxRow *row(int index) const;
};

class XlsxReader {
public:
    // Generous for a shop's goods list (a 100,000-row sheet is some 15 MB of XML), small
    // enough that a hostile file cannot exhaust a till's memory.
    struct Limits {
        qint64 maxFileBytes = 128LL * 1024 * 1024;
        int maxEntries = 10000;
        qint64 maxEntryBytes = 128LL * 1024 * 1024; // uncompressed, per part
        qint64 maxTotalBytes = 256LL * 1024 * 1024; // uncompressed, all parts read
        qint64 maxCells = 2'000'000;                // cells kept in memory
        // What the shared strings and the kept cells may take in memory together. Parts are
        // read as streams, so this is the bulk of what an import holds: a hostile file whose
        // few kilobytes inflate into millions of strings or cells stops here.
        qint64 maxKeptBytes = 128LL * 1024 * 1024;
        // The XML parser keeps every open element: without a bound a few kilobytes of nested
        // tags inflate into gigabytes. Workbook parts nest a handful of levels.
        int maxDepth = 64;
        // Attributes (namespace declarations too) of one element: the XML parser compares each
        // new attribute with all before it, so an element of many thousands ties the import up
        // for minutes. A workbook's elements carry a few.
        int maxAttributes = 64;
        // Namespace declarations in scope at once, over all open elements: the parser looks a
        // name up through every one of them, so a few dozen per element nested deep cost it as
        // many attributes on one. A workbook declares a handful at its root.
        int maxNamespaces = 64;
        // Elements per part: a sheet at maxCells needs some five million.
        qint64 maxElements = 6'000'000;
        // Characters of one cell or shared string; the spreadsheet programs' own limit.
        int maxCellChars = 32767;
    };

    XlsxReader();
    explicit XlsxReader(const Limits &limits);
    ~XlsxReader();
    XlsxReader(const XlsxReader &) = delete;
    XlsxReader &operator=(const XlsxReader &) = delete;

    // Opens the workbook and reads its sheet list and shared strings. Throws XlsxError.
    void open(const QString &path);
    QStringList sheetNames() const;
    // Reads one sheet (0 = the first in workbook order). With keepColumns > 0 only the cells
    // of the first keepColumns columns are kept; columnCount still counts every column.
    XlsxSheet readSheet(int index, int keepColumns = 0);
    // Asked between chunks of every part: true ends the read in an XlsxError (the user's Batal).
    std::function<bool()> stopped;

    class Xml; // one part's XML, read as a stream (defined with the reader)

    // "A1" -> (0, 0); false when the text is not a cell reference.
    static bool parseReference(const QString &ref, int *row, int *column);
    static QString columnName(int column);

private:
    struct SheetRef {
        QString name;
        QString part;
    };

    // Streams one part through `parse`, bounded by the limits; false when it is missing.
    bool readPart(const QString &name, const std::function<void(Xml &)> &parse);
    void requirePart(const QString &name, const std::function<void(Xml &)> &parse);
    void readSharedStrings(const QString &part);
    // Counts `bytes` against maxKeptBytes.
    void charge(qint64 bytes);

    Limits m_limits;
    std::unique_ptr<QuaZip> m_zip;
    QStringList m_entryNames;
    std::vector<SheetRef> m_sheets;
    std::deque<QString> m_sharedStrings;
    qint64 m_bytesRead = 0;
    qint64 m_kept = 0;
    qint64 m_keptShared = 0;
};
