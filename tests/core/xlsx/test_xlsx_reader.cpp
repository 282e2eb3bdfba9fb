/*
 * Exercises XlsxReader on workbooks made by the test-side Workbook writer. save writes each one
 * under a new numbered name in a temporary directory, and firstSheet opens the file and reads
 * sheet 0. Many tests replace single package parts in Workbook::parts, or add raw zip entries, to
 * reach shapes the writer does not produce. sheetXml supplies the worksheet wrapper so such a part
 * needs only its rows. Every refused input must end in XlsxError, and the limit tests lower one
 * XlsxReader::Limits field at a time against a file that passes with the defaults.
 */
#include "../data/xlsx/xlsx_writer.h"
#include "core/xlsx/xlsx_reader.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace xlsxfix;

namespace {

// Wraps raw row XML in a worksheet root carrying the spreadsheetml namespace and a sheetData
// element.
QByteArray sheetXml(const QByteArray &sheetData)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
           sheetData + "</sheetData></worksheet>";
}

} // namespace

class TestXlsxReader : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Increments on every save, so saves within one test function never overwrite each other in
    // the shared directory.
    int m_n = 0;

    // qFatal ends the whole run if the workbook cannot be written, since no later assertion would
    // mean anything.
    QString save(const Workbook &wb)
    {
        const QString p = m_dir.filePath(QStringLiteral("wb%1.xlsx").arg(++m_n));
        if (!wb.save(p))
            qFatal("cannot write the test workbook");
        return p;
    }

    // keep is passed straight to readSheet; keepColumnsStillCountsTheWidth shows that 8 keeps
    // cells of the first eight columns only.
    static XlsxSheet firstSheet(const QString &path, int keep = 0)
    {
        XlsxReader r;
        r.open(path);
        return r.readSheet(0, keep);
    }

private slots:
    // Each row gives how the writer stores the cell (kind), its raw value, the type the reader
    // must report, the expected text and the expected number. Numbers keep a text form, while text
    // and error cells report 0 as their number.
    void cellTypes_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("number");

        const int T = int(XlsxCell::Type::Text), N = int(XlsxCell::Type::Number), B = int(XlsxCell::Type::Bool),
                  E = int(XlsxCell::Type::Error);
        QTest::newRow("shared") << int(Cell::Shared) << "Indomie Goreng" << T << "Indomie Goreng" << 0.0;
        // Shared strings are not trimmed: the leading and trailing spaces survive.
        QTest::newRow("shared keeps blanks") << int(Cell::Shared) << "  Kopi  " << T << "  Kopi  " << 0.0;
        QTest::newRow("inlineStr") << int(Cell::Inline) << "Rp 12.500" << T << "Rp 12.500" << 0.0;
        QTest::newRow("str formula result") << int(Cell::Str) << "ABC-1" << T << "ABC-1" << 0.0;
        QTest::newRow("whole number") << int(Cell::Num) << "12500" << N << "12500" << 12500.0;
        // A 13-digit code stays exact: a double holds integers exactly up to 2^53, and the text is
        // kept as written.
        QTest::newRow("long code") << int(Cell::Num) << "8991234567890" << N << "8991234567890" << 8991234567890.0;
        QTest::newRow("real number") << int(Cell::Num) << "12500.0" << N << "12500.0" << 12500.0;
        QTest::newRow("fraction") << int(Cell::Num) << "2.5" << N << "2.5" << 2.5;
        // Unlike "12500" and "12500.0", which keep their written form, the exponent form is
        // rewritten: "1.5E3" becomes the text "1500.0".
        QTest::newRow("exponent") << int(Cell::Num) << "1.5E3" << N << "1500.0" << 1500.0;
        QTest::newRow("negative") << int(Cell::Num) << "-7" << N << "-7" << -7.0;
        // A bool cell stored as 1 or 0 reads as the text "true" or "false", with number 1 or 0.
        QTest::newRow("bool true") << int(Cell::Bool) << "1" << B << "true" << 1.0;
        QTest::newRow("bool false") << int(Cell::Bool) << "0" << B << "false" << 0.0;
        QTest::newRow("error") << int(Cell::Err) << "#DIV/0!" << E << "#DIV/0!" << 0.0;
    }
    void cellTypes()
    {
        QFETCH(int, kind);
        QFETCH(QString, raw);
        QFETCH(int, type);
        QFETCH(QString, text);
        QFETCH(double, number);

        Workbook wb;
        wb.sheet("Barang", {{"Kode", "Nilai"}, {"X", Cell(Cell::Kind(kind), raw)}});
        const XlsxSheet sheet = firstSheet(save(wb));
        // Rows and cells are indexed from zero, so row(1) is the first row under the header and
        // cell(1) is column B.
        const XlsxRow *row = sheet.row(1);
        QVERIFY(row);
        const XlsxCell *cell = row->cell(1);
        QVERIFY(cell);
        QCOMPARE(int(cell->type), type);
        QCOMPARE(cell->text, text);
        QCOMPARE(cell->number, number);
    }

    void cellsArePlacedByReference()
    {
        Workbook wb;
        // Row 3 is left out entirely and row 2 lacks B, D and E, as a spreadsheet program writes it.
        wb.sheet("Barang", {{"A", "B", "C", "D", "E", "F"}, {"k1", none(), num("3"), none(), none(), "f"}});
        // Adds an empty third row and a fourth row holding only k4. rowCount 4 counts up to the
        // last row present, while row(2) comes back null instead of as an empty row.
        wb.sheets[0].rows << Row{} << Row{"k4"};
        const XlsxSheet sheet = firstSheet(save(wb));

        QCOMPARE(sheet.name, QStringLiteral("Barang"));
        QCOMPARE(sheet.rowCount, 4);
        QCOMPARE(sheet.columnCount, 6);
        const XlsxRow *r2 = sheet.row(1);
        QVERIFY(r2);
        QCOMPARE(r2->cell(0)->text, QStringLiteral("k1"));
        // Cells written as none() are absent, so cell() returns null rather than an empty cell.
        QVERIFY(!r2->cell(1));
        QCOMPARE(r2->cell(2)->number, 3.0);
        QVERIFY(!r2->cell(3));
        QVERIFY(!r2->cell(4));
        QCOMPARE(r2->cell(5)->text, QStringLiteral("f"));
        QVERIFY(!sheet.row(2));
        QCOMPARE(sheet.row(3)->cell(0)->text, QStringLiteral("k4"));
    }

    // With no r attributes, each cell takes the column after the previous one and each row the
    // next index. The widest row, with three cells, sets columnCount to 3.
    void cellsWithoutReferencesFollowEachOther()
    {
        Workbook wb;
        wb.writeReferences = false;
        wb.sheet("S", {{"a", "b", "c"}, {"d", "e"}});
        const XlsxSheet sheet = firstSheet(save(wb));
        QCOMPARE(sheet.rowCount, 2);
        QCOMPARE(sheet.columnCount, 3);
        QCOMPARE(sheet.row(0)->cell(2)->text, QStringLiteral("c"));
        QCOMPARE(sheet.row(1)->cell(1)->text, QStringLiteral("e"));
    }

    // Rows are placed by their r number, not by file order, and a second A1 overwrites the first,
    // leaving "new". rows.size() is 2 because only two rows hold cells.
    void cellsOutOfOrderAndRepeated()
    {
        Workbook wb;
        wb.sheet("S", {{"x"}});
        wb.parts.insert(wb.sheetFile(0), sheetXml("<row r=\"2\"><c r=\"C2\"><v>3</v></c><c r=\"A2\"><v>1</v></c></row>"
                                                  "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>old</t></is></c>"
                                                  "<c r=\"A1\" t=\"inlineStr\"><is><t>new</t></is></c></row>"));
        const XlsxSheet sheet = firstSheet(save(wb));
        QCOMPARE(sheet.rows.size(), size_t(2));
        QCOMPARE(sheet.row(0)->cell(0)->text, QStringLiteral("new"));
        QCOMPARE(sheet.row(1)->cell(0)->number, 1.0);
        QCOMPARE(sheet.row(1)->cell(2)->number, 3.0);
    }

    // Row 2 holds only cells without a value, so it is dropped and rowCount stays 1. The empty J2
    // likewise does not widen columnCount past the header's single column.
    void cellsWithoutValueAreLeftOut()
    {
        Workbook wb;
        wb.sheet("S", {{"x"}});
        // A styled empty cell, an empty formula result and an empty inline string hold no value.
        wb.parts.insert(wb.sheetFile(0),
                        sheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Kode</t></is></c></row>"
                                 "<row r=\"2\"><c r=\"A2\" s=\"3\"/><c r=\"B2\" t=\"str\"><f>\"\"</f><v></v></c>"
                                 "<c r=\"J2\" t=\"inlineStr\"><is><t></t></is></c></row>"));
        const XlsxSheet sheet = firstSheet(save(wb));
        QCOMPARE(sheet.rowCount, 1);
        QCOMPARE(sheet.columnCount, 1);
        QVERIFY(!sheet.row(1));
    }

    // The text of all runs is joined, keeping the trailing space in "Gula ", while the rPh
    // phonetic text is skipped.
    void richTextJoinsRunsWithoutPhonetics()
    {
        Workbook wb;
        wb.sheet("S", {{"x"}});
        wb.parts.insert(QStringLiteral("xl/sharedStrings.xml"),
                        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                        "<si><r><rPr><b/></rPr><t>Gula </t></r><r><t xml:space=\"preserve\">Pasir</t></r>"
                        "<rPh sb=\"0\" eb=\"1\"><t>ignored</t></rPh></si></sst>");
        const XlsxSheet sheet = firstSheet(save(wb));
        QCOMPARE(sheet.row(0)->cell(0)->text, QStringLiteral("Gula Pasir"));
    }

    // Sheet order follows the workbook's own sheet list, not the numbers of the sheet files: with
    // reverseFileNumbers, "Data Barang" still comes first, and index 1 reads the three rows of
    // "Catatan".
    void firstSheetIsTheWorkbooksFirst()
    {
        Workbook wb;
        wb.reverseFileNumbers = true; // the first sheet lives in the last sheet file
        wb.sheet("Data Barang", {{"Kode"}, {"BRG-1"}}).sheet("Catatan", {{"lain"}, {"x"}, {"y"}});
        XlsxReader r;
        r.open(save(wb));
        QCOMPARE(r.sheetNames(), (QStringList{"Data Barang", "Catatan"}));
        const XlsxSheet first = r.readSheet(0);
        QCOMPARE(first.name, QStringLiteral("Data Barang"));
        QCOMPARE(first.row(1)->cell(0)->text, QStringLiteral("BRG-1"));
        QCOMPARE(r.readSheet(1).rowCount, 3);
    }

    // Relationship targets written as absolute package paths must lead to the same sheet part as
    // relative ones.
    void absoluteRelationshipTargets()
    {
        Workbook wb;
        wb.absoluteTargets = true;
        wb.sheet("S", {{"Kode"}, {"K-9"}});
        QCOMPARE(firstSheet(save(wb)).row(1)->cell(0)->text, QStringLiteral("K-9"));
    }

    // Cells past column 8 are not kept, yet columnCount still reports the full width of 10.
    void keepColumnsStillCountsTheWidth()
    {
        Workbook wb;
        wb.sheet("S", {{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}});
        const XlsxSheet sheet = firstSheet(save(wb), 8);
        QCOMPARE(sheet.columnCount, 10);
        QVERIFY(sheet.row(0)->cell(7));
        QVERIFY(!sheet.row(0)->cell(8));
    }

    // Column letters count from A as 0, so Z is 25 and AA is 26; rows count from 1 in the text and
    // from 0 in the result, so H12 gives row 11, column 7. XFD1048576 is the last valid cell. XFE,
    // row 1048577, row 0, a missing row, a missing column and trailing characters are all
    // rejected.
    void references_data()
    {
        QTest::addColumn<QString>("ref");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        QTest::newRow("A1") << "A1" << true << 0 << 0;
        QTest::newRow("H12") << "H12" << true << 11 << 7;
        QTest::newRow("AA3") << "AA3" << true << 2 << 26;
        QTest::newRow("XFD1048576") << "XFD1048576" << true << 1048575 << 16383;
        QTest::newRow("past last column") << "XFE1" << false << 0 << 0;
        QTest::newRow("past last row") << "A1048577" << false << 0 << 0;
        QTest::newRow("row 0") << "A0" << false << 0 << 0;
        QTest::newRow("no row") << "B" << false << 0 << 0;
        QTest::newRow("no column") << "12" << false << 0 << 0;
        QTest::newRow("trailing") << "A1x" << false << 0 << 0;
    }
    void references()
    {
        QFETCH(QString, ref);
        QFETCH(bool, ok);
        int r = -1, c = -1;
        QCOMPARE(XlsxReader::parseReference(ref, &r, &c), ok);
        if (ok) {
            QFETCH(int, row);
            QFETCH(int, col);
            QCOMPARE(r, row);
            QCOMPARE(c, col);
            // Round trip: columnName of the column plus the 1-based row number must rebuild the
            // original reference.
            QCOMPARE(XlsxReader::columnName(c) + QString::number(r + 1), ref);
        }
    }

    // Every broken or hostile file ends in an XlsxError, never in a crash or a hang.
    void refusedFiles_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("text file") << "text";
        QTest::newRow("empty file") << "empty";
        QTest::newRow("truncated zip") << "truncated";
        QTest::newRow("zip without workbook") << "noWorkbook";
        QTest::newRow("workbook without sheets") << "noSheets";
        QTest::newRow("sheet part missing") << "noSheetPart";
        QTest::newRow("malformed sheet xml") << "badSheetXml";
        QTest::newRow("unclosed sheet xml") << "unclosedSheetXml";
        QTest::newRow("malformed shared strings") << "badShared";
        QTest::newRow("malformed workbook") << "badWorkbook";
        QTest::newRow("external entity") << "xxe";
        QTest::newRow("entity expansion") << "laughs";
        QTest::newRow("undeclared entity") << "undeclared";
        QTest::newRow("shared index out of range") << "badIndex";
        QTest::newRow("number that is not one") << "badNumber";
        QTest::newRow("bad cell reference") << "badRef";
        QTest::newRow("bad row number") << "badRow";
        QTest::newRow("unknown cell type") << "badType";
        QTest::newRow("part escaping the package") << "escape";
        QTest::newRow("declared size bomb") << "bomb";
        QTest::newRow("inflates past its declared size") << "liar";
        QTest::newRow("corrupt deflate data") << "corrupt";
        QTest::newRow("one text of megabytes") << "longRun";
    }
    // Each row starts from the same two-row workbook and damages it one way. It writes a text or
    // empty file directly, drops or replaces a part, or adds a raw zip entry with a chosen CRC and
    // declared size; "truncated" halves the saved file afterwards.
    void refusedFiles()
    {
        QFETCH(QString, what);
        const QString path = m_dir.filePath(what + QStringLiteral(".xlsx"));
        Workbook wb;
        wb.sheet("Barang", {{"Kode", "Nama"}, {"K1", "Teh"}});
        // A DOCTYPE that declares an external entity used in a cell must be refused rather than
        // expanded.
        const QByteArray xxe = "<?xml version=\"1.0\"?><!DOCTYPE worksheet [<!ENTITY e SYSTEM "
                               "\"file:///etc/passwd\">]><worksheet xmlns=\"http://schemas.openxmlformats.org/"
                               "spreadsheetml/2006/main\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\">"
                               "<is><t>&e;</t></is></c></row></sheetData></worksheet>";
        // Entity a is 10 characters, and b through k each repeat the one before ten times. &k;
        // would therefore expand to 10^11 characters.
        QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE sst [<!ENTITY a \"aaaaaaaaaa\">";
        for (char c = 'b'; c <= 'k'; ++c)
            laughs += QByteArray("<!ENTITY ") + c + " \"" + (QByteArray("&") + char(c - 1) + ";").repeated(10) + "\">";
        laughs +=
            "]><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>&k;</t></si></sst>";

        // False for files written directly above, so save does not replace them with a valid
        // workbook.
        bool writeWorkbook = true;
        if (what == "text") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("kode,nama\nK1,Teh\n");
            writeWorkbook = false;
        } else if (what == "empty") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            writeWorkbook = false;
        } else if (what == "noWorkbook") {
            wb.dropParts << "xl/workbook.xml";
        } else if (what == "noSheets") {
            wb.parts.insert("xl/workbook.xml", "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/"
                                               "2006/main\"><sheets/></workbook>");
        } else if (what == "noSheetPart") {
            wb.dropParts << wb.sheetFile(0);
        } else if (what == "badSheetXml") {
            wb.parts.insert(wb.sheetFile(0), sheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></row></c>"));
        } else if (what == "unclosedSheetXml") {
            // left(150) cuts the document before its end tags, so the sheet XML never closes.
            wb.parts.insert(wb.sheetFile(0), sheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>").left(150));
        } else if (what == "badShared") {
            // The t element is closed by </si>, which makes the shared strings part malformed.
            wb.parts.insert("xl/sharedStrings.xml", "<sst><si><t>Kode</si></sst>");
        } else if (what == "badWorkbook") {
            wb.parts.insert("xl/workbook.xml", "<workbook><sheets><sheet name=\"a\"");
        } else if (what == "xxe") {
            wb.parts.insert(wb.sheetFile(0), xxe);
        } else if (what == "laughs") {
            wb.parts.insert("xl/sharedStrings.xml", laughs);
        } else if (what == "undeclared") {
            wb.parts.insert(wb.sheetFile(0), sheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>&e;</t></is>"
                                                      "</c></row>"));
        } else if (what == "badIndex") {
            // Index 99 points past the end of the shared strings this small workbook holds.
            wb.parts.insert(wb.sheetFile(0), sheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>99</v></c></row>"));
        } else if (what == "badNumber") {
            wb.parts.insert(wb.sheetFile(0), sheetXml("<row r=\"1\"><c r=\"A1\"><v>12abc</v></c></row>"));
        } else if (what == "badRef") {
            wb.parts.insert(wb.sheetFile(0), sheetXml("<row r=\"1\"><c r=\"1A\"><v>1</v></c></row>"));
        } else if (what == "badRow") {
            // A negative row number, with a cell that has no reference to fall back on.
            wb.parts.insert(wb.sheetFile(0), sheetXml("<row r=\"-4\"><c><v>1</v></c></row>"));
        } else if (what == "badType") {
            wb.parts.insert(wb.sheetFile(0), sheetXml("<row r=\"1\"><c r=\"A1\" t=\"zz\"><v>1</v></c></row>"));
        } else if (what == "escape") {
            wb.parts.insert("xl/_rels/workbook.xml.rels",
                            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                            "<Relationship Id=\"rId10\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                            "relationships/worksheet\" Target=\"../../../etc/passwd\"/></Relationships>");
        } else if (what == "bomb") {
            // A tiny entry that claims to inflate to 3 GB.
            wb.dropParts << wb.sheetFile(0);
            // 1024 compressed zero bytes, a CRC of 0 and a declared size of 3 << 30, which is
            // 3,221,225,472 bytes.
            wb.rawEntries << RawEntry{wb.sheetFile(0), deflateRaw(QByteArray(1024, '\0')), 0, 3ULL << 30};
        } else if (what == "liar") {
            // Claims 200 bytes but inflates to far more: only what was declared comes out, which
            // is not a whole sheet.
            const QByteArray big = sheetXml(QByteArray("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>").repeated(20000));
            wb.dropParts << wb.sheetFile(0);
            // The real CRC of the full XML, but a declared size of only 200 bytes.
            wb.rawEntries << RawEntry{wb.sheetFile(0), deflateRaw(big), crcOf(big), 200};
        } else if (what == "longRun") {
            // Compresses to a few kilobytes; unbounded, it would be one string of 4 MB.
            wb.parts.insert("xl/sharedStrings.xml", "<sst><si><t>" + QByteArray(2 << 20, 'a') + "</t></si></sst>");
        } else if (what == "corrupt") {
            const QByteArray xml = sheetXml(QByteArray("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>").repeated(50));
            QByteArray d = deflateRaw(xml);
            // XOR with 0x5A on every 7th byte from offset 10 breaks the deflate stream, while the
            // CRC and size still describe the intact XML.
            for (int i = 10; i < d.size(); i += 7)
                d[i] = char(d[i] ^ 0x5A);
            wb.dropParts << wb.sheetFile(0);
            wb.rawEntries << RawEntry{wb.sheetFile(0), d, crcOf(xml), quint64(xml.size())};
        }
        if (writeWorkbook)
            QVERIFY(wb.save(path));
        // Done after save because the writer always writes the whole file first.
        if (what == "truncated") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.resize(f.size() / 2));
        }

        // open and readSheet share one try, so a refusal at either step passes. Any other
        // exception escapes the catch and fails the test.
        try {
            XlsxReader r;
            r.open(path);
            r.readSheet(0);
            QFAIL("the file was accepted");
        } catch (const XlsxError &e) {
            QVERIFY(!e.message().isEmpty());
            QVERIFY(!e.message().contains(QLatin1String("root:")));
        }
    }

    // Damaged copies of a good workbook, damaged at random places (with a fixed seed): each
    // one is read or refused with an XlsxError, never anything else.
    void damagedCopiesNeverCrash_data()
    {
        QTest::addColumn<QString>("layer");
        QTest::newRow("zip bytes") << "zip";
        QTest::newRow("xml text") << "xml";
    }
    // In the zip layer, 1 to 8 random bytes of the saved file are overwritten, and one round in
    // four is also truncated. In the xml layer, one part from build() gets 1 to 5 deletions or
    // insertions of noise and is saved through a copy of the workbook. Failures are collected
    // rather than asserted at once, so all 150 rounds run and the report lists every one.
    void damagedCopiesNeverCrash()
    {
        QFETCH(QString, layer);
        // A fixed seed for each layer makes every round repeat exactly from run to run.
        QRandomGenerator rng(layer == "zip" ? 20251 : 777);
        Workbook wb;
        Rows rows{{"Kode", "Nama", "Satuan", "Min", "Modal", "Jual", "G", "Kategori"}};
        for (int i = 0; i < 30; ++i)
            rows << Row{QStringLiteral("K%1").arg(i),
                        inl("Nama & <x>"),
                        "pcs",
                        num(i),
                        str("Rp 1.000"),
                        num("2.5"),
                        boolean(i % 2),
                        "Umum"};
        wb.sheet("Barang", rows).sheet("Dua", {{"x"}});
        const QMap<QString, QByteArray> parts = wb.build();
        const QString good = save(wb);
        QFile gf(good);
        QVERIFY(gf.open(QIODevice::ReadOnly));
        const QByteArray zipBytes = gf.readAll();
        const QByteArray noise = "<>&;\"'/=!?[]#x0\x00\xff";

        QStringList unexpected;
        for (int round = 0; round < 150; ++round) {
            const QString path = m_dir.filePath(QStringLiteral("fuzz-%1-%2.xlsx").arg(layer).arg(round));
            if (layer == "zip") {
                QByteArray b = zipBytes;
                const int flips = 1 + int(rng.bounded(8));
                for (int f = 0; f < flips; ++f)
                    b[int(rng.bounded(b.size()))] = char(rng.bounded(256));
                if (rng.bounded(4) == 0)
                    b.truncate(int(rng.bounded(b.size())));
                QFile out(path);
                QVERIFY(out.open(QIODevice::WriteOnly));
                out.write(b);
            } else {
                Workbook broken = wb;
                const QStringList names = parts.keys();
                const QString victim = names[int(rng.bounded(names.size()))];
                QByteArray x = parts.value(victim);
                const int edits = 1 + int(rng.bounded(5));
                // Editing stops once the part is empty, because no position is left to pick.
                for (int e = 0; e < edits && !x.isEmpty(); ++e) {
                    const int at = int(rng.bounded(x.size()));
                    if (rng.bounded(2) == 0)
                        x.remove(at, 1 + int(rng.bounded(12)));
                    else
                        x.insert(at, noise.mid(int(rng.bounded(noise.size())), 1 + int(rng.bounded(3))));
                }
                broken.parts.insert(victim, x);
                QVERIFY(broken.save(path));
            }
            try {
                XlsxReader r;
                r.open(path);
                // sheetNames is read after open, and every listed sheet is read, so damage in the
                // second sheet is reached too.
                for (int s = 0; s < r.sheetNames().size(); ++s)
                    r.readSheet(s);
            } catch (const XlsxError &) {
            } catch (const std::exception &e) {
                unexpected << QStringLiteral("%1: %2").arg(round).arg(QString::fromUtf8(e.what()));
            }
        }
        // Reports the round number and message for each exception that was not an XlsxError.
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join('\n')));
    }

    // A few kilobytes that inflate into millions of empty shared strings: refused once what
    // they would hold passes the bound, before the sheet is read.
    void sharedStringsCountAgainstTheMemoryBound()
    {
        Workbook wb;
        wb.sheet("S", {{"Kode"}, {"K1"}});
        wb.parts.insert("xl/sharedStrings.xml", "<sst>" + QByteArray("<si/>").repeated(200000) +
                                                    "<si><t>Kode</t></si>"
                                                    "<si><t>K1</t></si></sst>");
        // Index 200000 is the first string after the 200,000 empty ones (0 to 199999), which is
        // "Kode".
        wb.parts.insert(wb.sheetFile(0), sheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>200000</v></c></row>"));
        const QString path = save(wb);
        XlsxReader::Limits limits;
        // 4 * 1024 * 1024 is 4,194,304 bytes; the 200,000 kept entries pass that bound during
        // open.
        limits.maxKeptBytes = 4LL * 1024 * 1024;
        XlsxReader r(limits);
        try {
            r.open(path);
            QFAIL("the file was accepted");
        } catch (const XlsxError &e) {
            QCOMPARE(e.message(),
                     QStringLiteral("Isi workbook terlalu besar untuk dibaca (melebihi batas memori impor)."));
        }
        // The default bound takes them.
        XlsxReader ok;
        ok.open(path);
        QCOMPARE(ok.readSheet(0).row(0)->cell(0)->text, QStringLiteral("Kode"));
    }

    // What reaches a bound exactly is taken: 64 levels, a cell of 32,767 characters, in runs too.
    void boundsTakeWhatFitsExactly()
    {
        Workbook wb;
        wb.sheet("S", {{"K1"}});
        // 32 runs of 1000 characters plus one of 767 make 32,767 characters, so the character
        // bound is met by the joined text and not by any single run.
        const QByteArray runs = QByteArray("<r><t>" + QByteArray(1000, 'a') + "</t></r>").repeated(32) + "<r><t>" +
                                QByteArray(767, 'a') + "</t></r>";
        // worksheet, sheetData, row, c, is, r, t: 7 levels, then 57 more around the runs' cell.
        wb.parts.insert(wb.sheetFile(0),
                        sheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is>" + runs + "</is></c>" +
                                 QByteArray("<x>").repeated(61) + QByteArray("</x>").repeated(61) + "</row>"));
        const XlsxSheet sheet = firstSheet(save(wb));
        // Reading succeeds only if both the depth of 64 and the cell length of 32,767 count as
        // within their bounds.
        QCOMPARE(sheet.row(0)->cell(0)->text.size(), 32767);
    }

    // An element carrying many attributes costs the parser the square of their count: refused
    // in whichever part it stands, whether the attributes are plain or namespace declarations.
    void manyAttributesAreRefusedInEveryPart_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<QByteArray>("xml");
        QByteArray plain;
        QByteArray spaces;
        // 5000 of each, far past the bound of 64.
        for (int i = 0; i < 5000; ++i) {
            plain += " a" + QByteArray::number(i) + "=\"1\"";
            spaces += " xmlns:n" + QByteArray::number(i) + "='urn:x'";
        }
        const QByteArray rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                                "<Relationship Id=\"rId1\"" +
                                plain + "/></Relationships>";
        QTest::newRow("sheet cell") << "sheet" << sheetXml("<row r=\"1\"><c r=\"A1\"" + plain + "><v>1</v></c></row>");
        QTest::newRow("sheet namespaces") << "sheet" << sheetXml("<row r=\"1\"" + spaces + "><c><v>1</v></c></row>");
        // The comment holds quotes and '>' before the row, so the element after it must still be
        // found and counted.
        QTest::newRow("sheet, after a comment") << "sheet"
                                                << sheetXml("<!-- a=\"1\" b='2' > --><row r=\"1\"><c r=\"A1\"" +
                                                            plain + "><v>1</v></c></row>");
        QTest::newRow("shared string") << "xl/sharedStrings.xml"
                                       << "<sst><si><t" + plain + ">Kode</t></si><si><t>K1</t></si></sst>";
        QTest::newRow("rich text run") << "xl/sharedStrings.xml"
                                       << "<sst><si><r><rPr" + spaces + "/><t>Kode</t></r></si><si><t>K1</t></si></sst>";
        QTest::newRow("workbook") << "xl/workbook.xml" << "<workbook><sheets><sheet name=\"S\"" + plain +
                                                              "/></sheets></workbook>";
        QTest::newRow("package relationships") << "_rels/.rels" << rels;
        QTest::newRow("workbook relationships") << "xl/_rels/workbook.xml.rels" << rels;
    }
    void manyAttributesAreRefusedInEveryPart()
    {
        QFETCH(QString, part);
        QFETCH(QByteArray, xml);
        Workbook wb;
        wb.sheet("S", {{"Kode"}, {"K1"}});
        // "sheet" stands for the sheet file; every other row names the part's path directly.
        wb.parts.insert(part == "sheet" ? wb.sheetFile(0) : part, xml);
        const QString path = save(wb);
        try {
            firstSheet(path);
            QFAIL("the file was accepted");
        } catch (const XlsxError &e) {
            QVERIFY2(e.message().contains(QLatin1String("terlalu banyak atribut (lebih dari 64)")),
                     qPrintable(e.message()));
        }
    }

    // Namespace declarations of nested elements add up: each element within the attribute
    // bound, together more than the parser should look names up through.
    void manyNamespacesInScopeAreRefused_data()
    {
        QTest::addColumn<QByteArray>("xml");
        // Declares prefixes n<dari> to n<sampai-1>, each with its own URI, so no declaration
        // repeats another; the rows add up to 80 and 90 in scope, each element staying under 64.
        const auto ruang = [](int dari, int sampai) {
            QByteArray out;
            for (int i = dari; i < sampai; ++i)
                out += " xmlns:n" + QByteArray::number(i) + "='urn:x" + QByteArray::number(i) + "'";
            return out;
        };
        QTest::newRow("baris dan sel") << sheetXml("<row r=\"1\"" + ruang(0, 40) + "><c r=\"A1\"" + ruang(40, 80) +
                                                   "><v>1</v></c></row>");
        QTest::newRow("bertingkat dalam sel")
            << sheetXml("<row r=\"1\"" + ruang(0, 30) + "><c r=\"A1\"" + ruang(30, 60) + "><is" + ruang(60, 90) +
                        "><t>K1</t></is></c></row>");
    }
    void manyNamespacesInScopeAreRefused()
    {
        QFETCH(QByteArray, xml);
        Workbook wb;
        wb.sheet("S", {{"Kode"}, {"K1"}});
        wb.parts.insert(wb.sheetFile(0), xml);
        try {
            firstSheet(save(wb));
            QFAIL("the file was accepted");
        } catch (const XlsxError &e) {
            QVERIFY2(e.message().contains(QLatin1String("terlalu banyak deklarasi namespace (lebih dari 64)")),
                     qPrintable(e.message()));
        }
    }

    // Declarations that go out of scope with their element count no more.
    void namespacesOfClosedElementsAreForgotten()
    {
        QByteArray rows;
        // 20 rows of 30 declarations each, 600 in total, but only 30 are ever in scope at once, so
        // all rows are read and row 19 holds K20.
        for (int r = 1; r <= 20; ++r) {
            QByteArray ns;
            for (int i = 0; i < 30; ++i)
                ns += " xmlns:n" + QByteArray::number(i) + "='urn:x'";
            rows += "<row r=\"" + QByteArray::number(r) + "\"" + ns + "><c r=\"A" + QByteArray::number(r) +
                    "\" t=\"inlineStr\"><is><t>K" + QByteArray::number(r) + "</t></is></c></row>";
        }
        Workbook wb;
        wb.sheet("S", {{"K1"}});
        wb.parts.insert(wb.sheetFile(0), sheetXml(rows));
        const XlsxSheet sheet = firstSheet(save(wb));
        QCOMPARE(sheet.row(19)->cell(0)->text, QStringLiteral("K20"));
    }

    // 64 attributes pass; an '=', a '>' or the other quote inside a value, and '=' in text,
    // comments and processing instructions count for nothing.
    void attributesUpToTheBoundAreRead()
    {
        QByteArray attrs;
        // 62 plus r and t makes exactly 64. Each value holds '=', '>' and the other quote, which
        // must not be counted as attributes.
        for (int i = 0; i < 62; ++i) // and r, t
            attrs += " a" + QByteArray::number(i) + "=\"x='1'>y\"";
        // 100 attribute-like pieces, placed inside a comment and a processing instruction, where
        // they count for nothing.
        const QByteArray many = QByteArray(" a=\"1\"").repeated(100);
        Workbook wb;
        wb.sheet("S", {{"K1"}});
        wb.parts.insert(wb.sheetFile(0), sheetXml("<!-- " + many + " --><?note" + many + "?><row r=\"1\"><c r=\"A1\" "
                                                  "t=\"inlineStr\"" + attrs + "><is><t>" +
                                                  QByteArray("a=b ").repeated(200) + "</t></is></c></row>"));
        const XlsxSheet sheet = firstSheet(save(wb));
        QCOMPARE(sheet.row(0)->cell(0)->text, QString::fromLatin1(QByteArray("a=b ").repeated(200)));
    }

    // The owner's Batal ends a read between chunks, whatever part it is in.
    void aStoppedReadEnds()
    {
        Workbook wb;
        wb.sheet("S", {{"K1"}});
        XlsxReader r;
        // Returning true from the start means even open gives up, with the cancel message.
        r.stopped = [] { return true; };
        try {
            r.open(save(wb));
            QFAIL("the read went on");
        } catch (const XlsxError &e) {
            QCOMPARE(e.message(), QStringLiteral("Pembacaan workbook dibatalkan."));
        }
    }

    void boundsHoldWithTighterLimits_data()
    {
        QTest::addColumn<QString>("bound");
        QTest::newRow("entries") << "entries";
        QTest::newRow("entry bytes") << "entry";
        QTest::newRow("total bytes") << "total";
        QTest::newRow("cells") << "cells";
        QTest::newRow("file bytes") << "file";
        QTest::newRow("kept bytes") << "kept";
        QTest::newRow("nesting depth") << "depth";
        QTest::newRow("elements per part") << "elements";
        QTest::newRow("characters per cell") << "chars";
    }
    void boundsHoldWithTighterLimits()
    {
        QFETCH(QString, bound);
        Workbook wb;
        Rows rows;
        // 200 rows of three cells give 600 cells; for example maxCells 100 and maxCellChars 3 both
        // fall short, since "Nama" alone has 4 characters.
        for (int i = 0; i < 200; ++i)
            rows << Row{QStringLiteral("K%1").arg(i), "Nama", num(i)};
        wb.sheet("S", rows);
        // 30 extra media parts push the entry count past maxEntries 20.
        for (int i = 0; i < 30; ++i)
            wb.parts.insert(QStringLiteral("xl/media/image%1.png").arg(i), QByteArray(10, 'x'));
        const QString path = save(wb);

        XlsxReader::Limits limits;
        if (bound == "entries")
            limits.maxEntries = 20;
        else if (bound == "entry")
            limits.maxEntryBytes = 4000;
        else if (bound == "total")
            limits.maxTotalBytes = 6000;
        else if (bound == "cells")
            limits.maxCells = 100;
        else if (bound == "file")
            limits.maxFileBytes = 1000;
        else if (bound == "kept")
            limits.maxKeptBytes = 20000;
        else if (bound == "depth")
            limits.maxDepth = 3; // worksheet, sheetData, row: a cell is one level more
        else if (bound == "elements")
            limits.maxElements = 500;
        else if (bound == "chars")
            limits.maxCellChars = 3;

        // The same file passes with the default bounds.
        QCOMPARE(firstSheet(path).rowCount, 200);
        XlsxReader r(limits);
        // open and readSheet sit in one block, since some bounds fail at open and others only
        // while the sheet is read.
        QVERIFY_THROWS_EXCEPTION(XlsxError, {
            r.open(path);
            r.readSheet(0);
        });
    }
};

QTEST_GUILESS_MAIN(TestXlsxReader)
#include "test_xlsx_reader.moc"
