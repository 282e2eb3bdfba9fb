/*
 * Builds the sales report screen: an app bar with back and share buttons, a period bar with a
 * drop-down and a caption, and a stacked body that shows a busy bar, the figure cards or a failure
 * page. It registers a ReportsController that lives as long as this widget, and every value shown
 * is redrawn from that controller's signals by the segarkan methods, each called once by the
 * constructor for the starting state. A period chosen in the drop-down goes through
 * periodeDipilih, which asks DateRangeDialog first when a custom range is picked. The modal
 * anomaly card is rebuilt whole on each change, from lines teksAnomali produces in a fixed order
 * that buildAnomaliCard consumes.
 */
#include "features/report/screens/reports_screen.h"

#include "features/dashboard/controllers/main_controller.h"
#include "features/report/controllers/reports_controller.h"
#include "features/report/screens/date_range_dialog.h"
#include "features/report/screens/report_share_dialog.h"
#include "platform/clock.h"
#include "platform/navigation.h"
#include "platform/registry.h"
#include "ui/icons.h"
#include "ui/theme_controller.h"
#include "ui/theme_style.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// How many anomaly items are listed one by one; teksAnomali and buildAnomaliCard both use it and
// must agree, and entries beyond it are only counted.
constexpr int kAnomaliTampil = 8;

// The registered theme's colour when a ThemeController exists, else a fixed purple; read on each
// call, so dialogs opened later get the current theme.
QColor primer()
{
    if (auto *theme = Registry::find<ThemeController>())
        return theme->themeColor.get();
    return QColor(QStringLiteral("#6D28D9"));
}

// The transparent background is appended after a space, so the caller's style should end with a
// semicolon, as every style passed here does.
QLabel *teks(const QString &text, const QString &style, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setStyleSheet(style + QStringLiteral(" background: transparent;"));
    l->setWordWrap(true);
    return l;
}

// The alpha is a fraction: alpha 0.12 gives "rgba(r,g,b,0.12)" for the colour's channels.
QString rgba(const QColor &c, double a)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(a);
}

QString rp(double v)
{
    return ReportsController::formatRupiah(v);
}

} // namespace

ReportsScreen::ReportsScreen(bool asTab, QWidget *parent) : QWidget(parent)
{
    // asTab has no effect on how the screen is built.
    Q_UNUSED(asTab)
    setObjectName(QStringLiteral("ReportsScreen"));
    // Shares this screen's life: as a tab that is the main layout's.
    m_c = Registry::put<ReportsController>(this);

    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#ReportsScreen { background: #F5F5F5; }"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(buildAppBar());
    lay->addWidget(buildPeriodBar());
    // Only the body takes spare height.
    lay->addWidget(buildBody(), 1);

    // periodeDipilih calls this for a custom range; the latest selectable day is today by Clock,
    // and the theme colour is read each time it opens.
    m_pilihRentang = [this] {
        return DateRangeDialog::tanya(QDate(2020, 1, 1), Clock::now().date(), primer(), this);
    };

    // The caption depends on the period and on both dates of a custom range.
    connect(&m_c->periode, &RxSignal::changed, this, &ReportsScreen::segarkanPeriode);
    connect(&m_c->tanggalMulai, &RxSignal::changed, this, &ReportsScreen::segarkanPeriode);
    connect(&m_c->tanggalAkhir, &RxSignal::changed, this, &ReportsScreen::segarkanPeriode);
    // Load state and failure message decide which body page shows and whether sharing is allowed.
    connect(&m_c->isLoading, &RxSignal::changed, this, &ReportsScreen::segarkanMuat);
    connect(&m_c->pesanGagal, &RxSignal::changed, this, &ReportsScreen::segarkanMuat);
    connect(&m_c->anomaliModal, &RxSignal::changed, this, &ReportsScreen::segarkanAnomali);
    // The six figures drive the cards; the loop connects each to the same refresh.
    for (RxSignal *s : std::initializer_list<RxSignal *>{&m_c->totalOmzet, &m_c->totalNota, &m_c->totalKasbon,
                                                         &m_c->labaKotor, &m_c->totalPengeluaran, &m_c->labaBersih})
        connect(s, &RxSignal::changed, this, &ReportsScreen::segarkanAngka);
    // The signals fire only on later changes, so each view is filled once here.
    segarkanPeriode();
    segarkanAngka();
    segarkanAnomali();
    segarkanMuat();
}

QWidget *ReportsScreen::buildAppBar()
{
    QWidget *bar = ThemeStyle::appBar(QStringLiteral("Laporan Penjualan"), this);
    // The bar from ThemeStyle::appBar is expected to carry a horizontal layout; the back button is
    // inserted at index 0, left of the title, and the share button is appended on the right.
    auto *h = qobject_cast<QHBoxLayout *>(bar->layout());
    if (auto *title = bar->findChild<QLabel *>(QStringLiteral("appBarTitle")))
        title->setStyleSheet(QStringLiteral("color: white; font-weight: bold; font-size: 18px;"));

    auto *back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("tombolKembali"));
    back->setIcon(Icons::icon(QStringLiteral("arrow_back"), Qt::white, 24));
    back->setIconSize(QSize(24, 24));
    back->setAutoRaise(true);
    back->setToolTip(QStringLiteral("Kembali"));
    back->setCursor(Qt::PointingHandCursor);
    h->insertWidget(0, back);
    connect(back, &QToolButton::clicked, this, &ReportsScreen::kembali);

    auto *share = new QToolButton(bar);
    // Kept so segarkanMuat can disable sharing while a load runs.
    m_tombolBagikan = share;
    share->setObjectName(QStringLiteral("tombolBagikan"));
    share->setIcon(Icons::icon(QStringLiteral("print"), Qt::white, 24));
    share->setIconSize(QSize(24, 24));
    share->setAutoRaise(true);
    share->setToolTip(QStringLiteral("Bagikan / Cetak Laporan"));
    share->setCursor(Qt::PointingHandCursor);
    h->addWidget(share);
    connect(share, &QToolButton::clicked, this, &ReportsScreen::tampilkanDialogShare);
    return bar;
}

// Two white strips stacked: the selector row, and the caption row below it.
QWidget *ReportsScreen::buildPeriodBar()
{
    auto *wrap = new QWidget(this);
    auto *v = new QVBoxLayout(wrap);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    auto *bar = new QWidget(wrap);
    bar->setObjectName(QStringLiteral("barPeriode"));
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setStyleSheet(QStringLiteral("QWidget#barPeriode { background: white; }"));
    auto *h = new QHBoxLayout(bar);
    h->setContentsMargins(16, 12, 16, 4);
    h->addWidget(teks(QStringLiteral("Periode Laporan:"), QStringLiteral("font-size: 16px; font-weight: bold;"), bar));
    h->addStretch();
    m_combo = new QComboBox(bar);
    m_combo->setObjectName(QStringLiteral("comboPeriode"));
    // The items are the controller's list in its own order, so a drop-down index is also a
    // daftarPeriode index, which periodeDipilih and segarkanPeriode rely on.
    m_combo->addItems(m_c->daftarPeriode);
    m_combo->setStyleSheet(QStringLiteral("QComboBox { background: #E3F2FD; color: #1565C0; font-weight: bold;"
                                          " border: none; border-radius: 8px; padding: 6px 12px; }"));
    h->addWidget(m_combo);
    // activated: also when the period already shown is chosen again.
    connect(m_combo, &QComboBox::activated, this, &ReportsScreen::periodeDipilih);
    v->addWidget(bar);

    auto *cap = new QWidget(wrap);
    cap->setObjectName(QStringLiteral("barKeterangan"));
    cap->setAttribute(Qt::WA_StyledBackground, true);
    cap->setStyleSheet(QStringLiteral("QWidget#barKeterangan { background: white; }"));
    auto *ch = new QHBoxLayout(cap);
    ch->setContentsMargins(16, 0, 16, 10);
    // The caption is filled by segarkanPeriode.
    m_keterangan = teks(QString(), QStringLiteral("color: #757575; font-size: 12px;"), cap);
    m_keterangan->setObjectName(QStringLiteral("labelKeterangan"));
    ch->addWidget(m_keterangan);
    v->addWidget(cap);
    return wrap;
}

// A card with a round badge (icon in the colour over a 12% tint of it) beside a title and value
// column; the value label is handed back through nilai. Every value label is named "nilai" and is
// told apart by its card's object name, which also scopes the card's stylesheet so it does not
// reach the labels.
QWidget *ReportsScreen::buildReportCard(const QString &objek, const QString &judul, const QString &ikon,
                                        const QString &warna, QLabel **nilai, QWidget *parent)
{
    const QColor c(warna);
    auto *card = new QFrame(parent);
    card->setObjectName(objek);
    card->setStyleSheet(QStringLiteral("QFrame#%1 { background: white; border-radius: 12px; }").arg(objek));
    auto *h = new QHBoxLayout(card);
    h->setContentsMargins(16, 14, 16, 14);
    h->setSpacing(14);
    auto *badge = new QLabel(card);
    badge->setFixedSize(48, 48);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(Icons::pixmap(ikon, c, 26));
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 24px;").arg(rgba(c, 0.12)));
    h->addWidget(badge);
    auto *v = new QVBoxLayout;
    v->setSpacing(2);
    v->addWidget(teks(judul, QStringLiteral("color: #757575; font-size: 12px;"), card));
    *nilai = teks(QString(), QStringLiteral("color: %1; font-size: 18px; font-weight: bold;").arg(warna), card);
    (*nilai)->setObjectName(QStringLiteral("nilai"));
    v->addWidget(*nilai);
    h->addLayout(v, 1);
    return card;
}

QWidget *ReportsScreen::buildBody()
{
    // Page order matters: busy bar at 0, figures at 1, failure at 2; segarkanMuat picks the
    // figures by index 1.
    m_body = new QStackedWidget(this);

    m_memuat = new QWidget(m_body);
    m_memuat->setObjectName(QStringLiteral("memuatLaporan"));
    auto *ml = new QVBoxLayout(m_memuat);
    auto *bar = new QProgressBar(m_memuat);
    // A range of 0 to 0 makes the bar a busy indicator with no progress value.
    bar->setRange(0, 0);
    bar->setMaximumWidth(200);
    bar->setTextVisible(false);
    ml->addWidget(bar, 0, Qt::AlignCenter);
    m_body->addWidget(m_memuat);

    auto *scroll = new QScrollArea(m_body);
    scroll->setObjectName(QStringLiteral("isiLaporan"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content has no parent until the scroll area takes it below.
    m_isi = new QWidget;
    m_isi->setObjectName(QStringLiteral("isiLaporanDalam"));
    m_isi->setAttribute(Qt::WA_StyledBackground, true);
    m_isi->setStyleSheet(QStringLiteral("QWidget#isiLaporanDalam { background: #F5F5F5; }"));
    auto *v = new QVBoxLayout(m_isi);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(12);
    v->addWidget(buildReportCard(QStringLiteral("kartuOmzet"), QStringLiteral("Total Omzet Penjualan"),
                                 QStringLiteral("trending_up"), QStringLiteral("#2E7D32"), &m_omzet, m_isi));
    v->addWidget(buildReportCard(QStringLiteral("kartuNota"), QStringLiteral("Total Nota Transaksi"),
                                 QStringLiteral("receipt_long"), QStringLiteral("#1565C0"), &m_nota, m_isi));
    v->addWidget(buildReportCard(QStringLiteral("kartuKasbon"), QStringLiteral("Total Kasbon / Utang Masuk"),
                                 QStringLiteral("payments"), QStringLiteral("#C62828"), &m_kasbon, m_isi));
    auto *garis = new QFrame(m_isi);
    garis->setFrameShape(QFrame::HLine);
    garis->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    v->addWidget(garis);
    v->addWidget(teks(QStringLiteral("Ringkasan Keuntungan"), QStringLiteral("font-size: 16px; font-weight: bold;"), m_isi));
    v->addWidget(buildReportCard(QStringLiteral("kartuLabaKotor"), QStringLiteral("Laba Kotor (Omzet - Modal)"),
                                 QStringLiteral("account_balance_wallet"), QStringLiteral("#00897B"), &m_labaKotor,
                                 m_isi));
    // An empty slot between gross profit and expenses where segarkanAnomali puts the anomaly card.
    m_slotAnomali = new QVBoxLayout;
    m_slotAnomali->setContentsMargins(0, 0, 0, 0);
    v->addLayout(m_slotAnomali);
    v->addWidget(buildReportCard(QStringLiteral("kartuPengeluaran"), QStringLiteral("Total Pengeluaran"),
                                 QStringLiteral("outbox"), QStringLiteral("#EF6C00"), &m_pengeluaran, m_isi));

    auto *banner = new QFrame(m_isi);
    banner->setObjectName(QStringLiteral("bannerLabaBersih"));
    banner->setStyleSheet(QStringLiteral("QFrame#bannerLabaBersih { border-radius: 12px; background: "
                                         "qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #3949AB, stop:1 #1A237E); }"));
    auto *bh = new QHBoxLayout(banner);
    bh->setContentsMargins(20, 18, 20, 18);
    auto *bv = new QVBoxLayout;
    bv->addWidget(teks(QStringLiteral("LABA BERSIH"),
                       QStringLiteral("color: rgba(255,255,255,0.75); font-size: 12px; font-weight: bold;"), banner));
    m_labaBersih = teks(QString(), QStringLiteral("color: white; font-size: 24px; font-weight: bold;"), banner);
    m_labaBersih->setObjectName(QStringLiteral("nilai"));
    bv->addWidget(m_labaBersih);
    bh->addLayout(bv, 1);
    bh->addWidget(Icons::label(QStringLiteral("verified"), Qt::white, 40, banner));
    v->addWidget(banner);
    // The stretch keeps the cards packed at the top.
    v->addStretch();

    scroll->setWidget(m_isi);
    m_body->addWidget(scroll);

    // A failed load: the reason in place of every figure, never figures of another period.
    m_gagal = new QWidget(m_body);
    m_gagal->setObjectName(QStringLiteral("gagalLaporan"));
    auto *gl = new QVBoxLayout(m_gagal);
    gl->addStretch(1);
    auto *ikon = new QLabel(m_gagal);
    ikon->setPixmap(Icons::pixmap(QStringLiteral("error_outline"), QColor(0xE5, 0x39, 0x35), 56));
    gl->addWidget(ikon, 0, Qt::AlignCenter);
    // The message is set by segarkanMuat.
    m_pesanGagal = teks(QString(), QStringLiteral("color: #C62828; font-size: 14px; font-weight: bold;"), m_gagal);
    m_pesanGagal->setObjectName(QStringLiteral("labelGagalMuat"));
    m_pesanGagal->setWordWrap(true);
    m_pesanGagal->setAlignment(Qt::AlignCenter);
    gl->addWidget(m_pesanGagal);
    // The hint takes the column's whole width (an aligned wrapping label is squeezed to its
    // narrowest and cut); its text is centred instead.
    QLabel *hint = teks(QStringLiteral("Pilih periode lagi untuk memuat ulang."),
                        QStringLiteral("color: #757575; font-size: 12px;"), m_gagal);
    hint->setObjectName(QStringLiteral("labelMuatUlang"));
    hint->setAlignment(Qt::AlignCenter);
    gl->addWidget(hint);
    gl->addStretch(1);
    m_body->addWidget(m_gagal);
    return m_body;
}

// Consumes the lines of teksAnomali in their order: title beside the warning icon, the
// explanation, then per listed item its name line, its capital line and, when saran is not null, a
// suggestion line. The saran test matches the one in teksAnomali, or the index would drift onto
// the wrong lines.
QWidget *ReportsScreen::buildAnomaliCard(QWidget *parent)
{
    const QList<QVariantMap> &a = m_c->anomaliModal.get();
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("kartuAnomali"));
    card->setStyleSheet(QStringLiteral("QFrame#kartuAnomali { background: #FFF3E0; border: 1px solid #FFB74D;"
                                       " border-radius: 12px; }"));
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(16, 14, 16, 14);
    v->setSpacing(6);

    const QStringList t = teksAnomali(a);
    int i = 0;
    auto *head = new QHBoxLayout;
    head->addWidget(Icons::label(QStringLiteral("warning"), QColor(QStringLiteral("#E65100")), 22, card));
    head->addWidget(teks(t[i++], QStringLiteral("color: #E65100; font-weight: bold; font-size: 14px;"), card), 1);
    v->addLayout(head);
    v->addWidget(teks(t[i++], QStringLiteral("font-size: 12px; color: #212121;"), card));

    // Same bound as in teksAnomali, so each listed item has its lines.
    for (int n = 0; n < std::min<qsizetype>(kAnomaliTampil, a.size()); ++n) {
        auto *item = new QWidget(card);
        item->setObjectName(QStringLiteral("itemAnomali"));
        auto *iv = new QVBoxLayout(item);
        iv->setContentsMargins(0, 4, 0, 4);
        iv->setSpacing(2);
        iv->addWidget(teks(t[i++], QStringLiteral("font-weight: bold; font-size: 13px; color: #212121;"), item));
        iv->addWidget(teks(t[i++], QStringLiteral("color: #C62828; font-size: 12px;"), item));
        if (!a[n].value(QStringLiteral("saran")).isNull())
            iv->addWidget(teks(t[i++], QStringLiteral("color: #757575; font-size: 11px;"), item));
        v->addWidget(item);
    }
    // What is left is the overflow count, when there is one, and the closing note, both as small
    // grey text.
    while (i < t.size())
        v->addWidget(teks(t[i++], QStringLiteral("color: #757575; font-size: 11px;"), card));
    return card;
}

// Whole quantities print without decimals and others with two, e.g. 3.0 gives "3" and 2.5 gives
// "2.50". The finite check and the 1e15 bound keep the qlonglong conversion in range.
QString ReportsScreen::angkaQty(double qty)
{
    if (std::isfinite(qty) && qty == std::floor(qty) && std::fabs(qty) < 1e15)
        return QString::number(qlonglong(qty));
    return QString::number(qty, 'f', 2);
}

// Whole factors print as integers and others with up to 15 significant digits, e.g. 12 gives "12"
// and 2.25 gives "2.25".
QString ReportsScreen::angkaFaktor(double faktor)
{
    if (std::isfinite(faktor) && faktor == std::floor(faktor) && std::fabs(faktor) < 1e15)
        return QString::number(qlonglong(faktor));
    return QString::number(faktor, 'g', 15);
}

QStringList ReportsScreen::teksAnomali(const QList<QVariantMap> &a)
{
    // A missing key reads as an empty string or as 0.
    auto s = [](const QVariantMap &e, const char *k) { return e.value(QLatin1String(k)).toString(); };
    auto d = [](const QVariantMap &e, const char *k) { return e.value(QLatin1String(k)).toDouble(); };

    // The total impact sums every entry, not only those listed; the count in the title is also of
    // every entry.
    double total = 0;
    for (const QVariantMap &e : a)
        total += d(e, "dampak");
    QStringList out;
    out << QStringLiteral("Periksa Data Modal (") + QString::number(a.size()) + QStringLiteral(" barang)");
    out << QStringLiteral("Modal barang berikut lebih besar dari harga jualnya, sehingga menekan laba sebesar ") +
               rp(total) + QStringLiteral(". Laba kotor di atas belum bisa dipercaya sebelum data ini diperbaiki.");
    for (int n = 0; n < std::min<qsizetype>(kAnomaliTampil, a.size()); ++n) {
        const QVariantMap &e = a[n];
        out << s(e, "nama") + QStringLiteral(" (") + s(e, "satuan") + QStringLiteral(") • terjual ") +
                   angkaQty(d(e, "qty"));
        QString modal = QStringLiteral("Modal ") + rp(d(e, "modal_final")) + QStringLiteral(" per ") + s(e, "satuan") +
                        QStringLiteral(", harga jual ") + rp(d(e, "harga_jual"));
        // The base capital and content are shown only for factors above 1, e.g. a factor of 12
        // adds "x isi 12" after the base capital.
        if (d(e, "faktor") > 1)
            modal += QStringLiteral("  (modal dasar ") + rp(d(e, "modal_dasar")) + QStringLiteral(" x isi ") +
                     angkaFaktor(d(e, "faktor")) + QLatin1Char(')');
        out << modal;
        // The suggestion falls back to the words "satuan dasar" when the entry gives no base unit.
        if (!e.value(QStringLiteral("saran")).isNull()) {
            const QString dasar = s(e, "satuan_dasar").isEmpty() ? QStringLiteral("satuan dasar") : s(e, "satuan_dasar");
            out << QStringLiteral("Kemungkinan angka modal diisi per ") + s(e, "satuan") + QStringLiteral(", bukan per ") +
                       dasar + QStringLiteral(". Modal per ") + dasar + QStringLiteral(" yang masuk akal sekitar ") +
                       rp(d(e, "saran")) + QLatin1Char('.');
        }
    }
    // With 11 entries, 8 are listed and this adds "...dan 3 barang lain.".
    if (a.size() > kAnomaliTampil)
        out << QStringLiteral("...dan ") + QString::number(a.size() - kAnomaliTampil) + QStringLiteral(" barang lain.");
    out << QStringLiteral("Catatan: setelah modal barang diperbaiki, transaksi lama tetap memakai modal yang tersimpan "
                          "saat itu, jadi laporan periode lama baru berubah kalau modal transaksinya dihitung ulang.");
    return out;
}

// Only three labels are named specially; any other label, a custom range without dates included,
// falls through to the day's date.
QString ReportsScreen::keteranganPeriode(const QString &periode, const QDateTime &sekarang)
{
    // No date locale is set up anywhere: month names are English.
    const QLocale c = QLocale::c();
    if (periode == QLatin1String("Bulan Ini"))
        return c.toString(sekarang, QStringLiteral("MMMM yyyy"));
    if (periode == QLatin1String("Tahun Ini"))
        return QStringLiteral("Tahun ") + c.toString(sekarang, QStringLiteral("yyyy"));
    if (periode == QLatin1String("Semua"))
        return QStringLiteral("Semua Riwayat Transaksi");
    return c.toString(sekarang, QStringLiteral("dd MMM yyyy"));
}

// Within the main layout the back button switches to the home tab; otherwise it pops the
// navigation stack.
void ReportsScreen::kembali()
{
    if (auto *main = Registry::find<MainController>()) {
        main->changeTab(MainController::TabHome);
        return;
    }
    Navigation::pop();
}

void ReportsScreen::periodeDipilih(int index)
{
    // An index outside the list is ignored.
    if (index < 0 || index >= m_c->daftarPeriode.size())
        return;
    const QString label = m_c->daftarPeriode.at(index);
    if (label == QLatin1String("Pilih Tanggal")) {
        // An empty picker counts as cancelled. The drop-down already shows "Pilih Tanggal" at this
        // point, which is why a cancel calls segarkanPeriode to put it back.
        const auto rentang = m_pilihRentang ? m_pilihRentang() : std::nullopt;
        if (!rentang) {
            // Left without a range: the previous period stays, also in the drop-down.
            segarkanPeriode();
            return;
        }
        // Both dates, at midnight, are stored before changePeriode so the controller works with
        // the new range.
        m_c->tanggalMulai.set(QDateTime(rentang->first, QTime(0, 0)));
        m_c->tanggalAkhir.set(QDateTime(rentang->second, QTime(0, 0)));
    }
    // Any other label, the current one chosen again included, goes straight to the controller.
    m_c->changePeriode(label);
}

void ReportsScreen::segarkanPeriode()
{
    // setCurrentIndex does not emit activated, so following the controller here does not loop back
    // into periodeDipilih; a period missing from the list leaves the drop-down as it is.
    const int i = int(m_c->daftarPeriode.indexOf(m_c->periode.get()));
    if (i >= 0)
        m_combo->setCurrentIndex(i);
    // A chosen range is named by its days, as in every output.
    const bool rentang =
        m_c->periode.get() == QLatin1String("Pilih Tanggal") && m_c->tanggalMulai.get() && m_c->tanggalAkhir.get();
    // Without both dates a custom range falls back to keteranganPeriode, which names today.
    m_keterangan->setText(rentang ? m_c->teksPeriode() : keteranganPeriode(m_c->periode.get(), Clock::now()));
}

void ReportsScreen::segarkanAngka()
{
    m_omzet->setText(rp(m_c->totalOmzet.get()));
    m_nota->setText(QString::number(m_c->totalNota.get()) + QStringLiteral(" Nota"));
    m_kasbon->setText(rp(m_c->totalKasbon.get()));
    m_labaKotor->setText(rp(m_c->labaKotor.get()));
    m_pengeluaran->setText(rp(m_c->totalPengeluaran.get()));
    m_labaBersih->setText(rp(m_c->labaBersih.get()));
}

// The old card is deleted, which takes it out of the slot, and a new one is built only when there
// are anomalies; an empty list leaves the slot empty.
void ReportsScreen::segarkanAnomali()
{
    delete m_kartuAnomali;
    m_kartuAnomali = nullptr;
    if (m_c->anomaliModal.get().isEmpty())
        return;
    m_kartuAnomali = buildAnomaliCard(m_isi);
    m_slotAnomali->addWidget(m_kartuAnomali);
}

void ReportsScreen::segarkanMuat()
{
    // The outputs wait for the figures of the period chosen.
    const bool memuat = m_c->isLoading.get();
    // Sharing is blocked only while loading; after a failure the dialog itself shows the failure
    // and keeps its outputs off.
    m_tombolBagikan->setEnabled(!memuat);
    m_tombolBagikan->setToolTip(memuat ? QStringLiteral("Laporan masih dimuat")
                                       : QStringLiteral("Bagikan / Cetak Laporan"));
    m_pesanGagal->setText(m_c->pesanGagal.get());
    // Loading wins over failure, and failure over the figures.
    m_body->setCurrentWidget(m_c->isLoading.get() ? m_memuat : m_c->gagalDimuat() ? m_gagal : m_body->widget(1));
}

void ReportsScreen::tampilkanDialogShare()
{
    if (m_c->isLoading.get())
        return; // the button is off meanwhile
    // The dialog lives on the stack for the modal run and is destroyed when it closes, which runs
    // its destructor; it takes the theme colour current when it opens.
    ReportShareDialog dlg(m_c, primer(), this);
    dlg.exec();
}
