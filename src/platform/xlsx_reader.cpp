/*
 * Reads an .xlsx workbook from its zip package into sorted rows of typed cells. open() resets
 * state, follows the package relationships to the workbook, lists its sheets and their parts, and
 * loads the shared strings. readSheet() then streams one sheet. Every part goes through readPart,
 * which checks declared and actually inflated sizes against the limits and a byte total kept per
 * open(). Failures throw XlsxError.
 */
#include "platform/xlsx_reader.h"

#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QUrl>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

namespace {

// Highest row and column counts a reference or row number may reach; beyond them readSheet throws.
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;
constexpr qint64 kChunk = 64 * 1024;

struct Relationship {
    QString type;
    QString target; // resolved part name
};

QString fmtBytes(qint64 n)
{
    return QLocale(QLocale::Indonesian, QLocale::Indonesia).toString(n);
}

// Part names inside the package: "/xl/x.xml" and "../x.xml" resolved against the base folder.
QString resolvePart(const QString &baseDir, const QString &target)
{
    // The target is percent-decoded before it is split, so an encoded ".." still counts as a
    // parent step.
    QString t = QUrl::fromPercentEncoding(target.toUtf8());
    // A leading slash starts from the package root; otherwise the target joins the base folder.
    // Example: base "xl" and "worksheets/sheet1.xml" give "xl/worksheets/sheet1.xml".
    QString joined = t.startsWith(QLatin1Char('/')) ? t.mid(1) : baseDir.isEmpty() ? t : baseDir + QLatin1Char('/') + t;
    QStringList out;
    for (const QString &seg : joined.split(QLatin1Char('/'))) {
        if (seg.isEmpty() || seg == QLatin1String("."))
            continue;
        // ".." drops the last kept segment, and stepping above the root throws. Example: base "xl"
        // with "../docProps/app.xml" gives "docProps/app.xml".
        if (seg == QLatin1String("..")) {
            if (out.isEmpty())
                throw XlsxError(QStringLiteral("Alamat bagian workbook tidak valid: ") + target);
            out.removeLast();
            continue;
        }
        out << seg;
    }
    if (out.isEmpty())
        throw XlsxError(QStringLiteral("Alamat bagian workbook tidak valid: ") + target);
    return out.join(QLatin1Char('/'));
}

QString dirOf(const QString &part)
{
    const int slash = int(part.lastIndexOf(QLatin1Char('/')));
    return slash < 0 ? QString() : part.left(slash);
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels", and "workbook.xml" gives
// "_rels/workbook.xml.rels".
QString relsPathFor(const QString &part)
{
    const QString dir = dirOf(part);
    const QString file = part.mid(dir.isEmpty() ? 0 : dir.size() + 1);
    return (dir.isEmpty() ? QString() : dir + QLatin1Char('/')) + QStringLiteral("_rels/") + file +
           QStringLiteral(".rels");
}

// One XML part. A DTD is refused outright: workbook parts never carry one, and without it no
// entity can be declared, let alone fetched.
class Xml {
public:
    Xml(const QByteArray &data, const QString &part) : m_reader(data), m_part(part) {}

    // Returns false at the end of input or on an invalid token. Callers then call check(), which
    // throws if the stop came from a parse error.
    bool next()
    {
        if (m_reader.atEnd())
            return false;
        const auto token = m_reader.readNext();
        // Throwing on the DTD token ends parsing before any declaration in it is acted on.
        if (token == QXmlStreamReader::DTD)
            throw XlsxError(QStringLiteral("Bagian %1 berisi DTD yang tidak diizinkan.").arg(m_part));
        return token != QXmlStreamReader::Invalid;
    }
    void check()
    {
        if (m_reader.hasError())
            throw XlsxError(QStringLiteral("Bagian %1 rusak: %2 (baris %3)")
                                .arg(m_part, m_reader.errorString())
                                .arg(m_reader.lineNumber()));
    }
    bool isStart(const char *name) const { return m_reader.isStartElement() && m_reader.name() == QLatin1String(name); }
    bool isEnd(const char *name) const { return m_reader.isEndElement() && m_reader.name() == QLatin1String(name); }
    QString attr(const char *name) const { return m_reader.attributes().value(QLatin1String(name)).toString(); }
    bool hasAttr(const char *name) const { return m_reader.attributes().hasAttribute(QLatin1String(name)); }
    // The relationship id of a <sheet>: the "id" attribute in the relationships namespace.
    QString relationshipId() const
    {
        // Takes the first "id" attribute in any namespace. It does not check which namespace that
        // is, and a plain unprefixed id is not matched.
        for (const QXmlStreamAttribute &a : m_reader.attributes())
            if (a.name() == QLatin1String("id") && !a.namespaceUri().isEmpty())
                return a.value().toString();
        return {};
    }
    QString text()
    {
        // Reads the element's text; nested markup is an error of the part.
        const QString t = m_reader.readElementText();
        check();
        return t;
    }
    // Text of the <t> runs up to the end of `endName`, leaving out phonetic runs.
    QString richText(const char *endName)
    {
        QString out;
        // Joins every <t> run up to the closing tag. Phonetic <rPh> elements are skipped whole, so
        // their own <t> children are left out. Example: runs "Ha" and "lo" give "Halo".
        while (next()) {
            if (isStart("t"))
                out += text();
            else if (isStart("rPh"))
                m_reader.skipCurrentElement();
            else if (isEnd(endName))
                break;
        }
        check();
        return out;
    }
    void skip() { m_reader.skipCurrentElement(); }

private:
    QXmlStreamReader m_reader;
    QString m_part;
};

// Maps each relationship Id to its type and resolved part. External targets are skipped, as are
// entries missing Id or Target. A repeated Id keeps the later entry.
QHash<QString, Relationship> parseRelationships(const QByteArray &data, const QString &part, const QString &baseDir)
{
    QHash<QString, Relationship> rels;
    Xml xml(data, part);
    while (xml.next()) {
        if (!xml.isStart("Relationship"))
            continue;
        if (xml.attr("TargetMode").compare(QLatin1String("External"), Qt::CaseInsensitive) == 0)
            continue;
        const QString id = xml.attr("Id");
        const QString target = xml.attr("Target");
        if (id.isEmpty() || target.isEmpty())
            continue;
        rels.insert(id, Relationship{xml.attr("Type"), resolvePart(baseDir, target)});
    }
    xml.check();
    return rels;
}

QString formatReal(double d)
{
    QString s = QString::number(d, 'g', QLocale::FloatingPointShortest);
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e')))
        s += QStringLiteral(".0");
    return s;
}

// True for an optional sign followed by at least one ASCII digit. "-12" passes; "+", "" and "1.5"
// fail.
bool isIntegerText(const QString &v)
{
    if (v.isEmpty())
        return false;
    int i = (v[0] == QLatin1Char('-') || v[0] == QLatin1Char('+')) ? 1 : 0;
    if (i == v.size())
        return false;
    for (; i < v.size(); ++i)
        if (v[i] < QLatin1Char('0') || v[i] > QLatin1Char('9'))
            return false;
    return true;
}

// order is the cell's index in document order, so the sort can tell which of two writes to one
// position came last.
struct RawCell {
    int row;
    int column;
    int order;
    XlsxCell cell;
};

} // namespace

// Binary search that relies on cells being sorted by column, as readSheet builds them. An absent
// column gives null.
const XlsxCell *XlsxRow::cell(int column) const
{
    auto it = std::lower_bound(cells.begin(), cells.end(), column,
                               [](const std::pair<int, XlsxCell> &c, int col) { return c.first < col; });
    return (it != cells.end() && it->first == column) ? &it->second : nullptr;
}

// Binary search over ascending row indexes. Rows without stored cells are absent and give null.
const XlsxRow *XlsxSheet::row(int index) const
{
    auto it = std::lower_bound(rows.begin(), rows.end(), index, [](const XlsxRow &r, int i) { return r.index < i; });
    return (it != rows.end() && it->index == index) ? &*it : nullptr;
}

XlsxReader::XlsxReader() = default;
XlsxReader::XlsxReader(const Limits &limits) : m_limits(limits)
{
}
XlsxReader::~XlsxReader() = default;

// Splits an A1-style reference into zero-based row and column. Example: "AA10" gives col = 1*26+1
// = 27, so column 26 and row 9. Letters are case-insensitive. The reference fails with four or
// more letters, a column past the limit, a signed or missing row number, or row 0.
bool XlsxReader::parseReference(const QString &ref, int *row, int *column)
{
    int i = 0;
    int col = 0;
    while (i < ref.size() && i < 4) {
        const QChar c = ref[i].toUpper();
        if (c < QLatin1Char('A') || c > QLatin1Char('Z'))
            break;
        col = col * 26 + (c.unicode() - 'A' + 1);
        ++i;
    }
    if (i == 0 || i > 3 || col > kMaxColumns)
        return false;
    const QString digits = ref.mid(i);
    if (digits.isEmpty() || digits.size() > 7 || !isIntegerText(digits) || !digits[0].isDigit())
        return false;
    const int r = digits.toInt();
    if (r < 1 || r > kMaxRows)
        return false;
    *row = r - 1;
    *column = col - 1;
    return true;
}

// Reverses the letter part of parseReference in bijective base 26. Example: column 27 starts at n
// = 28, which yields 'B'; then n = 1 yields 'A', giving "AB".
QString XlsxReader::columnName(int column)
{
    QString out;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        out.prepend(QChar(u'A' + (n - 1) % 26));
    return out;
}

// Gives nullopt only for an absent entry, with names matched case-insensitively. An entry that
// exists but is unreadable, too large or corrupt throws instead.
std::optional<QByteArray> XlsxReader::readPart(const QString &name)
{
    if (!m_zip->setCurrentFile(name, QuaZip::csInsensitive))
        return std::nullopt;
    QuaZipFileInfo64 info;
    if (!m_zip->getCurrentFileInfo(&info))
        throw XlsxError(QStringLiteral("Bagian %1 tidak dapat dibaca.").arg(name));
    // The unsigned declared size is capped at 2^62 before becoming a qint64, which a larger value
    // would not fit.
    const qint64 declared = qint64(std::min<quint64>(info.uncompressedSize, quint64(1) << 62));
    if (declared > m_limits.maxEntryBytes)
        throw XlsxError(QStringLiteral("Bagian %1 terlalu besar (%2 byte).").arg(name, fmtBytes(declared)));
    if (m_bytesRead + declared > m_limits.maxTotalBytes)
        throw XlsxError(QStringLiteral("Isi workbook terlalu besar untuk dibaca."));

    QuaZipFile file(m_zip.get());
    if (!file.open(QIODevice::ReadOnly))
        throw XlsxError(QStringLiteral("Bagian %1 tidak dapat dibuka.").arg(name));
    QByteArray out;
    out.reserve(int(std::min<qint64>(declared, 64LL * 1024 * 1024)));
    // The declared size may lie: the bound holds for what is actually inflated.
    const qint64 bound = std::min(m_limits.maxEntryBytes, m_limits.maxTotalBytes - m_bytesRead);
    QByteArray buf(int(kChunk), Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(buf.data(), kChunk);
        if (n < 0)
            throw XlsxError(QStringLiteral("Bagian %1 rusak.").arg(name));
        if (n == 0)
            break;
        // The bound is checked before each append, so inflation stops within one 64 KiB chunk of
        // the limit.
        if (out.size() + n > bound)
            throw XlsxError(QStringLiteral("Bagian %1 terlalu besar.").arg(name));
        out.append(buf.constData(), int(n));
    }
    file.close();
    // After close, a nonzero zip error rejects the entry. The message reports this as a failed CRC
    // check.
    if (file.getZipError() != 0)
        throw XlsxError(QStringLiteral("Bagian %1 rusak (pemeriksaan CRC gagal).").arg(name));
    m_bytesRead += out.size();
    return out;
}

QByteArray XlsxReader::requirePart(const QString &name)
{
    std::optional<QByteArray> data = readPart(name);
    if (!data)
        throw XlsxError(QStringLiteral("Bagian workbook tidak ditemukan: ") + name);
    return *data;
}

void XlsxReader::open(const QString &path)
{
    // State from any earlier workbook is dropped first, so a failed open leaves no old sheets or
    // strings behind.
    m_zip.reset();
    m_sheets.clear();
    m_sharedStrings.clear();
    m_bytesRead = 0;

    const QFileInfo fi(path);
    if (!fi.exists() || !fi.isFile())
        throw XlsxError(QStringLiteral("File tidak ditemukan: ") + path);
    if (fi.size() > m_limits.maxFileBytes)
        throw XlsxError(QStringLiteral("File terlalu besar untuk diimpor (%1 byte).").arg(fmtBytes(fi.size())));

    auto zip = std::make_unique<QuaZip>(path);
    if (!zip->open(QuaZip::mdUnzip))
        throw XlsxError(QStringLiteral("File bukan workbook .xlsx yang valid (arsip tidak dapat dibaca)."));
    const int entries = zip->getEntriesCount();
    if (entries < 0)
        throw XlsxError(QStringLiteral("File bukan workbook .xlsx yang valid (arsip tidak dapat dibaca)."));
    if (entries > m_limits.maxEntries)
        throw XlsxError(QStringLiteral("Workbook berisi terlalu banyak bagian (%1).").arg(entries));
    m_zip = std::move(zip);

    // The package's root relationships name the workbook part.
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    // The workbook is looked for at "xl/workbook.xml" when there is no root relationship part or
    // no officeDocument relationship in it. When several match, the last one iterated wins.
    if (std::optional<QByteArray> root = readPart(QStringLiteral("_rels/.rels"))) {
        const auto rels = parseRelationships(*root, QStringLiteral("_rels/.rels"), QString());
        for (const Relationship &r : rels)
            if (r.type.endsWith(QLatin1String("/officeDocument")))
                workbookPart = r.target;
    }
    const QString baseDir = dirOf(workbookPart);

    QHash<QString, Relationship> wbRels;
    const QString wbRelsPart = relsPathFor(workbookPart);
    const std::optional<QByteArray> wbRelsData = readPart(wbRelsPart);
    if (wbRelsData)
        wbRels = parseRelationships(*wbRelsData, wbRelsPart, baseDir);

    Xml xml(requirePart(workbookPart), workbookPart);
    while (xml.next()) {
        if (!xml.isStart("sheet"))
            continue;
        const QString name = xml.attr("name");
        const QString rid = xml.relationshipId();
        QString part;
        // A known relationship id uses its target. Only when the workbook has no relationship part
        // at all is the part guessed from position, such as "worksheets/sheet1.xml" for the first
        // sheet. An unknown id in a workbook that has relationships throws.
        if (wbRels.contains(rid))
            part = wbRels.value(rid).target;
        else if (!wbRelsData)
            part = resolvePart(baseDir, QStringLiteral("worksheets/sheet%1.xml").arg(m_sheets.size() + 1));
        else
            throw XlsxError(QStringLiteral("Sheet \"%1\" tidak memiliki bagian di workbook.").arg(name));
        m_sheets.push_back(SheetRef{name, part});
    }
    xml.check();
    if (m_sheets.empty())
        throw XlsxError(QStringLiteral("Workbook tidak memiliki sheet."));

    QString sharedPart;
    // With no relationship part, "sharedStrings.xml" beside the workbook is tried.
    // readSharedStrings accepts an absent part.
    for (const Relationship &r : std::as_const(wbRels))
        if (r.type.endsWith(QLatin1String("/sharedStrings")))
            sharedPart = r.target;
    if (sharedPart.isEmpty() && !wbRelsData)
        sharedPart = resolvePart(baseDir, QStringLiteral("sharedStrings.xml"));
    if (!sharedPart.isEmpty())
        readSharedStrings(sharedPart);
}

// Each <si> appends exactly one entry, so a cell's shared-string index is a position in this list.
void XlsxReader::readSharedStrings(const QString &part)
{
    const std::optional<QByteArray> data = readPart(part);
    if (!data)
        return; // a workbook without text cells
    Xml xml(*data, part);
    while (xml.next()) {
        if (xml.isStart("si"))
            m_sharedStrings << xml.richText("si");
    }
    xml.check();
}

QStringList XlsxReader::sheetNames() const
{
    QStringList out;
    for (const SheetRef &s : m_sheets)
        out << s.name;
    return out;
}

// Streams one sheet and returns its valued cells in ascending rows. keepColumns > 0 drops cells at
// or past that column but still counts them in columnCount; 0 or less keeps every column.
XlsxSheet XlsxReader::readSheet(int index, int keepColumns)
{
    if (!m_zip)
        throw XlsxError(QStringLiteral("Workbook belum dibuka."));
    if (index < 0 || index >= int(m_sheets.size()))
        throw XlsxError(QStringLiteral("Sheet ke-%1 tidak ada.").arg(index + 1));
    const SheetRef &ref = m_sheets[size_t(index)];

    XlsxSheet sheet;
    sheet.name = ref.name;
    std::vector<RawCell> raw;
    int maxRow = -1;
    int maxCol = -1;

    Xml xml(requirePart(ref.part), ref.part);
    bool inData = false;
    int curRow = -1;
    int curCol = -1;
    while (xml.next()) {
        if (xml.isStart("sheetData")) {
            inData = true;
            continue;
        }
        if (xml.isEnd("sheetData")) {
            inData = false;
            continue;
        }
        if (!inData)
            continue;
        if (xml.isStart("row")) {
            // A row without "r" follows the previous row, starting at 0. A non-number, 0 or a
            // value above kMaxRows throws.
            int r = curRow + 1;
            if (xml.hasAttr("r")) {
                bool ok = false;
                r = xml.attr("r").toInt(&ok) - 1;
                if (!ok || r < 0 || r >= kMaxRows)
                    throw XlsxError(QStringLiteral("Nomor baris tidak valid: ") + xml.attr("r"));
            }
            // Catches an implied row number that steps past the last allowed row.
            if (r >= kMaxRows)
                throw XlsxError(QStringLiteral("Sheet memiliki terlalu banyak baris."));
            curRow = r;
            curCol = -1;
            continue;
        }
        if (!xml.isStart("c"))
            continue;

        // A cell without a reference takes the current row (0 before any row) and the column after
        // the previous cell. A reference overrides both.
        int row = std::max(curRow, 0);
        int col = curCol + 1;
        const QString refText = xml.attr("r");
        if (!refText.isEmpty() && !parseReference(refText, &row, &col))
            throw XlsxError(QStringLiteral("Referensi sel tidak valid: ") + refText);
        if (col >= kMaxColumns)
            throw XlsxError(QStringLiteral("Sheet memiliki terlalu banyak kolom."));
        curCol = col;
        const QString where = columnName(col) + QString::number(row + 1);
        const QString type = xml.attr("t");

        bool hasV = false;
        bool hasIs = false;
        QString v;
        QString inlineText;
        // Reads the children up to </c>, keeping the last <v> and <is> seen. Formulas and
        // extension lists are skipped whole.
        while (xml.next()) {
            if (xml.isEnd("c"))
                break;
            if (xml.isStart("v")) {
                v = xml.text();
                hasV = true;
            } else if (xml.isStart("is")) {
                inlineText = xml.richText("is");
                hasIs = true;
            } else if (xml.isStart("f") || xml.isStart("extLst")) {
                xml.skip();
            }
        }
        xml.check();

        XlsxCell cell;
        bool hasValue = false;
        // The index must fall inside the shared-string table read by open(). An empty shared
        // string counts as no value.
        if (type == QLatin1String("s")) {
            if (hasV) {
                bool ok = false;
                const int i = v.trimmed().toInt(&ok);
                if (!ok || i < 0 || i >= m_sharedStrings.size())
                    throw XlsxError(QStringLiteral("Sel %1: rujukan teks tidak valid.").arg(where));
                cell.text = m_sharedStrings.at(i);
                hasValue = !cell.text.isEmpty();
            }
        } else if (type == QLatin1String("inlineStr")) {
            cell.text = hasIs ? inlineText : v;
            hasValue = !cell.text.isEmpty();
        } else if (type == QLatin1String("str") || type == QLatin1String("d")) {
            cell.text = v;
            hasValue = hasV && !v.isEmpty();
        } else if (type == QLatin1String("e")) {
            cell.type = XlsxCell::Type::Error;
            cell.text = v;
            hasValue = hasV && !v.isEmpty();
        } else if (type == QLatin1String("b")) {
            // Accepts 1/0 and true/false, stores 1 or 0 in number, and normalises text to "true"
            // or "false". Anything else throws.
            const QString b = v.trimmed();
            if (hasV && !b.isEmpty()) {
                cell.type = XlsxCell::Type::Bool;
                if (b == QLatin1String("1") || b == QLatin1String("true"))
                    cell.number = 1;
                else if (b == QLatin1String("0") || b == QLatin1String("false"))
                    cell.number = 0;
                else
                    throw XlsxError(QStringLiteral("Sel %1: nilai benar/salah tidak valid.").arg(where));
                cell.text = cell.number != 0 ? QStringLiteral("true") : QStringLiteral("false");
                hasValue = true;
            }
        } else if (type.isEmpty() || type == QLatin1String("n")) {
            const QString n = v.trimmed();
            if (hasV && !n.isEmpty()) {
                bool ok = false;
                const double d = QLocale::c().toDouble(n, &ok);
                if (!ok || !std::isfinite(d))
                    throw XlsxError(QStringLiteral("Sel %1: angka tidak valid.").arg(where));
                cell.type = XlsxCell::Type::Number;
                cell.number = d;
                bool whole = false;
                // Integer text keeps its exact digits; anything else uses formatReal. Example:
                // "42" gives "42", "1.50" gives "1.5" and "1E3" gives "1000.0".
                const qlonglong ll = isIntegerText(n) ? n.toLongLong(&whole) : 0;
                cell.text = whole ? QString::number(ll) : formatReal(d);
                hasValue = true;
            }
        } else {
            throw XlsxError(QStringLiteral("Sel %1: jenis sel tidak dikenal (%2).").arg(where, type));
        }
        // Valueless cells are dropped before the extents grow, so they never widen rowCount or
        // columnCount.
        if (!hasValue)
            continue;

        maxRow = std::max(maxRow, row);
        maxCol = std::max(maxCol, col);
        if (keepColumns > 0 && col >= keepColumns)
            continue;
        // Only kept cells count toward maxCells.
        if (qint64(raw.size()) >= m_limits.maxCells)
            throw XlsxError(QStringLiteral("Sheet berisi terlalu banyak sel."));
        raw.push_back(RawCell{row, col, int(raw.size()), std::move(cell)});
    }
    xml.check();

    // Cells may come in any order; a cell written twice keeps its last value.
    std::sort(raw.begin(), raw.end(), [](const RawCell &a, const RawCell &b) {
        if (a.row != b.row)
            return a.row < b.row;
        if (a.column != b.column)
            return a.column < b.column;
        return a.order < b.order;
    });
    // After the sort, an entry followed by one at the same position is skipped, so the last write
    // wins. Example: A1 written "x" and then "y" keeps "y".
    for (size_t i = 0; i < raw.size(); ++i) {
        if (i + 1 < raw.size() && raw[i + 1].row == raw[i].row && raw[i + 1].column == raw[i].column)
            continue;
        if (sheet.rows.empty() || sheet.rows.back().index != raw[i].row)
            sheet.rows.push_back(XlsxRow{raw[i].row, {}});
        sheet.rows.back().cells.emplace_back(raw[i].column, std::move(raw[i].cell));
    }
    // An empty sheet gives 0 rows and 0 columns.
    sheet.rowCount = maxRow + 1;
    sheet.columnCount = maxCol + 1;
    return sheet;
}
