/*
 * Reads an .xlsx package from a zip archive under fixed limits and turns one sheet at a time into
 * rows of cells. open() clears all state, follows the relationships from "_rels/.rels" to the
 * workbook and from there to its sheets and shared strings, then loads the shared strings;
 * readSheet() needs a successful open() first. Each part goes through readPart(), which streams
 * the inflated bytes into Xml, a QXmlStreamReader wrapper that bounds depth, elements, namespaces,
 * attributes, unbroken text and bytes, and polls `stopped` between chunks. Kept memory is
 * estimated through charge(), and passing any bound throws XlsxError.
 */
#include "core/xlsx/xlsx_reader.h"

#include "platform/console.h"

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
#include <vector>

namespace {

// These are Excel's own sheet bounds: rows 1 to 1048576 and columns A to XFD. parseReference and
// readSheet enforce them.
constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;
// Bytes per read, used both when feeding the parser and when draining a part after its XML.
constexpr qint64 kChunk = 64 * 1024;

struct Relationship {
    // The relationship's type URI. Callers match only its ending, such as "/officeDocument" or
    // "/sharedStrings".
    QString type;
    QString target; // resolved part name
};

QString fmtBytes(qint64 n)
{
    // Digits are grouped the Indonesian way for messages: 1234567 gives "1.234.567".
    return QLocale(QLocale::Indonesian, QLocale::Indonesia).toString(n);
}

// Part names inside the package: "/xl/x.xml" and "../x.xml" resolved against the base folder.
QString resolvePart(const QString &baseDir, const QString &target)
{
    // Targets are percent-encoded in the package, so "sheet%201.xml" names the part "sheet 1.xml".
    QString t = QUrl::fromPercentEncoding(target.toUtf8());
    // A leading '/' starts at the package root; otherwise the target joins baseDir. With baseDir
    // "xl", "worksheets/s.xml" gives "xl/worksheets/s.xml" and "/docProps/app.xml" gives
    // "docProps/app.xml".
    QString joined = t.startsWith(QLatin1Char('/')) ? t.mid(1) : baseDir.isEmpty() ? t : baseDir + QLatin1Char('/') + t;
    QStringList out;
    for (const QString &seg : joined.split(QLatin1Char('/'))) {
        if (seg.isEmpty() || seg == QLatin1String("."))
            continue;
        // A ".." drops the previous segment, so "xl" with "../a.xml" gives "a.xml". A ".." that
        // would climb above the root throws instead.
        if (seg == QLatin1String("..")) {
            if (out.isEmpty())
                throw XlsxError(QStringLiteral("Alamat bagian workbook tidak valid: ") + target);
            out.removeLast();
            continue;
        }
        out << seg;
    }
    // A target made only of slashes and dots names no part and throws.
    if (out.isEmpty())
        throw XlsxError(QStringLiteral("Alamat bagian workbook tidak valid: ") + target);
    return out.join(QLatin1Char('/'));
}

QString dirOf(const QString &part)
{
    const int slash = int(part.lastIndexOf(QLatin1Char('/')));
    // No slash means the part sits at the root: "xl/workbook.xml" gives "xl", and "a.xml" gives an
    // empty folder.
    return slash < 0 ? QString() : part.left(slash);
}

QString relsPathFor(const QString &part)
{
    const QString dir = dirOf(part);
    const QString file = part.mid(dir.isEmpty() ? 0 : dir.size() + 1);
    // The relationships of a part live beside it in _rels: "xl/workbook.xml" gives
    // "xl/_rels/workbook.xml.rels", and "a.xml" gives "_rels/a.xml.rels".
    return (dir.isEmpty() ? QString() : dir + QLatin1Char('/')) + QStringLiteral("_rels/") + file +
           QStringLiteral(".rels");
}

QString formatReal(double d)
{
    // This is the shortest text that reads back as the same double. A whole value gains ".0" so it
    // reads as a real: 1000 gives "1000.0", while 1e+20 keeps its exponent.
    QString s = QString::number(d, 'g', QLocale::FloatingPointShortest);
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e')))
        s += QStringLiteral(".0");
    return s;
}

bool isIntegerText(const QString &v)
{
    if (v.isEmpty())
        return false;
    // One optional sign is skipped; a sign alone, like "-", is no whole number.
    int i = (v[0] == QLatin1Char('-') || v[0] == QLatin1Char('+')) ? 1 : 0;
    if (i == v.size())
        return false;
    // Only ASCII digits count, so "1.0", "1e3" and " 1" are not whole texts.
    for (; i < v.size(); ++i)
        if (v[i] < QLatin1Char('0') || v[i] > QLatin1Char('9'))
            return false;
    return true;
}

// A whole number too long for 64 bits, as written: its sign and its digits without leading zeros.
QString digitBulat(const QString &v)
{
    const bool minus = v.startsWith(QLatin1Char('-'));
    qsizetype i = (minus || v.startsWith(QLatin1Char('+'))) ? 1 : 0;
    // Leading zeros are dropped, but the loop stops one short of the end, so "000" keeps "0" and
    // "-000123" gives "-123".
    while (i + 1 < v.size() && v[i] == QLatin1Char('0'))
        ++i;
    return (minus ? QStringLiteral("-") : QString()) + v.mid(i);
}

// One cell's text over the bound; the caller names the cell.
class TeksTerlaluPanjang : public XlsxError {
public:
    using XlsxError::XlsxError;
};

} // namespace

// One XML part. A DTD is refused outright: workbook parts never carry one, and without it no
// entity can be declared, let alone fetched.
class XlsxReader::Xml {
public:
    // Reads `device` in chunks, fed to the parser only as it needs them, so a part never sits
    // in memory whole. More than `bound` bytes out of the device end the read.
    Xml(QIODevice *device, qint64 bound, const QString &part, const Limits &limits,
        const std::function<bool()> &stopped)
        : m_device(device), m_bound(bound), m_part(part), m_limits(limits), m_stopped(stopped)
    {
    }

    // Advances one token, feeding chunks as the parser runs dry, and enforces the depth, element
    // and namespace bounds on each start element. It returns false at the end of the document, at
    // the end of the data and on a parse error alike, so callers follow their loop with check().
    bool next()
    {
        for (;;) {
            // After EndDocument, every further call answers false without touching the reader.
            if (m_reader.tokenType() == QXmlStreamReader::EndDocument)
                return false;
            const auto token = m_reader.readNext();
            if (token == QXmlStreamReader::DTD)
                throw XlsxError(QStringLiteral("Bagian %1 berisi DTD yang tidak diizinkan.").arg(m_part));
            if (token == QXmlStreamReader::StartElement) {
                // Depth rises on each start element and falls on each end element, so it is the
                // nesting of the current element.
                if (++m_depth > m_limits.maxDepth)
                    throw XlsxError(QStringLiteral("Bagian %1 bersarang terlalu dalam (lebih dari %2 tingkat).")
                                        .arg(m_part)
                                        .arg(m_limits.maxDepth));
                if (++m_elements > m_limits.maxElements)
                    throw XlsxError(QStringLiteral("Bagian %1 berisi terlalu banyak elemen.").arg(m_part));
                // Each element's declaration count is pushed and popped with that element, so the
                // running sum covers only the declarations of elements still open.
                const int ns = int(m_reader.namespaceDeclarations().size());
                m_nsPerTingkat.push_back(ns);
                m_nsDalamCakupan += ns;
                if (m_nsDalamCakupan > m_limits.maxNamespaces)
                    throw XlsxError(
                        QStringLiteral("Bagian %1 berisi terlalu banyak deklarasi namespace (lebih dari %2).")
                            .arg(m_part)
                            .arg(m_limits.maxNamespaces));
            } else if (token == QXmlStreamReader::EndElement) {
                --m_depth;
                if (!m_nsPerTingkat.empty()) {
                    m_nsDalamCakupan -= m_nsPerTingkat.back();
                    m_nsPerTingkat.pop_back();
                }
            }
            // Every real token is handed to the caller, including characters, comments and
            // EndDocument. Invalid means either out of data or a parse error.
            if (token != QXmlStreamReader::Invalid)
                return true;
            // Out of data: the next chunk, or, once the part has ended, a part cut short.
            if (m_reader.error() != QXmlStreamReader::PrematureEndOfDocumentError || !feed())
                return false;
        }
    }
    void check()
    {
        // A stream that ran out of data with nothing left to feed stays in
        // PrematureEndOfDocumentError, which lands here as "isinya terpotong".
        if (!m_reader.hasError())
            return;
        // The reader's English text is for the console; the user reads a short reason.
        Console::line(QStringLiteral("Detail XML %1: %2").arg(m_part, m_reader.errorString()));
        throw XlsxError(QStringLiteral("Bagian %1 rusak: %2 (baris %3)")
                            .arg(m_part, alasanXml(m_reader.error()))
                            .arg(m_reader.lineNumber()));
    }
    static QString alasanXml(QXmlStreamReader::Error error)
    {
        // Two errors get a reason of their own; every other error shares the general one.
        switch (error) {
        case QXmlStreamReader::PrematureEndOfDocumentError:
            return QStringLiteral("isinya terpotong");
        case QXmlStreamReader::UnexpectedElementError:
            return QStringLiteral("berisi bagian yang tidak dikenal");
        default:
            return QStringLiteral("susunan isinya tidak sah");
        }
    }
    // Names compare by local name, so a prefixed element such as "x:row" also matches "row".
    bool isStart(const char *name) const { return m_reader.isStartElement() && m_reader.name() == QLatin1String(name); }
    bool isEnd(const char *name) const { return m_reader.isEndElement() && m_reader.name() == QLatin1String(name); }
    // Attributes are looked up by their written name, so a prefixed one such as "r:id" is not
    // found as "id". A missing attribute gives an empty text.
    QString attr(const char *name) const { return m_reader.attributes().value(QLatin1String(name)).toString(); }
    bool hasAttr(const char *name) const { return m_reader.attributes().hasAttribute(QLatin1String(name)); }
    // The relationship id of a <sheet>: the "id" attribute in the relationships namespace.
    QString relationshipId() const
    {
        // The first "id" with any non-empty namespace URI wins. An unprefixed "id" is passed over,
        // and if none is found the result is empty.
        for (const QXmlStreamAttribute &a : m_reader.attributes())
            if (a.name() == QLatin1String("id") && !a.namespaceUri().isEmpty())
                return a.value().toString();
        return {};
    }
    // The current element's text; nested markup is an error of the part.
    QString text()
    {
        QString out;
        // Called right after a start element. Character and entity tokens add up until that
        // element's end, which is consumed, so the caller's loop resumes after it.
        while (next()) {
            if (m_reader.isCharacters() || m_reader.isEntityReference())
                tambahTeks(out, m_reader.text());
            else if (m_reader.isEndElement())
                return out;
            else if (m_reader.isStartElement())
                throw XlsxError(QStringLiteral("Bagian %1 rusak: %2 (baris %3)")
                                    .arg(m_part, alasanXml(QXmlStreamReader::NotWellFormedError))
                                    .arg(m_reader.lineNumber()));
        }
        // The document ended inside the element. check() throws the reader's own error if there is
        // one; otherwise the part counts as cut short.
        check();
        throw XlsxError(QStringLiteral("Bagian %1 rusak: %2")
                            .arg(m_part, alasanXml(QXmlStreamReader::PrematureEndOfDocumentError)));
    }
    // Text of the <t> runs up to the end of `endName`, leaving out phonetic runs.
    QString richText(const char *endName)
    {
        QString out;
        // <t> runs are collected at any depth inside endName. A <rPh> is skipped whole, so the <t>
        // runs inside it add nothing.
        while (next()) {
            if (isStart("t"))
                tambahTeks(out, text());
            else if (isStart("rPh"))
                skip();
            else if (isEnd(endName))
                break;
        }
        // An error that ended the loop throws here; a clean end of the document returns the text
        // gathered so far.
        check();
        return out;
    }
    // Skips to the end of the current element.
    void skip()
    {
        // Depth starts at one for the start element already read, so the loop ends on its matching
        // end element.
        int depth = 1;
        while (depth > 0 && next()) {
            if (m_reader.isStartElement())
                ++depth;
            else if (m_reader.isEndElement())
                --depth;
        }
        check();
    }

private:
    void tambahTeks(QString &out, QStringView more) const
    {
        // The bound applies to the whole text gathered, not to each piece. The dedicated exception
        // lets the caller add the cell or shared-string number.
        if (out.size() + more.size() > m_limits.maxCellChars)
            throw TeksTerlaluPanjang(
                QStringLiteral("teks lebih dari %1 karakter").arg(fmtBytes(m_limits.maxCellChars)));
        out += more;
    }

    // Markup comes every few bytes in a workbook part; a run this long without any is an
    // attempt to make one text or name huge.
    static constexpr qint64 kMaxRun = 1 << 20;

    // Returns false only at the end of the device; a cancel request, a read error or too many
    // bytes throw instead.
    bool feed()
    {
        // Cancellation is polled once per chunk, so a stop request takes effect within 64 KiB of
        // further input.
        if (m_stopped && m_stopped())
            throw XlsxError(QStringLiteral("Pembacaan workbook dibatalkan."));
        QByteArray chunk(int(kChunk), Qt::Uninitialized);
        const qint64 n = m_device->read(chunk.data(), kChunk);
        if (n < 0)
            throw XlsxError(QStringLiteral("Bagian %1 rusak.").arg(m_part));
        if (n == 0)
            return false;
        m_read += n;
        // m_read counts the inflated bytes over all chunks of this part. The check comes before
        // the chunk reaches the parser.
        if (m_read > m_bound)
            throw XlsxError(QStringLiteral("Bagian %1 terlalu besar.").arg(m_part));
        chunk.truncate(int(n));
        // Every byte is scanned before addData, so the run and attribute bounds trip before the
        // parser builds anything from the chunk.
        for (const char c : std::as_const(chunk))
            scan(c);
        m_reader.addData(chunk);
        return true;
    }

    // Watches the raw bytes before the parser sees them: the length of a run without markup,
    // and the attributes of a tag (an '=' outside quotes). Comments, CDATA and processing
    // instructions ("<!", "<?") are no tags; '<' never stands inside a value of well-formed XML.
    void scan(char c)
    {
        // Every '<' starts a new tag: it ends any run of text and clears the quote and attribute
        // state.
        if (c == '<') {
            m_run = 0;
            m_tag = Tag::Opened;
            m_quote = 0;
            m_attributes = 0;
            return;
        }
        // The run counts every byte since the last '<', inside tags as well, so a single tag
        // longer than a MiB also throws.
        if (++m_run > kMaxRun)
            throw XlsxError(QStringLiteral("Bagian %1 berisi teks yang terlalu panjang.").arg(m_part));
        if (m_tag == Tag::None)
            return;
        if (m_tag == Tag::Opened) {
            // The byte after '<' decides the state. "<!" and "<?" are left alone up to the next
            // '<'; anything else, end tags included, is watched as a tag.
            m_tag = (c == '!' || c == '?') ? Tag::None : Tag::Inside;
            return;
        }
        // Inside a quoted value nothing counts until the same quote closes it, so '=' and '>'
        // there are plain text.
        if (m_quote) {
            if (c == m_quote)
                m_quote = 0;
        } else if (c == '"' || c == '\'') {
            m_quote = c;
        } else if (c == '>') {
            m_tag = Tag::None;
        } else if (c == '=' && ++m_attributes > m_limits.maxAttributes) {
            throw XlsxError(QStringLiteral("Bagian %1 berisi elemen dengan terlalu banyak atribut (lebih dari %2).")
                                .arg(m_part)
                                .arg(m_limits.maxAttributes));
        }
    }

    QXmlStreamReader m_reader;
    QIODevice *m_device;
    qint64 m_bound;
    QString m_part;
    // Both references point at the reader's own members, and readPart keeps each Xml inside an
    // inner block of its own call.
    const Limits &m_limits;
    const std::function<bool()> &m_stopped;
    int m_depth = 0;
    std::vector<int> m_nsPerTingkat; // namespace declarations of each open element
    int m_nsDalamCakupan = 0;
    qint64 m_elements = 0;
    qint64 m_read = 0;
    qint64 m_run = 0;
    // None outside tags and inside comments or processing instructions, Opened right after '<',
    // Inside within a tag.
    enum class Tag { None, Opened, Inside } m_tag = Tag::None;
    // The quote character that opened the current attribute value, or 0 when outside one.
    char m_quote = 0;
    int m_attributes = 0;
};

namespace {

// Maps each internal relationship's Id to its type and resolved target. External relationships and
// entries lacking an Id or Target are left out, a repeated Id keeps the last one read, and a
// target that resolves to nothing throws.
QHash<QString, Relationship> parseRelationships(XlsxReader::Xml &xml, const QString &baseDir)
{
    QHash<QString, Relationship> rels;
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

// What a kept text takes beyond its QString: the shared block and its characters.
qint64 textCost(const QString &t)
{
    // This is an estimate, not a measure: 32 bytes for the shared block plus two per UTF-16 unit,
    // so "abc" costs 38 and an empty text costs nothing.
    return t.isEmpty() ? 0 : 32 + 2 * qint64(t.size());
}

} // namespace

const XlsxCell *XlsxRow::cell(int column) const
{
    // Binary search over cells sorted by column, the order readSheet leaves them in. The pointer
    // stays valid only while the row's cell list is unchanged.
    auto it = std::lower_bound(cells.begin(), cells.end(), column,
                               [](const std::pair<int, XlsxCell> &c, int col) { return c.first < col; });
    return (it != cells.end() && it->first == column) ? &it->second : nullptr;
}

const XlsxRow *XlsxSheet::row(int index) const
{
    // The same search over rows sorted by index, each index appearing once after readSheet.
    auto it = std::lower_bound(rows.begin(), rows.end(), index, [](const XlsxRow &r, int i) { return r.index < i; });
    return (it != rows.end() && it->index == index) ? &*it : nullptr;
}

XlsxReader::XlsxReader() = default;
XlsxReader::XlsxReader(const Limits &limits) : m_limits(limits)
{
}
XlsxReader::~XlsxReader() = default;

// Splits a reference like "B12" into zero-based row 11 and column 1, and lowercase letters pass.
// The outputs are written only on success.
bool XlsxReader::parseReference(const QString &ref, int *row, int *column)
{
    int i = 0;
    int col = 0;
    // At most four letters are read, just enough to see that a fourth makes the reference invalid.
    while (i < ref.size() && i < 4) {
        const QChar c = ref[i].toUpper();
        if (c < QLatin1Char('A') || c > QLatin1Char('Z'))
            break;
        // Letters count in bijective base 26: "XFD" gives 24*676 + 6*26 + 4 = 16384, the last
        // column allowed.
        col = col * 26 + (c.unicode() - 'A' + 1);
        ++i;
    }
    if (i == 0 || i > 3 || col > kMaxColumns)
        return false;
    const QString digits = ref.mid(i);
    // isIntegerText accepts a sign, so the extra first-digit test rejects "A+1". Seven digits are
    // the most a row number can have.
    if (digits.isEmpty() || digits.size() > 7 || !isIntegerText(digits) || !digits[0].isDigit())
        return false;
    const int r = digits.toInt();
    if (r < 1 || r > kMaxRows)
        return false;
    *row = r - 1;
    *column = col - 1;
    return true;
}

// The inverse of the letter part of parseReference: 0 gives "A", 25 gives "Z", 26 gives "AA" and
// 16383 gives "XFD".
QString XlsxReader::columnName(int column)
{
    QString out;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        out.prepend(QChar(u'A' + (n - 1) % 26));
    return out;
}

// Adds an estimated size to m_kept, which covers the shared strings and the sheet being read
// together, and throws once maxKeptBytes is passed.
void XlsxReader::charge(qint64 bytes)
{
    m_kept += bytes;
    if (m_kept > m_limits.maxKeptBytes)
        throw XlsxError(QStringLiteral("Isi workbook terlalu besar untuk dibaca (melebihi batas memori impor)."));
}

// Returns false when the archive has no entry of that name (matched case-insensitively), and true
// once the part has been parsed, drained and its CRC checked. Every other failure throws.
bool XlsxReader::readPart(const QString &name, const std::function<void(Xml &)> &parse)
{
    if (!m_zip->setCurrentFile(name, QuaZip::csInsensitive))
        return false;
    QuaZipFileInfo64 info;
    if (!m_zip->getCurrentFileInfo(&info))
        throw XlsxError(QStringLiteral("Bagian %1 tidak dapat dibaca.").arg(name));
    // The declared size is clamped at 2^62 so the unsigned value stays positive as a qint64.
    const qint64 declared = qint64(std::min<quint64>(info.uncompressedSize, quint64(1) << 62));
    // These checks trust only the archive header; the real inflated length is held to `bound`
    // while reading.
    if (declared > m_limits.maxEntryBytes)
        throw XlsxError(QStringLiteral("Bagian %1 terlalu besar (%2 byte).").arg(name, fmtBytes(declared)));
    if (m_bytesRead + declared > m_limits.maxTotalBytes)
        throw XlsxError(QStringLiteral("Isi workbook terlalu besar untuk dibaca."));

    QuaZipFile file(m_zip.get());
    if (!file.open(QIODevice::ReadOnly))
        throw XlsxError(QStringLiteral("Bagian %1 tidak dapat dibuka.").arg(name));
    // The part is parsed as it inflates, so a large part never sits in memory whole.
    const qint64 bound = std::min(m_limits.maxEntryBytes, m_limits.maxTotalBytes - m_bytesRead);
    {
        // The Xml lives only in this block because it holds references to members, and it is
        // finished before the drain reads on.
        Xml xml(&file, bound, name, m_limits, stopped);
        parse(xml);
    }
    // Whatever follows the XML is read too, so the CRC of the whole part is checked.
    QByteArray buf(int(kChunk), Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(buf.data(), kChunk);
        if (n < 0)
            throw XlsxError(QStringLiteral("Bagian %1 rusak.").arg(name));
        if (n == 0)
            break;
        // file.pos() includes what the Xml already read, so the bound covers the part as a whole.
        if (file.pos() > bound)
            throw XlsxError(QStringLiteral("Bagian %1 terlalu besar.").arg(name));
    }
    const qint64 total = file.pos();
    file.close();
    if (file.getZipError() != 0)
        throw XlsxError(QStringLiteral("Bagian %1 rusak (pemeriksaan CRC gagal).").arg(name));
    // m_bytesRead is reset only by open(), so maxTotalBytes bounds every part read since then,
    // later readSheet calls included.
    m_bytesRead += total;
    return true;
}

void XlsxReader::requirePart(const QString &name, const std::function<void(Xml &)> &parse)
{
    // Used for parts the workbook cannot do without: absence throws instead of answering false.
    if (!readPart(name, parse))
        throw XlsxError(QStringLiteral("Bagian workbook tidak ditemukan: ") + name);
}

void XlsxReader::open(const QString &path)
{
    // All state is cleared first, so a failed open() never leaves the previous workbook's sheets
    // or strings behind.
    m_zip.reset();
    m_sheets.clear();
    m_sharedStrings.clear();
    m_bytesRead = 0;
    m_kept = 0;
    m_keptShared = 0;

    const QFileInfo fi(path);
    if (!fi.exists() || !fi.isFile())
        throw XlsxError(QStringLiteral("File tidak ditemukan: ") + path);
    // The size on disk is checked here; inflated sizes are checked per part by readPart.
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
    // The archive is kept only after these checks pass, so readSheet refuses to run after an early
    // failure.
    m_zip = std::move(zip);

    // The package's root relationships name the workbook part.
    QString workbookPart = QStringLiteral("xl/workbook.xml");
    // The result is ignored. Without "_rels/.rels" or an officeDocument relationship, the default
    // path above stays.
    readPart(QStringLiteral("_rels/.rels"), [&](Xml &xml) {
        const auto rels = parseRelationships(xml, QString());
        for (const Relationship &r : rels)
            if (r.type.endsWith(QLatin1String("/officeDocument")))
                workbookPart = r.target;
    });
    // The workbook's folder, "xl" for the default path, against which its own relationship targets
    // resolve.
    const QString baseDir = dirOf(workbookPart);

    QHash<QString, Relationship> wbRels;
    const QString wbRelsPart = relsPathFor(workbookPart);
    // Whether this relationships part exists decides below whether missing links fall back to the
    // conventional part names or throw.
    const bool hasWbRels = readPart(wbRelsPart, [&](Xml &xml) { wbRels = parseRelationships(xml, baseDir); });

    requirePart(workbookPart, [&](Xml &xml) {
        while (xml.next()) {
            if (!xml.isStart("sheet"))
                continue;
            const QString name = xml.attr("name");
            const QString rid = xml.relationshipId();
            QString part;
            // A sheet's part comes from its relationship. Only when the workbook has no
            // relationships part at all does the n-th sheet fall back to "worksheets/sheetN.xml",
            // as the third sheet does to "xl/worksheets/sheet3.xml".
            if (wbRels.contains(rid))
                part = wbRels.value(rid).target;
            else if (!hasWbRels)
                part = resolvePart(baseDir, QStringLiteral("worksheets/sheet%1.xml").arg(m_sheets.size() + 1));
            else
                throw XlsxError(QStringLiteral("Sheet \"%1\" tidak memiliki bagian di workbook.").arg(name));
            if (m_sheets.size() >= size_t(m_limits.maxEntries))
                throw XlsxError(QStringLiteral("Workbook berisi terlalu banyak sheet."));
            m_sheets.push_back(SheetRef{name, part});
        }
        xml.check();
    });
    if (m_sheets.empty())
        throw XlsxError(QStringLiteral("Workbook tidak memiliki sheet."));

    QString sharedPart;
    for (const Relationship &r : std::as_const(wbRels))
        if (r.type.endsWith(QLatin1String("/sharedStrings")))
            sharedPart = r.target;
    // The conventional name is tried only when there are no workbook relationships. A
    // relationships part without a shared-strings link means no shared strings.
    if (sharedPart.isEmpty() && !hasWbRels)
        sharedPart = resolvePart(baseDir, QStringLiteral("sharedStrings.xml"));
    if (!sharedPart.isEmpty())
        readSharedStrings(sharedPart);
    // The cost of the shared strings becomes the baseline every readSheet starts from, so one
    // sheet's charges never carry into the next.
    m_keptShared = m_kept;
}

// Each <si> becomes one entry, in document order, and its position is the index that an "s" cell's
// <v> names.
void XlsxReader::readSharedStrings(const QString &part)
{
    // A workbook without text cells has no such part.
    readPart(part, [&](Xml &xml) {
        while (xml.next()) {
            if (xml.isStart("si")) {
                QString text;
                try {
                    // richText joins every <t> run of the item, so plain and formatted items read
                    // alike.
                    text = xml.richText("si");
                } catch (const TeksTerlaluPanjang &e) {
                    throw XlsxError(QStringLiteral("Teks bersama ke-%1 berisi %2.")
                                        .arg(m_sharedStrings.size() + 1)
                                        .arg(e.message()));
                }
                charge(qint64(sizeof(QString)) + textCost(text));
                m_sharedStrings.push_back(std::move(text));
            }
        }
        xml.check();
    });
}

QStringList XlsxReader::sheetNames() const
{
    QStringList out;
    for (const SheetRef &s : m_sheets)
        out << s.name;
    return out;
}

// Reads one sheet into rows sorted by index, whose cells are sorted by column, each cell once.
// With keepColumns above zero, columns at or past it are dropped but still counted in rowCount and
// columnCount. It throws before open() has succeeded or for an index out of range.
XlsxSheet XlsxReader::readSheet(int index, int keepColumns)
{
    if (!m_zip)
        throw XlsxError(QStringLiteral("Workbook belum dibuka."));
    if (index < 0 || index >= int(m_sheets.size()))
        throw XlsxError(QStringLiteral("Sheet ke-%1 tidak ada.").arg(index + 1));
    const SheetRef &ref = m_sheets[size_t(index)];

    XlsxSheet sheet;
    sheet.name = ref.name;
    // Memory restarts from the shared-strings baseline, so cells of earlier sheets no longer
    // count.
    m_kept = m_keptShared;
    qint64 cells = 0;
    bool rowsInOrder = true;
    int maxRow = -1;
    int maxCol = -1;
    // Cells go straight into their row; a row's cell list is trimmed to size when the next
    // row starts, so what a sheet holds is what maxKeptBytes counts.
    auto trimLastRow = [&sheet] {
        if (!sheet.rows.empty())
            sheet.rows.back().cells.shrink_to_fit();
    };
    auto place = [&](int row, int col, XlsxCell &&cell, bool sharedText) {
        // A new row begins whenever the row index differs from the last row's. A row written in
        // two separate places therefore becomes two entries, which are merged after the read.
        if (sheet.rows.empty() || sheet.rows.back().index != row) {
            // A row index lower than the last one marks the rows as needing a sort.
            if (!sheet.rows.empty() && row < sheet.rows.back().index)
                rowsInOrder = false;
            trimLastRow();
            charge(qint64(sizeof(XlsxRow)) + 16);
            sheet.rows.push_back(XlsxRow{row, {}});
        }
        // A shared string's text is the shared list's own block: only a text of its own counts.
        charge(qint64(sizeof(std::pair<int, XlsxCell>)) + (sharedText ? 0 : textCost(cell.text)));
        sheet.rows.back().cells.emplace_back(col, std::move(cell));
    };

    requirePart(ref.part, [&](Xml &xml) {
        // Rows and cells count only between <sheetData> and </sheetData>.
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
                // A <row> without "r" follows the previous one; the first such row becomes row 0.
                int r = curRow + 1;
                if (xml.hasAttr("r")) {
                    bool ok = false;
                    // The 1-based "r" becomes zero-based: r="5" gives 4. Zero, negatives and text
                    // throw.
                    r = xml.attr("r").toInt(&ok) - 1;
                    if (!ok || r < 0 || r >= kMaxRows)
                        throw XlsxError(QStringLiteral("Nomor baris tidak valid: ") + xml.attr("r"));
                }
                // This check is needed for rows without "r", whose count can pass the last row the
                // attribute check allows.
                if (r >= kMaxRows)
                    throw XlsxError(QStringLiteral("Sheet memiliki terlalu banyak baris."));
                curRow = r;
                // A new row starts its unreferenced cells at column A.
                curCol = -1;
                continue;
            }
            if (!xml.isStart("c"))
                continue;

            // A cell without "r" takes the current row (row 0 before any <row>) and the column
            // after the previous cell, so after "C3" it becomes D3.
            int row = std::max(curRow, 0);
            int col = curCol + 1;
            const QString refText = xml.attr("r");
            // A reference overrides both, even when its row differs from the enclosing <row>.
            if (!refText.isEmpty() && !parseReference(refText, &row, &col))
                throw XlsxError(QStringLiteral("Referensi sel tidak valid: ") + refText);
            // parseReference caps referenced columns, so only a run of unreferenced cells can get
            // here.
            if (col >= kMaxColumns)
                throw XlsxError(QStringLiteral("Sheet memiliki terlalu banyak kolom."));
            curCol = col;
            const QString where = columnName(col) + QString::number(row + 1);
            const QString type = xml.attr("t");

            bool hasV = false;
            bool hasIs = false;
            QString v;
            QString inlineText;
            try {
                // Children are read up to </c>. The last <v> or <is> wins, formulas and extension
                // lists are skipped whole, and other elements are passed through.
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
            } catch (const TeksTerlaluPanjang &e) {
                // The dedicated exception from text() or richText() gains the row and the cell, as
                // in "Baris 12, sel B12".
                throw XlsxError(QStringLiteral("Baris %1, sel %2: %3.").arg(row + 1).arg(where, e.message()));
            }
            xml.check();

            XlsxCell cell;
            bool hasValue = false;
            if (type == QLatin1String("s")) {
                // An "s" cell without <v> holds nothing and is dropped below.
                if (hasV) {
                    bool ok = false;
                    const int i = v.trimmed().toInt(&ok);
                    // The index must name an existing shared string: "7" with five strings throws.
                    if (!ok || i < 0 || static_cast<std::size_t>(i) >= m_sharedStrings.size())
                        throw XlsxError(QStringLiteral("Sel %1: rujukan teks tidak valid.").arg(where));
                    cell.text = m_sharedStrings.at(i);
                    hasValue = !cell.text.isEmpty();
                }
            } else if (type == QLatin1String("inlineStr")) {
                // An inline string prefers the <is> text and falls back to <v>.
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
                const QString b = v.trimmed();
                if (hasV && !b.isEmpty()) {
                    cell.type = XlsxCell::Type::Bool;
                    // After trimming, "1" or "true" and "0" or "false" are accepted, and the text
                    // is normalized to "true" or "false".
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
                    // The C locale reads '.' as the decimal point with no grouping, so "1,5"
                    // throws; infinities and NaN throw too.
                    const double d = QLocale::c().toDouble(n, &ok);
                    if (!ok || !std::isfinite(d))
                        throw XlsxError(QStringLiteral("Sel %1: angka tidak valid.").arg(where));
                    cell.type = XlsxCell::Type::Number;
                    cell.number = d;
                    bool whole = false;
                    // The text keeps what the file wrote. A whole number within 64 bits gives its
                    // canonical digits ("007" gives "7"), and a longer one keeps every digit
                    // through digitBulat instead of the rounded double. Anything else goes through
                    // formatReal ("2.50" gives "2.5", "1E3" gives "1000.0").
                    const qlonglong ll = isIntegerText(n) ? n.toLongLong(&whole) : 0;
                    cell.text = whole ? QString::number(ll) : isIntegerText(n) ? digitBulat(n) : formatReal(d);
                    hasValue = true;
                }
            } else {
                throw XlsxError(QStringLiteral("Sel %1: jenis sel tidak dikenal (%2).").arg(where, type));
            }
            // A cell without a value is neither stored nor counted in the sheet's size.
            if (!hasValue)
                continue;

            // These are updated before the column filter, so the sizes describe the whole sheet.
            maxRow = std::max(maxRow, row);
            maxCol = std::max(maxCol, col);
            if (keepColumns > 0 && col >= keepColumns)
                continue;
            // Only kept cells count toward maxCells.
            if (cells >= m_limits.maxCells)
                throw XlsxError(QStringLiteral("Sheet berisi terlalu banyak sel."));
            ++cells;
            place(row, col, std::move(cell), type == QLatin1String("s"));
        }
        xml.check();
    });
    trimLastRow();

    // Cells may come in any order; a cell written twice keeps its last value.
    if (!rowsInOrder) {
        // The stable sort keeps file order among rows with the same index, and merging appends
        // later cells after earlier ones, so the cell written last stays last.
        std::stable_sort(sheet.rows.begin(), sheet.rows.end(),
                         [](const XlsxRow &a, const XlsxRow &b) { return a.index < b.index; });
        std::deque<XlsxRow> merged;
        for (XlsxRow &r : sheet.rows) {
            if (!merged.empty() && merged.back().index == r.index) {
                for (auto &c : r.cells)
                    merged.back().cells.push_back(std::move(c));
            } else {
                merged.push_back(std::move(r));
            }
        }
        sheet.rows = std::move(merged);
    }
    for (XlsxRow &r : sheet.rows) {
        auto byColumn = [](const std::pair<int, XlsxCell> &a, const std::pair<int, XlsxCell> &b) {
            return a.first < b.first;
        };
        // Rows whose columns already rise strictly are left alone.
        if (std::adjacent_find(r.cells.begin(), r.cells.end(),
                               [](const auto &a, const auto &b) { return a.first >= b.first; }) == r.cells.end())
            continue;
        // After the stable sort, equal columns sit together in file order. Only the last of each
        // run is kept, so A1 written "x" then "y" keeps "y".
        std::stable_sort(r.cells.begin(), r.cells.end(), byColumn);
        std::vector<std::pair<int, XlsxCell>> kept;
        for (size_t i = 0; i < r.cells.size(); ++i)
            if (i + 1 == r.cells.size() || r.cells[i + 1].first != r.cells[i].first)
                kept.push_back(std::move(r.cells[i]));
        r.cells = std::move(kept);
    }
    // Sizes come from the largest row and column holding a value; a sheet without values gives 0
    // and 0.
    sheet.rowCount = maxRow + 1;
    sheet.columnCount = maxCol + 1;
    return sheet;
}
