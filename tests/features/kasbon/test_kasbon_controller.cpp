/*
 * Tests the kasbon controller: the helpers that lay out fixed-width lines, write amounts and turn
 * typed numbers into WA numbers, the line heads of the receipt builder, loading the customers who
 * owe something, and the repayment path from the typed amount through the database write to the
 * chosen proof. ScriptedUi answers the controller's dialogs and logs each call, so a test can
 * check which dialogs ran and in what order. gagalkan injects database failures on both the
 * window's connection and the background writer, and cleanup clears them and the fixed Clock after
 * every test. Printing runs against FakeBluetoothPrinter, whose log records permissions, listing,
 * connect, write and disconnect in the order they happen.
 */
#include "../member/member_fixture.h"
#include "features/kasbon/controllers/kasbon_controller.h"
#include "platform/bluetooth_printer.h"
#include "core/database/penulis_latar.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/url_launcher.h"
#include "test_env.h"

#include <QRegularExpression>
#include <QUrlQuery>
#include <QCoroTask>
#include <QtTest>

using namespace MemberFixture;

namespace {
// The dialogs of the book, answered by the test.
class ScriptedUi : public KasbonController::Ui {
public:
    // nota is the answer given when the proof choice is asked, skip by default. An empty printer
    // means no printer was chosen. offered keeps the last device list shown.
    KasbonController::Nota nota = KasbonController::Nota::Lewati;
    std::optional<QString> printer;
    QList<BluetoothDevice> offered;
    QStringList log;

    void tutupDialogBayar() override { log << "tutup"; }
    KasbonController::Nota pilihNota() override
    {
        log << "nota";
        return nota;
    }
    // Records what the chooser was offered, so a failed listing shows up as an empty list.
    std::optional<QString> pilihPrinter(const QList<BluetoothDevice> &devices) override
    {
        log << "printer";
        offered = devices;
        return printer;
    }
};

// On the window's connection and on the background writer's, which stores the changes.
void gagalkan(const QString &sqlPart)
{
    // Throws for any statement containing the fragment. INSERT therefore hits every insert, and a
    // table name hits reads as well as writes.
    const auto gagal = [sqlPart](const QString &sql) {
        if (sql.contains(sqlPart))
            throw DbError("disk penuh");
    };
    db().beforeStatement = gagal;
    PenulisLatar::instance().hookUji = gagal;
}

void pulihkan()
{
    // Also called from cleanup, so a failing test cannot leave the hooks throwing into the next
    // one.
    db().beforeStatement = nullptr;
    PenulisLatar::instance().hookUji = nullptr;
}

void profil(const QVariant &nama, const QVariant &alamat, const QVariant &noWa, const QVariant &pesan)
{
    // Replaces the settings with a single row. QVariant() stores NULL, which shopProfileDefaults
    // uses to reach the defaults.
    db().execute("DELETE FROM table_pengaturan");
    db().insert("table_pengaturan", {{"id", "1"},
                                     {"id_tenant", "T"},
                                     {"id_device", "T-UTAMA"},
                                     {"nama_toko", nama},
                                     {"alamat_toko", alamat},
                                     {"no_wa_toko", noWa},
                                     {"pesan_struk", pesan}});
}

QStringList namaDari(const QList<QVariantMap> &rows)
{
    QStringList out;
    for (const QVariantMap &r : rows)
        out << r.value("nama_member").toString();
    return out;
}

// The lines of a receipt, with the style each one was printed in ("B|" bold, "P|" plain,
// "" for a bare line feed).
QStringList barisStruk(const QByteArray &bytes)
{
    QStringList out;
    // The 9-byte head that Builder::text puts in front of every plain line, as escPosPieces
    // asserts. The bold head differs only in its last byte.
    const QByteArray plain = QByteArray("\x1b\x61\x00\x1d\x21\x00\x1b\x45\x00", 9);
    const QByteArray bold = QByteArray("\x1b\x61\x00\x1d\x21\x00\x1b\x45\x01", 9);
    int i = 0;
    while (i < bytes.size()) {
        // A bare line feed is a blank receipt line and is recorded as an empty string.
        if (bytes.at(i) == '\n') {
            out << QString();
            ++i;
            continue;
        }
        const QByteArray head = bytes.mid(i, 9);
        // Any other byte where a head should start ends the parse with a marker giving the offset,
        // so the list comparison fails at that place.
        if (head != plain && head != bold)
            return out << QStringLiteral("?? unexpected bytes at %1").arg(i);
        const int end = bytes.indexOf('\n', i + 9);
        // Takes the text between the head and the next line feed, read as Latin-1. Each byte is
        // then one character, and size counts printed columns.
        out << (head == bold ? "B|" : "P|") + QString::fromLatin1(bytes.mid(i + 9, end - i - 9));
        i = end + 1;
    }
    return out;
}

// A fixed moment passed to the text builders so the date line is known. It prints to the minute.
const QDateTime kWaktu(QDate(2026, 2, 5), QTime(7, 8, 9));
} // namespace

class TestKasbonController : public QObject {
    Q_OBJECT
private slots:
    // Clears the failure hooks and the fixed clock that individual tests set.
    void cleanup()
    {
        pulihkan();
        Clock::reset();
    }

    void lineRules_data();
    void lineRules();
    void amountText_data();
    void amountText();
    void waNumber_data();
    void waNumber();
    void escPosPieces();
    void namesPrintInThePrintersPage_data();
    void namesPrintInThePrintersPage();

    void debtorsAreCustomersOwingSomethingByName();
    void failedDebtorLoadKeepsListAndReports();

    void refusedAmounts_data();
    void refusedAmounts();
    void repaymentWritesRowAndLowersCreditInOneGo();
    void repaymentOfWholeCreditDropsCustomerFromList();
    void repaymentSubtractsFromStoredValueAndKeepsLaterSales();
    void failedRepaymentWritesNothing_data();
    void failedRepaymentWritesNothing();
    void repaymentAboveStoredCreditIsRefusedNamingIt();
    void repaymentLowersOnlyThatCustomer();
    void repaymentAgainstVanishedCustomerIsRefused();
    void repaymentFollowsCustomerWhoseNumberChanged();
    void notaChoiceStartsTheProof();

    void shopProfileDefaults();
    void waTextWithFullProfile();
    void waTextWithoutAddressAndNumber();
    void waHandOffFallsBackToWebAddress();
    void waHandOffSkipsCustomersWithoutNumber_data();
    void waHandOffSkipsCustomersWithoutNumber();

    void receiptBytesLineByLine();
    void receiptCutsLongNames();
    void receiptSendsNoControlCharacters();
    void receiptWithoutAddressAndNumber();
    void printGoesToChosenPrinterAndDisconnects();
    void printStopsWithoutBluetoothPermissions_data();
    void printStopsWithoutBluetoothPermissions();
    void printerListFailureOffersEmptyList();
    void skippedPrinterChoicePrintsNothing();
    void unreachablePrinterReports();
    void writeFailureGoesToConsoleAndCloses();
    void secondPrintWhileOneRunsIsRefused();
};

void TestKasbonController::lineRules_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("line");
    // Exactly 32 characters, the width of a 58 mm line.
    const QString w32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
    QTest::newRow("centre even") << "c"
                                 << "ABCD"
                                 << "" << QString(14, ' ') + "ABCD" + QString(14, ' ');
    // 23 characters leave 9 spaces: 4 go left and the odd fifth goes right.
    QTest::newRow("centre odd remainder right") << "c"
                                                << "BUKTI PEMBAYARAN KASBON"
                                                << ""
                                                << "    BUKTI PEMBAYARAN KASBON     ";
    QTest::newRow("centre exact") << "c" << w32 << "" << w32;
    // One character too many is cut, not wrapped.
    QTest::newRow("centre too long") << "c" << w32 + "6"
                                     << "" << w32;
    QTest::newRow("centre empty") << "c"
                                  << ""
                                  << "" << QString(32, ' ');
    QTest::newRow("left short") << "l"
                                << "Pelanggan : Ani"
                                << ""
                                << "Pelanggan : Ani" + QString(17, ' ');
    QTest::newRow("left long") << "l" << w32 + "XYZ"
                               << "" << w32;
    // 12 + 11 + 9 = 32, so the value ends at the right edge.
    QTest::newRow("label and value") << "lr"
                                     << "Total Kasbon"
                                     << "Rp 70.000"
                                     << "Total Kasbon" + QString(11, ' ') + "Rp 70.000";
    // 23 + 9 would fill the line with no gap, so the label loses one character to keep a space.
    QTest::newRow("exactly full keeps a blank")
        << "lr" << QString(23, 'L') << "Rp 70.000" << QString(22, 'L') + " Rp 70.000";
    // The label is cut to 32 - 4 - 1 = 27 characters.
    QTest::newRow("label cut") << "lr" << QString(40, 'L') << "Rp 1" << QString(27, 'L') + " Rp 1";
    // A 33-character value is never cut: the label is dropped and the line runs to 34 characters.
    QTest::newRow("value wider than the line") << "lr"
                                               << "Bayar" << QString(33, '9') << " " + QString(33, '9');
}

void TestKasbonController::lineRules()
{
    QFETCH(QString, kind);
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, line);
    const QString got = kind == "c"   ? KasbonController::cMax(a)
                        : kind == "l" ? KasbonController::lMax(a)
                                      : KasbonController::lrMax(a, b);
    QCOMPARE(got, line);
}

void TestKasbonController::amountText_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("text");
    // Dots separate thousands and no decimals are shown. 2500.5 rounds up to 2.501.
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("hundreds") << 500.0 << "500";
    QTest::newRow("thousands") << 12500.0 << "12.500";
    QTest::newRow("millions") << 1250000.0 << "1.250.000";
    QTest::newRow("half rounds away") << 2500.5 << "2.501";
}

void TestKasbonController::amountText()
{
    QFETCH(double, amount);
    QFETCH(QString, text);
    QCOMPARE(KasbonController::formatRupiahStruk(amount), text);
}

void TestKasbonController::waNumber_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");
    // Every non-digit is dropped. A leading 0 becomes 62, and a number already starting with 62 or
    // +62 keeps 62.
    QTest::newRow("local") << "08123456789"
                           << "628123456789";
    QTest::newRow("blanks and dashes") << "0812-345 678"
                                       << "62812345678";
    QTest::newRow("plus and 62") << "+62 812 345"
                                 << "62812345";
    QTest::newRow("62 unchanged") << "62812"
                                  << "62812";
}

void TestKasbonController::waNumber()
{
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    QCOMPARE(KasbonController::nomorWA(typed), sent);
}

void TestKasbonController::namesPrintInThePrintersPage_data()
{
    QTest::addColumn<QString>("nama");
    QTest::addColumn<QByteArray>("dicetak");
    // The composed and the decomposed form both print as the same single Latin-1 byte.
    QTest::newRow("umlaut utuh") << QString::fromUtf8("Bü") << QByteArray("B\xfc");
    QTest::newRow("umlaut terurai") << QString::fromUtf8("Bu\u0308") << QByteArray("B\xfc");
    // Letters outside Latin-1 lose their marks and print as the base letter.
    QTest::newRow("huruf di luar Latin-1") << QString::fromUtf8("Nguyễn Łukasz") << QByteArray("Nguyen Lukasz");
    // The emoji is dropped, and both spaces around it stay.
    QTest::newRow("emoji") << QString::fromUtf8("Dewi 🌸 Ayu") << QByteArray("Dewi  Ayu");
    QTest::newRow("tanda kutip dan pisah") << QString::fromUtf8("Bu “Ani” – Toko") << QByteArray("Bu \"Ani\" - Toko");
    // A letter from another script has no plain form and is dropped entirely.
    QTest::newRow("aksara lain") << QString::fromUtf8("Ani 李") << QByteArray("Ani ");
    // Letters with a stroke do not decompose: a table gives their base letter.
    QTest::newRow("huruf bergaris") << QString::fromUtf8("Đức Đặng đi Ħal ŧ") << QByteArray("Duc Dang di Hal t");
}

// Whatever a customer's name holds, the receipt prints it in the printer's own page or as
// plain letters: never a "?" for a letter, and the columns stay as laid out.
void TestKasbonController::namesPrintInThePrintersPage()
{
    QFETCH(QString, nama);
    QFETCH(QByteArray, dicetak);
    const EscPos::Builder b(EscPos::PaperSize::Mm58, EscPos::loadDefaultProfile());
    // mid(9) drops the line head and chopped(1) the line feed, leaving only the name's bytes.
    QCOMPARE(b.text(nama).mid(9).chopped(1), dicetak);
    const QVariantMap p{{"nama_toko", "Toko"}, {"alamat_toko", ""}, {"no_wa_toko", ""}, {"pesan_struk", "Terima Kasih"}};
    const QByteArray bytes = KasbonController::bytesStruk(p, {{"nama_member", nama}}, 1, 0, kWaktu);
    // No question mark anywhere in the receipt means no character fell back to an unknown mark.
    QVERIFY(!bytes.contains('?'));
    const QStringList lines = barisStruk(bytes);
    const QString baris = lines.filter(QStringLiteral("Pelanggan :")).value(0);
    QVERIFY2(baris.contains(QString::fromLatin1(dicetak)), qPrintable(baris));
    // 2 characters of style marker plus the 32 columns: the dropped letters did not shift the
    // layout.
    QCOMPARE(baris.size(), 34);
}

void TestKasbonController::escPosPieces()
{
    const EscPos::Builder b(EscPos::PaperSize::Mm58, EscPos::loadDefaultProfile());
    // 58 mm paper gives the 32 columns that all the layout helpers assume.
    QCOMPARE(b.columns(), 32);
    // Head, text and line feed: 9 + 2 + 1 = 12 bytes.
    QCOMPARE(b.text("Ab", EscPos::Style::Plain), QByteArray("\x1b\x61\x00\x1d\x21\x00\x1b\x45\x00"
                                                            "Ab\n",
                                                            12));
    QCOMPARE(b.text("Ab", EscPos::Style::Bold), QByteArray("\x1b\x61\x00\x1d\x21\x00\x1b\x45\x01"
                                                           "Ab\n",
                                                           12));
    // Latin-1 text, anything beyond it as a plain letter.
    QCOMPARE(b.text(QString::fromUtf8("é€")).mid(9), QByteArray("\xe9" "E\n"));
    QCOMPARE(b.emptyLines(2), QByteArray("\n\n"));
    // Zero lines give an empty array.
    QCOMPARE(b.emptyLines(0), QByteArray());
}

void TestKasbonController::debtorsAreCustomersOwingSomethingByName()
{
    TestEnv env;
    // Credits of 100, 5000, 0, -200 and 0.5: only positive amounts make the list.
    tambahMember("budi", "0811", 100);
    tambahMember("Citra", "0812", 5000);
    tambahMember("Andi", "0813", 0);
    tambahMember("Zaki", "0814", -200);
    tambahMember("Dedi", "0815", 0.5, 0, 0); // limit 0 and still listed
    // Loading has finished by the time put returns.
    auto *c = Registry::put<KasbonController>();
    QVERIFY(!c->isLoading.get());
    // Sorted by name in plain character order, so capitalised names come before the lower-case
    // one.
    QCOMPARE(namaDari(c->debtors.get()), QStringList({"Citra", "Dedi", "budi"}));
}

void TestKasbonController::failedDebtorLoadKeepsListAndReports()
{
    TestEnv env;
    tambahMember("Citra", "0812", 5000);
    // Built while only the first customer owes anything, so that is the list that must be kept.
    KasbonController c;
    tambahMember("Budi", "0811", 100);
    // Every statement on the customer table now fails, so the reload cannot read.
    gagalkan("table_member");
    c.fetchDebtors();
    // The earlier list stays, and the customer added afterwards does not appear.
    QCOMPARE(namaDari(c.debtors.get()), QStringList({"Citra"}));
    QVERIFY(!c.isLoading.get());
    QVERIFY(env.hasSnack("Error DB", "Gagal memuat data kasbon: disk penuh"));
    QCOMPARE(env.snacks.last().tone, Tone::Red);
}

void TestKasbonController::refusedAmounts_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("message");
    const QString invalid = "Masukkan nominal pembayaran yang valid!";
    // Empty, zero and unreadable input share one message. The dot is read as a thousands
    // separator, so 70.001 is 70001, one above the 70000 owed.
    QTest::newRow("empty") << "" << invalid;
    QTest::newRow("zero") << "0" << invalid;
    QTest::newRow("unreadable") << "abc" << invalid;
    QTest::newRow("one above the total") << "70.001"
                                         << "Nominal pembayaran melebihi total kasbon member!";
}

void TestKasbonController::refusedAmounts()
{
    QFETCH(QString, entry);
    QFETCH(QString, message);
    TestEnv env;
    const QVariantMap ani = tambahMember("Ani", "0812", 70000);
    KasbonController c;
    ScriptedUi ui;
    c.setUi(&ui);
    c.bayar.set(entry);
    // The second argument is the credit as shown in the list.
    QVERIFY(!QCoro::waitFor(c.prosesBayarKasbon(ani, 70000)));
    QVERIFY(env.hasSnack("Peringatan", message));
    QCOMPARE(env.snacks.last().tone, Tone::Orange);
    // No dialog call at all: the pay dialog is not closed, and the typed text stays for
    // correcting.
    QVERIFY(ui.log.isEmpty()); // the pay dialog stays open
    QCOMPARE(c.bayar.get(), entry);
    // Nothing is written and the stored credit is untouched.
    QCOMPARE(db().scalar("SELECT COUNT(*) FROM table_riwayat_kasbon").toInt(), 0);
    QCOMPARE(baris("0812").value("kasbon_member").toDouble(), 70000.0);
}

void TestKasbonController::repaymentWritesRowAndLowersCreditInOneGo()
{
    TestEnv env;
    // A fixed time down to the millisecond, so the reference and the timestamps can be predicted.
    Clock::set(QDateTime(QDate(2026, 3, 4), QTime(10, 11, 12, 345)));
    const QVariantMap ani = tambahMember("Ani", "0812", 70000);
    // A second customer whose credit must not move.
    tambahMember("Ani Lain", "0813", 9000);
    KasbonController c;
    ScriptedUi ui;
    c.setUi(&ui);
    c.bayar.set("50.000");
    QVERIFY(QCoro::waitFor(c.prosesBayarKasbon(ani, 70000)));
    const auto rows = db().rawQuery("SELECT * FROM table_riwayat_kasbon");
    QCOMPARE(rows.size(), 1);
    const QVariantMap r = rows.first();
    // The reference is CR- followed by the clock in milliseconds.
    QCOMPARE(r.value("no_ref").toString(), "CR-" + QString::number(Clock::nowMs()));
    QCOMPARE(r.value("tanggal").toString(), QString("2026-03-04T10:11:12.345"));
    QCOMPARE(r.value("created_at").toString(), r.value("tanggal").toString());
    // id_member holds the customer's number, not the row id.
    QCOMPARE(r.value("id_member").toString(), QString("0812"));
    QCOMPARE(r.value("nominal_bayar").toDouble(), 50000.0);
    QCOMPARE(r.value("is_sync").toInt(), 0);
    // The row id is a random, version 4, UUID.
    QCOMPARE(QUuid::fromString(r.value("id").toString()).version(), QUuid::Random);
    QCOMPARE(r.value("id_tenant").toString(), DatabaseHelper::getTenantAndDevice().value("id_tenant").toString());
    QCOMPARE(baris("0812").value("kasbon_member").toDouble(), 20000.0);
    QCOMPARE(baris("0813").value("kasbon_member").toDouble(), 9000.0);
    QVERIFY(env.hasSnack("Sukses", "Pembayaran kasbon berhasil dicatat & masuk riwayat!"));
    QCOMPARE(env.snacks.last().tone, Tone::Green);
    // The pay dialog closes before the proof choice is asked.
    QCOMPARE(ui.log, QStringList({"tutup", "nota"}));
    // The typed amount is cleared after success.
    QCOMPARE(c.bayar.get(), QString());
    // The book reads again off the window's thread.
    QTRY_COMPARE(KasbonController::kreditDari(c.debtors.get().first()), 20000.0);
}

void TestKasbonController::repaymentOfWholeCreditDropsCustomerFromList()
{
    TestEnv env;
    const QVariantMap ani = tambahMember("Ani", "0812", 70000);
    // The other customer still owes 100 and stays listed.
    tambahMember("Budi", "0813", 100);
    KasbonController c;
    // No Ui is set, and the repayment still goes through without dialogs.
    c.bayar.set("70.000");
    QVERIFY(QCoro::waitFor(c.prosesBayarKasbon(ani, 70000)));
    QCOMPARE(baris("0812").value("kasbon_member").toDouble(), 0.0);
    // The paid-up customer now owes 0 and leaves the reloaded list.
    QTRY_COMPARE(namaDari(c.debtors.get()), QStringList({"Budi"}));
}

void TestKasbonController::repaymentSubtractsFromStoredValueAndKeepsLaterSales()
{
    TestEnv env;
    const QVariantMap ani = tambahMember("Ani", "0812", 70000);
    KasbonController c;
    ScriptedUi ui;
    ui.nota = KasbonController::Nota::KirimWA;
    c.setUi(&ui);
    // A sale on credit lands after the list was read.
    db().execute("UPDATE table_member SET kasbon_member = kasbon_member + 15000 WHERE no_wa = '0812'");
    const QList<QUrl> &opened = env.openedUrls;
    c.bayar.set("50000");
    QVERIFY(QCoro::waitFor(c.prosesBayarKasbon(ani, 70000)));
    // 85000 - 50000 = 35000: the payment is taken from the stored value, not from the 70000 passed
    // in.
    QCOMPARE(baris("0812").value("kasbon_member").toDouble(), 35000.0);
    // The proof speaks of the credit as stored, not as shown when the list was read.
    QCOMPARE(opened.size(), 1);
    // The proof text is read back from the text query item of the opened URL.
    const QString text = QUrlQuery(opened.first()).queryItemValue("text", QUrl::FullyDecoded);
    QVERIFY2(text.contains("Sisa Kasbon  : Rp 35.000\n"), qPrintable(text));
    QVERIFY(text.contains("Total Kasbon : Rp 85.000\n"));
}

void TestKasbonController::repaymentAboveStoredCreditIsRefusedNamingIt()
{
    // Budi owed 5.000 when the book was read, then repaid it from his change at the till.
    TestEnv env;
    const QVariantMap budi = tambahMember("Budi", "0813", 5000);
    KasbonController c;
    ScriptedUi ui;
    c.setUi(&ui);
    // The stored credit is now 0 while 5000 is passed as the shown amount.
    db().execute("UPDATE table_member SET kasbon_member = 0 WHERE no_wa = '0813'");
    c.bayar.set("5.000");
    QVERIFY(!QCoro::waitFor(c.prosesBayarKasbon(budi, 5000)));
    // The warning names the stored amount, not the shown one.
    QVERIFY(env.hasSnack("Peringatan", "Nominal melebihi sisa kasbon member (Rp 0)."));
    QCOMPARE(baris("0813").value("kasbon_member").toDouble(), 0.0);
    QCOMPARE(db().scalar("SELECT COUNT(*) FROM table_riwayat_kasbon").toInt(), 0);
    // The pay dialog stays open.
    QVERIFY(!ui.log.contains("tutup"));
    QTRY_VERIFY(c.debtors.get().isEmpty()); // the book shows what is owed now, read off the window's thread
}

void TestKasbonController::repaymentLowersOnlyThatCustomer()
{
    // A pairing or a download can leave two customers on one number.
    TestEnv env;
    // Two rows share one number, each owing 10000.
    const QVariantMap satu = tambahMember("Budi", "0813", 10000);
    const QVariantMap dua = tambahMember("Budi Santoso", "0813", 10000);
    KasbonController c;
    ScriptedUi ui;
    c.setUi(&ui);
    c.bayar.set("5.000");
    QVERIFY(QCoro::waitFor(c.prosesBayarKasbon(dua, 10000)));
    // Reads the credit by row id, since the shared number cannot tell the two apart.
    auto kasbon = [](const QVariantMap &m) {
        return db().scalar("SELECT kasbon_member FROM table_member WHERE id = ?", {m.value("id")}).toDouble();
    };
    // Only the row paid for drops to 5000.
    QCOMPARE(kasbon(satu), 10000.0);
    QCOMPARE(kasbon(dua), 5000.0);
    // The repayment row names the customer it was for, beside the number they share.
    QCOMPARE(db().scalar("SELECT id_member_row FROM table_riwayat_kasbon").toString(), dua.value("id").toString());
    QCOMPARE(db().scalar("SELECT id_member FROM table_riwayat_kasbon").toString(), QStringLiteral("0813"));
}

void TestKasbonController::failedRepaymentWritesNothing_data()
{
    QTest::addColumn<QString>("failing");
    // If either the history insert or the credit update fails, neither may remain.
    QTest::newRow("repayment row") << "INSERT";
    QTest::newRow("credit update") << "UPDATE table_member";
}

void TestKasbonController::failedRepaymentWritesNothing()
{
    QFETCH(QString, failing);
    TestEnv env;
    const QVariantMap ani = tambahMember("Ani", "0812", 70000);
    KasbonController c;
    ScriptedUi ui;
    c.setUi(&ui);
    c.bayar.set("50.000");
    // Armed after the Ui and the amount are set, so only the repayment's own statements can fail.
    gagalkan(failing);
    QVERIFY(!QCoro::waitFor(c.prosesBayarKasbon(ani, 70000)));
    // The hooks go off before the checks below read the tables back.
    pulihkan();
    QVERIFY(env.hasSnack("Error", "Gagal memproses pembayaran: disk penuh"));
    QCOMPARE(env.snacks.last().tone, Tone::Red);
    QCOMPARE(db().scalar("SELECT COUNT(*) FROM table_riwayat_kasbon").toInt(), 0);
    QCOMPARE(baris("0812").value("kasbon_member").toDouble(), 70000.0);
    // No dialog was closed or asked, and the typed amount stays.
    QVERIFY(ui.log.isEmpty());
    QCOMPARE(c.bayar.get(), QString("50.000"));
}

void TestKasbonController::repaymentAgainstVanishedCustomerIsRefused()
{
    TestEnv env;
    const QVariantMap ani = tambahMember("Ani", "0812", 70000);
    KasbonController c;
    // A download replaced the customers after the book was read.
    db().execute("UPDATE table_member SET id = 'lain'");
    c.bayar.set("10.000");
    QVERIFY(!QCoro::waitFor(c.prosesBayarKasbon(ani, 70000)));
    // Refused with an error snack saying the customer was not found.
    QVERIFY(env.hasSnack("Error", "Gagal memproses pembayaran: Data member tidak ditemukan"));
    QCOMPARE(db().scalar("SELECT COUNT(*) FROM table_riwayat_kasbon").toInt(), 0);
    QCOMPARE(baris("0812").value("kasbon_member").toDouble(), 70000.0);
}

void TestKasbonController::repaymentFollowsCustomerWhoseNumberChanged()
{
    TestEnv env;
    const QVariantMap ani = tambahMember("Ani", "0812", 70000);
    KasbonController c;
    // The number was edited on the customers page after the book was read.
    db().execute("UPDATE table_member SET no_wa = '0899'");
    c.bayar.set("10.000");
    QVERIFY(QCoro::waitFor(c.prosesBayarKasbon(ani, 70000)));
    // The row is found by its id: the credit under the new number drops, and the history row
    // records the new number.
    QCOMPARE(baris("0899").value("kasbon_member").toDouble(), 60000.0);
    QCOMPARE(db().scalar("SELECT id_member FROM table_riwayat_kasbon").toString(), QString("0899"));
}

void TestKasbonController::notaChoiceStartsTheProof()
{
    TestEnv env;
    FakeBluetoothPrinter bt;
    // One paired device, whose address is the printer answer below.
    bt.devices = {{"RPP02N", "66:22:11:AA:BB:CC"}};
    const QVariantMap ani = tambahMember("Ani", "0812", 70000);
    KasbonController c;
    // No pause before disconnecting, so the disconnect follows the print straight away.
    c.setJedaPutusMs(0);
    ScriptedUi ui;
    ui.nota = KasbonController::Nota::CetakStruk;
    ui.printer = "66:22:11:AA:BB:CC";
    c.setUi(&ui);
    c.bayar.set("50.000");
    QVERIFY(QCoro::waitFor(c.prosesBayarKasbon(ani, 70000)));
    // In order: the pay dialog closed, the proof asked, the printer chosen.
    QCOMPARE(ui.log, QStringList({"tutup", "nota", "printer"}));
    QCOMPARE(bt.writes.size(), 1);
    // The paid line is the bold one: 13 + 10 + 9 fills the 32 columns.
    QVERIFY(barisStruk(bt.writes.first()).contains("B|Bayar / Cicil" + QString(10, ' ') + "Rp 50.000"));
    // The disconnect comes after the call returns, hence QTRY.
    QTRY_VERIFY(bt.log.contains("disconnect"));

    ui.log.clear();
    ui.nota = KasbonController::Nota::Lewati;
    c.bayar.set("1.000");
    // A second repayment answered with Lewati asks the proof choice and then does nothing more.
    QVERIFY(QCoro::waitFor(c.prosesBayarKasbon(ani, 20000)));
    QCOMPARE(ui.log, QStringList({"tutup", "nota"}));
    QCOMPARE(bt.writes.size(), 1);
    QCOMPARE(env.openedUrls.size(), 0);
    // Both repayments were recorded.
    QCOMPARE(db().scalar("SELECT COUNT(*) FROM table_riwayat_kasbon").toInt(), 2);
}

void TestKasbonController::shopProfileDefaults()
{
    TestEnv env;
    // With no settings row, the name and message fall back to defaults, and the address and number
    // are empty.
    db().execute("DELETE FROM table_pengaturan");
    QVariantMap p = KasbonController::profilToko();
    QCOMPARE(p.value("nama_toko").toString(), QString("Warung Saya"));
    QCOMPARE(p.value("alamat_toko").toString(), QString());
    QCOMPARE(p.value("no_wa_toko").toString(), QString());
    QCOMPARE(p.value("pesan_struk").toString(), QString("Terima Kasih"));
    // A NULL name and an empty message fall back too, while an empty address stays empty.
    profil(QVariant(), "", QVariant(), "");
    p = KasbonController::profilToko();
    QCOMPARE(p.value("nama_toko").toString(), QString("Warung Saya"));
    QCOMPARE(p.value("pesan_struk").toString(), QString("Terima Kasih"));
    // Stored values are used as they are.
    profil("Toko Maju", "Jl. Raya 5", "0811", "Sampai jumpa");
    p = KasbonController::profilToko();
    QCOMPARE(p.value("nama_toko").toString(), QString("Toko Maju"));
    QCOMPARE(p.value("alamat_toko").toString(), QString("Jl. Raya 5"));
    QCOMPARE(p.value("no_wa_toko").toString(), QString("0811"));
    QCOMPARE(p.value("pesan_struk").toString(), QString("Sampai jumpa"));
}

void TestKasbonController::waTextWithFullProfile()
{
    const QVariantMap p{{"nama_toko", "Toko Maju"},
                        {"alamat_toko", "Jl. Raya 5"},
                        {"no_wa_toko", "0811"},
                        {"pesan_struk", "Sampai jumpa"}};
    // The WA text uses 34 dashes, wider than the 32-column receipt.
    const QString garis(34, '-');
    // The shop name is upper-cased between asterisks, with the address and number on their own
    // lines. Labels are padded so the colons line up, and the message follows a blank line.
    const QString expected = "*TOKO MAJU*\n"
                             "Jl. Raya 5\n"
                             "Telp/WA: 0811\n" +
                             garis + "\n*BUKTI PEMBAYARAN KASBON*\n" + garis +
                             "\n"
                             "Pelanggan : Ani\n"
                             "Tanggal   : 05-02-2026 07:08\n" +
                             garis +
                             "\n"
                             "Total Kasbon : Rp 70.000\n"
                             "Bayar / Cicil: Rp 50.000\n"
                             "Sisa Kasbon  : Rp 20.000\n" +
                             garis + "\n\nSampai jumpa";
    QCOMPARE(KasbonController::teksWA(p, {{"nama_member", "Ani"}}, 50000, 20000, kWaktu), expected);
}

void TestKasbonController::waTextWithoutAddressAndNumber()
{
    const QVariantMap p{
        {"nama_toko", "Warung Saya"}, {"alamat_toko", ""}, {"no_wa_toko", ""}, {"pesan_struk", "Terima Kasih"}};
    // Zero amounts still produce the full text.
    const QString t = KasbonController::teksWA(p, {{"nama_member", "Ani"}}, 0, 0, kWaktu);
    // An empty address and number are left out, not printed as blank lines.
    QVERIFY(t.startsWith("*WARUNG SAYA*\n" + QString(34, '-') + "\n*BUKTI"));
    QVERIFY(t.endsWith(QString(34, '-') + "\n\nTerima Kasih"));
}

void TestKasbonController::waHandOffFallsBackToWebAddress()
{
    TestEnv env;
    Clock::set(kWaktu);
    // The message contains an ampersand that must survive inside the URL.
    profil("Toko Maju", "", "", "Makasih & sampai jumpa");
    KasbonController c;
    // Opening the app URL fails, so the controller falls back to the web address.
    env.urlOpenResult = false;
    c.kirimWAKasbon({{"nama_member", "Ani"}, {"no_wa", "0812-345 678"}}, 50000, 20000);
    QCOMPARE(env.openedUrls.size(), 2);
    const QUrl app = env.openedUrls.at(0);
    const QUrl web = env.openedUrls.at(1);
    QCOMPARE(app.scheme(), QString("whatsapp"));
    // The number is sent in its 62 form.
    QCOMPARE(QUrlQuery(app).queryItemValue("phone"), QString("62812345678"));
    QCOMPARE(web.toString(QUrl::RemoveQuery), QString("https://wa.me/62812345678"));
    const QString expected =
        KasbonController::teksWA(KasbonController::profilToko(), {{"nama_member", "Ani"}}, 50000, 20000, kWaktu);
    // The text is one URI component: "&" and line feeds are escaped, not query separators.
    QCOMPARE(QUrl::fromPercentEncoding(app.toEncoded().split('=').last()), expected);
    QVERIFY(web.toEncoded().contains("%26"));
    QCOMPARE(QUrlQuery(web).queryItemValue("text", QUrl::FullyDecoded), expected);
    // The fallback raises no snack.
    QVERIFY(env.snacks.isEmpty());
}

void TestKasbonController::waHandOffSkipsCustomersWithoutNumber_data()
{
    QTest::addColumn<QVariant>("noWa");
    // Missing, empty and a lone dash all count as no number.
    QTest::newRow("missing") << QVariant();
    QTest::newRow("empty") << QVariant("");
    QTest::newRow("dash") << QVariant("-");
}

void TestKasbonController::waHandOffSkipsCustomersWithoutNumber()
{
    QFETCH(QVariant, noWa);
    TestEnv env;
    KasbonController c;
    QVariantMap member{{"nama_member", "Ani"}};
    if (noWa.isValid())
        member.insert("no_wa", noWa);
    c.kirimWAKasbon(member, 1000, 0);
    // Nothing is opened and nothing is reported.
    QVERIFY(env.openedUrls.isEmpty());
    QVERIFY(env.snacks.isEmpty());
}

void TestKasbonController::receiptBytesLineByLine()
{
    const QVariantMap p{{"nama_toko", "Toko Maju"},
                        {"alamat_toko", "Jl. Raya 5"},
                        {"no_wa_toko", "0811"},
                        {"pesan_struk", "Terima Kasih"}};
    // The receipt's dashes match its 32 columns.
    const QString garis(32, '-');
    // The name is bold and upper-cased, and the address and number plain and centred. Then come a
    // blank line, the bold title, the customer and date left-aligned, and three amount lines with
    // the paid one bold. The centred message and two blank lines end the receipt.
    const QStringList expected{
        "B|" + QString(11, ' ') + "TOKO MAJU" + QString(12, ' '),
        "P|" + QString(11, ' ') + "Jl. Raya 5" + QString(11, ' '),
        "P|" + QString(9, ' ') + "Telp/WA: 0811" + QString(10, ' '),
        "",
        "B|    BUKTI PEMBAYARAN KASBON     ",
        "P|" + garis,
        "P|Pelanggan : Ani" + QString(17, ' '),
        "P|Tanggal   : 05-02-2026 07:08" + QString(4, ' '),
        "P|" + garis,
        "P|Total Kasbon" + QString(11, ' ') + "Rp 70.000",
        "B|Bayar / Cicil" + QString(10, ' ') + "Rp 50.000",
        "P|Sisa Kasbon" + QString(12, ' ') + "Rp 20.000",
        "P|" + garis,
        "",
        "P|" + QString(10, ' ') + "Terima Kasih" + QString(10, ' '),
        "",
        "",
    };
    const QByteArray bytes = KasbonController::bytesStruk(p, {{"nama_member", "Ani"}}, 50000, 20000, kWaktu);
    QCOMPARE(barisStruk(bytes), expected);
    // After its 2-character marker, every printed line is exactly 32 columns.
    for (const QString &line : expected)
        if (!line.isEmpty())
            QCOMPARE(line.size() - 2, 32);
    // No initialisation in front and no cut at the end.
    QVERIFY(!bytes.startsWith("\x1b@"));
    // The last text line's own line feed plus the two blank lines.
    QVERIFY(bytes.endsWith("\n\n\n"));
}

void TestKasbonController::receiptCutsLongNames()
{
    const QVariantMap p{
        {"nama_toko", QString(40, 'x')}, {"alamat_toko", ""}, {"no_wa_toko", ""}, {"pesan_struk", "Terima Kasih"}};
    // A 40-character shop name and a long customer name.
    const QStringList lines =
        barisStruk(KasbonController::bytesStruk(p, {{"nama_member", "Bambang Sutrisno Wibowo"}}, 1, 0, kWaktu));
    // The shop name is upper-cased and cut to 32 characters.
    QCOMPARE(lines.at(0), "B|" + QString(32, 'X'));
    // The 12-character label leaves 20 for the name. The customer is at index 4 because the empty
    // address and number leave one blank line after the shop name.
    QCOMPARE(lines.at(4), QString("P|Pelanggan : Bambang Sutrisno Wib"));
}

void TestKasbonController::receiptSendsNoControlCharacters()
{
    // ESC @ would reset the printer mid-receipt; a line break would break the 32 columns.
    const QVariantMap p{{"nama_toko", "Toko\x1b@ Maju"},
                        {"alamat_toko", "Jl. A\r\nNo. 5"},
                        {"no_wa_toko", "0812\x1d"},
                        {"pesan_struk", "Terima\tKasih\x7f"}};
    // The names and settings carry ESC, GS, CR, LF, tab and DEL characters.
    const QByteArray bytes =
        KasbonController::bytesStruk(p, {{"nama_member", QString("Bu\x1b@di\nSantoso\u0085")}}, 1, 0, kWaktu);
    const QStringList lines = barisStruk(bytes);
    // The ESC is removed and the @ after it kept.
    QCOMPARE(lines.at(0), "B|" + KasbonController::cMax("TOKO@ MAJU"));
    // CR and LF each become a space, hence two spaces.
    QCOMPARE(lines.at(1), "P|" + KasbonController::cMax("Jl. A  No. 5"));
    QCOMPARE(lines.at(2), "P|" + KasbonController::cMax("Telp/WA: 0812"));
    // Index 6 because the address and number both print here. The embedded line feed becomes a
    // space, and the trailing control character is dropped.
    QCOMPARE(lines.at(6), QString("P|Pelanggan : Bu@di Santoso").leftJustified(34, ' '));
    // The tab becomes a space and DEL is dropped.
    QCOMPARE(lines.at(14), "P|" + KasbonController::cMax("Terima Kasih"));
    // Every ESC and GS left is one of the builder's own line heads.
    QCOMPARE(bytes.count('\x1b'), 2 * lines.filter(QRegularExpression("^[BP]\\|")).size());
    QCOMPARE(bytes.count('\x1d'), lines.filter(QRegularExpression("^[BP]\\|")).size());
    QVERIFY(!bytes.contains('\r') && !bytes.contains('\t') && !bytes.contains('\x7f'));
    // The builder itself never passes one on either.
    const QByteArray raw = EscPos::Builder(EscPos::PaperSize::Mm58, EscPos::loadDefaultProfile()).text("a\x1b@b\nc");
    // text() itself drops the ESC and turns the line feed into a space.
    QCOMPARE(raw.mid(9), QByteArray("a@b c\n"));
}

void TestKasbonController::receiptWithoutAddressAndNumber()
{
    const QVariantMap p{
        {"nama_toko", "Warung Saya"}, {"alamat_toko", ""}, {"no_wa_toko", ""}, {"pesan_struk", "Terima Kasih"}};
    const QStringList lines = barisStruk(KasbonController::bytesStruk(p, {{"nama_member", "Ani"}}, 1, 0, kWaktu));
    // 11 characters leave 21 spaces: 10 left, 11 right.
    QCOMPARE(lines.at(0), "B|" + QString(10, ' ') + "WARUNG SAYA" + QString(11, ' '));
    // Without an address or number, a single blank line follows the name.
    QCOMPARE(lines.at(1), QString());
    QCOMPARE(lines.at(2), QString("B|    BUKTI PEMBAYARAN KASBON     "));
}

void TestKasbonController::printGoesToChosenPrinterAndDisconnects()
{
    TestEnv env;
    Clock::set(kWaktu);
    profil("Toko Maju", "", "", "");
    FakeBluetoothPrinter bt;
    // Two devices, and the answer picks the second.
    bt.devices = {{"RPP02N", "66:22:11:AA:BB:CC"}, {"Lain", "00:11"}};
    KasbonController c;
    c.setJedaPutusMs(0);
    ScriptedUi ui;
    ui.printer = "00:11";
    c.setUi(&ui);
    // Entered through the dialog path, which checks permissions, lists devices and asks for a
    // printer.
    QCoro::waitFor(c.cetakStrukKasbonDialog({{"nama_member", "Ani"}, {"no_wa", "0812"}}, 50000, 20000));
    QCOMPARE(ui.offered, bt.devices);
    QCOMPARE(bt.writes.size(), 1);
    // The bytes written equal bytesStruk built from the stored profile and the fixed clock.
    QCOMPARE(bt.writes.first(), KasbonController::bytesStruk(KasbonController::profilToko(), {{"nama_member", "Ani"}},
                                                             50000, 20000, kWaktu));
    QTRY_VERIFY(bt.log.contains("disconnect"));
    // Permissions, listing, connect to the chosen address, write, disconnect.
    QCOMPARE(bt.log, QStringList({"permissions", "list", "connect:00:11", "write", "disconnect"}));
    QVERIFY(env.snacks.isEmpty());
}

void TestKasbonController::printStopsWithoutBluetoothPermissions_data()
{
    QTest::addColumn<bool>("scan");
    QTest::addColumn<bool>("connect");
    QTest::addColumn<bool>("location");
    QTest::addColumn<bool>("prints");
    // Scan and connect are both required; location is not.
    QTest::newRow("all granted") << true << true << true << true;
    QTest::newRow("location refused does not matter") << true << true << false << true;
    QTest::newRow("scan refused") << false << true << true << false;
    QTest::newRow("connect refused") << true << false << true << false;
}

void TestKasbonController::printStopsWithoutBluetoothPermissions()
{
    QFETCH(bool, scan);
    QFETCH(bool, connect);
    QFETCH(bool, location);
    QFETCH(bool, prints);
    TestEnv env;
    FakeBluetoothPrinter bt;
    bt.permissions = {scan, connect, location};
    bt.devices = {{"RPP02N", "66:22"}};
    KasbonController c;
    c.setJedaPutusMs(0);
    ScriptedUi ui;
    ui.printer = "66:22";
    c.setUi(&ui);
    QCoro::waitFor(c.cetakStrukKasbonDialog({{"nama_member", "Ani"}}, 1000, 0));
    // A refused permission stops before the chooser is asked, without a snack.
    QCOMPARE(bt.writes.size(), prints ? 1 : 0);
    QCOMPARE(ui.log.contains("printer"), prints);
    QVERIFY(env.snacks.isEmpty());
}

void TestKasbonController::printerListFailureOffersEmptyList()
{
    TestEnv env;
    FakeBluetoothPrinter bt;
    bt.devices = {{"RPP02N", "66:22"}};
    // Listing fails even though a device exists.
    bt.failListing = true;
    KasbonController c;
    ScriptedUi ui;
    c.setUi(&ui);
    QCoro::waitFor(c.cetakStrukKasbonDialog({{"nama_member", "Ani"}}, 1000, 0));
    // The chooser is still asked, with an empty list.
    QCOMPARE(ui.log, QStringList({"printer"}));
    QVERIFY(ui.offered.isEmpty());
    QVERIFY(bt.writes.isEmpty());
}

void TestKasbonController::skippedPrinterChoicePrintsNothing()
{
    TestEnv env;
    FakeBluetoothPrinter bt;
    bt.devices = {{"RPP02N", "66:22"}};
    KasbonController c;
    ScriptedUi ui;
    c.setUi(&ui);
    // The printer answer is empty, so nothing connects.
    QCoro::waitFor(c.cetakStrukKasbonDialog({{"nama_member", "Ani"}}, 1000, 0));
    // Only the permission check and the listing ran.
    QCOMPARE(bt.log, QStringList({"permissions", "list"}));
}

void TestKasbonController::unreachablePrinterReports()
{
    TestEnv env;
    FakeBluetoothPrinter bt;
    // The printer refuses the connection.
    bt.acceptConnect = false;
    KasbonController c;
    // Called directly with an address, which skips permissions, listing and the chooser.
    QCoro::waitFor(c.eksekusiCetakKasbon({{"nama_member", "Ani"}}, "66:22", 1000, 0));
    QVERIFY(env.hasSnack("Gagal", "Gagal terhubung ke printer!"));
    QCOMPARE(env.snacks.last().tone, Tone::Red);
    // Only the connect attempt, with no write or disconnect.
    QCOMPARE(bt.log, QStringList({"connect:66:22"}));
}

void TestKasbonController::writeFailureGoesToConsoleAndCloses()
{
    TestEnv env;
    FakeBluetoothPrinter bt;
    // The write to the printer fails.
    bt.failWrite = true;
    KasbonController c;
    QCoro::waitFor(c.eksekusiCetakKasbon({{"nama_member", "Ani"}}, "66:22", 1000, 0));
    // The failure is reported on the console rather than as a snack.
    QVERIFY(env.console.contains("Gagal cetak kasbon: printer tidak menjawab"));
    QVERIFY(env.snacks.isEmpty());
    // The connection is closed after the failed write, before the call returns.
    QCOMPARE(bt.log, QStringList({"connect:66:22", "write", "disconnect"}));
    QVERIFY(!bt.connected);

    // A settings table that cannot be read ends the same way, before anything is written.
    bt.log.clear();
    bt.failWrite = false;
    // Reading the settings now fails.
    gagalkan("table_pengaturan");
    QCoro::waitFor(c.eksekusiCetakKasbon({{"nama_member", "Ani"}}, "66:22", 1000, 0));
    QVERIFY(env.console.contains("Gagal cetak kasbon: disk penuh"));
    // The connect comes before the settings are read and is closed again without a write.
    QCOMPARE(bt.log, QStringList({"connect:66:22", "disconnect"}));
}

void TestKasbonController::secondPrintWhileOneRunsIsRefused()
{
    TestEnv env;
    FakeBluetoothPrinter bt;
    bt.devices = {{"RPP02N", "66:22"}};
    // The fake printer is slow, so the first print is still running when the next calls arrive.
    bt.jedaMs = 20;
    KasbonController c;
    c.setJedaPutusMs(0);
    ScriptedUi ui;
    ui.printer = "66:22";
    c.setUi(&ui);
    QCoro::Task<> first = c.cetakStrukKasbonDialog({{"nama_member", "Ani"}}, 1000, 0);
    // Still looking for printers: the window's thread is free, and a print is on its way.
    QVERIFY(!first.isReady());
    // The busy flag is set as soon as the print starts.
    QVERIFY(c.sedangMencetak.get());
    // While busy, both entry points return a task that is already finished and touch neither the
    // printer nor the dialogs.
    QVERIFY(c.cetakStrukKasbonDialog({{"nama_member", "Budi"}}, 2000, 0).isReady());
    QVERIFY(c.eksekusiCetakKasbon({{"nama_member", "Budi"}}, "66:22", 2000, 0).isReady());
    QCoro::waitFor(first);
    // The flag is cleared when the print ends.
    QVERIFY(!c.sedangMencetak.get());
    QCOMPARE(bt.log, QStringList({"permissions", "list", "connect:66:22", "write", "disconnect"}));
    // The chooser ran once, for the first print only.
    QCOMPARE(ui.log, QStringList({"printer"}));
    QCOMPARE(bt.writes.size(), 1);
    // The single receipt is the first customer's.
    QVERIFY(barisStruk(bt.writes.first()).join('\n').contains("Ani"));

    // Once it has ended, the next print runs.
    QCoro::waitFor(c.eksekusiCetakKasbon({{"nama_member", "Budi"}}, "66:22", 2000, 0));
    QCOMPARE(bt.writes.size(), 2);
}

QTEST_GUILESS_MAIN(TestKasbonController)
#include "test_kasbon_controller.moc"
