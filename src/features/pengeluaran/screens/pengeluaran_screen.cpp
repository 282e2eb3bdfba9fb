/*
 * Lists recorded expenses as cards and opens the add dialog from a floating button. A stacked body
 * shows one of three pages: a spinner, an empty message or the scrolling list. rebuild picks the
 * page from the controller's isLoading and daftar, and it runs on both of their change signals.
 * Cards are not all built at once: rebuild builds the first batch, and tambahKartuBerikut appends
 * the next one each time the scroll bar nears its end, with m_dibangun counting how many rows
 * already have cards. The floating button sits outside every layout and is placed by hand on each
 * resize.
 */
#include "features/pengeluaran/screens/pengeluaran_screen.h"

#include "features/dashboard/controllers/main_controller.h"
#include "features/pengeluaran/controllers/pengeluaran_controller.h"
#include "features/pengeluaran/screens/tambah_pengeluaran_dialog.h"
#include "platform/navigation.h"
#include "platform/registry.h"
#include "ui/icons.h"
#include "ui/theme_style.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>

namespace {
// Orange shared by the floating button, each card's badge and each card's amount.
const QColor kOranye(0xFF, 0x98, 0x00);
// Cards are built a batch at a time as the list scrolls, so years of expenses open at once.
constexpr int kBatch = 60;

QLabel *label(const QString &text, QWidget *parent, const QString &style)
{
    auto *l = new QLabel(text, parent);
    l->setStyleSheet(style);
    return l;
}
} // namespace

PengeluaranScreen::PengeluaranScreen(const QVariantMap &args, QWidget *parent)
    : QWidget(parent), m_asTab(args.value(QStringLiteral("asTab")).toBool())
{
    setObjectName(QStringLiteral("PengeluaranScreen"));
    // The tab's controller serves the pushed page as well; the first screen built owns it.
    m_controller = Registry::put<PengeluaranController>(this);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    QWidget *bar = ThemeStyle::appBar(QStringLiteral("Catat Pengeluaran"), this);
    auto *back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("tombolKembali"));
    back->setAutoRaise(true);
    back->setIcon(Icons::icon(QStringLiteral("arrow_back"), Qt::white, 24));
    back->setIconSize(QSize(24, 24));
    back->setToolTip(QStringLiteral("Kembali"));
    connect(back, &QToolButton::clicked, this, [this] {
        // On the main layout's tab there is no page beneath to go back to.
        if (!m_asTab)
            Navigation::pop();
    });
    // The back button goes first in the bar's row when the bar uses a box layout. Otherwise it
    // stays a child of the bar without being laid out.
    if (auto *row = qobject_cast<QBoxLayout *>(bar->layout()))
        row->insertWidget(0, back);
    lay->addWidget(bar);

    m_body = new QStackedWidget(this);
    lay->addWidget(m_body, 1);

    m_loading = new QWidget(m_body);
    auto *ll = new QVBoxLayout(m_loading);
    auto *spinner = new QProgressBar(m_loading);
    spinner->setRange(0, 0);
    spinner->setMaximumWidth(200);
    ll->addWidget(spinner, 0, Qt::AlignCenter);
    m_body->addWidget(m_loading);

    m_empty = new QWidget(m_body);
    auto *el = new QVBoxLayout(m_empty);
    auto *kosong = label(QStringLiteral("Belum ada catatan pengeluaran hari ini."), m_empty,
                         QStringLiteral("color:#9E9E9E; font-size:15px;"));
    kosong->setObjectName(QStringLiteral("teksKosong"));
    kosong->setAlignment(Qt::AlignCenter);
    el->addWidget(kosong, 0, Qt::AlignCenter);
    m_body->addWidget(m_empty);

    m_scroll = new QScrollArea(m_body);
    m_scroll->setObjectName(QStringLiteral("daftarPengeluaran"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_listArea = new QWidget(m_scroll);
    m_listLayout = new QVBoxLayout(m_listArea);
    // Room at the bottom so the floating button never hides the last card.
    m_listLayout->setContentsMargins(16, 16, 16, 88);
    m_listLayout->setSpacing(10);
    m_listLayout->addStretch();
    m_scroll->setWidget(m_listArea);
    m_body->addWidget(m_scroll);
    // When the view comes within 200 px of the bottom, the next batch is appended. Appending
    // raises the maximum, so the check passes again only after further scrolling.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        if (v >= m_scroll->verticalScrollBar()->maximum() - 200)
            tambahKartuBerikut();
    });

    // Parented to the screen but kept out of its layout, so it floats over the list and
    // tempatkanTombol positions it.
    m_fab =
        new QPushButton(Icons::icon(QStringLiteral("add"), Qt::white, 22), QStringLiteral("Tambah Pengeluaran"), this);
    m_fab->setObjectName(QStringLiteral("tombolTambah"));
    m_fab->setCursor(Qt::PointingHandCursor);
    m_fab->setStyleSheet(
        QStringLiteral("QPushButton { background:%1; color:white; border:none; border-radius:22px;"
                       " padding:0 20px; min-height:44px; max-height:44px; font-weight:600; font-size:14px; }")
            .arg(kOranye.name()));
    m_fab->adjustSize();
    m_fab->raise();
    connect(m_fab, &QPushButton::clicked, this, &PengeluaranScreen::_showTambahDialog);

    // Either signal redraws the whole list, starting again from the first batch.
    connect(&m_controller->isLoading, &RxSignal::changed, this, &PengeluaranScreen::rebuild);
    connect(&m_controller->daftar, &RxSignal::changed, this, &PengeluaranScreen::rebuild);
    rebuild();
}

void PengeluaranScreen::_showTambahDialog()
{
    // Both fields are emptied first, so the dialog opens blank even when an earlier failed add
    // left text in them.
    m_controller->keterangan.set(QString());
    m_controller->nominal.set(QString());
    TambahPengeluaranDialog dialog(m_controller, this);
    // exec blocks until the dialog closes. A stored expense reaches this list through daftar's
    // change signal.
    dialog.exec();
}

void PengeluaranScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The button's position depends on the screen's size, so it is placed again after every
    // resize.
    tempatkanTombol();
}

void PengeluaranScreen::tempatkanTombol()
{
    m_fab->adjustSize();
    // Bottom-right with a 24 px gap. On a 400 x 700 screen, a 200 x 44 button lands at x 176, y
    // 632.
    m_fab->move(width() - m_fab->width() - 24, height() - m_fab->height() - 24);
    m_fab->raise();
}

void PengeluaranScreen::rebuild()
{
    // Drop the old cards (everything but the closing stretch) and build the first batch.
    while (m_listLayout->count() > 1) {
        QLayoutItem *item = m_listLayout->takeAt(0);
        delete item->widget();
        delete item;
    }
    // Reset before the early returns, so any later batch starts again from the first row.
    m_dibangun = 0;
    // Loading takes precedence: while isLoading is set, the spinner shows even if old rows are
    // still held.
    if (m_controller->isLoading.get()) {
        m_body->setCurrentWidget(m_loading);
        return;
    }
    if (m_controller->daftar.get().isEmpty()) {
        m_body->setCurrentWidget(m_empty);
        return;
    }
    // The first batch is built before switching pages, so the list page is never shown empty.
    tambahKartuBerikut();
    m_body->setCurrentWidget(m_scroll);
}

void PengeluaranScreen::tambahKartuBerikut()
{
    const QList<QVariantMap> &rows = m_controller->daftar.get();
    // Does nothing while loading or once every row has a card, so further scroll signals near the
    // bottom have no effect.
    if (m_controller->isLoading.get() || m_dibangun >= rows.size())
        return;
    // For example, 150 rows are built as 0–59, then 60–119, then 120–149. After that m_dibangun is
    // 150 and later calls return at once.
    const int sampai = std::min(int(rows.size()), m_dibangun + kBatch);
    for (int i = m_dibangun; i < sampai; ++i)
        m_listLayout->insertWidget(m_listLayout->count() - 1, buildKartu(rows[i], m_listArea));
    m_dibangun = sampai;
}

QWidget *PengeluaranScreen::buildKartu(const QVariantMap &row, QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("kartuPengeluaran"));
    card->setStyleSheet(QStringLiteral("QFrame#kartuPengeluaran { background:white; border:1px solid #EEEEEE;"
                                       " border-radius:12px; }"));
    auto *h = new QHBoxLayout(card);
    h->setContentsMargins(14, 12, 16, 12);
    h->setSpacing(14);

    auto *badge = Icons::label(QStringLiteral("payments"), Qt::white, 22, card);
    badge->setObjectName(QStringLiteral("lencana"));
    badge->setFixedSize(44, 44);
    badge->setAlignment(Qt::AlignCenter);
    badge->setStyleSheet(QStringLiteral("background:%1; border-radius:22px;").arg(kOranye.name()));
    h->addWidget(badge);

    auto *teks = new QVBoxLayout;
    teks->setSpacing(2);
    auto *ket = label(row.value(QStringLiteral("keterangan")).toString(), card,
                      QStringLiteral("font-weight:bold; font-size:14px; color:#212121;"));
    ket->setObjectName(QStringLiteral("keterangan"));
    // The description wraps, so a long one makes the card taller instead of crowding the amount.
    ket->setWordWrap(true);
    teks->addWidget(ket);
    auto *tgl = label(PengeluaranController::formatTanggal(row.value(QStringLiteral("tanggal"))), card,
                      QStringLiteral("color:#9E9E9E; font-size:12px;"));
    tgl->setObjectName(QStringLiteral("tanggal"));
    teks->addWidget(tgl);
    h->addLayout(teks, 1);

    bool ok = false;
    // A nominal that does not convert to a number is shown as 0.
    const double nominal = row.value(QStringLiteral("nominal")).toDouble(&ok);
    auto *jumlah = label(MainController::formatRupiah(ok ? nominal : 0.0), card,
                         QStringLiteral("color:%1; font-weight:bold; font-size:15px;").arg(kOranye.name()));
    jumlah->setObjectName(QStringLiteral("nominal"));
    h->addWidget(jumlah, 0, Qt::AlignVCenter);
    return card;
}
