// The closing dialog driven offscreen with real keys: its figures, colours, the handover
// helper, the order of its checks, the close and the forced close by the owner.
#include "jaga_jendela_uji.h"
#include "test_env.h"
#include "test_shift_fixture.h"

#include "core/async/pemantau_giliran.h"
#include "core/database/penulis_latar.h"
#include "features/shift/screens/shift_hasil_dialog.h"
#include "features/shift/screens/tutup_shift_dialog.h"
#include "platform/clock.h"
#include "ui/icons.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

// Confirmations answered from a queue, keeping their texts.
class Konfirmasi : public ScriptedDialogs {
public:
    QStringList pesan;
    bool confirm(const QString &title, const QString &message, const QString &okText, const QString &cancelText,
                 bool destructive) override
    {
        pesan << title + QLatin1Char('|') + message + QLatin1Char('|') + okText + QLatin1Char('|') + cancelText;
        return ScriptedDialogs::confirm(title, message, okText, cancelText, destructive);
    }
};

// Returns nullptr when no QPushButton under root has that object name; every caller uses the
// result directly, so each name passed here must exist in the dialog.
QPushButton *tombol(const QWidget &root, const QString &name)
{
    return root.findChild<QPushButton *>(name);
}

// Collects the text of every button under the "shiftAksi" widget in findChildren order. The texts
// come back as stored, so a mnemonic ampersand shows as "&&" in the expected lists.
QStringList aksi(const ShiftDialogShell &d)
{
    QStringList out;
    for (QPushButton *b : d.findChild<QWidget *>("shiftAksi")->findChildren<QPushButton *>())
        out << b->text();
    return out;
}

// Returns an empty string while the difference label is hidden relative to the dialog. This lets a
// test tell "no difference line shown" apart from a shown text. isVisibleTo takes a non-const
// widget pointer, hence the const_cast.
QString teksSelisih(const QWidget &d)
{
    auto *l = d.findChild<QLabel *>("teksSelisih");
    return l->isVisibleTo(const_cast<QWidget *>(&d)) ? l->text() : QString();
}

// The close runs on the background writer: it has ended once the dialog answers true or its
// close button is back.
bool tutupBerakhir(const TutupShiftDialog &d)
{
    // Covers both endings of a close. hasil() turns true after a success, and btnTutup is enabled
    // again after a failure, so a wait on this returns for either outcome.
    return d.hasil() || d.findChild<QPushButton *>("btnTutup")->isEnabled();
}
// QTRY spins the event loop while polling, so the background close can deliver its answer. A close
// that does neither within 20 seconds fails the test.
#define TUNGGU_TUTUP(d) QTRY_VERIFY_WITH_TIMEOUT(tutupBerakhir(d), 20000)

// Filled by tampilHasil, one entry per call. rows and modeClient grow together, so index i in both
// describes the same call.
struct Hasil {
    QList<QVariantMap> rows;
    QList<bool> modeClient;
};

class Fixture {
public:
    // Declared first, so it is built before the dialog and destroyed after it. Members are
    // destroyed in reverse order, so d goes first.
    TestEnv env;
    Konfirmasi konfirmasi;
    Hasil hasil;
    QVariantMap row;
    std::unique_ptr<TutupShiftDialog> d;
    bool aktif = false;

    // A name in paksa makes the dialog a close forced by that owner ("Ani" in the tests). kasAwal
    // becomes the shift row's opening cash, 100.000 by default.
    explicit Fixture(const std::optional<QString> &paksa = std::nullopt, double kasAwal = 100000)
    {
        // Routes every confirmation to konfirmasi for the fixture's lifetime. The destructor hands
        // the port back to env.dialogs while konfirmasi still exists.
        Dialogs::setPort(&konfirmasi);
        // Freezes the clock at 12:00, built with fx::t, so the shift row and every time-dependent
        // text are fixed.
        Clock::set(QDateTime::fromString(fx::t("12:00"), Qt::ISODateWithMs));
        row = fx::shift({{"kas_awal", kasAwal}});
        d = std::make_unique<TutupShiftDialog>(row, paksa);
        // Replaces the result view with a recorder, so a successful close shows no second window
        // and the test can read the row it was given.
        d->tampilHasil = [this](const QVariantMap &r, bool client) {
            hasil.rows << r;
            hasil.modeClient << client;
        };
        d->show();
        // Key clicks only reach a focused widget in an active window. Each test therefore verifies
        // aktif before typing anything.
        aktif = QTest::qWaitForWindowActive(d.get());
        QApplication::processEvents();
    }
    ~Fixture() { Dialogs::setPort(&env.dialogs); }

    QLineEdit *fisik() const { return d->fisikField(); }
    QLineEdit *setor() const { return d->setorField(); }
    QLineEdit *catatan() const { return d->catatanField(); }
    // selectAll makes the keys replace what the field holds instead of appending to it. For
    // example, a setor of "50001" retyped as "50000" gives 50.000, not 5.000.150.000.
    void ketik(QLineEdit *f, const QString &keys)
    {
        f->setFocus();
        f->selectAll();
        QTest::keyClicks(f, keys);
    }
    // Reads the status from the stored shift row by id, not from the dialog. The dereference
    // assumes the row still exists.
    QString status() const { return ShiftService::shiftById(row.value("id").toString())->value("status").toString(); }
};

} // namespace

class TestShiftTutupDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Icons::loadFonts(); }
    // Restores the writer's busy timeout after every test. forcedCloseWhileTheFileIsHeld sets it
    // to 300 ms, and a failed QVERIFY there returns before its own reset at the end.
    void cleanup() { PenulisLatar::instance().setBusyTimeoutMs(0); }

    // The shift has no sales and 100.000 opening cash, so the expected drawer equals the opening
    // cash and a count of 100.000 leaves no difference.
    void ownCloseOfAQuietShift()
    {
        Fixture f;
        QVERIFY(f.aktif);
        QCOMPARE(f.d->judul(), QStringLiteral("Tutup Shift"));
        // The cashier name and opening time come from the row built by fx::shift.
        QCOMPARE(f.d->subjudul(), QStringLiteral("Kasir: Budi • buka 02/03 10:00"));
        QCOMPARE(aksi(*f.d), (QStringList{"Batal", "Tutup Shift && Keluar"}));
        QCOMPARE(f.d->findChild<QLabel *>("shiftTotalNilai")->text(), QStringLiteral("Rp 100.000"));
        QVERIFY(!f.d->findChild<QFrame *>("kotakSelisih")->isVisible());
        QVERIFY(!f.d->findChild<QLabel *>("teksSisa")->isVisible());
        // "Setor semua" stays disabled until a count is typed, since there is nothing to hand over
        // yet.
        QVERIFY(!tombol(*f.d, "btnSetorSemua")->isEnabled());
        // A quiet shift gets no breakdown widget inside the tile at all, not just a hidden one.
        QVERIFY(!f.d->findChild<QWidget *>("shiftRincianTile")->findChild<QWidget *>("shiftRincian"));
        QTRY_VERIFY(f.fisik()->hasFocus());

        // Digits are typed without separators; the field regroups them into thousands as they
        // arrive.
        QTest::keyClicks(f.fisik(), "100000");
        QCOMPARE(f.fisik()->text(), QStringLiteral("100.000"));
        QCOMPARE(teksSelisih(*f.d), QStringLiteral("Pas, tidak ada selisih."));
        // A count equal to the expected cash gives the green box and no placeholder asking for a
        // cause.
        QCOMPARE(f.d->findChild<QFrame *>("kotakSelisih")->property("warna").toString(), ShiftWarna::hijau().name());
        QVERIFY(f.catatan()->placeholderText().isEmpty());

        // With a count of 100.000 and opening cash of 100.000, the amount above the opening cash
        // is 0. The handover field stays empty and the whole 100.000 remains in the drawer.
        QTest::mouseClick(tombol(*f.d, "btnSetorSemua"), Qt::LeftButton);
        QCOMPARE(f.setor()->text(), QString());
        QCOMPARE(f.d->findChild<QLabel *>("teksSisa")->text(),
                 QStringLiteral("Sisa di laci (jadi kas awal shift berikutnya): Rp 100.000"));

        f.fisik()->setFocus();
        // Return moves the focus from the count to the handover and then to the note. Return in
        // the note submits the close.
        QTest::keyClick(f.fisik(), Qt::Key_Return);
        QVERIFY(f.setor()->hasFocus());
        QTest::keyClick(f.setor(), Qt::Key_Return);
        QVERIFY(f.catatan()->hasFocus());
        {
            // The guard spans exactly the close, from the key press to the end of the wait, and is
            // checked before leaving the block.
            TanpaTungguDiJendela jaga;
            QTest::keyClick(f.catatan(), Qt::Key_Return);
            TUNGGU_TUTUP(*f.d);
            VERIFY_JENDELA_BERSIH(jaga);
        }

        // No confirmation was asked, because there is no difference to explain.
        QVERIFY(f.konfirmasi.pesan.isEmpty());
        QVERIFY(!f.d->isVisible());
        QVERIFY(f.d->hasil());
        QCOMPARE(f.hasil.rows.size(), 1);
        QCOMPARE(f.hasil.rows[0].value("status").toString(), QStringLiteral("TUTUP"));
        QCOMPARE(f.hasil.rows[0].value("sisa_laci").toDouble(), 100000.0);
        // A fresh TestEnv is not in client mode, so the result is reported with modeClient false.
        QCOMPARE(f.hasil.modeClient[0], false);
    }

    // A count of 250.000 minus 100.000 of opening cash gives a handover of 150.000. Typing
    // 300.000, more than the count, makes the drawer line read Rp 0 rather than a negative amount.
    void handoverOfAllButTheOpeningCash()
    {
        Fixture f;
        QVERIFY(f.aktif);
        f.ketik(f.fisik(), "250000");
        QTest::mouseClick(tombol(*f.d, "btnSetorSemua"), Qt::LeftButton);
        QCOMPARE(f.setor()->text(), QStringLiteral("150.000"));
        QCOMPARE(f.d->findChild<QLabel *>("teksSisa")->text(),
                 QStringLiteral("Sisa di laci (jadi kas awal shift berikutnya): Rp 100.000"));
        f.ketik(f.setor(), "300000");
        QCOMPARE(f.d->findChild<QLabel *>("teksSisa")->text(),
                 QStringLiteral("Sisa di laci (jadi kas awal shift berikutnya): Rp 0"));
    }

    // The rows put the colour boundary between a shortage of 1.000, which is orange, and 1.001,
    // which is red. An overage of 500 is orange, and an empty drawer, 100.000 short, is red.
    void differenceColours_data()
    {
        QTest::addColumn<QString>("fisik");
        QTest::addColumn<QString>("teks");
        QTest::addColumn<QString>("warna");
        QTest::newRow("500 over") << "100500"
                                  << "Selisih: LEBIH Rp 500" << ShiftWarna::oranye().name();
        QTest::newRow("1000 short") << "99000"
                                    << "Selisih: KURANG Rp 1.000" << ShiftWarna::oranye().name();
        QTest::newRow("1001 short") << "98999"
                                    << "Selisih: KURANG Rp 1.001" << ShiftWarna::merah().name();
        QTest::newRow("empty drawer") << "0"
                                      << "Selisih: KURANG Rp 100.000" << ShiftWarna::merah().name();
    }

    void differenceColours()
    {
        QFETCH(QString, fisik);
        QFETCH(QString, teks);
        QFETCH(QString, warna);
        Fixture f;
        QVERIFY(f.aktif);
        QTest::keyClicks(f.fisik(), fisik);
        QCOMPARE(teksSelisih(*f.d), teks);
        QCOMPARE(f.d->findChild<QFrame *>("kotakSelisih")->property("warna").toString(), warna);
        // Every row has a difference, and each one makes the note field ask for its cause.
        QCOMPARE(f.catatan()->placeholderText(), QStringLiteral("Jelaskan penyebab selisih"));
    }

    // Each click on btnTutup stops at the first unmet check: an empty count, then a handover above
    // the count, then a difference without a note. The shift stays open until all three pass.
    void checksComeInOrder()
    {
        Fixture f;
        QVERIFY(f.aktif);
        // An empty count gives an orange snack with white text and puts the focus back on the
        // count field.
        QTest::mouseClick(tombol(*f.d, "btnTutup"), Qt::LeftButton);
        QCOMPARE(f.env.snackTexts(),
                 QStringList{"Isi Uang Fisik|Masukkan hasil hitung uang di laci (isi 0 jika laci kosong)."});
        QCOMPARE(f.env.snacks.last().tone, Tone::Orange);
        QCOMPARE(f.env.snacks.last().textColor, QColor(Qt::white));
        QVERIFY(f.fisik()->hasFocus());

        f.ketik(f.fisik(), "50000");
        // A handover of 50.001 against a count of 50.000 is one rupiah too many, which triggers
        // the second check.
        f.ketik(f.setor(), "50001");
        QTest::mouseClick(tombol(*f.d, "btnTutup"), Qt::LeftButton);
        QCOMPARE(f.env.snackTexts().last(),
                 QStringLiteral("Setoran Terlalu Besar|Uang yang diserahkan ke owner melebihi uang fisik di laci."));
        QVERIFY(f.setor()->hasFocus());

        // a handover equal to the count passes on to the difference question
        f.ketik(f.setor(), "50000");
        // false picks the cancel text "Isi catatan". The dialog stays open, the focus goes to the
        // note and the shift is still BUKA. The shortage is 100.000 − 50.000 = 50.000.
        f.konfirmasi.confirmAnswers.enqueue(false);
        QTest::mouseClick(tombol(*f.d, "btnTutup"), Qt::LeftButton);
        QCOMPARE(f.konfirmasi.pesan,
                 QStringList{"Ada selisih, tanpa catatan|Selisih KURANG Rp 50.000.\nTambahkan catatan penyebabnya "
                             "agar owner mudah memeriksa?|Tutup tanpa catatan|Isi catatan"});
        QVERIFY(f.catatan()->hasFocus());
        QVERIFY(f.d->isVisible());
        QCOMPARE(f.status(), QStringLiteral("BUKA"));

        // true picks "Tutup tanpa catatan", so the close goes ahead with an empty note.
        f.konfirmasi.confirmAnswers.enqueue(true);
        QTest::mouseClick(tombol(*f.d, "btnTutup"), Qt::LeftButton);
        TUNGGU_TUTUP(*f.d);
        QVERIFY(f.d->hasil());
        const QVariantMap closed = f.hasil.rows.value(0);
        // Handing over 50.000 of 50.000 counted leaves 0 in the drawer. The difference is stored
        // signed, 50.000 − 100.000 = −50.000, so a shortage is negative.
        QCOMPARE(closed.value("disetor").toDouble(), 50000.0);
        QCOMPARE(closed.value("sisa_laci").toDouble(), 0.0);
        QCOMPARE(closed.value("selisih").toDouble(), -50000.0);
        QCOMPARE(closed.value("catatan").toString(), QString());
    }

    // The dialog holds the master's bounds: a count no drawer holds closes nothing, so nothing
    // queued for the master can be refused there.
    void aCountBeyondAnyDrawerClosesNothing_data()
    {
        QTest::addColumn<QString>("fisik");
        QTest::addColumn<QString>("setor");
        // Seventeen nines are past the range of integers a double holds exactly. The third row
        // sits one above 1.000.000.000.000.
        QTest::newRow("tujuh belas angka sembilan") << QString(17, '9') << QStringLiteral("0");
        QTest::newRow("setoran tujuh belas angka sembilan") << QString(17, '9') << QString(17, '9');
        QTest::newRow("satu rupiah di atas batas") << QStringLiteral("1000000000001") << QStringLiteral("0");
    }
    void aCountBeyondAnyDrawerClosesNothing()
    {
        QFETCH(QString, fisik);
        QFETCH(QString, setor);
        Fixture f;
        QVERIFY(f.aktif);
        f.ketik(f.fisik(), fisik);
        f.ketik(f.setor(), setor);
        // A true answer is queued so that a difference question cannot be what stops the close.
        // The snack must still be the range message.
        f.konfirmasi.confirmAnswers.enqueue(true);
        QTest::mouseClick(tombol(*f.d, "btnTutup"), Qt::LeftButton);
        // On failure, every snack text received is printed, so a different message is visible in
        // the log.
        QVERIFY2(!f.env.snackTexts().isEmpty() &&
                     f.env.snackTexts().last().startsWith(QStringLiteral("Isian Tidak Wajar|Uang fisik harus antara")),
                 qPrintable(f.env.snackTexts().join('\n')));
        QVERIFY(f.d->isVisible());
        QCOMPARE(f.status(), QStringLiteral("BUKA"));
        QVERIFY(f.hasil.rows.isEmpty());
    }

    // With a note already typed, a difference of 500 over closes without any question. The note is
    // stored trimmed of its surrounding spaces.
    void aTypedNoteNeedsNoQuestion()
    {
        Fixture f;
        QVERIFY(f.aktif);
        QTest::keyClicks(f.fisik(), "100500");
        f.catatan()->setFocus();
        QTest::keyClicks(f.catatan(), "  kembalian lebih  ");
        QTest::keyClick(f.catatan(), Qt::Key_Return);
        TUNGGU_TUTUP(*f.d);
        QVERIFY(f.konfirmasi.pesan.isEmpty());
        QVERIFY(f.d->hasil());
        QCOMPARE(f.hasil.rows[0].value("catatan").toString(), QStringLiteral("kembalian lebih"));
        QCOMPARE(f.hasil.rows[0].value("selisih").toDouble(), 500.0);
    }

    // A forced close always stores "Ditutup oleh owner Ani", and a typed note is appended after "
    // - ".
    void forcedClose_data()
    {
        QTest::addColumn<QString>("ketik");
        QTest::addColumn<QString>("catatan");
        QTest::newRow("without a note") << ""
                                        << "Ditutup oleh owner Ani";
        QTest::newRow("with a note") << "hitung bersama"
                                     << "Ditutup oleh owner Ani - hitung bersama";
    }

    void forcedClose()
    {
        QFETCH(QString, ketik);
        QFETCH(QString, catatan);
        Fixture f(QStringLiteral("Ani"));
        QVERIFY(f.aktif);
        QCOMPARE(f.d->judul(), QStringLiteral("Tutup Shift Budi"));
        QCOMPARE(f.d->subjudul(), QStringLiteral("Ditutup oleh owner Ani • buka 02/03 10:00"));
        // In a forced close the main button reads "Tutup Shift" without "&& Keluar".
        QCOMPARE(aksi(*f.d), (QStringList{"Batal", "Tutup Shift"}));
        bool hint = false;
        // Scans every label for the hint, because the hint has no object name to find it by.
        for (QLabel *l : f.d->findChildren<QLabel *>())
            hint = hint || l->text() == "Hitung uang fisik di laci perangkat ini, sebaiknya bersama kasir yang "
                                        "bersangkutan.";
        QVERIFY(hint);
        QTest::keyClicks(f.fisik(), "100000");
        f.catatan()->setFocus();
        // The empty row types nothing, which leaves the note blank.
        QTest::keyClicks(f.catatan(), ketik);
        {
            TanpaTungguDiJendela jaga;
            QTest::keyClick(f.catatan(), Qt::Key_Return);
            TUNGGU_TUTUP(*f.d);
            VERIFY_JENDELA_BERSIH(jaga);
        }
        QVERIFY(f.d->hasil());
        QCOMPARE(f.hasil.rows[0].value("catatan").toString(), catatan);
    }

    // The owner closes another cashier's shift while another connection holds the file: the
    // close waits on the writer's thread and the window keeps turning. Let go, the shift closes;
    // held past the writer's wait, an Indonesian message, the dialog as typed and the shift open.
    void forcedCloseWhileTheFileIsHeld_data()
    {
        QTest::addColumn<bool>("dilepas");
        QTest::newRow("let go while the close waits") << true;
        QTest::newRow("held until the writer gives up") << false;
    }
    void forcedCloseWhileTheFileIsHeld()
    {
        QFETCH(bool, dilepas);
        Fixture f(QStringLiteral("Ani"));
        QVERIFY(f.aktif);
        // Only in the held case is the writer's wait shortened to 300 ms, so it gives up well
        // inside the test's 20-second wait.
        if (!dilepas)
            PenulisLatar::instance().setBusyTimeoutMs(300);
        QTest::keyClicks(f.fisik(), "100000");
        f.catatan()->setFocus();
        QTest::keyClicks(f.catatan(), "hitung bersama");

        // A second connection takes the write lock with BEGIN IMMEDIATE. The UPDATE changes no
        // value but keeps a write pending on the same file.
        Database lain;
        lain.open(DatabaseHelper::instance().filePath());
        lain.execute("BEGIN IMMEDIATE");
        lain.execute("UPDATE table_shift SET catatan = catatan");

        // The counter ticks while the window's loop turns. Ten ticks, with the close still
        // pending, are read as the window staying responsive during the wait.
        PemantauGiliran giliran;
        giliran.mulai();
        {
            TanpaTungguDiJendela jaga;
            QTest::mouseClick(tombol(*f.d, "btnTutup"), Qt::LeftButton);
            QTRY_VERIFY(giliran.detak() >= 10 || tutupBerakhir(*f.d));
            if (dilepas) {
                // In the let-go case the ticks must arrive while the close is still waiting on the
                // lock.
                QVERIFY2(!tutupBerakhir(*f.d), "the close ended while the file was held");
                // Leaving is not possible while the close runs.
                QTest::keyClick(f.catatan(), Qt::Key_Escape);
                QVERIFY(f.d->isVisible());
                // The rollback frees the file, so the waiting close can finish and the shift
                // closes.
                lain.execute("ROLLBACK");
            }
            TUNGGU_TUTUP(*f.d);
            // In the held case the lock is released only after the close has given up, so the
            // failure is what the dialog reports.
            if (!dilepas)
                lain.execute("ROLLBACK");
            VERIFY_JENDELA_BERSIH(jaga);
        }
        // Reset before the retry below, so the second attempt runs with the default wait.
        PenulisLatar::instance().setBusyTimeoutMs(0);

        if (dilepas) {
            QVERIFY(f.d->hasil());
            QVERIFY(!f.d->isVisible());
            QCOMPARE(f.status(), QStringLiteral("TUTUP"));
            QCOMPARE(f.hasil.rows.value(0).value("catatan").toString(),
                     QStringLiteral("Ditutup oleh owner Ani - hitung bersama"));
            return;
        }
        QVERIFY(!f.d->hasil());
        QVERIFY(f.d->isVisible());
        QCOMPARE(f.status(), QStringLiteral("BUKA"));
        QVERIFY(f.hasil.rows.isEmpty());
        // Exactly one snack, the failure message; the retry's success adds none before this check.
        QCOMPARE(f.env.snacks.size(), 1);
        QCOMPARE(f.env.snacks[0].title, QStringLiteral("Gagal Menutup Shift"));
        const QString pesan = f.env.snacks[0].message;
        QCOMPARE(pesan, QStringLiteral("database sedang dipakai, coba lagi sebentar"));
        // What was typed stays, and the close can be tried again.
        QCOMPARE(f.fisik()->text(), QStringLiteral("100.000"));
        QCOMPARE(f.catatan()->text(), QStringLiteral("hitung bersama"));
        QVERIFY(tombol(*f.d, "btnTutup")->isEnabled());
        QTest::mouseClick(tombol(*f.d, "btnTutup"), Qt::LeftButton);
        TUNGGU_TUTUP(*f.d);
        QVERIFY(f.d->hasil());
        QCOMPARE(f.status(), QStringLiteral("TUTUP"));
    }

    void figuresAreStoredUpToTheClose()
    {
        Fixture f;
        QVERIFY(f.aktif);
        // a sale after the dialog opened: not in the preview, but in the stored figures
        fx::jual("Budi", fx::t("11:59"), 20000, 20000, 0);
        QCOMPARE(f.d->findChild<QLabel *>("shiftTotalNilai")->text(), QStringLiteral("Rp 100.000"));
        QTest::keyClicks(f.fisik(), "120000");
        QCOMPARE(teksSelisih(*f.d), QStringLiteral("Selisih: LEBIH Rp 20.000"));
        // The preview shows 20.000 over, so a question is asked, and it is answered yes. The
        // stored difference is recomputed against 120.000 and comes out 0.
        f.konfirmasi.confirmAnswers.enqueue(true);
        QTest::mouseClick(tombol(*f.d, "btnTutup"), Qt::LeftButton);
        TUNGGU_TUTUP(*f.d);
        QCOMPARE(f.hasil.rows[0].value("kas_seharusnya").toDouble(), 120000.0);
        QCOMPARE(f.hasil.rows[0].value("selisih").toDouble(), 0.0);
    }

    void aFailedCloseLeavesTheDialogUsable()
    {
        Fixture f;
        QVERIFY(f.aktif);
        // With every shift row deleted, the close cannot find its row and reports a red failure
        // while the dialog stays usable.
        fx::db().execute("DELETE FROM table_shift");
        QTest::keyClicks(f.fisik(), "100000");
        {
            TanpaTungguDiJendela jaga;
            QTest::mouseClick(tombol(*f.d, "btnTutup"), Qt::LeftButton);
            TUNGGU_TUTUP(*f.d);
            VERIFY_JENDELA_BERSIH(jaga);
        }
        QVERIFY(f.env.hasSnack("Gagal Menutup Shift", "Data shift tidak ditemukan"));
        QCOMPARE(f.env.snacks.last().tone, Tone::Red);
        QVERIFY(f.d->isVisible());
        QVERIFY(!f.d->hasil());
        QVERIFY(f.hasil.rows.isEmpty());
        QVERIFY(tombol(*f.d, "btnTutup")->isEnabled());
        QVERIFY(tombol(*f.d, "btnBatal")->isEnabled());
        QCOMPARE(tombol(*f.d, "btnTutup")->text(), QStringLiteral("Tutup Shift && Keluar")); // "&&" draws one "&"
        // After the failure, Batal still works and hides the dialog.
        QTest::mouseClick(tombol(*f.d, "btnBatal"), Qt::LeftButton);
        QVERIFY(!f.d->isVisible());
    }

    void aClosedShiftCountsAsClosedWhateverTheResultViewDoes()
    {
        Fixture f;
        QVERIFY(f.aktif);
        // The throwing result view runs after the close has been stored. The dialog still reports
        // success, hides, and shows no failure snack.
        f.d->tampilHasil = [](const QVariantMap &, bool) { throw std::runtime_error("layar hasil rusak"); };
        QTest::keyClicks(f.fisik(), "100000");
        QTest::mouseClick(tombol(*f.d, "btnTutup"), Qt::LeftButton);
        TUNGGU_TUTUP(*f.d);
        QVERIFY(f.d->hasil());
        QVERIFY(!f.d->isVisible());
        QVERIFY(!f.env.hasSnack("Gagal Menutup Shift"));
        QCOMPARE(f.status(), QStringLiteral("TUTUP"));
    }

    void leavingWithoutClosing_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Batal") << false;
        QTest::newRow("Esc") << true;
    }

    void leavingWithoutClosing()
    {
        QFETCH(bool, escape);
        Fixture f;
        QVERIFY(f.aktif);
        QTest::keyClicks(f.fisik(), "100000");
        // A click on the dialog's own area away from any control neither closes nor hides it.
        QTest::mouseClick(f.d.get(), Qt::LeftButton, {}, QPoint(3, 3)); // a click outside does nothing
        QVERIFY(f.d->isVisible());
        // Both Esc and Batal hide the dialog without a result, and the shift stays BUKA.
        if (escape)
            QTest::keyClick(f.fisik(), Qt::Key_Escape);
        else
            QTest::mouseClick(tombol(*f.d, "btnBatal"), Qt::LeftButton);
        QVERIFY(!f.d->isVisible());
        QVERIFY(!f.d->hasil());
        QCOMPARE(f.status(), QStringLiteral("BUKA"));
    }

    void aClientTillClosesWithNothingWaitingInItsQueue()
    {
        TestEnv env;
        // Client mode is set before the dialog is built, and tampilHasil then reports modeClient
        // true.
        Preferences::setValue("is_client_mode", true);
        const QVariantMap row = fx::shift();
        TutupShiftDialog d(row, std::nullopt);
        bool client = false;
        d.tampilHasil = [&client](const QVariantMap &, bool modeClient) { client = modeClient; };
        d.show();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        // no unsent sales: no banner
        QVERIFY(!d.findChild<QLabel *>("teksAntrean")->isVisible());
        QTest::keyClicks(d.fisikField(), "100000");
        QTest::mouseClick(d.findChild<QPushButton *>("btnTutup"), Qt::LeftButton);
        TUNGGU_TUTUP(d);
        QVERIFY(d.hasil());
        QVERIFY(client);
        // The close logs no "gagal mengantre" line to the console.
        QVERIFY(env.console.filter("gagal mengantre").isEmpty());
    }

    void theResultDialogFollowsTheClose()
    {
        TestEnv env;
        const QVariantMap row = fx::shift();
        // tampilHasil is left as built, so the real result dialog opens after the close.
        TutupShiftDialog d(row, std::nullopt);
        d.show();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        QTest::keyClicks(d.fisikField(), "97500");
        // 97.500 counted against 100.000 expected is a shortage of 2.500, so the difference
        // question comes first and is answered yes.
        env.dialogs.confirmAnswers.enqueue(true);

        QString judulHasil;
        QString subjudulHasil;
        QTimer poll;
        poll.setInterval(10);
        // The timer keeps firing inside the modal result dialog's own loop. It reads the titles
        // once and clicks "Selesai", then stops, so the close can return.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *hasil = qobject_cast<ShiftHasilDialog *>(QApplication::activeModalWidget());
            if (!hasil)
                return;
            poll.stop();
            judulHasil = hasil->judul();
            subjudulHasil = hasil->subjudul();
            for (QPushButton *b : hasil->findChildren<QPushButton *>())
                if (b->text() == "Selesai")
                    QTest::mouseClick(b, Qt::LeftButton);
        });
        poll.start();
        QTest::mouseClick(d.findChild<QPushButton *>("btnTutup"), Qt::LeftButton);
        TUNGGU_TUTUP(d);
        QCOMPARE(judulHasil, QStringLiteral("Shift Ditutup"));
        // The subtitle points at the difference, since this shift closed 2.500 short.
        QCOMPARE(subjudulHasil, QStringLiteral("Ada selisih, lihat rincian di bawah."));
        QVERIFY(d.hasil());
        QVERIFY(!d.isVisible());
    }
};

QTEST_MAIN(TestShiftTutupDialog)
#include "test_shift_tutup_dialog.moc"
