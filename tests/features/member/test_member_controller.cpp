/*
 * Tests MemberController's customer list, add and edit flows, and the conversion of the
 * credit-limit entry between typed text, display text and the stored number. Each test builds its
 * own TestEnv, fills the form's fields with isiForm or by hand, and awaits addMember or
 * updateMemberDariPanel through QCoro::waitFor to get their boolean result. Outcomes are checked
 * on the stored rows and on the snack messages TestEnv records. gagalkan makes statements fail on
 * both the window's connection and the background writer. cleanup clears those hooks after every
 * test.
 */
#include "features/member/controllers/limit_formatter.h"
#include "features/member/controllers/member_controller.h"
#include "member_fixture.h"
#include "core/database/penulis_latar.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "test_env.h"

#include <QUuid>
#include <QCoroTask>
#include <QtTest>

using namespace MemberFixture;

namespace {
// Keeps list order, so comparing the result also checks how the controller sorted the list.
QStringList namaDari(const QList<QVariantMap> &rows)
{
    QStringList out;
    for (const QVariantMap &r : rows)
        out << r.value("nama_member").toString();
    return out;
}

// Sets the raw text without trimming. The limit default "-1" and category default "ECER" are the
// same values the form holds after a successful add.
void isiForm(MemberController &c, const QString &nama, const QString &noWa, const QString &alamat = {},
             const QString &limit = "-1", const QString &kategori = "ECER")
{
    c.nama.set(nama);
    c.noWa.set(noWa);
    c.alamat.set(alamat);
    c.limitKasbon.set(limit);
    c.kategori.set(kategori);
}

// On the window's connection and on the background writer's, which stores the changes.
void gagalkan(const QString &sqlPart)
{
    // Captures the fragment by value because the hook outlives this call. The tests expect the
    // controller to append the thrown text "disk penuh" after its own prefix in the snack.
    const auto gagal = [sqlPart](const QString &sql) {
        if (sql.contains(sqlPart))
            throw DbError("disk penuh");
    };
    db().beforeStatement = gagal;
    PenulisLatar::instance().hookUji = gagal;
}

// The failure tests call this before their own reads, so those reads run with no hook installed.
void pulihkan()
{
    db().beforeStatement = nullptr;
    PenulisLatar::instance().hookUji = nullptr;
}
} // namespace

// Each private slot is a test. A slot ending in _data supplies rows to the test slot of the same
// name.
class TestMemberController : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs cleanup after every test function, so a hook left by gagalkan cannot leak into
    // the next test.
    void cleanup() { pulihkan(); }

    void limitEntry_data();
    void limitEntry();
    void limitDisplay_data();
    void limitDisplay();
    void storedLimit_data();
    void storedLimit();

    void listIsEveryCustomerInPlainTextOrder();
    void failedLoadKeepsListAndReports();

    void addWritesOneFullRow();
    void addRefusesMissingNameOrNumber_data();
    void addRefusesMissingNameOrNumber();
    void addRefusesTakenNumber_data();
    void addRefusesTakenNumber();
    void addStoresEmptyAddressAsEmptyText();
    void addFailureKeepsForm();

    void selectFillsFormAndTotalsSalesUnderNumber();
    void selectWithMissingValuesUsesDefaults();
    void failedTotalShowsZeroSilently();

    void editChangesOnlyProfileColumnsAndReselects();
    void editToNewNumberLeavesSalesAndRepaymentsUnderOldNumber();
    void editRefusesNumberOfAnotherCustomer();
    void editChangesOnlyThatCustomerOfASharedNumber();
    void editRefusesEmptyEntries();
    void editWithoutSelectionDoesNothing();
    void editFailureReports();
};

// Each row is typed whole with the cursor at the end. Dots are thousands separators: "1.5000"
// loses its dots and is regrouped as "15.000". Malformed entries with a minus after digits, two
// minus signs, or more digits than fit a whole number come out as "0".
void TestMemberController::limitEntry_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("empty stays empty") << ""
                                       << "";
    QTest::newRow("lone minus") << "-"
                                << "-";
    QTest::newRow("minus one") << "-1"
                               << "-1";
    QTest::newRow("zero") << "0"
                          << "0";
    QTest::newRow("grouped") << "1500000"
                             << "1.500.000";
    QTest::newRow("regrouped after a digit") << "1.5000"
                                             << "15.000";
    QTest::newRow("negative amount") << "-5000"
                                     << "-5.000";
    QTest::newRow("letters dropped") << "Rp 25a0"
                                     << "250";
    QTest::newRow("only letters") << "abc"
                                  << "";
    QTest::newRow("letters around a minus") << "x-y"
                                            << "-";
    QTest::newRow("minus after digits") << "12-"
                                        << "0";
    QTest::newRow("two minus signs") << "--1"
                                     << "0";
    QTest::newRow("beyond a whole number") << "99999999999999999999"
                                           << "0";
}

// The old value is empty and the selection sits at the end of the typed text. The returned cursor
// must land at the end of the shown text.
void TestMemberController::limitEntry()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    const TextEditValue out =
        LimitFormatter::formatEditUpdate({}, TextEditValue{typed, int(typed.size()), int(typed.size())});
    QCOMPARE(out.text, shown);
    QCOMPARE(out.selectionBase, int(shown.size()));
    QCOMPARE(out.selectionExtent, int(shown.size()));
}

// Minus one, an empty entry and a lone minus all mean no limit. Zero means no credit at all, and
// any other amount is shown as rupiah, with a negative amount keeping its sign in front of "Rp".
void TestMemberController::limitDisplay_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("shown");
    QTest::newRow("minus one") << "-1"
                               << "Bebas Kasbon";
    QTest::newRow("no number") << ""
                               << "Bebas Kasbon";
    QTest::newRow("lone minus") << "-"
                                << "Bebas Kasbon";
    QTest::newRow("zero") << "0"
                          << "Tidak Boleh Hutang";
    QTest::newRow("stored amount") << "500000"
                                   << "Rp 500.000";
    QTest::newRow("grouped amount") << "1.500.000"
                                    << "Rp 1.500.000";
    QTest::newRow("negative amount is not free") << "-5.000"
                                                 << "-Rp 5.000";
}

void TestMemberController::limitDisplay()
{
    QFETCH(QString, entry);
    QFETCH(QString, shown);
    QCOMPARE(LimitFormatter::tampilan(entry), shown);
}

// Only an exact "-1" stays unlimited when stored. An empty entry or a lone minus becomes 0, even
// though limitDisplay shows those same entries as "Bebas Kasbon".
void TestMemberController::storedLimit_data()
{
    // What the form's entry ends up holding, and what goes back into the row when it is saved.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<double>("stored");
    QTest::newRow("exactly minus one") << "-1" << -1.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("lone minus") << "-" << 0.0;
    QTest::newRow("grouped") << "5.000" << 5000.0;
    QTest::newRow("negative grouped") << "-5.000" << -5000.0;
    QTest::newRow("ungrouped from the row") << "500000" << 500000.0;
}

void TestMemberController::storedLimit()
{
    QFETCH(QString, entry);
    QFETCH(double, stored);
    QCOMPARE(MemberController::limitDariTeks(entry), stored);
}

// The first controller sees an empty table. Registry::reset drops it, so the next put builds a
// controller that loads the four rows. The list is compared without waiting, so it is already
// loaded when put returns.
void TestMemberController::listIsEveryCustomerInPlainTextOrder()
{
    TestEnv env;
    QVERIFY(Registry::put<MemberController>()->members.get().isEmpty());
    Registry::reset();
    tambahMember("budi", "0811");
    tambahMember("Citra", "0812");
    tambahMember("Andi", "0813");
    tambahMember("Zaki", "0814", 0, 0, -1, "GROSIR");
    auto *c = Registry::put<MemberController>();
    QVERIFY(!c->isLoading.get());
    // Upper case sorts before lower case, as the database orders text.
    QCOMPARE(namaDari(c->members.get()), QStringList({"Andi", "Citra", "Zaki", "budi"}));
}

// The controller loads while only Andi exists. After Budi is added the reload fails, and the old
// list must stay as it was rather than empty or updated.
void TestMemberController::failedLoadKeepsListAndReports()
{
    TestEnv env;
    tambahMember("Andi", "0813");
    MemberController c;
    tambahMember("Budi", "0814");
    gagalkan("FROM table_member");
    c.fetchMembers();
    QCOMPARE(namaDari(c.members.get()), QStringList({"Andi"}));
    QVERIFY(!c.isLoading.get());
    QVERIFY(env.hasSnack("Error", "Gagal memuat data member: disk penuh"));
    QCOMPARE(env.snacks.last().tone, Tone::Red);
}

// Clock::set fixes created_at to the millisecond. The inputs carry stray spaces, a lowercase
// category and a grouped limit, and the stored row must hold them trimmed, uppercased and as the
// number 1500000, with a random version-4 id and is_sync 0.
void TestMemberController::addWritesOneFullRow()
{
    TestEnv env;
    Clock::set(QDateTime(QDate(2026, 3, 4), QTime(10, 11, 12, 345)));
    MemberController c;
    isiForm(c, "  Siti Aminah ", " 0812-3456 ", "  Jl. Mawar 1 ", "1.500.000", " warung ");
    QVERIFY(QCoro::waitFor(c.addMember()));
    const QVariantMap r = baris("0812-3456");
    QVERIFY(!QUuid::fromString(r.value("id").toString()).isNull());
    QCOMPARE(QUuid::fromString(r.value("id").toString()).version(), QUuid::Random);
    QCOMPARE(r.value("nama_member").toString(), QString("Siti Aminah"));
    QCOMPARE(r.value("alamat_member").toString(), QString("Jl. Mawar 1"));
    QCOMPARE(r.value("kategori_member").toString(), QString("WARUNG"));
    QCOMPARE(r.value("limit_kasbon").toDouble(), 1500000.0);
    QCOMPARE(r.value("poin_member").toInt(), 0);
    QCOMPARE(r.value("kasbon_member").toDouble(), 0.0);
    QCOMPARE(r.value("is_sync").toInt(), 0);
    QCOMPARE(r.value("created_at").toString(), QString("2026-03-04T10:11:12.345"));
    QCOMPARE(r.value("id_tenant").toString(), DatabaseHelper::getTenantAndDevice().value("id_tenant").toString());
    QCOMPARE(r.value("id_device").toString(), DatabaseHelper::getTenantAndDevice().value("id_device").toString());
    QVERIFY(r.value("updated_at").isNull());
    QVERIFY(env.hasSnack("Sukses", "Member berhasil ditambahkan"));
    QCOMPARE(env.snacks.last().tone, Tone::Green);
    // The form is ready for the next customer and the list already holds the new one.
    QCOMPARE(c.nama.get(), QString());
    QCOMPARE(c.noWa.get(), QString());
    QCOMPARE(c.alamat.get(), QString());
    QCOMPARE(c.limitKasbon.get(), QString("-1"));
    QCOMPARE(c.kategori.get(), QString("ECER"));
    // The list reads again off the window's thread.
    QTRY_COMPARE(namaDari(c.members.get()), QStringList({"Siti Aminah"}));
    Clock::reset();
}

// Entries of blanks count as missing, so the check runs on trimmed text.
void TestMemberController::addRefusesMissingNameOrNumber_data()
{
    QTest::addColumn<QString>("nama");
    QTest::addColumn<QString>("noWa");
    QTest::newRow("no name") << ""
                             << "0812";
    QTest::newRow("no number") << "Budi"
                               << "";
    QTest::newRow("neither") << ""
                             << "";
    QTest::newRow("name of blanks") << "   "
                                    << "0812";
    QTest::newRow("number of blanks") << "Budi"
                                      << "  ";
}

// A refused add writes nothing and leaves every field as typed.
void TestMemberController::addRefusesMissingNameOrNumber()
{
    QFETCH(QString, nama);
    QFETCH(QString, noWa);
    TestEnv env;
    MemberController c;
    isiForm(c, nama, noWa, "Jl. A", "5.000", "GROSIR");
    QVERIFY(!QCoro::waitFor(c.addMember()));
    QCOMPARE(jumlahMember(), 0);
    QVERIFY(env.hasSnack("Peringatan", "Nama dan Nomor WhatsApp wajib diisi!"));
    QCOMPARE(env.snacks.last().tone, Tone::Orange);
    QCOMPARE(c.alamat.get(), QString("Jl. A")); // what was typed stays
}

// A number equal after trimming gets the plain message. Numbers equal only once separators are
// dropped or a 62 prefix is matched against a leading 0 get a message naming the existing customer
// and their number as stored.
void TestMemberController::addRefusesTakenNumber_data()
{
    QTest::addColumn<QString>("tersimpan");
    QTest::addColumn<QString>("diketik");
    QTest::addColumn<QString>("pesan"); // empty: accepted as a new customer
    const QString sama = QStringLiteral("Nomor WhatsApp sudah terdaftar!");
    QTest::newRow("sama persis, berspasi di tepi") << "0812" << " 0812 " << sama;
    QTest::newRow("dengan tanda hubung") << "081234567890" << "0812-3456-7890"
                                         << "Nomor WA sudah dipakai oleh Budi (081234567890).";
    QTest::newRow("dengan spasi") << "081234567890" << "0812 3456 7890"
                                  << "Nomor WA sudah dipakai oleh Budi (081234567890).";
    QTest::newRow("dengan titik dan kurung") << "081234567890" << "(0812).3456.7890"
                                             << "Nomor WA sudah dipakai oleh Budi (081234567890).";
    QTest::newRow("tersimpan bertanda, diketik polos") << "0812-3456-7890" << "081234567890"
                                                       << "Nomor WA sudah dipakai oleh Budi (0812-3456-7890).";
    // The WhatsApp hand-off dials both as 6281234567890.
    QTest::newRow("dengan kode negara") << "081234567890"
                                        << "+62 812-3456-7890"
                                        << "Nomor WA sudah dipakai oleh Budi (081234567890).";
    QTest::newRow("tersimpan dengan kode negara") << "6281234567890"
                                                  << "0812 3456 7890"
                                                  << "Nomor WA sudah dipakai oleh Budi (6281234567890).";
    // One differing digit is a different number, so the add is accepted.
    QTest::newRow("satu angka beda") << "081234567890" << "0812-3456-7891" << QString();
}

// Credit and points follow the number: one number written two ways would be two customers
// to the till and one to the cashier.
void TestMemberController::addRefusesTakenNumber()
{
    QFETCH(QString, tersimpan);
    QFETCH(QString, diketik);
    QFETCH(QString, pesan);
    TestEnv env;
    tambahMember("Budi", tersimpan);
    MemberController c;
    isiForm(c, "Budi Lain", diketik);
    // addMember succeeds exactly when no message is expected, and the table then holds both
    // customers.
    QCOMPARE(QCoro::waitFor(c.addMember()), pesan.isEmpty());
    QCOMPARE(jumlahMember(), pesan.isEmpty() ? 2 : 1);
    if (pesan.isEmpty())
        return;
    // On failure, this prints every recorded snack text to help find the mismatch.
    QVERIFY2(env.hasSnack("Error", pesan), qPrintable(env.snackTexts().join('\n')));
    QCOMPARE(env.snacks.last().tone, Tone::Red);
    QCOMPARE(c.nama.get(), QString("Budi Lain"));
}

// A blank address is trimmed and stored as empty text, not NULL. An empty limit is stored as 0, as
// in storedLimit.
void TestMemberController::addStoresEmptyAddressAsEmptyText()
{
    TestEnv env;
    MemberController c;
    isiForm(c, "Budi", "0899", "  ", "", "ECER");
    QVERIFY(QCoro::waitFor(c.addMember()));
    const QVariantMap r = baris("0899");
    QVERIFY(!r.value("alamat_member").isNull());
    QCOMPARE(r.value("alamat_member").toString(), QString(""));
    QCOMPARE(r.value("limit_kasbon").toDouble(), 0.0);
}

// Only statements containing INSERT fail, so the add fails while later reads still work. The form
// keeps its text, including the grouped limit entry.
void TestMemberController::addFailureKeepsForm()
{
    TestEnv env;
    MemberController c;
    isiForm(c, "Budi", "0812", "Jl. B", "10.000", "GROSIR");
    gagalkan("INSERT");
    QVERIFY(!QCoro::waitFor(c.addMember()));
    pulihkan();
    QCOMPARE(jumlahMember(), 0);
    QVERIFY(env.hasSnack("Error", "Gagal menyimpan member: disk penuh"));
    QCOMPARE(c.nama.get(), QString("Budi"));
    QCOMPARE(c.limitKasbon.get(), QString("10.000"));
}

// The total sums sales whose id_member equals the customer's number: 10000 + 2500.5 = 12500.5.
// Ani's sale and the sale with no customer are left out. The category is shown as stored,
// lowercase, and the limit as ungrouped text.
void TestMemberController::selectFillsFormAndTotalsSalesUnderNumber()
{
    TestEnv env;
    const QVariantMap budi = tambahMember("Budi", "0812", 25000, 7, 500000, "grosir", "Jl. C");
    tambahMember("Ani", "0813");
    tambahPenjualan("0812", 10000);
    tambahPenjualan("0812", 2500.5);
    tambahPenjualan("0813", 99999);
    tambahPenjualan(QString(), 5000);
    MemberController c;
    c.selectMember(budi);
    QCOMPARE(c.selectedId(), budi.value("id").toString());
    QCOMPARE(c.nama.get(), QString("Budi"));
    QCOMPARE(c.noWa.get(), QString("0812"));
    QCOMPARE(c.alamat.get(), QString("Jl. C"));
    QCOMPARE(c.kategori.get(), QString("grosir"));
    QCOMPARE(c.limitKasbon.get(), QString("500000"));
    QCOMPARE(c.totalBelanja.get(), 12500.5);
    c.clearSelection();
    QVERIFY(!c.selectedMember.get());
}

// Missing name and address become empty and a missing category becomes ECER. An unreadable limit
// becomes "-1", but a real 0 is kept as "0" rather than defaulted.
void TestMemberController::selectWithMissingValuesUsesDefaults()
{
    TestEnv env;
    MemberController c;
    c.selectMember({{"id", "x"}, {"no_wa", "0800"}, {"limit_kasbon", "tidak tahu"}});
    QCOMPARE(c.nama.get(), QString());
    QCOMPARE(c.alamat.get(), QString());
    QCOMPARE(c.kategori.get(), QString("ECER"));
    QCOMPARE(c.limitKasbon.get(), QString("-1"));
    QCOMPARE(c.totalBelanja.get(), 0.0);
    c.selectMember({{"id", "y"}, {"no_wa", "0801"}, {"limit_kasbon", 0}});
    QCOMPARE(c.limitKasbon.get(), QString("0"));
}

// When the totals query fails, the earlier 777 is replaced by 0 and no snack is raised.
void TestMemberController::failedTotalShowsZeroSilently()
{
    TestEnv env;
    const QVariantMap budi = tambahMember("Budi", "0812");
    tambahPenjualan("0812", 10000);
    MemberController c;
    c.totalBelanja.set(777);
    gagalkan("table_transaksi");
    c.selectMember(budi);
    QCOMPARE(c.totalBelanja.get(), 0.0);
    QVERIFY(env.snacks.isEmpty());
}

// After the edit the form is refilled from the reselected row, so the typed "-5.000" reads back as
// the ungrouped "-5000". updated_at is compared against today's date from the system, not from
// Clock.
void TestMemberController::editChangesOnlyProfileColumnsAndReselects()
{
    TestEnv env;
    const QVariantMap budi = tambahMember("Budi", "0812", 25000, 7, 500000, "ECER", "Jl. C");
    MemberController c;
    c.selectMember(budi);
    isiForm(c, " Budi Santoso ", " 0812 ", " Jl. D ", "-5.000", " grosir ");
    QVERIFY(QCoro::waitFor(c.updateMemberDariPanel()));
    const QVariantMap r = baris("0812");
    QCOMPARE(r.value("nama_member").toString(), QString("Budi Santoso"));
    QCOMPARE(r.value("alamat_member").toString(), QString("Jl. D"));
    QCOMPARE(r.value("kategori_member").toString(), QString("GROSIR"));
    QCOMPARE(r.value("limit_kasbon").toDouble(), -5000.0);
    // Money and points are not the form's to change.
    QCOMPARE(r.value("kasbon_member").toDouble(), 25000.0);
    QCOMPARE(r.value("poin_member").toInt(), 7);
    // The edit must reach the next upload, and a download must not put the old values back.
    QCOMPARE(r.value("is_sync").toInt(), 0);
    QVERIFY(r.value("updated_at").toString().startsWith(QDate::currentDate().toString(Qt::ISODate)));
    QVERIFY(env.hasSnack("Sukses", "Profil member berhasil diperbarui"));
    QCOMPARE(c.selectedMember.get()->value("nama_member").toString(), QString("Budi Santoso"));
    QCOMPARE(c.limitKasbon.get(), QString("-5000"));
    QTRY_COMPARE(namaDari(c.members.get()), QStringList({"Budi Santoso"}));
}

// Sales stay filed under 0812. After the number changes to 0899, the same row id now carries 0899
// and its total drops from 10000 to 0.
void TestMemberController::editToNewNumberLeavesSalesAndRepaymentsUnderOldNumber()
{
    TestEnv env;
    const QVariantMap budi = tambahMember("Budi", "0812", 25000);
    tambahPenjualan("0812", 10000);
    MemberController c;
    c.selectMember(budi);
    QCOMPARE(c.totalBelanja.get(), 10000.0);
    c.noWa.set("0899");
    QVERIFY(QCoro::waitFor(c.updateMemberDariPanel()));
    QVERIFY(baris("0812").isEmpty());
    QCOMPARE(baris("0899").value("id"), budi.value("id"));
    QCOMPARE(c.selectedMember.get()->value("no_wa").toString(), QString("0899"));
    QCOMPARE(c.totalBelanja.get(), 0.0);
    QCOMPARE(db().scalar("SELECT COUNT(*) FROM table_transaksi WHERE id_member = '0812'").toInt(), 1);
}

// A refused number leaves both rows untouched. The form is reset to the stored number.
void TestMemberController::editRefusesNumberOfAnotherCustomer()
{
    TestEnv env;
    const QVariantMap budi = tambahMember("Budi", "0812", 25000);
    tambahMember("Ani", "0813", 1000);
    MemberController c;
    c.selectMember(budi);
    c.noWa.set("0813");
    QVERIFY(!QCoro::waitFor(c.updateMemberDariPanel()));
    QVERIFY(env.hasSnack("Error", "Nomor WhatsApp sudah terdaftar!"));
    QCOMPARE(baris("0812").value("nama_member").toString(), QString("Budi"));
    QCOMPARE(db().scalar("SELECT COUNT(*) FROM table_member WHERE no_wa = '0813'").toInt(), 1);
    // The panel leaves edit mode showing what is stored, not the refused number.
    QCOMPARE(c.noWa.get(), QString("0812"));
    QCOMPARE(c.selectedMember.get()->value("no_wa").toString(), QString("0812"));

    // The other customer's number written with separators is still theirs.
    c.noWa.set("08-13");
    // A separator-only match with another customer's number is refused with the message naming the
    // owner, unlike the exact match above.
    QVERIFY(!QCoro::waitFor(c.updateMemberDariPanel()));
    QVERIFY(env.hasSnack("Error", "Nomor WA sudah dipakai oleh Ani (0813)."));
    QCOMPARE(baris("0812").value("nama_member").toString(), QString("Budi"));
}

void TestMemberController::editChangesOnlyThatCustomerOfASharedNumber()
{
    // A pairing or a download can leave two customers on one number.
    TestEnv env;
    // Both rows share 0812. The edit goes by the selected row's id, so only dua's address changes
    // and satu keeps its empty address.
    const QVariantMap satu = tambahMember("Budi", "0812");
    const QVariantMap dua = tambahMember("Budi Santoso", "0812", 0, 0, -1, "GROSIR");
    MemberController c;
    c.selectMember(dua);
    c.alamat.set("Jl. Baru");
    QVERIFY(QCoro::waitFor(c.updateMemberDariPanel()));
    auto alamat = [](const QVariantMap &m) {
        return db().scalar("SELECT alamat_member FROM table_member WHERE id = ?", {m.value("id")}).toString();
    };
    QCOMPARE(alamat(dua), QString("Jl. Baru"));
    QCOMPARE(alamat(satu), QString(""));
    QCOMPARE(c.selectedMember.get()->value("id"), dua.value("id"));
    // Keeping its own number is no clash with the other customer's.
    QVERIFY(!env.hasSnack("Error", "Nomor WhatsApp sudah terdaftar!"));
}

// A name of blanks is refused, and the form is restored to the stored name.
void TestMemberController::editRefusesEmptyEntries()
{
    TestEnv env;
    const QVariantMap budi = tambahMember("Budi", "0812");
    MemberController c;
    c.selectMember(budi);
    c.nama.set("   ");
    QVERIFY(!QCoro::waitFor(c.updateMemberDariPanel()));
    QVERIFY(env.hasSnack("Peringatan", "Nama dan Nomor WhatsApp wajib diisi!"));
    QCOMPARE(baris("0812").value("nama_member").toString(), QString("Budi"));
    QCOMPARE(c.nama.get(), QString("Budi"));
}

// With no selection the edit returns false without a snack, even though the typed number matches a
// stored row.
void TestMemberController::editWithoutSelectionDoesNothing()
{
    TestEnv env;
    tambahMember("Budi", "0812");
    MemberController c;
    isiForm(c, "Lain", "0812");
    QVERIFY(!QCoro::waitFor(c.updateMemberDariPanel()));
    QVERIFY(env.snacks.isEmpty());
    QCOMPARE(baris("0812").value("nama_member").toString(), QString("Budi"));
}

// Only statements containing UPDATE fail. The stored name stays "Budi" and the failure is
// reported.
void TestMemberController::editFailureReports()
{
    TestEnv env;
    const QVariantMap budi = tambahMember("Budi", "0812");
    MemberController c;
    c.selectMember(budi);
    c.nama.set("Budi Baru");
    gagalkan("UPDATE");
    QVERIFY(!QCoro::waitFor(c.updateMemberDariPanel()));
    pulihkan();
    QVERIFY(env.hasSnack("Error", "Gagal memperbarui profil: disk penuh"));
    QCOMPARE(baris("0812").value("nama_member").toString(), QString("Budi"));
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication. The .moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestMemberController)
#include "test_member_controller.moc"
