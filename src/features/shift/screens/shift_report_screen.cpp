/*
 * Lists the shift history from table_shift, filtered in the query by a period chip and in memory
 * by a cashier combobox. Totals for closed shifts sit above the list, and in client mode a banner
 * shows unsent shifts with a send button. _muat loads rows into m_rows and calls redraw; each
 * redraw* part then rebuilds from m_rows, m_periode, m_kasir and the send state. Cards are built
 * in batches as the list scrolls. A picked card opens the detail dialog, and the list reloads when
 * it returns. Loading happens on the first show, and again on refresh, a chip change, an upward
 * wheel pull at the top, a send, or after a detail.
 */
#include "features/shift/screens/shift_report_screen.h"

#include "core/database/database_helper.h"
#include "core/money/money.h"
#include "core/util/teks_angka.h"
#include "features/shift/controllers/shift_antrean.h"
#include "features/shift/controllers/shift_figures.h"
#include "features/shift/controllers/shift_service.h"
#include "features/shift/screens/shift_detail_dialog.h"
#include "features/shift/screens/shift_dialog_shell.h"
#include "platform/clock.h"
#include "platform/navigation.h"
#include "platform/snackbar.h"
#include "ui/icons.h"
#include "ui/theme_style.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>

namespace {

const QColor kUngu(0x8E, 0x24, 0xAA);
const QColor kHijau(0x43, 0xA0, 0x47);
const QColor kOranye(0xFB, 0x8C, 0x00);
const QColor kMerah(0xE5, 0x39, 0x35);
// Cards are built a batch at a time as the list scrolls, so a long "Semua" opens at once.
constexpr int kBatch = 60;
// Wheel turns (in eighths of a degree) upwards at the top of the list that count as a pull.
constexpr int kTarikan = 240;

QLabel *label(const QString &text, QWidget *parent, const QString &style = {})
{
    auto *l = new QLabel(text, parent);
    if (!style.isEmpty())
        l->setStyleSheet(style);
    return l;
}

// The background is the colour at alpha 28 written as HexArgb, while the text and border use the
// full colour.
QLabel *lencana(const QString &text, const QColor &warna, QWidget *parent)
{
    auto *l = label(text, parent,
                    QStringLiteral("background:%1; color:%2; border:1px solid %2; border-radius:6px;"
                                   " padding:1px 6px; font-size:10px; font-weight:bold;")
                        .arg(QColor(warna.red(), warna.green(), warna.blue(), 28).name(QColor::HexArgb), warna.name()));
    return l;
}

// A one-line label that cuts its text with an ellipsis when the room is too small.
class TeksTerpotong : public QLabel {
public:
    using QLabel::QLabel;
    // A 20 px minimum lets layouts squeeze the label below its text width; paintEvent then
    // shortens the text with an ellipsis.
    QSize minimumSizeHint() const override { return {20, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        const QRect r = contentsRect();
        // The text is drawn elided within the contents rect in place of QLabel's own painting.
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
    }
};

// A figure in a card or the totals: however long its text, it never widens the window; cut
// short, the whole figure is in its tooltip.
QLabel *angkaLabel(const QString &nilai, QWidget *parent, const QString &style)
{
    auto *l = new TeksTerpotong(nilai, parent);
    l->setStyleSheet(style);
    l->setToolTip(nilai);
    // An Ignored horizontal policy makes layouts disregard the text width, so a long figure is cut
    // rather than widening its parent.
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return l;
}

QWidget *angkaKartu(const QString &judul, const QString &nilai, const QString &nama, const QColor &warna,
                    QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(1);
    v->addWidget(label(judul, w, QStringLiteral("color:#757575; font-size:11px;")));
    auto *n = angkaLabel(nilai, w,
                         QStringLiteral("font-size:13px; font-weight:bold; color:%1;")
                             .arg(warna.isValid() ? warna.name() : QStringLiteral("#212121")));
    n->setObjectName(nama);
    v->addWidget(n);
    return w;
}

bool ditutup(const QVariantMap &shift)
{
    // Any status other than ShiftService::kTutup counts as open.
    return shift.value(QStringLiteral("status")).toString() == ShiftService::kTutup;
}

} // namespace

// --- ShiftKartu ---------------------------------------------------------------------------

ShiftKartu::ShiftKartu(const QVariantMap &shift, QWidget *parent) : QFrame(parent), m_shift(shift)
{
    setObjectName(QStringLiteral("kartuShift"));
    // StrongFocus lets the card be reached by Tab and picked with the keys in keyPressEvent; the
    // focus style thickens its border.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("QFrame#kartuShift { background:white; border:1px solid #E0E0E0; border-radius:12px; }"
                                 "QFrame#kartuShift:focus { border:2px solid #7E57C2; }"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(14, 12, 14, 12);
    v->setSpacing(6);

    const bool closed = ditutup(shift);
    auto *atas = new QHBoxLayout;
    atas->setSpacing(8);
    atas->addWidget(Icons::label(QStringLiteral("person"), QColor(0x61, 0x61, 0x61), 20, this));
    auto *nama = new TeksTerpotong(shift.value(QStringLiteral("nama_kasir")).toString(), this);
    nama->setObjectName(QStringLiteral("namaKasir"));
    nama->setStyleSheet(QStringLiteral("font-weight:bold; font-size:14px; color:#212121;"));
    atas->addWidget(nama, 1);
    // A shift from a LAN source gets a purple badge with its device name, or "LAN" when the name
    // is empty.
    if (shift.value(QStringLiteral("sumber")).toString() == ShiftService::kLan) {
        const QString perangkat = shift.value(QStringLiteral("perangkat")).toString();
        auto *lan = lencana(perangkat.isEmpty() ? QStringLiteral("LAN") : perangkat, kUngu, this);
        lan->setObjectName(QStringLiteral("lencanaLan"));
        atas->addWidget(lan);
    }
    auto *status =
        lencana(closed ? QStringLiteral("DITUTUP") : QStringLiteral("MASIH TERBUKA"), closed ? kHijau : kOranye, this);
    status->setObjectName(QStringLiteral("lencanaStatus"));
    atas->addWidget(status);
    v->addLayout(atas);

    // An open shift shows "berjalan" in place of a closing time.
    const QString waktu =
        ShiftDialogShell::jamPendek(shift.value(QStringLiteral("waktu_buka"))) + QStringLiteral("  →  ") +
        (closed ? ShiftDialogShell::jamPendek(shift.value(QStringLiteral("waktu_tutup"))) : QStringLiteral("berjalan"));
    auto *jam = label(waktu, this, QStringLiteral("color:#757575; font-size:12px;"));
    jam->setObjectName(QStringLiteral("waktu"));
    v->addWidget(jam);

    // The four figures are shown only for closed shifts.
    if (closed) {
        // The lambda captures shift by reference, which holds only because it is used inside this
        // constructor.
        auto a = [&shift](const char *k) { return ShiftService::angka(shift.value(QLatin1String(k))); };
        const double selisih = a("selisih");
        auto *angka = new QHBoxLayout;
        angka->setSpacing(12);
        angka->addWidget(angkaKartu(QStringLiteral("Seharusnya"), ShiftService::rp(a("kas_seharusnya")),
                                    QStringLiteral("nilaiSeharusnya"), {}, this),
                         1);
        angka->addWidget(angkaKartu(QStringLiteral("Fisik"), ShiftService::rp(a("uang_fisik")),
                                    QStringLiteral("nilaiFisik"), {}, this),
                         1);
        angka->addWidget(angkaKartu(QStringLiteral("Selisih"), teksSelisih(selisih), QStringLiteral("nilaiSelisih"),
                                    warnaSelisih(selisih), this),
                         1);
        angka->addWidget(angkaKartu(QStringLiteral("Disetor"), ShiftService::rp(a("disetor")),
                                    QStringLiteral("nilaiDisetor"), {}, this),
                         1);
        v->addLayout(angka);
    }
}

QString ShiftKartu::teksSelisih(double selisih)
{
    // Zero, as Money::sama judges it, reads "Pas". A positive value gets a "+" prefix, so 5000
    // shows as "+" followed by rp(5000); a negative value keeps whatever sign rp gives it.
    if (Money::sama(selisih, 0))
        return QStringLiteral("Pas");
    return (selisih > 0 ? QStringLiteral("+") : QString()) + ShiftService::rp(selisih);
}

QColor ShiftKartu::warnaSelisih(double selisih)
{
    const int arah = Money::banding(selisih, 0);
    // Green when even, orange for a surplus, red for a shortfall.
    return arah == 0 ? kHijau : (arah > 0 ? kOranye : kMerah);
}

void ShiftKartu::mouseReleaseEvent(QMouseEvent *e)
{
    // Releasing outside the card, after pressing on it and dragging off, picks nothing.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
        e->accept();
        Q_EMIT dipilih(m_shift);
        return;
    }
    QFrame::mouseReleaseEvent(e);
}

void ShiftKartu::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
        e->accept();
        Q_EMIT dipilih(m_shift);
        return;
    }
    QFrame::keyPressEvent(e);
}

// --- ShiftReportScreen --------------------------------------------------------------------

ShiftReportScreen::ShiftReportScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ShiftReportScreen"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(buildAppBar());

    auto *isi = new QVBoxLayout;
    isi->setContentsMargins(16, 12, 16, 0);
    isi->setSpacing(10);
    isi->addWidget(buildBanner());
    isi->addWidget(buildChips());
    isi->addWidget(buildFilterKasir());
    isi->addWidget(buildTotal());
    lay->addLayout(isi);
    lay->addWidget(buildList(), 1);
    // Draws the screen before any data exists; the first load waits for the first show.
    redraw();
}

QWidget *ShiftReportScreen::buildAppBar()
{
    QWidget *bar = ThemeStyle::appBar(QStringLiteral("Riwayat Shift / Tutup Kasir"), this);
    // If the app bar's layout is not a box layout, the cast gives null and the back and refresh
    // buttons are left out of the bar.
    auto *row = qobject_cast<QBoxLayout *>(bar->layout());
    auto *back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("tombolKembali"));
    back->setAutoRaise(true);
    back->setIcon(Icons::icon(QStringLiteral("arrow_back"), Qt::white, 24));
    back->setIconSize(QSize(24, 24));
    back->setToolTip(QStringLiteral("Kembali"));
    connect(back, &QToolButton::clicked, this, [] { Navigation::pop(); });
    auto *refresh = new QToolButton(bar);
    refresh->setObjectName(QStringLiteral("tombolMuatUlang"));
    refresh->setAutoRaise(true);
    refresh->setIcon(Icons::icon(QStringLiteral("refresh"), Qt::white, 24));
    refresh->setIconSize(QSize(24, 24));
    refresh->setToolTip(QStringLiteral("Muat ulang"));
    connect(refresh, &QToolButton::clicked, this, &ShiftReportScreen::_muat);
    if (row) {
        row->insertWidget(0, back);
        row->addWidget(refresh);
    }
    return bar;
}

QWidget *ShiftReportScreen::buildBanner()
{
    auto *banner = new QFrame(this);
    m_banner = banner;
    banner->setObjectName(QStringLiteral("bannerAntrean"));
    banner->setStyleSheet(QStringLiteral("QFrame#bannerAntrean { background:#FFF3E0; border:1px solid #FFB74D;"
                                         " border-radius:10px; }"));
    auto *h = new QHBoxLayout(banner);
    h->setContentsMargins(12, 8, 8, 8);
    h->addWidget(Icons::label(QStringLiteral("warning"), kOranye, 22, banner));
    m_bannerTeks = label(QString(), banner, QStringLiteral("color:#E65100; font-weight:600;"));
    m_bannerTeks->setObjectName(QStringLiteral("teksAntrean"));
    m_bannerTeks->setWordWrap(true);
    h->addWidget(m_bannerTeks, 1);
    m_kirim = new QPushButton(QStringLiteral("Kirim"), banner);
    m_kirim->setObjectName(QStringLiteral("tombolKirim"));
    m_kirim->setStyleSheet(QStringLiteral("QPushButton { background:%1; color:white; border:none; border-radius:8px;"
                                          " padding:6px 14px; font-weight:600; }"
                                          "QPushButton:disabled { background:#DEDEDE; }")
                               .arg(kOranye.name()));
    // The send is guarded inside _syncShift, so repeated clicks during a send do nothing.
    connect(m_kirim, &QPushButton::clicked, this, &ShiftReportScreen::_syncShift);
    h->addWidget(m_kirim);
    return banner;
}

QWidget *ShiftReportScreen::buildChips()
{
    auto *w = new QWidget(this);
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    // In an exclusive group exactly one period chip stays checked.
    m_chips = new QButtonGroup(this);
    m_chips->setExclusive(true);
    const QList<QPair<QString, QString>> periode{
        {kHariIni, QStringLiteral("Hari ini")}, {k7Hari, QStringLiteral("7 hari")}, {kSemua, QStringLiteral("Semua")}};
    for (const auto &[kunci, teks] : periode) {
        auto *chip = new QPushButton(teks, w);
        chip->setObjectName(QStringLiteral("chip_") + kunci);
        chip->setCheckable(true);
        chip->setChecked(kunci == m_periode);
        // redraw reads this property back to re-check the chip that matches m_periode.
        chip->setProperty("periode", kunci);
        // The chosen chip is tinted, not bolded, so its caption keeps the width it was sized for.
        chip->setStyleSheet(
            QStringLiteral("QPushButton { background:white; border:1px solid #BDBDBD; border-radius:14px;"
                           " padding:4px 14px; min-height:20px; }"
                           "QPushButton:checked { background:#EDE7F6; border-color:#7E57C2;"
                           " color:#4527A0; }"));
        m_chips->addButton(chip);
        h->addWidget(chip);
        // The key is captured by value, so each chip passes its own period.
        connect(chip, &QPushButton::clicked, this, [this, k = kunci] { pilihPeriode(k); });
    }
    h->addStretch();
    return w;
}

QWidget *ShiftReportScreen::buildFilterKasir()
{
    m_barisKasir = new QWidget(this);
    m_barisKasir->setObjectName(QStringLiteral("barisKasir"));
    auto *h = new QHBoxLayout(m_barisKasir);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    h->addWidget(Icons::label(QStringLiteral("person"), QColor(0x61, 0x61, 0x61), 20, m_barisKasir));
    h->addWidget(label(QStringLiteral("Kasir:"), m_barisKasir));
    m_pilihKasir = new QComboBox(m_barisKasir);
    m_pilihKasir->setObjectName(QStringLiteral("pilihKasir"));
    m_pilihKasir->setMinimumWidth(200);
    m_pilihKasir->setMaximumWidth(320);
    h->addWidget(m_pilihKasir);
    h->addStretch();
    // activated fires only on a user choice, so the programmatic rebuild in redrawKasir does not
    // filter the list again.
    connect(m_pilihKasir, &QComboBox::activated, this, &ShiftReportScreen::pilihKasir);
    return m_barisKasir;
}

QWidget *ShiftReportScreen::buildTotal()
{
    m_total = new QFrame(this);
    m_total->setObjectName(QStringLiteral("kotakTotal"));
    m_total->setStyleSheet(QStringLiteral("QFrame#kotakTotal { background:#F5F5F5; border-radius:10px; }"));
    auto *h = new QHBoxLayout(m_total);
    h->setContentsMargins(14, 10, 14, 10);
    // Each call adds one equal-stretch column to the totals box and returns its figure label for
    // the redraw to fill.
    auto kolom = [this, h](const QString &judul, const QString &nama) {
        auto *w = new QWidget(m_total);
        auto *v = new QVBoxLayout(w);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(2);
        v->addWidget(label(judul, w, QStringLiteral("color:#757575; font-size:11px;")));
        auto *n = angkaLabel(QString(), w, {});
        n->setObjectName(nama);
        v->addWidget(n);
        h->addWidget(w, 1);
        return n;
    };
    m_totalShift = kolom(QStringLiteral("Shift ditutup"), QStringLiteral("totalShift"));
    m_totalDisetor = kolom(QStringLiteral("Total disetor"), QStringLiteral("totalDisetor"));
    m_totalSelisih = kolom(QStringLiteral("Total selisih"), QStringLiteral("totalSelisih"));
    return m_total;
}

QWidget *ShiftReportScreen::buildList()
{
    m_body = new QStackedWidget(this);
    m_loadingPage = new QWidget(m_body);
    auto *ll = new QVBoxLayout(m_loadingPage);
    auto *spinner = new QProgressBar(m_loadingPage);
    // A 0..0 range makes the bar show as a busy indicator.
    spinner->setRange(0, 0);
    spinner->setMaximumWidth(200);
    ll->addWidget(spinner, 0, Qt::AlignCenter);
    m_body->addWidget(m_loadingPage);

    m_empty = new QWidget(m_body);
    auto *el = new QVBoxLayout(m_empty);
    auto *kosong =
        label(QStringLiteral("Belum ada data shift"), m_empty, QStringLiteral("color:#9E9E9E; font-size:15px;"));
    kosong->setObjectName(QStringLiteral("teksKosong"));
    el->addWidget(kosong, 0, Qt::AlignCenter);
    m_body->addWidget(m_empty);

    m_scroll = new QScrollArea(m_body);
    m_scroll->setObjectName(QStringLiteral("daftarShift"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_listArea = new QWidget(m_scroll);
    m_listLayout = new QVBoxLayout(m_listArea);
    m_listLayout->setContentsMargins(16, 10, 16, 16);
    m_listLayout->setSpacing(10);
    // This stretch is always the last item; cards are inserted before it, and redrawList removes
    // everything else.
    m_listLayout->addStretch();
    m_scroll->setWidget(m_listArea);
    m_body->addWidget(m_scroll);
    // Any scroll clears a pending wheel pull. Coming within 200 px of the bottom builds the next
    // batch of cards.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        m_tarikan = 0;
        if (v >= m_scroll->verticalScrollBar()->maximum() - 200)
            tambahKartuBerikut();
    });
    // Wheel events on the list and on the empty page both go to eventFilter, so a pull works even
    // when there is nothing to scroll.
    m_scroll->viewport()->installEventFilter(this);
    m_empty->installEventFilter(this);
    return m_body;
}

QString ShiftReportScreen::batasPeriode(const QString &periode, const QDateTime &now)
{
    const QDateTime tengahMalam(now.date(), QTime(0, 0));
    QDateTime batas;
    // "Today" starts at local midnight. "7 hari" starts 144 h, or six days, before it, so it
    // covers today and the six days before. Any other period gives an empty string, which means no
    // WHERE clause. The bound is compared as text, which orders correctly because the format runs
    // from year down to second.
    if (periode == kHariIni)
        batas = tengahMalam;
    else if (periode == k7Hari)
        batas = tengahMalam.addSecs(-144 * 3600);
    else
        return {};
    // Without the milliseconds, so a stored time of exactly midnight in either form is inside.
    return batas.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

QStringList ShiftReportScreen::daftarKasir(const QList<QVariantMap> &rows)
{
    QStringList nama;
    for (const QVariantMap &r : rows) {
        const QString n = r.value(QStringLiteral("nama_kasir")).toString();
        // Names are kept unique in first-seen order, and an empty name counts as a name too.
        if (!nama.contains(n))
            nama << n;
    }
    // The sort ignores case and is stable, so names differing only in case keep their first-seen
    // order.
    std::stable_sort(nama.begin(), nama.end(),
                     [](const QString &a, const QString &b) { return a.toLower() < b.toLower(); });
    return nama;
}

QList<QVariantMap> ShiftReportScreen::_tampil() const
{
    // kSemua returns every loaded row; otherwise only rows whose nama_kasir matches exactly are
    // kept.
    if (m_kasir == kSemua)
        return m_rows;
    QList<QVariantMap> out;
    for (const QVariantMap &r : m_rows)
        if (r.value(QStringLiteral("nama_kasir")).toString() == m_kasir)
            out << r;
    return out;
}

void ShiftReportScreen::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // The load runs on the first show only; later shows keep what is loaded.
    if (!m_sudahTampil) {
        m_sudahTampil = true;
        _muat();
    }
}

void ShiftReportScreen::_muat()
{
    QPointer<ShiftReportScreen> self(this);
    m_loading = true;
    // The redraw with m_loading set switches the list to the spinner page while the query runs.
    redraw();
    try {
        Database &db = DatabaseHelper::instance().database();
        // The table is ensured and the queue prepared before the query and the unsent count.
        ShiftService::ensureTable(db);
        const ShiftAntrean &antrean = ShiftAntrean::aktif();
        antrean.siapkan();
        const QString batas = batasPeriode(m_periode, Clock::now());
        // Rows come newest opening time first, and the cards keep that order.
        const QList<QVariantMap> rows =
            batas.isEmpty()
                ? db.rawQuery(QStringLiteral("SELECT * FROM table_shift ORDER BY waktu_buka DESC"))
                : db.rawQuery(
                      QStringLiteral("SELECT * FROM table_shift WHERE waktu_buka >= ? ORDER BY waktu_buka DESC"),
                      {batas});
        const bool client = antrean.isClientMode();
        const int jumlah = client ? antrean.jumlahShiftBelumTerkirim() : 0;
        // The results are applied only if the screen still exists.
        if (!self)
            return;
        m_rows = rows;
        m_modeClient = client;
        m_belumTerkirim = jumlah;
        m_loading = false;
        redraw();
    } catch (const std::exception &e) {
        if (!self)
            return;
        // After an error the previously loaded rows stay on screen and a snackbar shows the
        // message.
        m_loading = false;
        redraw();
        Snackbar::show(QStringLiteral("Error"), QStringLiteral("Gagal memuat riwayat shift: ") + Teks::pesanDari(e));
    }
}

QCoro::Task<> ShiftReportScreen::_syncShift()
{
    // m_mengirim keeps a second send from starting while one is running; the banner shows
    // "Mengirim..." and disables the button meanwhile.
    if (m_mengirim)
        co_return;
    QPointer<ShiftReportScreen> self(this);
    m_mengirim = true;
    redrawBanner();
    LanSyncRingkasan ringkasan;
    // The queue is held by value here, so it is still in scope when the coroutine resumes.
    const ShiftAntrean antrean = ShiftAntrean::aktif();
    try {
        ringkasan = co_await antrean.syncSemua();
    } catch (const std::exception &) {
        // The queue reports its own failures; the banner's new count tells what is left.
    }
    // The screen may be gone once the send finishes, so nothing is touched without this check.
    if (!self)
        co_return;
    // Reloading refreshes the unsent count, which decides whether the banner stays.
    _muat();
    if (!self)
        co_return;
    m_mengirim = false;
    redrawBanner();
    // If the send threw, ringkasan keeps its default value.
    if (ringkasan.masterTakTerjangkau)
        Snackbar::show(QStringLiteral("Master Tidak Terjangkau"),
                       QStringLiteral("Cek Wi-Fi/LAN dan pastikan aplikasi di PC Master menyala."), Tone::Red);
}

void ShiftReportScreen::pilihPeriode(const QString &periode)
{
    m_periode = periode;
    // The cashier filter goes back to all, since the chosen cashier may have no shifts in the new
    // period.
    m_kasir = kSemua;
    _muat();
}

void ShiftReportScreen::pilihKasir(int index)
{
    // Index -1, or the "Semua Kasir" item whose data is kSemua, both mean no cashier filter.
    const QString nilai = index >= 0 ? m_pilihKasir->itemData(index).toString() : QString();
    m_kasir = nilai.isEmpty() ? kSemua : nilai;
    // Only the in-memory filter changes, so there is no database query here.
    redrawKasir();
    redrawTotal();
    redrawList();
}

void ShiftReportScreen::bukaDetail(const QVariantMap &shift)
{
    QPointer<ShiftReportScreen> self(this);
    // The list reloads after the dialog returns, so a shift closed from the detail shows up as
    // closed.
    ShiftDetailDialog::tampilkan(shift, this);
    if (self)
        _muat();
}

void ShiftReportScreen::redraw()
{
    // The chips are re-checked from m_periode, so the one that started the load stays marked.
    for (QAbstractButton *b : m_chips->buttons())
        b->setChecked(b->property("periode").toString() == m_periode);
    redrawBanner();
    redrawKasir();
    redrawTotal();
    redrawList();
}

void ShiftReportScreen::redrawBanner()
{
    // The banner shows only in client mode with unsent shifts; its text and button are updated
    // either way.
    m_banner->setVisible(m_modeClient && m_belumTerkirim > 0);
    m_bannerTeks->setText(QString::number(m_belumTerkirim) + QStringLiteral(" shift belum terkirim ke Master"));
    m_kirim->setText(m_mengirim ? QStringLiteral("Mengirim...") : QStringLiteral("Kirim"));
    m_kirim->setEnabled(!m_mengirim);
}

void ShiftReportScreen::redrawKasir()
{
    // The names come from every loaded row, not just the filtered ones, so switching cashiers
    // keeps the full list.
    const QStringList kasir = daftarKasir(m_rows);
    m_barisKasir->setVisible(!kasir.isEmpty());
    // The blocker keeps clear and addItem from emitting change signals while the items are
    // rebuilt.
    const QSignalBlocker block(m_pilihKasir);
    m_pilihKasir->clear();
    m_pilihKasir->addItem(QStringLiteral("Semua Kasir"), kSemua);
    for (const QString &k : kasir)
        m_pilihKasir->addItem(k, k);
    // A chosen cashier missing from the new list gives indexOf -1, so i is 0 and "Semua Kasir" is
    // shown.
    const int i = m_kasir == kSemua ? 0 : int(kasir.indexOf(m_kasir)) + 1;
    m_pilihKasir->setCurrentIndex(std::max(0, i));
}

void ShiftReportScreen::redrawTotal()
{
    int jumlah = 0;
    double disetor = 0;
    double selisih = 0;
    // Only closed shifts among the shown rows are counted. Two with selisih +2000 and -5000 total
    // -3000, which is coloured red.
    for (const QVariantMap &r : _tampil()) {
        if (!ditutup(r))
            continue;
        ++jumlah;
        disetor += ShiftService::angka(r.value(QStringLiteral("disetor")));
        selisih += ShiftService::angka(r.value(QStringLiteral("selisih")));
    }
    // The totals box is hidden when no shown shift is closed.
    m_total->setVisible(jumlah > 0);
    m_totalShift->setText(QString::number(jumlah));
    m_totalShift->setStyleSheet(QStringLiteral("font-weight:bold; font-size:14px;"));
    m_totalDisetor->setText(ShiftService::rp(disetor));
    m_totalDisetor->setToolTip(m_totalDisetor->text());
    m_totalDisetor->setStyleSheet(QStringLiteral("font-weight:bold; font-size:14px;"));
    m_totalSelisih->setText(ShiftService::rp(selisih));
    m_totalSelisih->setToolTip(m_totalSelisih->text());
    m_totalSelisih->setStyleSheet(
        QStringLiteral("font-weight:bold; font-size:14px; color:%1;").arg(ShiftKartu::warnaSelisih(selisih).name()));
    m_totalSelisih->setProperty("warna", ShiftKartu::warnaSelisih(selisih));
}

void ShiftReportScreen::redrawList()
{
    // Every item before the trailing stretch is removed and its card deleted. This can delete the
    // card that opened a detail, which is why cards use a queued connection.
    while (m_listLayout->count() > 1) {
        QLayoutItem *item = m_listLayout->takeAt(0);
        delete item->widget();
        delete item;
    }
    m_dibangun = 0;
    // The filtered rows are kept as a snapshot, so later batches index the same list.
    m_tampilCache = _tampil();
    if (m_loading) {
        m_body->setCurrentWidget(m_loadingPage);
        return;
    }
    if (m_tampilCache.isEmpty()) {
        m_body->setCurrentWidget(m_empty);
        return;
    }
    tambahKartuBerikut();
    m_body->setCurrentWidget(m_scroll);
}

void ShiftReportScreen::tambahKartuBerikut()
{
    if (m_loading || m_dibangun >= m_tampilCache.size())
        return;
    // With 150 rows, the first call builds 0..59, the next 60..119, then 120..149; after that it
    // returns at once.
    const int sampai = std::min(int(m_tampilCache.size()), m_dibangun + kBatch);
    for (int i = m_dibangun; i < sampai; ++i) {
        auto *kartu = new ShiftKartu(m_tampilCache[i], m_listArea);
        // Queued, so the dialog and the reload after it run only after the card's own event
        // handler has returned, because the reload deletes that card.
        connect(kartu, &ShiftKartu::dipilih, this, &ShiftReportScreen::bukaDetail, Qt::QueuedConnection);
        m_listLayout->insertWidget(m_listLayout->count() - 1, kartu);
    }
    m_dibangun = sampai;
}

bool ShiftReportScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel && (watched == m_scroll->viewport() || watched == m_empty)) {
        // Turning the wheel up past the top of the list pulls it down: a reload.
        const auto *w = static_cast<QWheelEvent *>(event);
        const QScrollBar *bar = m_scroll->verticalScrollBar();
        // The empty page counts as the top, since there is nothing to scroll there.
        const bool diAtas = watched == m_empty || bar->value() <= bar->minimum();
        if (w->angleDelta().y() > 0 && diAtas) {
            // Upward wheel deltas add up while the list is at the top. With a common notch of 120,
            // two notches reach 240 and trigger a reload.
            m_tarikan += w->angleDelta().y();
            if (m_tarikan >= kTarikan) {
                m_tarikan = 0;
                _muat();
            }
        } else {
            // A downward turn, or any turn away from the top, starts the pull over.
            m_tarikan = 0;
        }
    }
    // The event is not consumed, so the list still scrolls normally.
    return QWidget::eventFilter(watched, event);
}
