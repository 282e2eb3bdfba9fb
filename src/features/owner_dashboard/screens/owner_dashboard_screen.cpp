/*
 * The owner's dashboard page. It registers its own OwnerDashboardController and builds an app bar
 * and a stacked body of a spinner page and a scrollable list. It then redraws pieces as the
 * controller's Rx fields change. isLoading picks the stacked page, and the branch list and
 * selection refill the combo. The totals refresh the summary card. The per-branch figures, the
 * feed and the selection rebuild the section widget from scratch. Back, refresh, a branch choice
 * and a wheel-up at the top of the list all act on the controller.
 */
#include "features/owner_dashboard/screens/owner_dashboard_screen.h"

#include "core/money/money.h"
#include "features/owner_dashboard/controllers/owner_dashboard_controller.h"
#include "platform/navigation.h"
#include "platform/registry.h"
#include "ui/icons.h"
#include "ui/theme_controller.h"
#include "ui/theme_style.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

QColor primer()
{
    // Without a registered ThemeController, a fixed purple is used.
    if (auto *theme = Registry::find<ThemeController>())
        return theme->themeColor.get();
    return QColor(QStringLiteral("#6D28D9"));
}

QLabel *teks(const QString &text, const QString &style, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    // A transparent background lets the label sit on a card or gradient without painting its own
    // box.
    l->setStyleSheet(style + QStringLiteral(" background: transparent;"));
    return l;
}

QToolButton *tombolIkon(const QString &ikon, const QString &tip, const QString &objek, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(objek);
    b->setIcon(Icons::icon(ikon, Qt::white, 24));
    b->setIconSize(QSize(24, 24));
    b->setAutoRaise(true);
    b->setToolTip(tip);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// One card of a list: a round badge, a bold title over a grey line, a figure on the right.
QFrame *kartuBaris(const QString &objek, const QString &ikon, const QColor &warnaIkon, const QString &judul,
                   const QString &bawah, const QString &kanan, const QString &warnaKanan, QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(objek);
    // Scoping the style by object name keeps it from reaching the card's child widgets.
    card->setStyleSheet(QStringLiteral("QFrame#%1 { background: white; border-radius: 12px; }").arg(objek));
    auto *h = new QHBoxLayout(card);
    h->setContentsMargins(14, 10, 14, 10);
    h->setSpacing(12);
    auto *badge = new QLabel(card);
    badge->setFixedSize(40, 40);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(Icons::pixmap(ikon, warnaIkon, 22));
    // The badge is the icon colour at 12% opacity; a 20px radius on a 40px square makes it round.
    badge->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,0.12); border-radius: 20px;")
                             .arg(warnaIkon.red())
                             .arg(warnaIkon.green())
                             .arg(warnaIkon.blue()));
    h->addWidget(badge);
    auto *v = new QVBoxLayout;
    v->setSpacing(2);
    v->addWidget(teks(judul, QStringLiteral("font-weight: bold; font-size: 14px; color: #212121;"), card));
    v->addWidget(teks(bawah, QStringLiteral("color: #757575; font-size: 12px;"), card));
    h->addLayout(v, 1);
    h->addWidget(teks(kanan, QStringLiteral("font-weight: bold; font-size: 14px; color: %1;").arg(warnaKanan), card));
    return card;
}

} // namespace

OwnerDashboardScreen::OwnerDashboardScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("OwnerDashboardScreen"));
    // Tied to this page: closing it ends the controller, so each opening loads afresh.
    m_c = Registry::put<OwnerDashboardController>(this);

    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#OwnerDashboardScreen { background: #F5F5F5; }"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(buildAppBar());

    m_body = new QStackedWidget(this);
    auto *memuat = new QWidget(m_body);
    memuat->setObjectName(QStringLiteral("memuatDashboard"));
    auto *ml = new QVBoxLayout(memuat);
    auto *bar = new QProgressBar(memuat);
    // A 0..0 range makes the bar an endless busy indicator.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setMaximumWidth(200);
    bar->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: %1; }").arg(primer().name()));
    ml->addWidget(bar, 0, Qt::AlignCenter);
    // Page 0 is the spinner and page 1 the list; segarkanMuat depends on this order.
    m_body->addWidget(memuat);
    m_body->addWidget(buildList());
    lay->addWidget(m_body, 1);

    connect(&m_c->isLoading, &RxSignal::changed, this, &OwnerDashboardScreen::segarkanMuat);
    connect(&m_c->daftarCabang, &RxSignal::changed, this, &OwnerDashboardScreen::isiPilihanCabang);
    connect(&m_c->cabangTerpilih, &RxSignal::changed, this, &OwnerDashboardScreen::isiPilihanCabang);
    // Sections also hang on the selection, because the per-branch cards show only for "SEMUA".
    connect(&m_c->cabangTerpilih, &RxSignal::changed, this, &OwnerDashboardScreen::segarkanBagian);
    connect(&m_c->totalOmzet, &RxSignal::changed, this, &OwnerDashboardScreen::segarkanRingkasan);
    connect(&m_c->totalTransaksi, &RxSignal::changed, this, &OwnerDashboardScreen::segarkanRingkasan);
    connect(&m_c->omzetPerCabang, &RxSignal::changed, this, &OwnerDashboardScreen::segarkanBagian);
    connect(&m_c->transaksiTerbaru, &RxSignal::changed, this, &OwnerDashboardScreen::segarkanBagian);
    // The controller's constructor already ran its first step, and failure paths may have changed
    // isLoading before these connections existed, so each view is filled once by hand.
    isiPilihanCabang();
    segarkanRingkasan();
    segarkanBagian();
    segarkanMuat();
}

QWidget *OwnerDashboardScreen::buildAppBar()
{
    QWidget *bar = ThemeStyle::appBar(QStringLiteral("Live Dashboard Cloud"), this);
    auto *h = qobject_cast<QHBoxLayout *>(bar->layout());
    if (auto *title = bar->findChild<QLabel *>(QStringLiteral("appBarTitle")))
        title->setStyleSheet(QStringLiteral("color: white; font-weight: bold; font-size: 18px;"));
    auto *back = tombolIkon(QStringLiteral("arrow_back"), QStringLiteral("Kembali"), QStringLiteral("tombolKembali"), bar);
    // Inserting at index 0 puts the back button before the title.
    h->insertWidget(0, back);
    connect(back, &QToolButton::clicked, this, [] { Navigation::pop(); });
    auto *refresh = tombolIkon(QStringLiteral("refresh"), QStringLiteral("Refresh Data"), QStringLiteral("tombolRefresh"), bar);
    h->addWidget(refresh);
    connect(refresh, &QToolButton::clicked, this, [this] { m_c->fetchDashboardData(); });
    return bar;
}

QWidget *OwnerDashboardScreen::buildList()
{
    m_scroll = new QScrollArea(m_body);
    m_scroll->setObjectName(QStringLiteral("isiDashboard"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Pulling the list down past its top (the wheel upwards at the top) reloads the figures.
    m_scroll->viewport()->installEventFilter(this);

    auto *isi = new QWidget;
    isi->setObjectName(QStringLiteral("isiDashboardDalam"));
    isi->setAttribute(Qt::WA_StyledBackground, true);
    isi->setStyleSheet(QStringLiteral("QWidget#isiDashboardDalam { background: #F5F5F5; }"));
    auto *v = new QVBoxLayout(isi);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(12);

    // Branch selector: a shop icon where the arrow usually is.
    auto *pilih = new QFrame(isi);
    pilih->setObjectName(QStringLiteral("pemilihCabang"));
    pilih->setStyleSheet(QStringLiteral("QFrame#pemilihCabang { background: white; border-radius: 10px; }"));
    auto *ph = new QHBoxLayout(pilih);
    ph->setContentsMargins(8, 4, 12, 4);
    m_cabang = new QComboBox(pilih);
    m_cabang->setObjectName(QStringLiteral("comboCabang"));
    // The drop-down button and arrow are shrunk to nothing, leaving room for the store icon.
    m_cabang->setStyleSheet(QStringLiteral("QComboBox { border: none; background: transparent; font-weight: bold;"
                                           " padding: 6px; } QComboBox::drop-down { width: 0; border: none; }"
                                           " QComboBox::down-arrow { image: none; width: 0; }"));
    ph->addWidget(m_cabang, 1);
    ph->addWidget(Icons::label(QStringLiteral("store"), primer(), 22, pilih));
    // Item i maps to daftarCabang[i] because isiPilihanCabang adds items in that order; activated
    // fires only on a user's choice.
    connect(m_cabang, &QComboBox::activated, this, [this](int i) {
        const QList<QVariantMap> &d = m_c->daftarCabang.get();
        if (i >= 0 && i < d.size())
            m_c->ubahCabang(d[i].value(QStringLiteral("id_cabang")).toString());
    });
    v->addWidget(pilih);

    v->addWidget(buildSummary(isi));

    m_bagian = new QVBoxLayout;
    m_bagian->setContentsMargins(0, 0, 0, 0);
    v->addLayout(m_bagian);
    v->addStretch();
    m_scroll->setWidget(isi);
    return m_scroll;
}

QWidget *OwnerDashboardScreen::buildSummary(QWidget *parent)
{
    const QColor p = primer();
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("kartuRingkasan"));
    card->setStyleSheet(QStringLiteral("QFrame#kartuRingkasan { border-radius: 16px; background: qlineargradient("
                                       "x1:0, y1:0, x2:1, y2:1, stop:0 %1, stop:1 %2); }")
                            .arg(p.name(), p.darker(140).name()));
    auto *v = new QVBoxLayout(card);
    v->setContentsMargins(20, 18, 20, 18);
    v->setSpacing(6);
    v->addWidget(teks(QStringLiteral("TOTAL OMZET HARI INI"),
                      QStringLiteral("color: rgba(255,255,255,0.8); font-size: 12px; font-weight: bold;"), card));
    m_omzet = teks(QString(), QStringLiteral("color: white; font-size: 30px; font-weight: bold;"), card);
    m_omzet->setObjectName(QStringLiteral("labelTotalOmzet"));
    v->addWidget(m_omzet);
    auto *garis = new QFrame(card);
    garis->setFixedHeight(1);
    garis->setStyleSheet(QStringLiteral("background: rgba(255,255,255,0.35);"));
    v->addWidget(garis);
    v->addWidget(teks(QStringLiteral("Total Transaksi"), QStringLiteral("color: rgba(255,255,255,0.8); font-size: 12px;"),
                      card));
    m_struk = teks(QString(), QStringLiteral("color: white; font-size: 18px; font-weight: bold;"), card);
    m_struk->setObjectName(QStringLiteral("labelTotalTransaksi"));
    v->addWidget(m_struk);
    return card;
}

QString OwnerDashboardScreen::teksNilai(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("-");
    // JSON numbers arrive as double: 12.0 prints "12", while 12.5 prints "12.5".
    if (v.typeId() == QMetaType::Double) {
        double d = v.toDouble();
        qint64 n = 0;
        if (OwnerDashboardController::bacaBulat(v, &n))
            return QString::number(n);
        return QString::number(d);
    }
    const QString s = v.toString();
    // A non-text value that converts to empty text, such as a map, shows "-", while an empty
    // string stays empty.
    return s.isEmpty() && v.typeId() != QMetaType::QString ? QStringLiteral("-") : s;
}

QString OwnerDashboardScreen::uangNilai(const QVariant &v)
{
    double d = 0;
    // An unreadable amount is shown as zero rupiah.
    if (!OwnerDashboardController::bacaReal(v, &d))
        d = 0;
    return Money::formatRupiah(d);
}

void OwnerDashboardScreen::isiPilihanCabang()
{
    const QList<QVariantMap> &d = m_c->daftarCabang.get();
    // The combo's signals stay silent while it is cleared and refilled.
    const QSignalBlocker block(m_cabang);
    m_cabang->clear();
    QFont bold = m_cabang->font();
    bold.setBold(true);
    int pilih = -1;
    for (int i = 0; i < d.size(); ++i) {
        const QString id = d[i].value(QStringLiteral("id_cabang")).toString();
        const QVariant nama = d[i].value(QStringLiteral("nama_cabang"));
        // The name falls back to the id when missing or empty; the id rides along as item data.
        m_cabang->addItem(nama.isNull() || nama.toString().isEmpty() ? id : nama.toString(), id);
        m_cabang->setItemData(i, bold, Qt::FontRole);
        if (id == m_c->cabangTerpilih.get())
            pilih = i;
    }
    // If the selected id is not in the list, the index stays -1 and the combo shows nothing.
    m_cabang->setCurrentIndex(pilih);
    // Nothing to choose from: it shows nothing and does not open.
    m_cabang->setEnabled(!d.isEmpty());
}

void OwnerDashboardScreen::segarkanRingkasan()
{
    m_omzet->setText(Money::formatRupiah(m_c->totalOmzet.get()));
    m_struk->setText(QString::number(m_c->totalTransaksi.get()) + QStringLiteral(" Struk"));
}

void OwnerDashboardScreen::segarkanBagian()
{
    // Deleting the previous section widget also takes it out of m_bagian before the new one is
    // added.
    delete m_isiBagian;
    m_isiBagian = new QWidget;
    m_isiBagian->setObjectName(QStringLiteral("bagianDashboard"));
    auto *v = new QVBoxLayout(m_isiBagian);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    const QColor p = primer();
    const QString judulStyle = QStringLiteral("font-size: 16px; font-weight: bold; color: #212121; margin-top: 6px;");

    const QList<QVariantMap> &cabang = m_c->omzetPerCabang.get();
    // Per-branch cards show only in the all-branches view, and only when there is data for them.
    if (m_c->cabangTerpilih.get() == QLatin1String("SEMUA") && !cabang.isEmpty()) {
        auto *judul = teks(QStringLiteral("Performa Cabang"), judulStyle, m_isiBagian);
        judul->setObjectName(QStringLiteral("judulPerformaCabang"));
        v->addWidget(judul);
        for (const QVariantMap &e : cabang)
            v->addWidget(kartuBaris(QStringLiteral("kartuCabang"), QStringLiteral("store"), p,
                                    teksNilai(e.value(QStringLiteral("id_cabang"))),
                                    teksNilai(e.value(QStringLiteral("struk"))) + QStringLiteral(" Transaksi"),
                                    uangNilai(e.value(QStringLiteral("omzet"))), QStringLiteral("#2E7D32"),
                                    m_isiBagian));
    }

    v->addWidget(teks(QStringLiteral("Live Feed Transaksi"), judulStyle, m_isiBagian));
    const QList<QVariantMap> &feed = m_c->transaksiTerbaru.get();
    // An empty feed gets a placeholder line; the loop below then adds nothing.
    if (feed.isEmpty()) {
        auto *kosong = teks(QStringLiteral("Belum ada transaksi hari ini."), QStringLiteral("color: #9E9E9E;"), m_isiBagian);
        kosong->setObjectName(QStringLiteral("feedKosong"));
        kosong->setAlignment(Qt::AlignCenter);
        v->addWidget(kosong);
    }
    for (const QVariantMap &e : feed)
        v->addWidget(kartuBaris(QStringLiteral("kartuTransaksi"), QStringLiteral("receipt"), p,
                                teksNilai(e.value(QStringLiteral("no_faktur"))),
                                teksNilai(e.value(QStringLiteral("tanggal"))) + QStringLiteral(" • ") +
                                    teksNilai(e.value(QStringLiteral("id_cabang"))),
                                uangNilai(e.value(QStringLiteral("grand_total"))), QStringLiteral("#212121"),
                                m_isiBagian));
    m_bagian->addWidget(m_isiBagian);
}

void OwnerDashboardScreen::segarkanMuat()
{
    // Spinner while loading, list otherwise.
    m_body->setCurrentIndex(m_c->isLoading.get() ? 0 : 1);
}

bool OwnerDashboardScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (m_scroll && watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        auto *w = static_cast<QWheelEvent *>(event);
        // Only a wheel-up with the list already at its top, and no load running, reloads. The
        // event is then consumed so nothing scrolls; during a load the wheel scrolls normally.
        if (w->angleDelta().y() > 0 && m_scroll->verticalScrollBar()->value() == 0 && !m_c->isLoading.get()) {
            m_c->fetchDashboardData();
            return true;
        }
    }
    // All other events go through unchanged.
    return QWidget::eventFilter(watched, event);
}
