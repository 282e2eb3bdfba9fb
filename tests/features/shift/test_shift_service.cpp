// The shift gate, opening and closing shifts, and the master's store of client shifts.
#include "test_env.h"
#include "test_shift_fixture.h"

#include "platform/clock.h"

#include <QtTest>

class TestShiftService : public QObject {
    Q_OBJECT

private:
    // Parses the fake clock's new time from fx::t, which turns "HH:MM" into the ISO text with
    // milliseconds. Tests call it before the step that stamps a row, because waktu_buka,
    // created_at, waktu_tutup and updated_at are later compared with fx::t of the same time.
    static void jamTes(const QString &hhmm) { Clock::set(QDateTime::fromString(fx::t(hhmm), Qt::ISODateWithMs)); }

    // Closes a shift the way the closing dialog does: through the service.
    static std::function<bool(const QVariantMap &, const std::optional<QString> &)> tutupDengan(double fisik,
                                                                                                double setor)
    {
        // Stands in for the closing dialog's confirm button. It calls the real tutupShift, so
        // totals, notes and errors are the service's own; a ShiftError or DbError leaves the
        // lambda rather than returning true.
        return [fisik, setor](const QVariantMap &row, const std::optional<QString> &paksa) {
            // paksa holds the owner's name when an owner closes someone else's shift
            // ("tutup:Budi|Ani" in the log) and is empty for one's own shift ("<sendiri>"). Only
            // the forced case adds a note, which the service then joins to any opening note with "
            // | ".
            const QString note = paksa ? QStringLiteral("Ditutup oleh owner ") + *paksa : QString();
            ShiftService::tutupShift(note, row.value("id").toString(), setor, fisik);
            return true;
        };
    }

private slots:
    // With nobody logged in, each entry point lets the caller through: the gate reports ok, the
    // open check and the logout check return true, and no dialog is shown and no row is written.
    void gateWithoutSessionLetsThroughAndWritesNothing()
    {
        TestEnv env;
        fx::Dialogs dialogs;
        QCOMPARE(ShiftService::gerbangShift(), ShiftGate::ok);
        QVERIFY(ShiftService::pastikanShiftTerbuka());
        QVERIFY(ShiftService::tutupShiftJikaAda());
        QVERIFY(dialogs.log.isEmpty());
        QCOMPARE(fx::jumlahShift(), 0);
    }

    void firstShiftOpensWithCountedCash()
    {
        TestEnv env;
        fx::Dialogs dialogs;
        jamTes("08:00");
        // The name is padded with spaces on purpose: the dialog log and the stored nama_kasir both
        // show it trimmed to "Budi". The odd-cased role "KASIR" is stored as given only in
        // jabatan, which takes the fourth argument.
        fx::login("u-budi", "  Budi  ", "KASIR", "Kasir Pagi");
        dialogs.bukaAnswers.enqueue(50000.0);

        QCOMPARE(ShiftService::gerbangShift(), ShiftGate::ok);
        QCOMPARE(dialogs.log, QStringList{"buka:Budi"});
        // No earlier closed shift exists, so the suggested opening cash is 0 and the dialog gets
        // no previous shift.
        QCOMPARE(dialogs.saranTerakhir, 0.0);
        QVERIFY(!dialogs.shiftTerakhir.has_value());

        const auto row = ShiftService::shiftAktifPerangkat();
        QVERIFY(row.has_value());
        QCOMPARE(row->value("status").toString(), QStringLiteral("BUKA"));
        QCOMPARE(row->value("id_user").toString(), QStringLiteral("u-budi"));
        QCOMPARE(row->value("nama_kasir").toString(), QStringLiteral("Budi"));
        QCOMPARE(row->value("jabatan").toString(), QStringLiteral("Kasir Pagi"));
        QCOMPARE(row->value("kas_awal").toDouble(), 50000.0);
        QCOMPARE(row->value("waktu_buka").toString(), fx::t("08:00"));
        QCOMPARE(row->value("created_at").toString(), fx::t("08:00"));
        QCOMPARE(row->value("catatan").toString(), QString());
        // A shift opened on this machine is stamped with the platform name and the source LOKAL.
        // Master-side copies of client shifts use LAN instead (see masterStoresAClientShiftOnce).
        QCOMPARE(row->value("perangkat").toString(), QStringLiteral("Windows"));
        QCOMPARE(row->value("sumber").toString(), QStringLiteral("LOKAL"));
        QVERIFY(row->value("waktu_tutup").isNull());
        QVERIFY(!QUuid::fromString(row->value("id").toString()).isNull());
    }

    void cancellingTheOpeningDialogWritesNoRowAndPostsNoSale()
    {
        TestEnv env;
        fx::Dialogs dialogs;
        fx::login("u-budi", "Budi");
        // No answer is queued, so the opening dialog counts as cancelled. The gate then returns
        // batal, and pastikanShiftTerbuka shows the dialog a second time (hence two log entries)
        // and returns false with nothing written.
        QCOMPARE(ShiftService::gerbangShift(), ShiftGate::batal);
        QVERIFY(!ShiftService::pastikanShiftTerbuka());
        QCOMPARE(fx::jumlahShift(), 0);
        QCOMPARE(dialogs.log, (QStringList{"buka:Budi", "buka:Budi"}));
    }

    void ownOpenShiftPassesWithoutDialogAlsoAfterRestart()
    {
        TestEnv env;
        fx::Dialogs dialogs;
        fx::login("u-budi", "Budi");
        dialogs.bukaAnswers.enqueue(0.0);
        QCOMPARE(ShiftService::gerbangShift(), ShiftGate::ok);
        dialogs.log.clear();

        // Closing the database stands in for a restart. The gate must find the open shift again
        // from the same file, by user, and let it through with no dialog and no second row.
        DatabaseHelper::instance().close(); // the program starts again with the same file
        QCOMPARE(ShiftService::gerbangShift(), ShiftGate::ok);
        QVERIFY(ShiftService::pastikanShiftTerbuka());
        QVERIFY(dialogs.log.isEmpty());
        QCOMPARE(fx::jumlahShift(), 1);
    }

    void anotherUsersShiftBlocksACashier()
    {
        TestEnv env;
        fx::Dialogs dialogs;
        fx::shift({{"id_user", "u-budi"}, {"nama_kasir", "Budi"}});
        fx::login("u-citra", "Citra");
        // Even a "close" answer cannot let a cashier close another cashier's drawer.
        dialogs.blokirAnswers.enqueue(true);
        // The blocking dialog's "close" answer is ignored for a plain cashier: the gate stays
        // terblokir, no closing dialog follows, the dialog is told the user is not an owner, and
        // Budi's shift stays open.
        QCOMPARE(ShiftService::gerbangShift(), ShiftGate::terblokir);
        QCOMPARE(dialogs.log, QStringList{"blokir:Budi"});
        QVERIFY(!dialogs.isOwnerTerakhir);
        QCOMPARE(fx::jumlahShift("status = 'BUKA'"), 1);
    }

    void ownerForceClosesThenOpensOwnShiftInTheSameCall()
    {
        TestEnv env;
        fx::Dialogs dialogs;
        jamTes("12:00");
        // fx::shift's default row belongs to Budi. The opening note is given here so the test can
        // check that the forced-close note is appended after it.
        const QVariantMap budi = fx::shift({{"catatan", "Kas awal Rp 90.000 berbeda dari sisa laci shift sebelumnya "
                                                        "Rp 100.000"}});
        fx::login("u-ani", "Ani", "owner");
        dialogs.blokirAnswers.enqueue(true);
        // Counted 120 000, handed over 70 000, so 50 000 stays in the drawer. That sisa_laci
        // becomes the owner's suggested opening cash in the same gate call.
        dialogs.onTutup = tutupDengan(120000, 70000);
        dialogs.bukaAnswers.enqueue(50000.0);

        QCOMPARE(ShiftService::gerbangShift(), ShiftGate::ok);
        // The order is fixed: block, then forced close of Budi's shift naming Ani, then Ani's own
        // opening. All of this happens inside one gerbangShift call, which ends ok.
        QCOMPARE(dialogs.log, (QStringList{"blokir:Budi", "tutup:Budi|Ani", "buka:Ani"}));
        QVERIFY(dialogs.isOwnerTerakhir);
        // the drawer Budi left is the owner's suggestion
        QCOMPARE(dialogs.saranTerakhir, 50000.0);
        QCOMPARE(dialogs.shiftTerakhir->value("id").toString(), budi.value("id").toString());

        const auto closed = ShiftService::shiftById(budi.value("id").toString());
        QCOMPARE(closed->value("status").toString(), QStringLiteral("TUTUP"));
        QCOMPARE(closed->value("catatan").toString(),
                 QStringLiteral("Kas awal Rp 90.000 berbeda dari sisa laci shift sebelumnya Rp 100.000 | "
                                "Ditutup oleh owner Ani"));
        const auto open = ShiftService::shiftAktifPerangkat();
        QCOMPARE(open->value("id_user").toString(), QStringLiteral("u-ani"));
        QCOMPARE(open->value("kas_awal").toDouble(), 50000.0);
        // The owner's new shift starts with an empty note, because her 50 000 matches the 50 000
        // suggestion.
        QCOMPARE(open->value("catatan").toString(), QString());
    }

    void ownerLeavingTheClosingDialogStaysBlocked()
    {
        TestEnv env;
        fx::Dialogs dialogs;
        fx::shift();
        fx::login("u-ani", "Ani", "OWNER");
        dialogs.blokirAnswers.enqueue(true);
        // The owner agrees to close, but onTutup is unset, so the closing dialog is left without
        // closing. The gate stays terblokir and Budi's shift stays open.
        QCOMPARE(ShiftService::gerbangShift(), ShiftGate::terblokir);
        QCOMPARE(dialogs.log, (QStringList{"blokir:Budi", "tutup:Budi|Ani"}));
        QCOMPARE(fx::jumlahShift("status = 'BUKA' AND id_user = 'u-budi'"), 1);

        // and choosing "Mengerti" opens no closing dialog at all
        dialogs.log.clear();
        // With no queued answer the blocking dialog counts as "Mengerti": only the block is
        // logged, with no closing dialog.
        QCOMPARE(ShiftService::gerbangShift(), ShiftGate::terblokir);
        QCOMPARE(dialogs.log, QStringList{"blokir:Budi"});
    }

    void openingNote_data()
    {
        QTest::addColumn<double>("saran");
        QTest::addColumn<double>("kas");
        QTest::addColumn<QString>("catatan");
        // The opening note appears only when the counted cash differs from the suggestion by a
        // whole rupiah or more. 0.5 either way counts as equal, while 150 001 against 150 000
        // writes the note.
        QTest::newRow("equal") << 150000.0 << 150000.0 << QString();
        QTest::newRow("half a rupiah") << 150000.0 << 150000.5 << QString();
        QTest::newRow("half a rupiah below") << 150000.0 << 149999.5 << QString();
        // A suggestion of 0 means there is no previous drawer to compare with, so 80 000 writes no
        // note.
        QTest::newRow("no suggestion") << 0.0 << 80000.0 << QString();
        QTest::newRow("less than left") << 150000.0 << 100000.0
                                        << QStringLiteral("Kas awal Rp 100.000 berbeda dari sisa laci shift "
                                                          "sebelumnya Rp 150.000");
        QTest::newRow("one rupiah more") << 150000.0 << 150001.0
                                         << QStringLiteral("Kas awal Rp 150.001 berbeda dari sisa laci shift "
                                                           "sebelumnya Rp 150.000");
    }

    void openingNote()
    {
        QFETCH(double, saran);
        QFETCH(double, kas);
        QFETCH(QString, catatan);
        TestEnv env;
        fx::Dialogs dialogs;
        // The last closed shift's sisa_laci is what the opening dialog is offered as the
        // suggestion.
        fx::shift({{"status", "TUTUP"}, {"waktu_tutup", fx::t("09:00")}, {"sisa_laci", saran}});
        fx::login("u-citra", "Citra");
        dialogs.bukaAnswers.enqueue(kas);
        QCOMPARE(ShiftService::gerbangShift(), ShiftGate::ok);
        QCOMPARE(dialogs.saranTerakhir, saran);
        QCOMPARE(ShiftService::shiftAktifPerangkat()->value("catatan").toString(), catatan);
    }

    void closeStoresTheFiguresOfTheWindow_data()
    {
        QTest::addColumn<double>("fisik");
        QTest::addColumn<double>("setor");
        QTest::addColumn<double>("sisa");
        QTest::addColumn<double>("selisih");
        // expected cash: 100 000 opening + 200 000 sales + 50 000 repaid - 30 000 spent = 320 000
        QTest::newRow("even") << 320000.0 << 220000.0 << 100000.0 << 0.0;
        // A handover above the count closes nothing: the master would refuse the shift.
        QTest::newRow("handover above the count") << 500000.0 << 600000.0 << 0.0 << 180000.0;
        // Nothing handed over, so all 20 000 counted stays in the drawer.
        QTest::newRow("far short") << 20000.0 << 0.0 << 20000.0 << -300000.0;
        QTest::newRow("empty drawer") << 0.0 << 0.0 << 0.0 << -320000.0;
    }

    void closeStoresTheFiguresOfTheWindow()
    {
        QFETCH(double, fisik);
        QFETCH(double, setor);
        QFETCH(double, sisa);
        QFETCH(double, selisih);
        TestEnv env;
        const QVariantMap row = fx::shift();
        // Only sales up to the close time count: the 17:00 sale falls after the 16:00 close, so
        // jml_transaksi is 1 and omzet is 200 000.
        fx::jual("Budi", fx::t("10:30"), 200000, 200000, 0);
        fx::jual("Budi", fx::t("17:00"), 99000, 99000, 0); // after the close
        fx::bayarKasbon(fx::t("11:00"), 50000, "0811", "KSB-1");
        fx::pengeluaran(fx::t("11:30"), 30000, "Es batu");
        jamTes("16:00");

        // The "handover above the count" row ends here. tutupShift must throw ShiftError and leave
        // the shift BUKA, so none of the figures below are checked for it.
        if (setor > fisik) {
            QVERIFY_THROWS_EXCEPTION(ShiftError, ShiftService::tutupShift(QStringLiteral("  "),
                                                                          row.value("id").toString(), setor, fisik));
            QCOMPARE(ShiftService::shiftById(row.value("id").toString())->value("status").toString(),
                     QStringLiteral("BUKA"));
            return;
        }
        // A note of only spaces is trimmed away, which is why catatan is expected empty.
        const QVariantMap closed =
            ShiftService::tutupShift(QStringLiteral("  "), row.value("id").toString(), setor, fisik);
        QCOMPARE(closed.value("status").toString(), QStringLiteral("TUTUP"));
        QCOMPARE(closed.value("waktu_tutup").toString(), fx::t("16:00"));
        QCOMPARE(closed.value("updated_at").toString(), fx::t("16:00"));
        QCOMPARE(closed.value("jml_transaksi").toInt(), 1);
        QCOMPARE(closed.value("omzet").toDouble(), 200000.0);
        QCOMPARE(closed.value("kas_penjualan").toDouble(), 200000.0);
        QCOMPARE(closed.value("kasbon_baru").toDouble(), 0.0);
        QCOMPARE(closed.value("bayar_kasbon").toDouble(), 50000.0);
        QCOMPARE(closed.value("pengeluaran").toDouble(), 30000.0);
        QCOMPARE(closed.value("kas_seharusnya").toDouble(), 320000.0);
        QCOMPARE(closed.value("uang_fisik").toDouble(), fisik);
        QCOMPARE(closed.value("disetor").toDouble(), setor);
        QCOMPARE(closed.value("sisa_laci").toDouble(), sisa);
        QCOMPARE(closed.value("selisih").toDouble(), selisih);
        QCOMPARE(closed.value("catatan").toString(), QString());
        // The map tutupShift returns must equal the row read back from the database, field for
        // field.
        QCOMPARE(closed, *ShiftService::shiftById(row.value("id").toString()));
    }

    void closeJoinsNotes_data()
    {
        QTest::addColumn<QString>("buka");
        QTest::addColumn<QString>("tutup");
        QTest::addColumn<QString>("hasil");
        // Each part is trimmed. The two are joined with " | " only when both are non-empty, and
        // blank parts are dropped, so "none" stays empty.
        QTest::newRow("both") << "Kas awal beda"
                              << " kurang 5rb "
                              << "Kas awal beda | kurang 5rb";
        QTest::newRow("opening only") << " Kas awal beda "
                                      << ""
                                      << "Kas awal beda";
        QTest::newRow("closing only") << "   "
                                      << "kurang 5rb"
                                      << "kurang 5rb";
        QTest::newRow("none") << ""
                              << " "
                              << "";
    }

    void closeJoinsNotes()
    {
        QFETCH(QString, buka);
        QFETCH(QString, tutup);
        QFETCH(QString, hasil);
        TestEnv env;
        const QVariantMap row = fx::shift({{"catatan", buka}});
        // A handover of 0 against a count of 100 000 keeps setor ≤ fisik, so the close is accepted
        // and only the note is under test.
        const QVariantMap closed = ShiftService::tutupShift(tutup, row.value("id").toString(), 0, 100000);
        QCOMPARE(closed.value("catatan").toString(), hasil);
    }

    void aClosedShiftIsNeverClosedAgain()
    {
        TestEnv env;
        const QVariantMap row = fx::shift();
        jamTes("12:00");
        ShiftService::tutupShift("pertama", row.value("id").toString(), 0, 100000);
        const QVariantMap first = *ShiftService::shiftById(row.value("id").toString());

        jamTes("13:00");
        // A sale placed inside the already-closed window must not cause the totals to be counted
        // again.
        fx::jual("Budi", fx::t("12:30"), 5000, 5000, 0);
        try {
            ShiftService::tutupShift("kedua", row.value("id").toString(), 0, 1);
            QFAIL("a second close went through");
        } catch (const ShiftError &e) {
            QCOMPARE(e.message(), QStringLiteral("Shift sudah ditutup"));
        }
        // A refused second close leaves every field of the first close, including its note and
        // time, unchanged.
        QCOMPARE(*ShiftService::shiftById(row.value("id").toString()), first);

        try {
            ShiftService::tutupShift("", "tidak-ada", 0, 0);
            QFAIL("closing a missing shift went through");
        } catch (const ShiftError &e) {
            QCOMPARE(e.message(), QStringLiteral("Data shift tidak ditemukan"));
        }
        // An unknown id throws and creates no row.
        QCOMPARE(fx::jumlahShift(), 1);
    }

    void logoutOffersTheOwnShiftOnly()
    {
        TestEnv env;
        fx::Dialogs dialogs;
        fx::shift({{"id_user", "u-citra"}, {"nama_kasir", "Citra"}});
        fx::login("u-budi", "Budi");
        // Logging out passes freely when the only open shift belongs to someone else, and it shows
        // no dialog.
        QVERIFY(ShiftService::tutupShiftJikaAda()); // Citra's shift is not Budi's to close
        QVERIFY(dialogs.log.isEmpty());

        fx::login("u-citra", "Citra");
        // For one's own open shift, leaving the closing dialog returns false, so the logout must
        // not go on. After a real close it returns true, and it stays true once nothing is open.
        QVERIFY(!ShiftService::tutupShiftJikaAda());
        QCOMPARE(dialogs.log, QStringList{"tutup:Citra|<sendiri>"});
        dialogs.onTutup = tutupDengan(100000, 0);
        QVERIFY(ShiftService::tutupShiftJikaAda());
        QCOMPARE(fx::jumlahShift("status = 'BUKA'"), 0);
        QVERIFY(ShiftService::tutupShiftJikaAda()); // nothing left to close
    }

    void closeAndLogoutKeepsTheSessionWhenTheDialogIsLeft()
    {
        TestEnv env;
        fx::Dialogs dialogs;
        fx::shift();
        fx::login("u-budi", "Budi");
        // The closing dialog is left (no onTutup), so the session stays and no navigation happens.
        ShiftService::tutupShiftDanKeluar();
        QCOMPARE(Preferences::getString(SessionHelper::kUserId), QStringLiteral("u-budi"));
        QVERIFY(env.nav.calls.isEmpty());

        dialogs.onTutup = tutupDengan(100000, 0);
        ShiftService::tutupShiftDanKeluar();
        QVERIFY(!SessionHelper::userAktif().has_value());
        // After a real close, every preference key starting with "session_" must be gone, and
        // navigation is left with only the login screen.
        for (const QString &k : Preferences::keys())
            QVERIFY2(!k.startsWith("session_"), qPrintable(k));
        QCOMPARE(env.nav.stack, QStringList{"LoginScreen"});
    }

    void masterStoresAClientShiftOnce()
    {
        TestEnv env;
        QVariantMap body{{"id", "s-lan-1"},
                         {"id_user", "c-1"},
                         {"nama_kasir", "Dewi"},
                         {"waktu_buka", fx::t("08:00")},
                         {"waktu_tutup", fx::t("12:00")},
                         {"status", "TUTUP"},
                         {"kas_awal", 10000.0},
                         {"sisa_laci", 40000.0},
                         {"sumber", "LOKAL"},
                         {"perangkat", "Windows"},
                         {"kolom_asing", "x"}};
        // The client's body is stored with sumber rewritten to LAN whatever it said. A column the
        // table lacks ("kolom_asing") is dropped rather than failing.
        ShiftService::simpanDariClient(body, QStringLiteral("Kasir 2"));
        body.insert("sisa_laci", 45000.0);
        // The same id again updates the row instead of adding one. A null device name keeps
        // perangkat from the body.
        ShiftService::simpanDariClient(body, QVariant());

        QCOMPARE(fx::jumlahShift(), 1);
        const auto row = ShiftService::shiftById("s-lan-1");
        QCOMPARE(row->value("sumber").toString(), QStringLiteral("LAN"));
        QCOMPARE(row->value("sisa_laci").toDouble(), 45000.0);
        QCOMPARE(row->value("perangkat").toString(), QStringLiteral("Windows")); // kept from the body
        QVERIFY(!row->contains("kolom_asing"));

        // A device name given as text replaces perangkat.
        ShiftService::simpanDariClient(body, QStringLiteral("Kasir 2"));
        QCOMPARE(ShiftService::shiftById("s-lan-1")->value("perangkat").toString(), QStringLiteral("Kasir 2"));

        QVariantMap rusak = body;
        rusak.insert("id", "s-lan-2");
        rusak.remove("nama_kasir");
        // Without nama_kasir the store fails with DbError and writes no row.
        QVERIFY_THROWS_EXCEPTION(DbError, ShiftService::simpanDariClient(rusak, QVariant()));
        QCOMPARE(fx::jumlahShift(), 1);
    }

    void clientShiftsNeitherSuggestNorBlock()
    {
        TestEnv env;
        fx::Dialogs dialogs;
        // The local closed shift (sisa 75 000 at 09:00) must stay the suggestion, even though the
        // client shift closed later at 11:00 with 5 000.
        fx::shift({{"status", "TUTUP"}, {"waktu_tutup", fx::t("09:00")}, {"sisa_laci", 75000.0}});
        // a client's shift closed later; one that arrives open is refused
        ShiftService::simpanDariClient({{"id", "lan-a"},
                                        {"nama_kasir", "Dewi"},
                                        {"waktu_buka", fx::t("08:00")},
                                        {"waktu_tutup", fx::t("11:00")},
                                        {"status", "TUTUP"},
                                        {"sisa_laci", 5000.0}},
                                       QStringLiteral("Kasir 2"));
        bool ditolak = false;
        try {
            // A client shift that arrives still open is refused with ShiftError, so it can never
            // block this till.
            ShiftService::simpanDariClient({{"id", "lan-b"},
                                            {"id_user", "c-9"},
                                            {"nama_kasir", "Eko"},
                                            {"waktu_buka", fx::t("10:00")},
                                            {"status", "BUKA"}},
                                           QStringLiteral("Kasir 3"));
        } catch (const ShiftError &) {
            ditolak = true;
        }
        QVERIFY(ditolak);
        QCOMPARE(ShiftService::kasAwalSaran(), 75000.0);
        QVERIFY(!ShiftService::shiftAktifPerangkat().has_value());

        fx::login("u-citra", "Citra");
        dialogs.bukaAnswers.enqueue(75000.0);
        // The gate shows only the opening dialog. The previous shift it is given is the local one,
        // Budi's, not Dewi's client shift.
        QCOMPARE(ShiftService::gerbangShift(), ShiftGate::ok);
        QCOMPARE(dialogs.log, QStringList{"buka:Citra"});
        QCOMPARE(dialogs.shiftTerakhir->value("nama_kasir").toString(), QStringLiteral("Budi"));
    }

    void databaseFailureAtTheGate()
    {
        TestEnv env;
        fx::Dialogs dialogs;
        fx::login("u-budi", "Budi");
        // Every statement that touches table_shift fails, so both reading and writing shifts hit a
        // disk error.
        fx::db().beforeStatement = [](const QString &sql) {
            if (sql.contains("table_shift"))
                throw DbError(QStringLiteral("disk I/O error"));
        };
        // gerbangShift lets the DbError out. pastikanShiftTerbuka catches it, returns false and
        // shows a snackbar with the title and the error text.
        QVERIFY_THROWS_EXCEPTION(DbError, ShiftService::gerbangShift());
        QVERIFY(!ShiftService::pastikanShiftTerbuka());
        QVERIFY(env.hasSnack("Gagal Membuka Shift", "disk I/O error"));
        QVERIFY(!ShiftService::tutupShiftJikaAda()); // the logout waits rather than leave a drawer unseen
        QVERIFY(dialogs.log.isEmpty());
        // The hook is cleared before the test ends.
        fx::db().beforeStatement = {};
    }

    void failingCloseWritesNothing()
    {
        TestEnv env;
        const QVariantMap row = fx::shift();
        // Only UPDATE statements fail. Reading the shift works, so the close fails at the point
        // where it writes.
        fx::db().beforeStatement = [](const QString &sql) {
            if (sql.startsWith("UPDATE"))
                throw DbError(QStringLiteral("database is locked"));
        };
        QVERIFY_THROWS_EXCEPTION(DbError, ShiftService::tutupShift("", row.value("id").toString(), 0, 100000));
        fx::db().beforeStatement = {};
        // The failed close leaves the shift BUKA.
        QCOMPARE(ShiftService::shiftById(row.value("id").toString())->value("status").toString(),
                 QStringLiteral("BUKA"));
    }

    void moneyTexts_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<double>("angka");
        QTest::addColumn<QString>("rp");
        // angka reads an empty or null value as 0 and reads text digits as a number.
        QTest::newRow("none") << QVariant() << 0.0 << "Rp 0";
        QTest::newRow("null") << QVariant::fromValue(nullptr) << 0.0 << "Rp 0";
        QTest::newRow("grouped") << QVariant(1250000.0) << 1250000.0 << "Rp 1.250.000";
        // rp groups thousands with dots, puts the minus before "Rp", and rounds half away from
        // zero, so 999.5 prints as Rp 1.000.
        QTest::newRow("negative") << QVariant(-1500) << -1500.0 << "-Rp 1.500";
        QTest::newRow("text number") << QVariant("2500") << 2500.0 << "Rp 2.500";
        QTest::newRow("rounded half away") << QVariant(999.5) << 999.5 << "Rp 1.000";
    }

    void moneyTexts()
    {
        QFETCH(QVariant, value);
        QFETCH(double, angka);
        QFETCH(QString, rp);
        QCOMPARE(ShiftService::angka(value), angka);
        QCOMPARE(ShiftService::rp(ShiftService::angka(value)), rp);
    }
};

QTEST_MAIN(TestShiftService)
#include "test_shift_service.moc"
