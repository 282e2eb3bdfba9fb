/*
 * Runs the spreadsheet goods import end to end and checks what it stores and shows. Each test
 * builds a workbook with the xlsxfix writer and saves it under the TestEnv. It queues that path as
 * the file dialog's answer and drives ExcelImportHelper::importExcelBarang to completion with
 * QCoro::waitFor. It then compares the dialog log, snackbars and table_barang / table_harga rows
 * against expected values. RecordingDialogs sits in front of ScriptedDialogs and keeps what each
 * dialog was given, and a fresh one is installed per test with Dialogs::setPort after the TestEnv
 * exists. Tests that hook PenulisLatar's writer reset the hook after the import, since the writer
 * is a singleton that outlives the captured locals.
 */
#include "../../data/xlsx/xlsx_writer.h"
#include "core/database/database_helper.h"
#include "core/database/penulis_latar.h"
#include "features/pos/controllers/pos_controller.h"
#include "features/product/controllers/excel_import_helper.h"
#include "features/product/controllers/product_controller.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "test_env.h"

#include <QCoroTask>
#include <QFile>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QtTest>
#include <atomic>

using namespace xlsxfix;

// Row and Rows are used as QTest data columns (QTest::addColumn / QFETCH), which needs them
// registered as metatypes.
Q_DECLARE_METATYPE(xlsxfix::Row)
Q_DECLARE_METATYPE(xlsxfix::Rows)

namespace {

// Each override records its arguments first and then forwards to ScriptedDialogs, so the base
// class still appends to its log, consumes fileAnswers and tracks progressOpen as tests expect.
class RecordingDialogs : public ScriptedDialogs {
public:
    // The three arguments of one message() call, kept so tests can check the result dialog's
    // title, body and button.
    struct Shown {
        QString title, text, button;
    };
    // In call order; an empty list is how tests assert that no result dialog appeared.
    QList<Shown> messages;
    // Overwritten on every openFile call, so it holds the extensions of the latest file prompt
    // only.
    QStringList openExtensions;
    // Latest text passed to showProgress; the happy-path test rebuilds the expected log entry from
    // it.
    QString progressText;

    void message(const QString &title, const QString &text, const QString &button) override
    {
        messages << Shown{title, text, button};
        ScriptedDialogs::message(title, text, button);
    }
    QString openFile(const QString &caption, const QStringList &extensions) override
    {
        openExtensions = extensions;
        return ScriptedDialogs::openFile(caption, extensions);
    }
    void showProgress(const QString &text) override
    {
        progressText = text;
        ScriptedDialogs::showProgress(text);
    }
};

// Eight columns A to H in the order the import reads them; the tests expect column G (Stok) never
// to be read, since stored stock is 100 regardless of its value.
const Row kHeader{"Kode", "Nama", "Satuan", "Stok Min", "Modal", "Jual", "Stok", "Kategori"};

// Expected body of the success dialog, e.g. successText(2) gives "Berhasil memasukkan 2 item
// barang." followed by a newline and the fixed second sentence.
QString successText(int count)
{
    return QStringLiteral("Berhasil memasukkan %1 item barang.\nStok awal diset 100 & harga eceran tersimpan "
                          "otomatis.")
        .arg(count);
}

// The table name is pasted into the SQL unquoted, so it is only called with the literal table
// names in this file.
int count(const char *table)
{
    return DatabaseHelper::instance()
        .database()
        .scalar(QStringLiteral("SELECT count(*) FROM ") + QLatin1String(table))
        .toInt();
}

} // namespace

// Holds the tests; m_dialogs is recreated for each test by init/cleanup, so recorded messages and
// log never leak between tests.
class TestExcelImport : public QObject {
    Q_OBJECT

    RecordingDialogs *m_dialogs = nullptr;
    // Numbers the saved workbooks so every save in a run gets a distinct file (barang1.xlsx,
    // barang2.xlsx, ...); never reset between tests.
    int m_n = 0;

    // qFatal stops the whole test run rather than failing one test, because no later check means
    // anything without the file.
    QString save(TestEnv &env, const Workbook &wb)
    {
        const QString p = env.path(QStringLiteral("barang%1.xlsx").arg(++m_n));
        if (!wb.save(p))
            qFatal("cannot write the test workbook");
        return p;
    }

    // A workbook of `n` plain goods rows.
    QString saveGoods(TestEnv &env, int n)
    {
        // Codes run K0 to K(n-1), so every row is distinct; only six columns are written, so no
        // category cell exists.
        Workbook wb;
        Rows rows{kHeader};
        for (int i = 0; i < n; ++i)
            rows << Row{QStringLiteral("K%1").arg(i), "Barang", "pcs", num(1), num(2), num(3)};
        wb.sheet("Barang", rows);
        return save(env, wb);
    }

    // The path must be queued before the import starts, because the import asks for a file first;
    // waitFor runs the event loop until the coroutine ends.
    void importFile(const QString &path)
    {
        m_dialogs->fileAnswers << path;
        QCoro::waitFor(ExcelImportHelper::importExcelBarang());
    }

    // Returns the first stored row for the code, or an empty map when none exists, which cellRules
    // uses to report a missing code; with duplicate codes only one row is seen.
    static QVariantMap goods(const QString &kode)
    {
        const auto rows = DatabaseHelper::instance().database().rawQuery(
            QStringLiteral("SELECT * FROM table_barang WHERE kode_item = ?"), {kode});
        return rows.isEmpty() ? QVariantMap() : rows.first();
    }

    // The shared shape of a refused import: exactly one red snack titled "Error Import" lasting
    // 6000 ms, whose message has the prefix plus a non-empty detail, with no result dialog, the
    // progress dialog closed and both tables empty. Callers compare the exact message themselves
    // afterwards.
    void expectErrorImport(TestEnv &env)
    {
        QCOMPARE(env.snacks.size(), 1);
        QCOMPARE(env.snacks[0].title, QStringLiteral("Error Import"));
        QVERIFY2(env.snacks[0].message.startsWith(QStringLiteral("Terjadi kesalahan: ")),
                 qPrintable(env.snacks[0].message));
        QVERIFY(env.snacks[0].message.size() > QStringLiteral("Terjadi kesalahan: ").size());
        QCOMPARE(env.snacks[0].tone, Tone::Red);
        QCOMPARE(env.snacks[0].durationMs, 6000);
        QVERIFY(m_dialogs->messages.isEmpty());
        QCOMPARE(m_dialogs->progressOpen, 0);
        QCOMPARE(count("table_barang"), 0);
        QCOMPARE(count("table_harga"), 0);
    }

private slots:
    // A new recorder per test gives every test empty messages, log and file answers.
    void init() { m_dialogs = new RecordingDialogs; }
    // The port is cleared before the recorder is deleted so the dialogs port never refers to a
    // freed object.
    void cleanup()
    {
        Dialogs::setPort(nullptr);
        delete m_dialogs;
        m_dialogs = nullptr;
    }

    // The main path: two rows become two goods with one retail price each, stamped with the
    // settings' tenant and device and the clock's time.
    void importsEveryRowWithItsBasePrice()
    {
        TestEnv env;
        Dialogs::setPort(m_dialogs);
        // A fixed clock makes the timestamps exact: 2025-03-02 09:07:05.120 must be stored as
        // "2025-03-02T09:07:05.120", with milliseconds.
        Clock::set(QDateTime(QDate(2025, 3, 2), QTime(9, 7, 5, 120)));
        // The import is expected to copy these settings values onto every goods and price row it
        // writes.
        DatabaseHelper::instance().database().execute(
            QStringLiteral("UPDATE table_pengaturan SET id_tenant = '0899', id_device = '0899-UTAMA'"));

        Workbook wb;
        // The second row gives its figures as text: "24" for minimum stock, inline "Rp 3.000" for
        // cost and "Rp 4.000" for price, expected as 24, 3000 and 4000; its stock cell is absent.
        wb.sheet("Barang", {kHeader,
                            {"BRG-001", "Indomie Goreng", "PCS", num(5), num(2500), num(3000), num(99), "Makanan"},
                            {"BRG-002", "Aqua 600ml", "Botol", "24", inl("Rp 3.000"), "Rp 4.000", none(), "Minuman"}});
        importFile(save(env, wb));

        // On failure the snack texts are printed, so a refused import shows its reason.
        QVERIFY2(env.snacks.isEmpty(), qPrintable(env.snackTexts().join('\n')));
        // The first log entry is the file prompt with its caption; the prompt offers both xlsx and
        // xls.
        QCOMPARE(m_dialogs->log.value(0), QStringLiteral("open:Pilih File Database Barang Klien"));
        QCOMPARE(m_dialogs->openExtensions, (QStringList{"xlsx", "xls"}));
        QCOMPARE(m_dialogs->progressText,
                 QStringLiteral("Sedang mengimpor ribuan data barang...\nMohon tunggu sebentar."));
        // The progress dialog is closed before the result is shown.
        QCOMPARE(m_dialogs->log.mid(1), (QStringList{QStringLiteral("progress:") + m_dialogs->progressText, "hide",
                                                     QStringLiteral("message:Import Berhasil! 🎉")}));
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->messages[0].text, successText(2));
        QCOMPARE(m_dialogs->messages[0].button, QStringLiteral("Mantap"));

        const QVariantMap a = goods("BRG-001");
        QCOMPARE(a.value("nama_barang").toString(), QStringLiteral("Indomie Goreng"));
        QCOMPARE(a.value("satuan_dasar").toString(), QStringLiteral("PCS"));
        // Stored stock is 100 although the cell holds 99, matching the success text's promise that
        // initial stock is set to 100.
        QCOMPARE(a.value("stok").toDouble(), 100.0);
        QCOMPARE(a.value("stok_minimal").toDouble(), 5.0);
        QCOMPARE(a.value("harga_modal").toDouble(), 2500.0);
        QCOMPARE(a.value("kategori").toString(), QStringLiteral("Makanan"));
        QCOMPARE(a.value("status_jual").toInt(), 1);
        QCOMPARE(a.value("is_sync").toInt(), 0);
        QCOMPARE(a.value("id_tenant").toString(), QStringLiteral("0899"));
        QCOMPARE(a.value("id_device").toString(), QStringLiteral("0899-UTAMA"));
        QCOMPARE(a.value("created_at").toString(), QStringLiteral("2025-03-02T09:07:05.120"));
        QCOMPARE(a.value("tipe_item").toString(), QStringLiteral("RETAIL")); // defaults stay
        // Marked changed, so the next upload carries the new goods.
        QCOMPARE(a.value("updated_at").toString(), QStringLiteral("2025-03-02T09:07:05.120"));
        // The goods id must parse as a UUID of the random version.
        QCOMPARE(QUuid::fromString(a.value("id").toString()).version(), QUuid::Random);

        // Ordering by the goods code makes prices[0] belong to BRG-001 and prices[1] to BRG-002.
        const auto prices = DatabaseHelper::instance().database().rawQuery(
            QStringLiteral("SELECT h.* FROM table_harga h JOIN table_barang b ON b.id = h.id_barang "
                           "ORDER BY b.kode_item"));
        QCOMPARE(prices.size(), 2);
        QCOMPARE(prices[0].value("harga_jual").toDouble(), 3000.0);
        QCOMPARE(prices[1].value("harga_jual").toDouble(), 4000.0);
        for (const QVariantMap &p : prices) {
            // The base price is tied to the goods itself (no packaging), for customer type ECER at
            // a minimum quantity of 1.
            QVERIFY(p.value("id_kemasan").isNull());
            QCOMPARE(p.value("tipe_pelanggan").toString(), QStringLiteral("ECER"));
            QCOMPARE(p.value("min_qty").toDouble(), 1.0);
            QCOMPARE(p.value("is_sync").toInt(), 0);
            QCOMPARE(p.value("id_tenant").toString(), QStringLiteral("0899"));
            QCOMPARE(p.value("created_at").toString(), QStringLiteral("2025-03-02T09:07:05.120"));
            // Each price row gets its own id; the check is against the first goods' id only.
            QVERIFY(p.value("id") != a.value("id"));
        }
        const QVariantMap b = goods("BRG-002");
        QCOMPARE(b.value("stok_minimal").toDouble(), 24.0);
        QCOMPARE(b.value("harga_modal").toDouble(), 3000.0);
        // The import writes no packaging rows and no stock history, even though stock is set to
        // 100.
        QCOMPARE(count("table_kemasan"), 0);
        QCOMPARE(count("table_riwayat_stok"), 0);
    }

    // One data row per case with the values expected in the database. The defaults shown by the
    // cases are name "Tanpa Nama", unit "pcs", minimum stock 10, cost and price 0 and category
    // "Umum".
    void cellRules_data()
    {
        QTest::addColumn<Row>("header");
        QTest::addColumn<Row>("row");
        QTest::addColumn<QString>("kode");
        QTest::addColumn<QString>("nama");
        QTest::addColumn<QString>("satuan");
        QTest::addColumn<double>("stokMin");
        QTest::addColumn<double>("modal");
        QTest::addColumn<double>("jual");
        QTest::addColumn<QString>("kategori");

        // A header of only columns A to F, for the cases without a category column.
        const Row six{"Kode", "Nama", "Satuan", "Min", "Modal", "Jual"};
        // Only the code cell exists, so every other field takes its default.
        QTest::newRow("code only") << kHeader << Row{"K1"} << "K1"
                                   << "Tanpa Nama"
                                   << "pcs" << 10.0 << 0.0 << 0.0 << "Umum";
        // Dots group thousands in text: "Rp 12.500", as a shared or an inline string, reads as
        // 12500.
        QTest::newRow("text Rp 12.500") << kHeader << Row{"K1", "Gula", "kg", "3", "Rp 12.500", inl("Rp 12.500")}
                                        << "K1"
                                        << "Gula"
                                        << "kg" << 3.0 << 12500.0 << 12500.0 << "Umum";
        // A numeric cell written as "12500.0" stores the same 12500 as one written 12500.
        QTest::newRow("numeric 12500") << kHeader << Row{"K1", "Gula", "kg", num(3), num(12500), num("12500.0")} << "K1"
                                       << "Gula"
                                       << "kg" << 3.0 << 12500.0 << 12500.0 << "Umum";
        // Dots group and a comma is the decimal mark: "2,5" is 2.5, "1.250,5" is 1250.5, "Rp
        // 2.000,75" is 2000.75.
        QTest::newRow("decimal comma") << kHeader << Row{"K1", "Tali", "m", "2,5", "1.250,5", "Rp 2.000,75"} << "K1"
                                       << "Tali"
                                       << "m" << 2.5 << 1250.5 << 2000.75 << "Umum";
        // The numeric price -500 is stored as 500, while fractional minimum stock and cost stay as
        // they are.
        QTest::newRow("numeric fractions") << kHeader << Row{"K1", "Tali", "m", num(0.5), num(12.5), num(-500)} << "K1"
                                           << "Tali"
                                           << "m" << 0.5 << 12.5 << 500.0 << "Umum";
        // A price drops its minus, as the text "-7.500" does.
        QTest::newRow("negative prices") << kHeader << Row{"K1", "Tali", "m", num(-2), num(-7500), "-7.500"} << "K1"
                                         << "Tali"
                                         << "m" << -2.0 << 7500.0 << 7500.0 << "Umum";
        // 1e12 is accepted in all three figure columns, both as a number and as the grouped text;
        // one more is refused in the hostile cases.
        QTest::newRow("figures at the bound")
            << kHeader << Row{"K1", "Emas", "g", num(1e12), num("1000000000000"), "Rp 1.000.000.000.000"} << "K1"
            << "Emas"
            << "g" << 1e12 << 1e12 << 1e12 << "Umum";
        // A name of exactly 200 characters is kept; 201 is refused further down.
        QTest::newRow("name of 200 characters")
            << kHeader << Row{"K1", inl(QString(200, QLatin1Char('n')))} << "K1" << QString(200, QLatin1Char('n'))
            << "pcs" << 10.0 << 0.0 << 0.0 << "Umum";
        // Text that does not read as a number falls back to the default: "abc" gives minimum stock
        // 10, "gratis" and "-" give 0.
        QTest::newRow("not numbers") << kHeader << Row{"K1", "X", "pcs", "abc", "gratis", str("-")} << "K1"
                                     << "X"
                                     << "pcs" << 10.0 << 0.0 << 0.0 << "Umum";
        // Leading and trailing spaces are trimmed from code, name, unit and category; absent
        // figure cells take their defaults.
        QTest::newRow("trimmed texts") << kHeader
                                       << Row{inl("  K9 "), inl(" Teh Botol "), inl(" Dus "), none(), none(), none(),
                                              none(),       inl(" Minuman ")}
                                       << "K9"
                                       << "Teh Botol"
                                       << "Dus" << 10.0 << 0.0 << 0.0 << "Minuman";
        // A present cell of only spaces trims to an empty string and keeps it, unlike an absent
        // cell, which takes the default "Tanpa Nama", "pcs" or "Umum".
        QTest::newRow("blank name stays empty")
            << kHeader << Row{"K1", inl("   "), inl("  "), none(), none(), none(), none(), inl("   ")} << "K1"
            << ""
            << "" << 10.0 << 0.0 << 0.0 << "";
        // A numeric code is stored as its digits with no decimal part.
        QTest::newRow("numeric code") << kHeader << Row{num("8991234567890"), "Kecap"} << "8991234567890"
                                      << "Kecap"
                                      << "pcs" << 10.0 << 0.0 << 0.0 << "Umum";
        // A typed barcode is a number in a spreadsheet, however the file writes it.
        QTest::newRow("numeric code with a fraction") << kHeader << Row{num("8991234567890.0"), "Kecap"}
                                                      << "8991234567890"
                                                      << "Kecap"
                                                      << "pcs" << 10.0 << 0.0 << 0.0 << "Umum";
        // The exponent form 8.99123456789E+12 is written out in full as 8991234567890.
        QTest::newRow("numeric code as an exponent") << kHeader << Row{num("8.99123456789E+12"), "Kecap"}
                                                     << "8991234567890"
                                                     << "Kecap"
                                                     << "pcs" << 10.0 << 0.0 << 0.0 << "Umum";
        // Past 2^53 a double drops digits; the cell's own text keeps them.
        QTest::newRow("numeric code past 2^53")
            << kHeader << Row{num("12345678901234567"), "Kecap"} << "12345678901234567"
            << "Kecap"
            << "pcs" << 10.0 << 0.0 << 0.0 << "Umum";
        // The 24 digits are kept exactly as the cell's text holds them.
        QTest::newRow("numeric code past 64 bits")
            << kHeader << Row{num("123456789012345678901234"), "Kecap"} << "123456789012345678901234"
            << "Kecap"
            << "pcs" << 10.0 << 0.0 << 0.0 << "Umum";
        // 1E7 becomes the digits 10000000.
        QTest::newRow("numeric code 1E7") << kHeader << Row{num("1E7"), "Paku"} << "10000000"
                                          << "Paku"
                                          << "pcs" << 10.0 << 0.0 << 0.0 << "Umum";
        // A text cell keeps its leading zeros, since it is never read as a number.
        QTest::newRow("code of leading zeros as text") << kHeader << Row{"000123", "Paku"} << "000123"
                                                       << "Paku"
                                                       << "pcs" << 10.0 << 0.0 << 0.0 << "Umum";
        // Counted in characters: an emoji is one.
        QTest::newRow("texts of emoji at their bounds")
            << kHeader
            << Row{inl(QString("🍜").repeated(64)), inl(QString("🍜").repeated(200)), inl(QString("📦").repeated(32)),
                   none(), none(), none(), none(), inl(QString("🍱").repeated(64))}
            << QString("🍜").repeated(64) << QString("🍜").repeated(200) << QString("📦").repeated(32) << 10.0 << 0.0
            << 0.0 << QString("🍱").repeated(64);
        // A numeric code with a real fraction keeps it: 12.5 stays "12.5".
        QTest::newRow("real code") << kHeader << Row{num("12.5"), "Paku"} << "12.5"
                                   << "Paku"
                                   << "pcs" << 10.0 << 0.0 << 0.0 << "Umum";
        // The boolean true cell in the name column is stored as the text "true".
        QTest::newRow("bool and formula texts") << kHeader << Row{str("F-1"), boolean(true), str("ons")} << "F-1"
                                                << "true"
                                                << "ons" << 10.0 << 0.0 << 0.0 << "Umum";
        // With no column H the category is "Umum".
        QTest::newRow("six columns: no category") << six << Row{"K1", "Sabun", "pcs", num(2), num(3), num(4)} << "K1"
                                                  << "Sabun"
                                                  << "pcs" << 2.0 << 3.0 << 4.0 << "Umum";
        // The seventh column's 777 changes nothing stored, and without column H the category is
        // again "Umum".
        QTest::newRow("seven columns: G not read, no H")
            << (six + Row{"Stok"}) << Row{"K1", "Sabun", "pcs", num(2), num(3), num(4), num(777)} << "K1"
            << "Sabun"
            << "pcs" << 2.0 << 3.0 << 4.0 << "Umum";
    }
    // QTEST compares each stored value against the data column of that name.
    void cellRules()
    {
        QFETCH(Row, header);
        QFETCH(Row, row);
        QFETCH(QString, kode);
        TestEnv env;
        Dialogs::setPort(m_dialogs);
        Workbook wb;
        wb.sheet("Barang", {header, row});
        importFile(save(env, wb));

        QVERIFY2(env.snacks.isEmpty(), qPrintable(env.snackTexts().join('\n')));
        QCOMPARE(m_dialogs->messages.value(0).text, successText(1));
        const QVariantMap g = goods(kode);
        QVERIFY2(!g.isEmpty(), qPrintable(kode));
        QTEST(g.value("nama_barang").toString(), "nama");
        QTEST(g.value("satuan_dasar").toString(), "satuan");
        QTEST(g.value("stok_minimal").toDouble(), "stokMin");
        QTEST(g.value("harga_modal").toDouble(), "modal");
        QTEST(g.value("kategori").toString(), "kategori");
        QCOMPARE(g.value("stok").toDouble(), 100.0);
        // The sale price lives in table_harga, found by the stored goods id.
        const double jual =
            DatabaseHelper::instance()
                .database()
                .scalar(QStringLiteral("SELECT harga_jual FROM table_harga WHERE id_barang = ?"), {g.value("id")})
                .toDouble();
        QTEST(jual, "jual");
    }

    // Each text column is bounded by what a shop types into it, so a workbook reusing one
    // long shared string in every row cannot fill the file: the row is named, nothing is kept.
    void textsOverTheirBoundRefuseTheImport_data()
    {
        // Zero-based cell index in the row: 0, 1, 2 and 7 are columns A, B, C and H.
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("bound");
        // The column's name as the refusal message writes it.
        QTest::addColumn<QString>("kolom");
        QTest::newRow("code") << 0 << 64 << "kode item";
        QTest::newRow("name") << 1 << 200 << "nama barang";
        QTest::newRow("unit") << 2 << 32 << "satuan";
        QTest::newRow("category") << 7 << 64 << "kategori";
    }
    void textsOverTheirBoundRefuseTheImport()
    {
        QFETCH(int, column);
        QFETCH(int, bound);
        QFETCH(QString, kolom);
        // The bound is run with an ASCII letter and with an emoji, which is one character but two
        // UTF-16 units; 64 emoji codes pass and the 65-emoji row is refused.
        for (const QString &unit : {QStringLiteral("x"), QStringLiteral("🍜")}) {
            TestEnv env;
            Dialogs::setPort(m_dialogs);
            // The recorder is shared by both loop passes, so messages from the first pass are
            // cleared before the second.
            m_dialogs->messages.clear();
            // Every row reuses one shared string; the third row's is one character too long.
            Rows rows{kHeader};
            for (int i = 0; i < 5; ++i) {
                Row r{QStringLiteral("K%1").arg(i), "Barang", "pcs", num(1), num(2), num(3), none(), "Umum"};
                // i == 2 is the third data row; with the header on sheet row 1 it sits on sheet
                // row 4, hence "Baris 4" in the message.
                r[column] = unit.repeated(i == 2 ? bound + 1 : bound);
                rows << r;
            }
            Workbook wb;
            wb.sheet("Barang", rows);
            importFile(save(env, wb));
            expectErrorImport(env);
            QCOMPARE(env.snacks[0].message, QStringLiteral("Terjadi kesalahan: Baris 4: %1 lebih dari %2 karakter.")
                                                .arg(kolom)
                                                .arg(bound));
        }
    }

    // Codes as the cells hold them, found at the till by the digits a scanner sends.
    void numericCodesScanAtTheTill()
    {
        TestEnv env;
        Dialogs::setPort(m_dialogs);
        Workbook wb;
        wb.sheet("Barang", {kHeader,
                            {num("8991234567890"), "Kecap", "pcs", num(1), num(2), num(3000)},
                            {num("8991234567891.0"), "Saus", "pcs", num(1), num(2), num(4000)},
                            {num("1E7"), "Paku", "pcs", num(1), num(2), num(500)}});
        importFile(save(env, wb));
        QCOMPARE(m_dialogs->messages.value(0).text, successText(3));
        // The till controller is registered fresh in this test's environment and searched by each
        // scan.
        auto *till = Registry::put<PosController>();
        for (const auto &[scan, nama] : {std::pair{"8991234567890", "Kecap"}, std::pair{"8991234567891", "Saus"},
                                         std::pair{"10000000", "Paku"}}) {
            till->searchProduct(QString::fromLatin1(scan));
            const auto rows = till->searchResults.get().semua();
            // Exactly one match per scan, so the code is neither missing nor stored twice.
            QVERIFY2(rows.size() == 1, scan);
            QCOMPARE(rows[0].value("nama_barang").toString(), QString::fromUtf8(nama));
        }
    }

    // The card's Batal, pressed while the workbook is read or while its rows are written:
    // nothing is kept and the owner is told so.
    void batalStoresNothing_data()
    {
        // false presses Batal as soon as the progress dialog shows; true presses it after 20 price
        // inserts have reached the writer.
        QTest::addColumn<bool>("whileWriting");
        QTest::newRow("while reading") << false;
        QTest::newRow("while writing") << true;
    }
    // With 50 rows and Batal pressed, nothing is stored, no result dialog appears, the progress
    // dialog is closed and one snack reports the cancellation.
    void batalStoresNothing()
    {
        QFETCH(bool, whileWriting);
        TestEnv env;
        Dialogs::setPort(m_dialogs);
        const QString path = saveGoods(env, 50);
        DatabaseHelper::instance().database();
        int inserts = 0;
        if (whileWriting) {
            // Batal is pressed from inside the writer's hook at the 20th price insert, so 19 goods
            // already went through before it; the empty tables afterwards show that those writes
            // are undone.
            PenulisLatar::instance().hookUji = [&](const QString &sql) {
                if (sql.startsWith(QLatin1String("INSERT OR REPLACE INTO table_harga")) && ++inserts == 20)
                    m_dialogs->batalProgress();
            };
        } else {
            // Pressed before any row is written, so the insert counter must stay at 0.
            m_dialogs->onProgressShown = [&] { m_dialogs->batalProgress(); };
        }
        importFile(path);
        // The hook captures locals by reference and the writer is a singleton, so it is cleared
        // before those locals go out of scope.
        PenulisLatar::instance().hookUji = {};
        // snackTexts gives "title|message" per snack.
        QCOMPARE(env.snackTexts(), QStringList{"Impor Dibatalkan|Tidak ada barang yang disimpan."});
        QVERIFY(m_dialogs->messages.isEmpty());
        QCOMPARE(m_dialogs->progressOpen, 0);
        QCOMPARE(count("table_barang"), 0);
        QCOMPARE(count("table_harga"), 0);
        // Exactly 20 means no further price insert reached the writer after the cancel.
        QCOMPARE(inserts, whileWriting ? 20 : 0);
    }

    // Rows without a code cell, including a wholly empty row, are skipped without error; the
    // import still succeeds with a count of 0.
    void rowsWithoutCodeAreSkipped()
    {
        TestEnv env;
        Dialogs::setPort(m_dialogs);
        Workbook wb;
        wb.sheet("Barang", {kHeader, {none(), "Tanpa kode", "pcs", num(1), num(2), num(3)}, {}, {none(), "Lagi"}});
        importFile(save(env, wb));

        QVERIFY(env.snacks.isEmpty());
        QCOMPARE(m_dialogs->messages.value(0).title, QStringLiteral("Import Berhasil! 🎉"));
        QCOMPARE(m_dialogs->messages.value(0).text, successText(0));
        QCOMPARE(count("table_barang"), 0);
    }

    // A first sheet with no data rows, whether only a header or nothing, is refused even though
    // the second sheet holds rows.
    void sheetWithoutDataRows_data()
    {
        QTest::addColumn<Rows>("rows");
        QTest::newRow("header only") << Rows{kHeader};
        QTest::newRow("nothing at all") << Rows{};
    }
    void sheetWithoutDataRows()
    {
        QFETCH(Rows, rows);
        TestEnv env;
        Dialogs::setPort(m_dialogs);
        Workbook wb;
        wb.sheet("Barang", rows).sheet("Lain", {kHeader, {"K1"}, {"K2"}});
        importFile(save(env, wb));

        // This refusal uses its own "Gagal" title rather than the "Error Import" form.
        QCOMPARE(env.snackTexts(), QStringList{"Gagal|File Excel kosong atau format tidak sesuai."});
        QCOMPARE(env.snacks[0].tone, Tone::Red);
        QCOMPARE(m_dialogs->progressOpen, 0);
        // The progress dialog was opened and its last action was to be hidden before the snack.
        QCOMPARE(m_dialogs->log.last(), QStringLiteral("hide"));
        QVERIFY(m_dialogs->messages.isEmpty());
        QCOMPARE(count("table_barang"), 0);
    }

    // Only the first sheet in the workbook's order is read; its file numbering is reversed, so
    // reading the part named sheet1.xml would import the three KEDUA rows instead.
    void onlyTheFirstSheetIsRead()
    {
        TestEnv env;
        Dialogs::setPort(m_dialogs);
        Workbook wb;
        wb.reverseFileNumbers = true; // the first sheet is not sheet1.xml
        wb.sheet("Barang", {kHeader, {"PERTAMA", "Satu"}})
            .sheet("Arsip", {kHeader, {"KEDUA-1"}, {"KEDUA-2"}, {"KEDUA-3"}});
        importFile(save(env, wb));

        QCOMPARE(m_dialogs->messages.value(0).text, successText(1));
        QCOMPARE(count("table_barang"), 1);
        QCOMPARE(goods("PERTAMA").value("nama_barang").toString(), QStringLiteral("Satu"));
    }

    // There is no check for duplicate codes: a second run of the same file adds both goods again
    // with new ids, giving 4 distinct goods ids and 4 distinct price ids.
    void importingTwiceAddsTheGoodsTwice()
    {
        TestEnv env;
        Dialogs::setPort(m_dialogs);
        Workbook wb;
        wb.sheet("Barang", {kHeader, {"K1", "Kopi"}, {"K2", "Teh"}});
        const QString path = save(env, wb);
        importFile(path);
        importFile(path);

        QCOMPARE(m_dialogs->messages.size(), 2);
        QCOMPARE(m_dialogs->messages[1].text, successText(2));
        Database &db = DatabaseHelper::instance().database();
        QCOMPARE(db.scalar("SELECT count(*) FROM table_barang WHERE kode_item = 'K1'").toInt(), 2);
        QCOMPARE(db.scalar("SELECT count(DISTINCT id) FROM table_barang").toInt(), 4);
        QCOMPARE(db.scalar("SELECT count(DISTINCT id) FROM table_harga").toInt(), 4);
    }

    // An open product list must pick up the new goods after an import.
    void openProductListShowsTheNewGoods()
    {
        TestEnv env;
        Dialogs::setPort(m_dialogs);
        auto *products = Registry::put<ProductController>();
        QCOMPARE(products->daftarBarang.rowCount(), 0);
        Workbook wb;
        wb.sheet("Barang", {kHeader, {"K1", "Kopi"}, {"K2", "Teh"}});
        importFile(save(env, wb));
        // QTRY_COMPARE keeps running the event loop until the count matches or it times out, so a
        // refresh that arrives through queued events is still seen.
        QTRY_COMPARE(products->daftarBarang.rowCount(), 2);
    }

    // No path is queued for the file prompt; the expectation is that the import stops after the
    // prompt with nothing else logged and no snack.
    void cancelledFileChoice()
    {
        TestEnv env;
        Dialogs::setPort(m_dialogs);
        QCoro::waitFor(ExcelImportHelper::importExcelBarang());
        QCOMPARE(m_dialogs->log, QStringList{"open:Pilih File Database Barang Klien"});
        QVERIFY(env.snacks.isEmpty());
    }

    // A sheet with only five columns is refused as an error import, storing nothing.
    void narrowSheetStoresNothing()
    {
        TestEnv env;
        Dialogs::setPort(m_dialogs);
        Workbook wb;
        wb.sheet("Barang", {{"Kode", "Nama", "Satuan", "Min", "Modal"}, {"K1", "A", "pcs", num(1), num(2)}});
        importFile(save(env, wb));
        expectErrorImport(env);
    }

    // The 40th price insert throws a DbError inside the writer; the thrown text must reach the
    // snack, and no row of the 39 before it may remain.
    void databaseFailureRollsBackEveryRow()
    {
        TestEnv env;
        Dialogs::setPort(m_dialogs);
        const QString path = saveGoods(env, 50);
        DatabaseHelper::instance().database();
        int inserts = 0;
        // The rows are written through the background writer, which takes its own hook.
        PenulisLatar::instance().hookUji = [&](const QString &sql) {
            if (sql.startsWith(QLatin1String("INSERT OR REPLACE INTO table_harga")) && ++inserts == 40)
                throw DbError(QStringLiteral("disk I/O error"));
        };
        importFile(path);
        PenulisLatar::instance().hookUji = {};
        expectErrorImport(env);
        QCOMPARE(env.snacks[0].message, QStringLiteral("Terjadi kesalahan: disk I/O error"));
    }

    void brokenFilesStoreNothing_data()
    {
        // Each case damages the file in its own way, and every case must end as an error import
        // with nothing stored.
        QTest::addColumn<QString>("kind");
        QTest::newRow("old .xls file") << "xls";
        QTest::newRow("zip bomb") << "bomb";
        QTest::newRow("malformed sheet xml") << "xml";
        QTest::newRow("truncated workbook") << "truncated";
        QTest::newRow("file vanished") << "missing";
    }
    void brokenFilesStoreNothing()
    {
        QFETCH(QString, kind);
        TestEnv env;
        Dialogs::setPort(m_dialogs);
        Workbook wb;
        Rows rows{kHeader};
        // 300 rows make the sheet long enough to have a row 200 for the malformed case, so the
        // damage lies well after good rows.
        for (int i = 0; i < 300; ++i)
            rows << Row{QStringLiteral("K%1").arg(i), "Barang", "pcs", num(1), num(2), num(3)};
        wb.sheet("Barang", rows);
        QString path = env.path(QStringLiteral("rusak.") + (kind == "xls" ? "xls" : "xlsx"));
        if (kind == "xls") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // A file named .xls that holds only this fixed header and 4096 zero bytes.
            f.write(QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(4096, '\0'));
        } else {
            if (kind == "bomb") {
                // The generated sheet part is left out and a raw entry of deflated data is stored
                // under the same name instead.
                wb.dropParts << wb.sheetFile(0);
                wb.rawEntries << RawEntry{wb.sheetFile(0), deflateRaw(QByteArray(4096, '<')), 0, 4000000000ULL};
            } else if (kind == "xml") {
                QByteArray xml = wb.build().value(wb.sheetFile(0));
                // An unclosed cell is placed inside row 200, so the XML turns malformed only after
                // 199 good rows.
                xml.replace("</row><row r=\"200\">", "</row><row r=\"200\"><c r=\"A200\"><v>1</v></row>");
                wb.parts.insert(wb.sheetFile(0), xml);
            }
            QVERIFY(wb.save(path));
            if (kind == "truncated") {
                QFile f(path);
                QVERIFY(f.open(QIODevice::ReadWrite));
                // Cutting the last 200 bytes damages the end of the zip file.
                QVERIFY(f.resize(f.size() - 200));
            } else if (kind == "missing") {
                // The dialog still answers with this path, but the file is gone when the import
                // opens it.
                QFile::remove(path);
            }
        }
        importFile(path);
        expectErrorImport(env);
    }

    // 2000 rows, so the import lasts long enough for the event loop check to matter.
    void windowKeepsWorkingDuringTheImport()
    {
        TestEnv env;
        Dialogs::setPort(m_dialogs);
        Workbook wb;
        Rows rows{kHeader};
        for (int i = 0; i < 2000; ++i)
            rows << Row{
                QStringLiteral("K%1").arg(i), QStringLiteral("Barang %1").arg(i), "pcs", num(1), num(2), num(3)};
        wb.sheet("Barang", rows);
        const QString path = save(env, wb);
        // A timer started when the progress dialog opens must run before the import ends:
        // the event loop (and with it the dialog's painting) is not starved.
        bool ranDuringImport = false;
        m_dialogs->onProgressShown = [&] {
            // The zero-delay timer fires on the next event-loop turn; it records true only if that
            // turn comes while the progress dialog is still open.
            QTimer::singleShot(0, [&] { ranDuringImport = m_dialogs->progressOpen > 0; });
        };
        importFile(path);
        QVERIFY(ranDuringImport);
        // The import still completes with all 2000 rows.
        QCOMPARE(m_dialogs->messages.value(0).text, successText(2000));
    }

    // Only one import may run at a time; a start while one runs is refused without prompting for a
    // file.
    void secondImportWhileOneRunsIsRefused()
    {
        TestEnv env;
        Dialogs::setPort(m_dialogs);
        Workbook wb;
        wb.sheet("Barang", {kHeader, {"K1", "Kopi"}, {"K2", "Teh"}});
        const QString path = save(env, wb);
        // Two answers are queued; the single "open:" log entry afterwards shows the second start
        // never took one.
        m_dialogs->fileAnswers << path << path;
        // A second start while the first shows its progress (and reads) asks for no file and
        // ends at once; the first goes on to its own result.
        bool secondEndedAtOnce = false;
        m_dialogs->onProgressShown = [&] {
            // The running flag is already set by the time the progress dialog shows.
            QVERIFY(ExcelImportHelper::sedangMengimpor());
            // isReady right after the call means the second task finished without suspending.
            secondEndedAtOnce = ExcelImportHelper::importExcelBarang().isReady();
        };
        QCoro::Task<> first = ExcelImportHelper::importExcelBarang();
        QCoro::waitFor(first);
        // Cleared so the later importFile does not start another nested import from its progress
        // dialog.
        m_dialogs->onProgressShown = nullptr;
        QVERIFY(secondEndedAtOnce);
        // The flag is cleared once the first import has ended.
        QVERIFY(!ExcelImportHelper::sedangMengimpor());
        QCOMPARE(m_dialogs->log.filter(QStringLiteral("open:")).size(), 1);
        QCOMPARE(count("table_barang"), 2);
        QCOMPARE(m_dialogs->messages.size(), 1);
        QCOMPARE(m_dialogs->messages.value(0).text, successText(2));

        // Once it has ended, the next import runs.
        importFile(path);
        QCOMPARE(count("table_barang"), 4);
    }

    // Every bound of the reader and of the rows, each aimed at by a workbook of its own: the
    // refusal is Indonesian, names the row where there is one, and nothing of the good row
    // before it is stored.
    void hostileWorkbooksStoreNothing_data()
    {
        // row3 is the sheet's third row, after the header and a good K1 row; part, from and to
        // replace the first match of from in that generated part, and message is the expected
        // detail after the snack prefix.
        QTest::addColumn<Row>("row3");
        QTest::addColumn<QString>("part");
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<QString>("message");

        // "Gula" is inline, so its <is> markup appears in the sheet XML for the cell-nesting case
        // to replace.
        const Row plain{"K2", inl("Gula"), "pcs", num(1), num(2), num(3)};
        const QString sheet = QStringLiteral("xl/worksheets/sheet1.xml");
        // deep(tag, n) opens n tags and then closes them, so its elements nest n levels deep.
        const auto deep = [](const char *tag, int n) {
            const QByteArray t(tag);
            return QByteArray("<" + t + ">").repeated(n) + QByteArray("</" + t + ">").repeated(n);
        };
        // The limit is 64 levels, and the message names the part where it was exceeded.
        const QString terlaluDalam = QStringLiteral("Bagian %1 bersarang terlalu dalam (lebih dari 64 tingkat).");
        QTest::newRow("nesting in the sheet")
            << plain << sheet << QByteArray("<row r=\"3\">") << QByteArray("<row r=\"3\">" + deep("x", 1000000))
            << terlaluDalam.arg(sheet);
        // worksheet, sheetData and row already take levels 1 to 3, so 62 more tags reach level 65,
        // one over 64.
        QTest::newRow("nesting just over the bound")
            << plain << sheet << QByteArray("<row r=\"3\">") << QByteArray("<row r=\"3\">" + deep("x", 62))
            << terlaluDalam.arg(sheet);
        // Replaces B3's inline string body with 100000 nested r elements.
        QTest::newRow("nesting in a cell")
            << plain << sheet << QByteArray("<is><t xml:space=\"preserve\">Gula</t></is>")
            << QByteArray("<is>" + deep("r", 100000) + "</is>") << terlaluDalam.arg(sheet);
        // The nesting is put before the sheet list, so it is met while the workbook part is read.
        QTest::newRow("nesting in workbook.xml")
            << plain << "xl/workbook.xml" << QByteArray("<sheets>") << QByteArray(deep("x", 100000) + "<sheets>")
            << terlaluDalam.arg("xl/workbook.xml");
        // The first shared string entry gets 100000 nested r elements.
        QTest::newRow("nesting in sharedStrings")
            << Row{"K2", "Gula"} << "xl/sharedStrings.xml" << QByteArray("<si>")
            << QByteArray("<si>" + deep("r", 100000)) << terlaluDalam.arg("xl/sharedStrings.xml");
        // 6000001 empty elements added at the end of the sheet data exceed the element count
        // limit.
        QTest::newRow("millions of elements")
            << plain << sheet << QByteArray("</sheetData>") << QByteArray("<x/>").repeated(6000001) + "</sheetData>"
            << QStringLiteral("Bagian %1 berisi terlalu banyak elemen.").arg(sheet);
        // 40000 characters in one inline cell are over the 32,767-character cell limit; the
        // refusal names both row and cell.
        QTest::newRow("huge name in a cell")
            << Row{"K2", inl(QString(40000, QLatin1Char('n')))} << sheet << QByteArray() << QByteArray()
            << QStringLiteral("Baris 3, sel B3: teks lebih dari 32.767 karakter.");
        // 12000 runs of 1000 characters make one shared string of 12,000,000 characters; "ke-13"
        // matches its place counting texts in first-appearance order: eight header texts, K1, Teh,
        // pcs, K2, then this one.
        QTest::newRow("huge shared name in many runs")
            << Row{"K2", "NAMA-PANJANG"} << "xl/sharedStrings.xml"
            << QByteArray("<si><t xml:space=\"preserve\">NAMA-PANJANG</t></si>")
            << QByteArray("<si>" + QByteArray("<r><t>" + QByteArray(1000, 'n') + "</t></r>").repeated(12000) + "</si>")
            << QStringLiteral("Teks bersama ke-13 berisi teks lebih dari 32.767 karakter.");
        // One character over the 200 bound that cellRules shows is accepted.
        QTest::newRow("name of 201 characters")
            << Row{"K2", inl(QString(201, QLatin1Char('n')))} << sheet << QByteArray() << QByteArray()
            << QStringLiteral("Baris 3: nama barang lebih dari 200 karakter.");
        // All three figures share the 1,000,000,000,000 bound, and the message names the field
        // that broke it.
        const QString diLuar = QStringLiteral("Baris 3: %1 di luar batas (lebih dari 1.000.000.000.000).");
        QTest::newRow("price 1e300") << Row{"K2", "Gula", "pcs", num(1), num(2), num("1e300")} << sheet << QByteArray()
                                     << QByteArray() << diLuar.arg("harga jual");
        // A cost of -1e300 is refused; the lost minus on prices does not let a huge negative
        // through.
        QTest::newRow("price -1e300") << Row{"K2", "Gula", "pcs", num(1), num("-1e300"), num(3)} << sheet
                                      << QByteArray() << QByteArray() << diLuar.arg("harga modal");
        // 1000000000001 is one over the bound that 1e12 meets in cellRules.
        QTest::newRow("price just over the bound") << Row{"K2", "Gula", "pcs", num(1), num(2), num("1000000000001")}
                                                   << sheet << QByteArray() << QByteArray() << diLuar.arg("harga jual");
        // Read as grouped text this is 99,999,999,999,999, far over the bound.
        QTest::newRow("absurd price text") << Row{"K2", "Gula", "pcs", num(1), "Rp 99.999.999.999.999", num(3)} << sheet
                                           << QByteArray() << QByteArray() << diLuar.arg("harga modal");
        QTest::newRow("minimum stock 1e13") << Row{"K2", "Gula", "pcs", num(1e13), num(2), num(3)} << sheet
                                            << QByteArray() << QByteArray() << diLuar.arg("stok minimal");
        // Minimum stock keeps its minus, so the bound holds on both sides.
        QTest::newRow("minimum stock -1e13") << Row{"K2", "Gula", "pcs", num(-1e13), num(2), num(3)} << sheet
                                             << QByteArray() << QByteArray() << diLuar.arg("stok minimal");
        // 1e309 does not fit a double, so cell F3 is reported as an invalid number rather than out
        // of range.
        QTest::newRow("number beyond a double")
            << Row{"K2", "Gula", "pcs", num(1), num(2), num("1e309")} << sheet << QByteArray() << QByteArray()
            << QStringLiteral("Sel F3: angka tidak valid.");
    }
    // Builds the workbook, applies the byte replacement when one is given, and expects an error
    // import carrying exactly the given message.
    void hostileWorkbooksStoreNothing()
    {
        QFETCH(Row, row3);
        QFETCH(QString, part);
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(QString, message);
        TestEnv env;
        Dialogs::setPort(m_dialogs);
        Workbook wb;
        wb.sheet("Barang", {kHeader, {"K1", "Teh", "pcs", num(1), num(2), num(3)}, row3});
        // An empty from means the row3 cells alone break a bound and the XML stays as generated.
        if (!from.isEmpty()) {
            QByteArray xml = wb.build().value(part);
            QVERIFY2(xml.contains(from), from.constData());
            // Only the first match is replaced, so a cell or tag appearing more than once is
            // changed in one place.
            xml.replace(xml.indexOf(from), from.size(), to);
            wb.parts.insert(part, xml);
        }
        importFile(save(env, wb));
        expectErrorImport(env);
        // If the shared checks failed, snacks[0] may not exist, so the message comparison is
        // skipped.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(env.snacks[0].message, QStringLiteral("Terjadi kesalahan: ") + message);
    }

    // The rows go in through the background writer, off the window's thread: while a batch is
    // written the window runs and reads the file, and sees none of its rows before it commits.
    void rowsAreWrittenOffTheWindowsThread()
    {
        TestEnv env;
        Dialogs::setPort(m_dialogs);
        // 300 goods give 300 goods inserts and 300 price inserts, so the 300th INSERT OR REPLACE
        // is halfway.
        const QString path = saveGoods(env, 300);
        DatabaseHelper::instance().database();
        QThread *window = QThread::currentThread();
        std::atomic<int> onWindowThread{0};
        std::atomic<int> inserts{0};
        QSemaphore windowRan;
        std::atomic<bool> windowRanInTime{false};
        // Counts every INSERT OR REPLACE and how many ran on the window's thread; any on that
        // thread fail the test.
        PenulisLatar::instance().hookUji = [&](const QString &sql) {
            if (!sql.startsWith(QLatin1String("INSERT OR REPLACE")))
                return;
            if (QThread::currentThread() == window)
                ++onWindowThread;
            // Halfway through, the write waits until the window's thread has done a turn.
            if (++inserts == 300)
                windowRanInTime = windowRan.tryAcquire(1, 10000);
        };
        // -1 marks that the poll has not read the table yet, so it reads only once.
        int seenDuringWrite = -1;
        QTimer poll;
        poll.setInterval(1);
        // Runs on the window's thread; when the writer has reached the 300th insert it reads the
        // goods count, still uncommitted, and releases the waiting writer.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (inserts.load() >= 300 && seenDuringWrite < 0) {
                seenDuringWrite = count("table_barang");
                windowRan.release();
            }
        });
        // A 1 ms interval lets the poll react soon after the writer starts waiting.
        poll.start();
        importFile(path);
        poll.stop();
        PenulisLatar::instance().hookUji = {};
        // On the code before, every insert ran on the window's thread and no turn came.
        QCOMPARE(onWindowThread.load(), 0);
        // The writer was released within its 10 seconds, so the window's thread took a turn while
        // the batch was written.
        QVERIFY(windowRanInTime.load());
        // 0 means the read during the write saw none of the batch's rows.
        QCOMPARE(seenDuringWrite, 0);
        QCOMPARE(m_dialogs->messages.value(0).text, successText(300));
        // After commit all 300 rows are present and the success count agrees.
        QCOMPARE(count("table_barang"), 300);
    }

    // parseAngkaTeks reads dots as grouping and a comma as the decimal mark and skips the Rp
    // symbol; text with no digits, a lone comma or two commas gives no value.
    void readingTextNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::newRow("grouped") << "12.500" << true << 12500.0;
        QTest::newRow("with symbol") << "Rp 12.500" << true << 12500.0;
        QTest::newRow("decimal comma") << "2,5" << true << 2.5;
        QTest::newRow("both") << "Rp1.234.567,25" << true << 1234567.25;
        QTest::newRow("plain") << "40" << true << 40.0;
        QTest::newRow("letters only") << "abc" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("comma only") << "," << false << 0.0;
        QTest::newRow("two commas") << "1,2,3" << false << 0.0;
    }
    void readingTextNumbers()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        // An empty optional stands for unreadable text; the value is only compared when one is
        // expected.
        const std::optional<double> v = ExcelImportHelper::parseAngkaTeks(text);
        QCOMPARE(v.has_value(), ok);
        if (ok)
            QTEST(*v, "value");
    }
};

// Runs the tests under a non-GUI application, which still provides the event loop the timers and
// coroutines use.
QTEST_GUILESS_MAIN(TestExcelImport)
#include "test_excel_import.moc"
