/*
 * Collects sheets of Cell rows in a Workbook, renders them in build() into a map from zip path to
 * XML bytes, and writes that map to a zip file in save(). build() gives shared strings indexes in
 * first-use order across all sheets, so the shared-strings part can only be written after every
 * worksheet is generated. Relationship ids, worksheet file names and content-type overrides all
 * come from the same loop index, so they stay in step. The fields after sheets change the output
 * in place: file numbering, reference attributes, absolute targets, part replacement and removal,
 * and raw zip entries whose CRC and size are set by the caller. deflateRaw and crcOf produce the
 * data a RawEntry needs.
 */
#pragma once
// Builds small .xlsx workbooks for tests and benchmarks: the parts a spreadsheet program
// writes ([Content_Types].xml, the package and workbook relationships, the workbook, the
// shared strings and one worksheet per sheet), with cells of every type and empty cells left
// out. Parts can be replaced or added raw to make broken files.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <quazip/quacrc32.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

namespace xlsxfix {

// One cell: kind chooses the XML form build() writes and value holds its text. A default Cell is
// None and is left out of the sheet. The const char* and QString constructors are implicit, so a
// bare string in a Row becomes a shared-string cell.
struct Cell {
    enum Kind { None, Shared, Inline, Str, Num, Bool, Err };
    Kind kind = None;
    QString value;

    Cell() = default;
    Cell(const char *text) : kind(Shared), value(QString::fromUtf8(text)) {}
    Cell(const QString &text) : kind(Shared), value(text) {}
    Cell(Kind k, const QString &v) : kind(k), value(v) {}
};

inline Cell none()
{
    return {};
}
inline Cell s(const QString &t)
{
    return {Cell::Shared, t};
}
inline Cell inl(const QString &t)
{
    return {Cell::Inline, t};
}
inline Cell str(const QString &t)
{
    return {Cell::Str, t};
}
inline Cell num(const QString &raw)
{
    return {Cell::Num, raw};
}
// Uses 17 significant digits so the double survives a text round trip, e.g. 0.1 becomes
// 0.10000000000000001; the QString overload keeps the text exactly as given.
inline Cell num(double v)
{
    return {Cell::Num, QString::number(v, 'g', 17)};
}
// Stored as the text 1 or 0, which build() writes into the value without escaping.
inline Cell boolean(bool v)
{
    return {Cell::Bool, v ? QStringLiteral("1") : QStringLiteral("0")};
}
inline Cell err(const QString &t)
{
    return {Cell::Err, t};
}

using Row = QList<Cell>;
using Rows = QList<Row>;

// Turns a zero-based column index into bijective base-26 letters: each step takes (n-1)%26 as a
// letter and continues with (n-1)/26. Column 0 gives A and 25 gives Z; column 27 starts at n=28,
// giving B, then n=1, giving A, so the result is AB.
inline QString columnName(int column)
{
    QString out;
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        out.prepend(QChar(u'A' + (n - 1) % 26));
    return out;
}

// Escapes &, <, > and the double quote, so the result is usable both as element text and inside
// double-quoted attributes.
inline QString esc(const QString &t)
{
    return t.toHtmlEscaped();
}

// A zip entry whose bytes are stored as already deflated. deflated, crc and declaredSize go into
// the archive exactly as given, so they can be made to disagree with each other.
struct RawEntry {
    QString name;
    QByteArray deflated; // raw deflate data as stored
    // CRC-32 written into the headers; crcOf of the uncompressed bytes gives the value that
    // matches.
    quint32 crc = 0;
    quint64 declaredSize = 0; // uncompressed size written into the headers
};

// Raw deflate data of bytes: qCompress's zlib stream without its length prefix, zlib
// header and checksum.
inline QByteArray deflateRaw(const QByteArray &bytes)
{
    const QByteArray z = qCompress(bytes, 9);
    // For a 100-byte qCompress result this keeps bytes 6 through 95, which is 90 bytes of deflate
    // stream.
    return z.mid(6, z.size() - 6 - 4);
}

// Describes one workbook. sheet() appends a sheet and returns *this so calls can be chained,
// build() renders every part, and save() zips the parts.
class Workbook {
public:
    struct Sheet {
        QString name;
        Rows rows;
        int firstRow = 1; // row number of rows[0]
    };

    // Sheets in workbook order. fileOrder reverses the file numbering (sheet1.xml is then
    // the last sheet of the workbook) to show that the workbook's order is the one read.
    QList<Sheet> sheets;
    // Read by sheetFile(): when set, sheet index i uses file number sheets.size() - i.
    bool reverseFileNumbers = false;
    bool writeReferences = true;     // r="B3" on cells and rows
    bool absoluteTargets = false;    // "/xl/worksheets/sheet1.xml"
    QMap<QString, QByteArray> parts; // replaces or adds parts verbatim
    QStringList dropParts;           // parts left out
    // Written after all built parts, with their headers taken from the entry rather than computed.
    QList<RawEntry> rawEntries;      // entries written as given

    Workbook &sheet(const QString &name, const Rows &rows, int firstRow = 1)
    {
        sheets << Sheet{name, rows, firstRow};
        return *this;
    }

    // Zip path of the worksheet at index. With 3 sheets, index 0 is sheet1.xml normally and
    // sheet3.xml when reversed, and index 2 is then sheet1.xml. The reversed number depends on the
    // sheet count, so add all sheets before calling this.
    QString sheetFile(int index) const
    {
        const int n = reverseFileNumbers ? int(sheets.size()) - index : index + 1;
        return QStringLiteral("xl/worksheets/sheet%1.xml").arg(n);
    }

    // Returns a map from part name to bytes. QMap keeps the names sorted, so save() writes
    // [Content_Types].xml first, then _rels/.rels, then the xl/ parts: '[' sorts before '_', and
    // both sort before lowercase letters.
    QMap<QString, QByteArray> build() const
    {
        QMap<QString, QByteArray> out;
        QStringList shared;
        QHash<QString, int> sharedIndex;
        // Gives each distinct text an index in first-use order across all sheets, and a repeated
        // text reuses its index. For example, a, b, a gives 0, 1, 0 and only two shared entries.
        const auto sharedId = [&](const QString &t) {
            auto it = sharedIndex.find(t);
            if (it != sharedIndex.end())
                return *it;
            shared << t;
            sharedIndex.insert(t, int(shared.size()) - 1);
            return int(shared.size()) - 1;
        };

        QString types = QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Override PartName=\"/xl/workbook.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
            "<Override PartName=\"/xl/sharedStrings.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>");
        QString wbRels =
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                           "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">");
        QString wb =
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                           "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>");

        for (int i = 0; i < sheets.size(); ++i) {
            const Sheet &sh = sheets[i];
            const QString file = sheetFile(i);
            // Sheet relationship ids start at rId10, so they never collide with rId1, which the
            // shared-strings relationship uses. Sheet 0 is rId10 and sheet 1 is rId11.
            const QString rid = QStringLiteral("rId%1").arg(i + 10);
            types += QStringLiteral("<Override PartName=\"/%1\" ContentType=\"application/"
                                    "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>")
                         .arg(file);
            // Relative targets resolve from the folder of xl/workbook.xml, so the leading xl/ is
            // cut: xl/worksheets/sheet1.xml becomes worksheets/sheet1.xml.
            const QString target = absoluteTargets ? QLatin1Char('/') + file : file.mid(3);
            wbRels += QStringLiteral("<Relationship Id=\"%1\" Type=\"http://schemas.openxmlformats.org/"
                                     "officeDocument/2006/relationships/worksheet\" Target=\"%2\"/>")
                          .arg(rid, target);
            // sheetId is the workbook position plus one, whatever the file number is; r:id links
            // the sheet to its relationship.
            wb +=
                QStringLiteral("<sheet name=\"%1\" sheetId=\"%2\" r:id=\"%3\"/>").arg(esc(sh.name)).arg(i + 1).arg(rid);

            QString x = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                       "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                                       "main\"><sheetData>");
            for (int r = 0; r < sh.rows.size(); ++r) {
                // firstRow shifts every row number: with firstRow 3, rows[1] is row 4 and its
                // second cell is B4.
                const int rowNo = sh.firstRow + r;
                x += writeReferences ? QStringLiteral("<row r=\"%1\">").arg(rowNo) : QStringLiteral("<row>");
                for (int c = 0; c < sh.rows[r].size(); ++c) {
                    const Cell &cell = sh.rows[r][c];
                    if (cell.kind == Cell::None)
                        continue; // empty cells are left out, as spreadsheet programs do
                    const QString ref =
                        writeReferences ? QStringLiteral(" r=\"%1%2\"").arg(columnName(c)).arg(rowNo) : QString();
                    switch (cell.kind) {
                    case Cell::Shared:
                        // Writes the shared-strings index, not the text; the text itself goes into
                        // the sst part after all sheets are done.
                        x += QStringLiteral("<c%1 t=\"s\"><v>%2</v></c>").arg(ref).arg(sharedId(cell.value));
                        break;
                    case Cell::Inline:
                        x += QStringLiteral("<c%1 t=\"inlineStr\"><is><t xml:space=\"preserve\">%2</t></is></c>")
                                 .arg(ref, esc(cell.value));
                        break;
                    case Cell::Str:
                        // Written as a formula cell with the fixed formula A1 and the text as its
                        // cached result.
                        x += QStringLiteral("<c%1 t=\"str\"><f>A1</f><v>%2</v></c>").arg(ref, esc(cell.value));
                        break;
                    case Cell::Num:
                        // Carries style index 1; the value is escaped but not checked to be a
                        // number.
                        x += QStringLiteral("<c%1 s=\"1\"><v>%2</v></c>").arg(ref, esc(cell.value));
                        break;
                    case Cell::Bool:
                        x += QStringLiteral("<c%1 t=\"b\"><v>%2</v></c>").arg(ref, cell.value);
                        break;
                    case Cell::Err:
                        x += QStringLiteral("<c%1 t=\"e\"><v>%2</v></c>").arg(ref, esc(cell.value));
                        break;
                    case Cell::None:
                        break;
                    }
                }
                x += QStringLiteral("</row>");
            }
            x += QStringLiteral("</sheetData></worksheet>");
            out.insert(file, x.toUtf8());
        }
        types += QStringLiteral("</Types>");
        // Appended after the loop so the shared-strings relationship comes after every worksheet
        // relationship. Its target takes the same absolute or relative form as the sheet targets.
        wbRels +=
            QStringLiteral("<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                           "2006/relationships/sharedStrings\" Target=\"%1\"/></Relationships>")
                .arg(absoluteTargets ? QStringLiteral("/xl/sharedStrings.xml") : QStringLiteral("sharedStrings.xml"));
        wb += QStringLiteral("</sheets></workbook>");

        // Built only now because sharedId filled the shared list while the sheets were rendered.
        // count and uniqueCount are both set to the number of distinct strings.
        QString sst = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                     "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                                     "count=\"%1\" uniqueCount=\"%1\">")
                          .arg(shared.size());
        for (const QString &t : shared)
            sst += QStringLiteral("<si><t xml:space=\"preserve\">%1</t></si>").arg(esc(t));
        sst += QStringLiteral("</sst>");

        out.insert(QStringLiteral("[Content_Types].xml"), types.toUtf8());
        // The package relationship is fixed and points at xl/workbook.xml regardless of
        // absoluteTargets.
        out.insert(QStringLiteral("_rels/.rels"),
                   QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                     "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                                     "relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas."
                                     "openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
                                     "Target=\"xl/workbook.xml\"/></Relationships>"));
        out.insert(QStringLiteral("xl/workbook.xml"), wb.toUtf8());
        out.insert(QStringLiteral("xl/_rels/workbook.xml.rels"), wbRels.toUtf8());
        out.insert(QStringLiteral("xl/sharedStrings.xml"), sst.toUtf8());
        // Inserted after the generated parts, so an entry with an existing name replaces the
        // generated content.
        for (auto it = parts.begin(); it != parts.end(); ++it)
            out.insert(it.key(), it.value());
        // Removal runs last, so a name listed in both parts and dropParts is absent from the
        // result.
        for (const QString &p : dropParts)
            out.remove(p);
        return out;
    }

    // Creates the zip at path and writes each built part with QuaZip's default compression, then
    // each raw entry. Returns false at the first failed open or write, or the first zip error.
    bool save(const QString &path) const
    {
        QuaZip zip(path);
        if (!zip.open(QuaZip::mdCreate))
            return false;
        const QMap<QString, QByteArray> all = build();
        for (auto it = all.begin(); it != all.end(); ++it) {
            QuaZipFile f(&zip);
            if (!f.open(QIODevice::WriteOnly, QuaZipNewInfo(it.key())))
                return false;
            // A short write counts as a failure.
            if (f.write(it.value()) != it.value().size())
                return false;
            f.close();
            if (f.getZipError() != 0)
                return false;
        }
        for (const RawEntry &e : rawEntries) {
            QuaZipNewInfo info(e.name);
            // The size and CRC come from the entry and are not computed from the data, because in
            // raw mode QuaZip writes the bytes as already deflated.
            info.uncompressedSize = ulong(e.declaredSize);
            QuaZipFile f(&zip);
            // The arguments are: no password, the given CRC, method 8, default level, and raw set
            // to true.
            if (!f.open(QIODevice::WriteOnly, info, nullptr, e.crc, 8 /* deflate */, -1, true))
                return false;
            f.write(e.deflated);
            f.close();
            if (f.getZipError() != 0)
                return false;
        }
        // Closing writes the central directory, so the zip error is checked after the close.
        zip.close();
        return zip.getZipError() == 0;
    }
};

// CRC-32 of bytes, meant for RawEntry::crc alongside deflateRaw of the same bytes.
inline quint32 crcOf(const QByteArray &bytes)
{
    QuaCrc32 crc;
    return crc.calculate(bytes);
}

} // namespace xlsxfix
