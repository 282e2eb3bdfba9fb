/*
 * Closes one open shift, either by the cashier or forced by an owner when m_paksaOleh holds a
 * name. The constructor loads the summary and the LAN queue count once through muat. It then lays
 * out the summary on the left and the count, handover and note on the right, and connects every
 * edit to gambar, which redraws all derived widgets from the fields and flags. tutup checks the
 * entries, sets m_menutup so the buttons and reject lock, awaits the close on the background
 * writer, shows the result through tampilHasil and accepts. kirimSekarang flushes the LAN queue
 * under its own m_mengirim flag, and tanya runs the dialog modally and returns hasil().
 */
#include "features/shift/screens/tutup_shift_dialog.h"

#include "core/database/pesan_engine.h"
#include "core/database/sqlite_db.h"
#include "core/money/money.h"
#include "core/util/teks_angka.h"
#include "features/lan_client/controllers/lan_sync_service.h"
#include "features/shift/controllers/periksa_shift.h"
#include "features/shift/controllers/shift_service.h"
#include "features/shift/screens/shift_hasil_dialog.h"
#include "features/shift/screens/shift_views.h"
#include "platform/console.h"
#include "platform/dialogs.h"
#include "platform/snackbar.h"
#include "ui/icons.h"
#include "ui/ribuan_formatter.h"
#include "ui/theme_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr auto &pesan = Teks::pesanDari; // a ShiftError's what() is its message

// Shows an orange snackbar with white text; every validation stop in tutup reports through it
// before moving focus to the field to correct.
void peringatan(const QString &judul, const QString &isi)
{
    Snackbar::show(SnackMessage{judul, isi, Tone::Orange, 3000, Qt::white, {}});
}

// A small bold grey caption in capitals over its section.
QWidget *seksi(const QString &judul, QWidget *isi, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *lay = new QVBoxLayout(w);
    lay->setContentsMargins(0, 4, 0, 0);
    lay->setSpacing(6);
    auto *cap = new QLabel(judul.toUpper(), w);
    QFont f = cap->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    cap->setFont(f);
    cap->setStyleSheet(QStringLiteral("font-size: 11px; font-weight: 700; color: #757575;"));
    lay->addWidget(cap);
    // The content widget is created without a parent at each call site and is reparented to this
    // wrapper here, so it is owned and deleted with the section.
    isi->setParent(w);
    lay->addWidget(isi);
    return w;
}

// Builds a word-wrapped label; the default style is the bold dark caption over fields, and banners
// and hints pass their own style instead.
QLabel *label(const QString &t, QWidget *parent,
              const QString &style = QStringLiteral("font-weight: 600; color: #212121;"))
{
    auto *l = new QLabel(t, parent);
    l->setWordWrap(true);
    l->setStyleSheet(style);
    return l;
}

} // namespace

TutupShiftDialog::TutupShiftDialog(const QVariantMap &shift, const std::optional<QString> &paksaOleh, QWidget *parent)
    : ShiftDialogShell(QStringLiteral("lock_clock"), ShiftWarna::oranyeTua(), QString(), QString(), 880, parent),
      m_shift(shift), m_paksaOleh(paksaOleh)
{
    // The cashier's name goes in the title only for a forced close; otherwise it goes in the
    // subtitle, after "Kasir: ". Both forms end with the opening time.
    const QString nama = shift.value(QStringLiteral("nama_kasir")).toString();
    const QString buka = QStringLiteral(" • buka ") + jamPendek(shift.value(QStringLiteral("waktu_buka")));
    setJudul(paksa() ? QStringLiteral("Tutup Shift ") + nama : QStringLiteral("Tutup Shift"));
    // *m_paksaOleh is read only on the branch where paksa() is true, that is, when the optional
    // holds a value.
    setSubjudul(paksa() ? QStringLiteral("Ditutup oleh owner ") + *m_paksaOleh + buka
                        : QStringLiteral("Kasir: ") + nama + buka);

    // By default the closed row is shown in a modal ShiftHasilDialog over this dialog; tampilHasil
    // is read only in tutup, so a caller can replace it after construction.
    tampilHasil = [this](const QVariantMap &row, bool modeClient) {
        ShiftHasilDialog d(row, modeClient, this);
        d.exec();
    };

    // muat must run before the summary view and the first gambar, because kasAwal, seharusnya, the
    // figures below and the banner all read what it loads; it is not called again.
    muat();

    // Two columns, the summary beside the counting, so the whole form fits a 720-px screen.
    auto *isi = new QWidget;
    auto *kolom = new QHBoxLayout(isi);
    kolom->setContentsMargins(0, 0, 0, 0);
    kolom->setSpacing(20);
    auto *lay = new QVBoxLayout;
    lay->setSpacing(12);
    auto *kanan = new QVBoxLayout;
    kanan->setSpacing(12);
    kolom->addLayout(lay, 1);
    kolom->addLayout(kanan, 1);

    if (paksa()) {
        auto *box = ShiftUi::kotak(ShiftWarna::oranye(), isi);
        auto *bl = new QHBoxLayout(box);
        bl->setContentsMargins(12, 10, 12, 10);
        bl->addWidget(label(QStringLiteral("Hitung uang fisik di laci perangkat ini, sebaiknya bersama kasir yang "
                                           "bersangkutan."),
                            box,
                            QStringLiteral("color: #E65100; font-size: 12px; background: transparent; border: none;")));
        box->setObjectName(QStringLiteral("kotakWarna"));
        box->setProperty("peran", QStringLiteral("petunjukPaksa"));
        lay->addWidget(box);
    }

    // Summary, as of the moment the dialog opened.
    const QVariantMap r = m_ringkasan.value_or(QVariantMap());
    auto a = [&r](const char *k) { return ShiftService::angka(r.value(QLatin1String(k))); };
    // The transaction count is stored as a number and rounded with llround before being passed as
    // an int, so a stored 12.0 becomes 12.
    auto *ringkasan = new ShiftRingkasanView(ShiftService::barisHitung(int(std::llround(a("jml"))), a("bayar_kasbon"),
                                                                       kasAwal(), a("kasbon_baru"), a("omzet"),
                                                                       a("pengeluaran"), seharusnya(), a("kas")));
    lay->addWidget(seksi(QStringLiteral("Ringkasan shift"), ringkasan, isi));
    // The breakdown tile takes the raw shift map rather than the summary, and reads its own
    // figures each time it is opened.
    lay->addWidget(new ShiftRincianTile(shift, isi));
    lay->addStretch(1);

    // The queue banner is always built, but gambar shows it only in client mode when at least one
    // transaction is unsent.
    m_banner = ShiftUi::kotak(ShiftWarna::oranye(), isi);
    m_banner->setProperty("peran", QStringLiteral("antrean"));
    auto *bnl = new QHBoxLayout(m_banner);
    bnl->setContentsMargins(12, 8, 8, 8);
    bnl->addWidget(Icons::label(QStringLiteral("warning"), ShiftWarna::oranye(), 20, m_banner), 0, Qt::AlignTop);
    m_bannerTeks = label(QString(), m_banner,
                         QStringLiteral("color: #424242; font-size: 12px; background: transparent;"
                                        " border: none;"));
    m_bannerTeks->setObjectName(QStringLiteral("teksAntrean"));
    bnl->addWidget(m_bannerTeks, 1);
    m_kirim = new QPushButton(QStringLiteral("Kirim"), m_banner);
    m_kirim->setObjectName(QStringLiteral("btnKirim"));
    // Without auto-default, this button never becomes the dialog's default, so pressing Return in
    // a field does not send; Return follows the returnPressed chain set up below.
    m_kirim->setAutoDefault(false);
    bnl->addWidget(m_kirim, 0, Qt::AlignVCenter);
    kanan->addWidget(m_banner);

    // Counting the drawer.
    auto *hitung = new QWidget;
    auto *hl = new QVBoxLayout(hitung);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->setSpacing(6);
    hl->addWidget(label(QStringLiteral("Uang fisik di laci (hasil hitung)"), hitung));
    m_fisikCtrl = ShiftUi::fieldUang(true);
    m_fisikCtrl->setObjectName(QStringLiteral("uangFisik"));
    hl->addWidget(ShiftUi::bingkaiUang(m_fisikCtrl, true, hitung));
    // The difference box stays hidden until the counted field has text; gambar recolours it and
    // rewrites its icon and text after every edit.
    m_selisihBox = new QFrame(hitung);
    m_selisihBox->setObjectName(QStringLiteral("kotakSelisih"));
    auto *sl = new QHBoxLayout(m_selisihBox);
    sl->setContentsMargins(12, 8, 12, 8);
    m_selisihIkon = new QLabel(m_selisihBox);
    m_selisihIkon->setFixedSize(20, 20);
    sl->addWidget(m_selisihIkon);
    m_selisihTeks = new QLabel(m_selisihBox);
    m_selisihTeks->setObjectName(QStringLiteral("teksSelisih"));
    m_selisihTeks->setWordWrap(true);
    sl->addWidget(m_selisihTeks, 1);
    hl->addWidget(m_selisihBox);
    kanan->addWidget(seksi(QStringLiteral("Hitung uang cash di laci"), hitung, isi));

    // Handover.
    auto *setor = new QWidget;
    auto *stl = new QVBoxLayout(setor);
    stl->setContentsMargins(0, 0, 0, 0);
    stl->setSpacing(6);
    stl->addWidget(label(QStringLiteral("Diserahkan ke owner"), setor));
    m_setorCtrl = ShiftUi::fieldUang(false);
    m_setorCtrl->setObjectName(QStringLiteral("disetor"));
    stl->addWidget(ShiftUi::bingkaiUang(m_setorCtrl, false, setor));
    // Fills the handover with everything counted above the opening cash; gambar keeps it disabled
    // until a count is entered.
    m_setorSemua = new QPushButton(QStringLiteral("Setor semua kecuali kas awal"), setor);
    m_setorSemua->setObjectName(QStringLiteral("btnSetorSemua"));
    m_setorSemua->setAutoDefault(false);
    m_setorSemua->setIcon(Icons::icon(QStringLiteral("auto_fix_high"), ShiftWarna::oranyeTua(), 16));
    m_setorSemua->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: #E64A19;"
                                               " font-size: 12px; padding: 2px 0; text-align: left; }"
                                               "QPushButton:disabled { color: #DEDEDE; }"));
    stl->addWidget(m_setorSemua, 0, Qt::AlignLeft);
    m_sisaTeks = label(QString(), setor, QStringLiteral("color: #757575; font-size: 12px;"));
    m_sisaTeks->setObjectName(QStringLiteral("teksSisa"));
    stl->addWidget(m_sisaTeks);
    kanan->addWidget(seksi(QStringLiteral("Setoran ke owner"), setor, isi));

    kanan->addWidget(label(QStringLiteral("Catatan (opsional)"), isi));
    m_catatanCtrl = new QLineEdit(isi);
    m_catatanCtrl->setObjectName(QStringLiteral("catatan"));
    kanan->addWidget(m_catatanCtrl);
    kanan->addStretch(1);
    setIsi(isi);

    m_batal = tambahAksi(QStringLiteral("Batal"));
    m_batal->setObjectName(QStringLiteral("btnBatal"));
    // The label depends on forced mode; gambar rewrites it on every redraw through
    // ThemeStyle::tombolTeks, and shows an ellipsis while a close is running.
    m_tombolTutup = tambahAksi(paksa() ? QStringLiteral("Tutup Shift") : QStringLiteral("Tutup Shift & Keluar"),
                               QStringLiteral("check"), ShiftWarna::oranyeTua());
    m_tombolTutup->setObjectName(QStringLiteral("btnTutup"));

    // Batal goes through the reject override, so it is ignored while a close is running.
    connect(m_batal, &QPushButton::clicked, this, &TutupShiftDialog::reject);
    connect(m_tombolTutup, &QPushButton::clicked, this, &TutupShiftDialog::tutup);
    connect(m_kirim, &QPushButton::clicked, this, &TutupShiftDialog::kirimSekarang);
    connect(m_setorSemua, &QPushButton::clicked, this, &TutupShiftDialog::setorSemua);
    // Both amount fields redraw on every keystroke, so the difference, the leftover amount and the
    // button states follow the typing.
    connect(m_fisikCtrl, &QLineEdit::textChanged, this, &TutupShiftDialog::gambar);
    connect(m_setorCtrl, &QLineEdit::textChanged, this, &TutupShiftDialog::gambar);
    // Return moves from the count to the handover and then to the note, and Return in the note
    // attempts the close.
    connect(m_fisikCtrl, &QLineEdit::returnPressed, m_setorCtrl, [this] { m_setorCtrl->setFocus(); });
    connect(m_setorCtrl, &QLineEdit::returnPressed, m_catatanCtrl, [this] { m_catatanCtrl->setFocus(); });
    // The m_menutup check keeps a second close from starting while one is awaited; tutup also
    // returns early in that case.
    connect(m_catatanCtrl, &QLineEdit::returnPressed, this, [this] {
        if (!m_menutup)
            tutup(); // runs on by itself
    });
    // The first redraw sets every derived widget before the dialog shows.
    gambar();
    // The focus call is deferred with a zero timer, so it runs after the event loop resumes and
    // the dialog has been shown.
    QTimer::singleShot(0, m_fisikCtrl, [this] { m_fisikCtrl->setFocus(); });
}

// If reading the LAN queue throws, the failure is logged and m_belumTerkirim stays 0, which keeps
// the banner hidden; outside client mode the queue is not read at all.
void TutupShiftDialog::muat()
{
    m_ringkasan = ShiftService::hitungRingkasan(m_shift);
    m_modeClient = LanSyncService::isClientMode();
    m_belumTerkirim = 0;
    if (m_modeClient) {
        try {
            m_belumTerkirim = LanSyncService::jumlahBelumTerkirim();
        } catch (const std::exception &e) {
            Console::line(QStringLiteral("⚠️ Shift: antrean LAN tidak terbaca (") + pesan(e) + QStringLiteral(")"));
        }
    }
}

double TutupShiftDialog::kasAwal() const
{
    return ShiftService::angka(m_shift.value(QStringLiteral("kas_awal")));
}

// The expected drawer cash comes from ShiftService::kasSeharusnya, using the summary loaded at
// opening and the shift's opening cash.
double TutupShiftDialog::seharusnya() const
{
    return ShiftService::kasSeharusnya(m_ringkasan.value_or(QVariantMap()), kasAwal());
}

// The value is parsed from the formatted text. An empty field still goes through
// RibuanFormatter::baca, so only adaFisik tells "not entered" apart from zero.
double TutupShiftDialog::fisik() const
{
    return RibuanFormatter::baca(m_fisikCtrl->text());
}

double TutupShiftDialog::disetor() const
{
    return RibuanFormatter::baca(m_setorCtrl->text());
}

bool TutupShiftDialog::adaFisik() const
{
    return !m_fisikCtrl->text().trimmed().isEmpty();
}

double TutupShiftDialog::selisih() const
{
    return fisik() - seharusnya();
}

double TutupShiftDialog::sisa() const
{
    return std::max(0.0, fisik() - disetor());
}

// The difference is rounded with Money::bulat before its size is judged. For example, -750 gives
// 750, which is orange; exactly 1.000 is still orange; 1.500 is red.
QColor TutupShiftDialog::warnaSelisih(double selisih)
{
    const double s = std::abs(Money::bulat(selisih));
    if (s == 0)
        return ShiftWarna::hijau();
    return s <= 1000 ? ShiftWarna::oranye() : ShiftWarna::merah();
}

void TutupShiftDialog::gambar()
{
    // The banner text is rewritten even while the banner is hidden, so it is already current when
    // a count arrives.
    m_banner->setVisible(m_modeClient && m_belumTerkirim > 0);
    m_bannerTeks->setText(QString::number(m_belumTerkirim) +
                          QStringLiteral(" transaksi belum terkirim ke Master. Shift tetap bisa ditutup, datanya aman "
                                         "di perangkat ini."));
    // While a send runs, Kirim is disabled and shows an ellipsis, so it cannot be pressed twice.
    m_kirim->setEnabled(!m_mengirim);
    m_kirim->setText(m_mengirim ? QStringLiteral("…") : QStringLiteral("Kirim"));

    const bool ada = adaFisik();
    const double s = selisih();
    // The sign of the difference decides the icon, the wording and whether the note asks for a
    // reason.
    const int arah = Money::banding(s, 0);
    m_selisihBox->setVisible(ada);
    if (ada) {
        const QColor w = warnaSelisih(s);
        m_selisihBox->setProperty("warna", ShiftUi::css(w));
        m_selisihBox->setStyleSheet(QStringLiteral("QFrame#kotakSelisih { background: rgba(%1,%2,%3,0.10); border: 1px "
                                                   "solid rgba(%1,%2,%3,0.5); border-radius: 10px; }")
                                        .arg(w.red())
                                        .arg(w.green())
                                        .arg(w.blue()));
        m_selisihIkon->setPixmap(
            Icons::pixmap(arah == 0 ? QStringLiteral("check_circle") : QStringLiteral("error"), w, 20));
        m_selisihTeks->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(ShiftUi::css(w)));
        // Both directions show the amount as positive: a difference of -20.000 reads KURANG with
        // rp(20.000).
        if (arah == 0)
            m_selisihTeks->setText(QStringLiteral("Pas, tidak ada selisih."));
        else if (arah > 0)
            m_selisihTeks->setText(QStringLiteral("Selisih: LEBIH ") + ShiftService::rp(s));
        else
            m_selisihTeks->setText(QStringLiteral("Selisih: KURANG ") + ShiftService::rp(-s));
    }
    m_setorSemua->setEnabled(ada);
    m_sisaTeks->setVisible(ada);
    m_sisaTeks->setText(QStringLiteral("Sisa di laci (jadi kas awal shift berikutnya): ") + ShiftService::rp(sisa()));
    // The note asks for a reason only when a count is entered and the difference is not zero.
    m_catatanCtrl->setPlaceholderText(ada && arah != 0 ? QStringLiteral("Jelaskan penyebab selisih") : QString());

    m_batal->setEnabled(!m_menutup);
    // Closing needs a loaded summary and no close already running.
    m_tombolTutup->setEnabled(m_ringkasan.has_value() && !m_menutup);
    m_tombolTutup->setText(m_menutup ? QStringLiteral("…")
                                     : ThemeStyle::tombolTeks(paksa() ? QStringLiteral("Tutup Shift")
                                                                      : QStringLiteral("Tutup Shift & Keluar")));
}

// Sets the handover to the count minus the opening cash, floored at zero. Counting 1.300.000 with
// 200.000 opening cash fills 1.100.000; counting 150.000 fills 0. Setting the text fires
// textChanged, which redraws.
void TutupShiftDialog::setorSemua()
{
    m_setorCtrl->setText(RibuanFormatter::tulis(std::max(0.0, fisik() - kasAwal())));
}

// Escape and Batal both come through this override.
void TutupShiftDialog::reject()
{
    // Leaving is not possible while the close runs.
    if (m_menutup)
        return;
    QDialog::reject();
}

// The checks run in order, and each one stops with focus on the field to correct: a count is
// entered, the handover is not above the count, PeriksaShift::isian accepts both, then a
// confirmation if there is a difference but no note.
QCoro::Task<> TutupShiftDialog::tutup()
{
    if (m_menutup || !m_ringkasan)
        co_return;
    if (!adaFisik()) {
        peringatan(QStringLiteral("Isi Uang Fisik"),
                   QStringLiteral("Masukkan hasil hitung uang di laci (isi 0 jika laci kosong)."));
        m_fisikCtrl->setFocus();
        co_return;
    }
    if (Money::banding(disetor(), fisik()) > 0) {
        peringatan(QStringLiteral("Setoran Terlalu Besar"),
                   QStringLiteral("Uang yang diserahkan ke owner melebihi uang fisik di laci."));
        m_setorCtrl->setFocus();
        co_return;
    }
    // isian returns a message when the pair of figures is rejected and nothing when it is
    // accepted.
    if (const auto salah = PeriksaShift::isian(fisik(), disetor())) {
        peringatan(QStringLiteral("Isian Tidak Wajar"), *salah);
        m_fisikCtrl->setFocus();
        co_return;
    }
    const double s = selisih();
    const QString catatan = m_catatanCtrl->text().trimmed();
    if (Money::banding(s, 0) != 0 && catatan.isEmpty()) {
        const QString teks = QStringLiteral("Selisih ") +
                             (Money::banding(s, 0) > 0 ? QStringLiteral("LEBIH") : QStringLiteral("KURANG")) +
                             QLatin1Char(' ') + ShiftService::rp(std::abs(s)) +
                             QStringLiteral(".\nTambahkan catatan penyebabnya agar owner mudah memeriksa?");
        // If this is not confirmed, the close stops and focus moves to the note.
        if (!Dialogs::confirm(QStringLiteral("Ada selisih, tanpa catatan"), teks, QStringLiteral("Tutup tanpa catatan"),
                              QStringLiteral("Isi catatan"))) {
            m_catatanCtrl->setFocus();
            co_return;
        }
    }

    // From here the dialog is locked: gambar disables both buttons, and reject is ignored until
    // the close succeeds or fails.
    m_menutup = true;
    gambar();
    // The stored note puts the owner line first (only for a forced close), then the typed note,
    // joined with " - "; if both are empty, the stored note is empty.
    QStringList bagian;
    if (paksa())
        bagian << QStringLiteral("Ditutup oleh owner ") + *m_paksaOleh;
    if (!catatan.isEmpty())
        bagian << catatan;

    // The close waits for the file on the writer's thread; the dialog stays as typed meanwhile.
    const QPointer<TutupShiftDialog> self(this);
    QVariantMap row;
    try {
        // disetor() and fisik() are evaluated as arguments before the coroutine suspends, so later
        // edits cannot change what is stored.
        row = co_await ShiftService::tutupShiftLatar(
            bagian.join(QStringLiteral(" - ")), m_shift.value(QStringLiteral("id")).toString(), disetor(), fisik());
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        Console::line(QStringLiteral("⚠️ Shift: gagal menutup shift: ") + pesan(e));
        Snackbar::show(SnackMessage{
            QStringLiteral("Gagal Menutup Shift"), PesanEngine::alasan(e), Tone::Red, 3000, Qt::white, {}});
        // After a failure the lock is lifted, so the entries can be corrected and the close tried
        // again.
        m_menutup = false;
        gambar();
        co_return;
    }
    if (!self)
        co_return;

    // The shift is closed now: whatever happens while its result shows, this dialog answers true.
    try {
        if (tampilHasil)
            tampilHasil(row, m_modeClient);
    } catch (const std::exception &e) {
        Console::line(QStringLiteral("⚠️ Shift: hasil tutup shift tidak tampil (") + pesan(e) +
                      QStringLiteral(")"));
    }
    // m_hasil is set before accept, so tanya returns true even if showing the result threw.
    m_hasil = true;
    m_menutup = false;
    accept();
}

// Sends all queued LAN data, then rereads the unsent count; m_mengirim rejects a second call while
// one is awaited.
QCoro::Task<> TutupShiftDialog::kirimSekarang()
{
    if (m_mengirim)
        co_return;
    m_mengirim = true;
    gambar();
    QPointer<TutupShiftDialog> self(this);
    try {
        co_await LanSyncService::syncSemua();
        if (!self)
            co_return;
        // The count is reread only after a successful send; the gambar call below hides the banner
        // once the count reaches zero.
        m_belumTerkirim = LanSyncService::jumlahBelumTerkirim();
    } catch (const std::exception &e) {
        // The old count stays and "Kirim" can be tried again.
        Console::line(QStringLiteral("⚠️ Shift: kirim ulang gagal (") + pesan(e) + QStringLiteral(")"));
    }
    // The success and failure paths both arrive here to clear the flag, unless the dialog was
    // destroyed during the send.
    if (!self)
        co_return;
    m_mengirim = false;
    gambar();
}

// Runs the dialog modally on the stack and returns whether the shift was closed; Batal, Escape, or
// closing the dialog after a failed attempt all return false.
bool TutupShiftDialog::tanya(const QVariantMap &shift, const std::optional<QString> &paksaOleh, QWidget *parent)
{
    TutupShiftDialog d(shift, paksaOleh, parent);
    d.exec();
    return d.hasil();
}
