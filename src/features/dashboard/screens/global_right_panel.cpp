/*
 * Builds the right-hand panel once, then rebuilds its parts from the two controllers' Rx fields.
 * The constructor lays out the header, the clock line and two scrolling list sections, connects
 * each Rx field's changed signal to the refresh that reads it, and runs all three refreshes so the
 * first values show without waiting for a change. Both controllers are held through QPointer and
 * may be null: the refreshes then show an empty name and clock and the two empty notes. List rows
 * are thrown away and made again on every change rather than updated in place.
 */
#include "features/dashboard/screens/global_right_panel.h"

#include "features/dashboard/controllers/home_controller.h"
#include "features/dashboard/controllers/main_controller.h"
#include "features/dashboard/screens/home_widgets.h"
#include "ui/icons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// A one-pixel grey rule between sections.
QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:#EEEEEE; border:none;"));
    return line;
}

// Null or invalid values give the fallback; others go through QVariant::toString.
QString textOr(const QVariant &v, const QString &fallback)
{
    return v.isNull() || !v.isValid() ? fallback : v.toString();
}

// The text shown in place of rows when a list is empty.
QLabel *emptyNote(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("emptyNote"));
    l->setAlignment(Qt::AlignCenter);
    l->setStyleSheet(QStringLiteral("color:#9E9E9E; font-size:12px; padding:16px;"));
    return l;
}
} // namespace

GlobalRightPanel::GlobalRightPanel(MainController *main, HomeController *home, QWidget *parent)
    : QWidget(parent), m_main(main), m_home(home)
{
    setObjectName(QStringLiteral("globalRightPanel"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(16, 16, 16, 12);
    col->setSpacing(10);
    // header() and listSection() set m_badge, m_name, m_recent and m_lowStock, so they must run
    // before the three refreshes at the end.
    col->addWidget(header());
    col->addWidget(divider(this));

    auto *clockRow = new QHBoxLayout();
    m_clock = new QLabel(this);
    m_clock->setObjectName(QStringLiteral("clockLine"));
    m_clock->setWordWrap(true);
    m_clock->setStyleSheet(QStringLiteral("color:#757575; font-weight:bold; font-size:12px;"));
    clockRow->addWidget(m_clock, 1);
    clockRow->addWidget(Icons::label(QStringLiteral("wb_sunny"), QColor(QStringLiteral("#FB8C00")), 20, this));
    col->addLayout(clockRow);

    // Each section gets stretch 1, so the two lists share the height left below the clock line.
    col->addWidget(listSection(QStringLiteral("Transaksi Terbaru"), m_recent), 1);
    col->addWidget(divider(this));
    col->addWidget(listSection(QStringLiteral("Stok Menipis"), m_lowStock), 1);

    // Name and clock both go to refreshShop, which rewrites all three header texts at once;
    // without a controller nothing is connected and the first refresh's values stay.
    if (m_home) {
        connect(&m_home->namaToko, &RxSignal::changed, this, &GlobalRightPanel::refreshShop);
        connect(&m_home->waktuSekarang, &RxSignal::changed, this, &GlobalRightPanel::refreshShop);
    }
    if (m_main) {
        connect(&m_main->transaksiTerbaru, &RxSignal::changed, this, &GlobalRightPanel::refreshRecent);
        connect(&m_main->stokMenipis, &RxSignal::changed, this, &GlobalRightPanel::refreshLowStock);
    }
    refreshShop();
    refreshRecent();
    refreshLowStock();
}

QWidget *GlobalRightPanel::header()
{
    auto *w = new QWidget(this);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_badge = new QLabel(w);
    m_badge->setObjectName(QStringLiteral("shopBadge"));
    m_badge->setFixedSize(40, 40);
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setStyleSheet(QStringLiteral("background:#E53935; color:white; font-weight:bold; font-size:18px;"
                                          " border-radius:10px;"));
    row->addWidget(m_badge);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(0);
    m_name = new ElidedLabel(w);
    m_name->setObjectName(QStringLiteral("shopName"));
    m_name->setStyleSheet(QStringLiteral("font-weight:bold; font-size:14px; color:#212121;"));
    // The role text is fixed and does not follow MainController's role.
    auto *role = new QLabel(QStringLiteral("ADMIN KASIR"), w);
    role->setStyleSheet(QStringLiteral("color:#9E9E9E; font-weight:bold; font-size:10px;"));
    texts->addWidget(m_name);
    texts->addWidget(role);
    row->addLayout(texts, 1);
    auto *bell = new QLabel(w);
    bell->setFixedSize(34, 34);
    bell->setAlignment(Qt::AlignCenter);
    bell->setPixmap(Icons::pixmap(QStringLiteral("notifications_none"), QColor(QStringLiteral("#616161")), 20));
    bell->setStyleSheet(QStringLiteral("background:#F5F5F5; border-radius:17px;"));
    row->addWidget(bell);
    return w;
}

// list is an out-parameter: the caller's member pointer is set to the new inner widget, whose
// layout the refresh functions fill.
QWidget *GlobalRightPanel::listSection(const QString &title, QWidget *&list)
{
    auto *w = new QWidget(this);
    auto *col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    auto *row = new QHBoxLayout();
    auto *t = new QLabel(title, w);
    t->setStyleSheet(QStringLiteral("font-weight:bold; font-size:13px; color:#212121;"));
    auto *all = new QLabel(QStringLiteral("Lihat Semua"), w);
    all->setStyleSheet(QStringLiteral("color:#E53935; font-size:11px; font-weight:bold;"));
    row->addWidget(t, 1);
    row->addWidget(all);
    col->addLayout(row);
    auto *scroll = new QScrollArea(w);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list = new QWidget(scroll);
    // Only the title "Stok Menipis" gives lowStockList; any other title gives recentList.
    list->setObjectName(title == QLatin1String("Stok Menipis") ? QStringLiteral("lowStockList")
                                                                : QStringLiteral("recentList"));
    auto *listCol = new QVBoxLayout(list);
    // A gap before the scroll bar, so the amounts do not run into it.
    listCol->setContentsMargins(0, 0, 8, 0);
    listCol->setSpacing(4);
    // WA_StyledBackground makes this plain QWidget paint its style-sheet background, and the #name
    // selector keeps the rule from applying to the row widgets inside it.
    list->setAttribute(Qt::WA_StyledBackground, true);
    list->setStyleSheet(QStringLiteral("QWidget#%1 { background:white; }").arg(list->objectName()));
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background:white; border:none; }"));
    // The viewport does not fill itself, so the white behind the rows comes from the list widget
    // and the scroll area's sheet.
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(list);
    col->addWidget(scroll, 1);
    return w;
}

void GlobalRightPanel::clear(QWidget *list)
{
    QLayout *lay = list->layout();
    // Takes items from the front until the layout is empty; a stretch item has no widget and only
    // the item is deleted. Deleting a row widget also deletes its labels and inner layout as its
    // children.
    while (QLayoutItem *it = lay->takeAt(0)) {
        if (QWidget *w = it->widget())
            delete w;
        delete it;
    }
}

void GlobalRightPanel::refreshShop()
{
    const QString nama = m_home ? m_home->namaToko.get() : QString();
    const QString trimmed = nama.trimmed();
    // The badge shows the first letter of the trimmed name in upper case, W for "  warung", and T
    // when the name is empty or blank; the name label keeps the text as given.
    m_badge->setText(trimmed.isEmpty() ? QStringLiteral("T") : trimmed.left(1).toUpper());
    m_name->setText(nama);
    m_clock->setText(m_home ? m_home->waktuSekarang.get() : QString());
}

void GlobalRightPanel::refreshRecent()
{
    clear(m_recent);
    // listSection gave the list a QVBoxLayout, which this cast relies on.
    auto *lay = static_cast<QVBoxLayout *>(m_recent->layout());
    const QList<QVariantMap> rows = m_main ? m_main->transaksiTerbaru.get() : QList<QVariantMap>();
    // An empty list shows a note instead of rows; the stretch keeps it at the top as it does for
    // real rows.
    if (rows.isEmpty()) {
        lay->addWidget(emptyNote(QStringLiteral("Belum ada transaksi"), m_recent));
        lay->addStretch();
        return;
    }
    for (const QVariantMap &r : rows) {
        auto *row = new QWidget(m_recent);
        row->setObjectName(QStringLiteral("recentRow"));
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 4, 0, 4);
        auto *texts = new QVBoxLayout();
        texts->setSpacing(0);
        // no_faktur may be null; the title then reads "-".
        auto *title = new ElidedLabel(textOr(r.value(QStringLiteral("no_faktur")), QStringLiteral("-")), row);
        title->setObjectName(QStringLiteral("title"));
        title->setStyleSheet(QStringLiteral("font-weight:bold; font-size:12px; color:#212121;"));
        // jamDari reduces created_at to HH:mm, or "-" when it does not parse.
        auto *time = new QLabel(MainController::jamDari(r.value(QStringLiteral("created_at"))), row);
        time->setObjectName(QStringLiteral("time"));
        time->setStyleSheet(QStringLiteral("color:#9E9E9E; font-size:11px;"));
        texts->addWidget(title);
        texts->addWidget(time);
        h->addLayout(texts, 1);
        // grand_total is read with angkaDari, so a value that is not a number shows as Rp 0.
        auto *total = new QLabel(
            MainController::formatRupiah(MainController::angkaDari(r.value(QStringLiteral("grand_total")))), row);
        total->setObjectName(QStringLiteral("total"));
        total->setStyleSheet(QStringLiteral("color:#43A047; font-weight:bold; font-size:12px;"));
        h->addWidget(total);
        lay->addWidget(row);
    }
    lay->addStretch();
}

void GlobalRightPanel::refreshLowStock()
{
    clear(m_lowStock);
    auto *lay = static_cast<QVBoxLayout *>(m_lowStock->layout());
    const QList<QVariantMap> rows = m_main ? m_main->stokMenipis.get() : QList<QVariantMap>();
    if (rows.isEmpty()) {
        lay->addWidget(emptyNote(QStringLiteral("Stok aman"), m_lowStock));
        lay->addStretch();
        return;
    }
    for (const QVariantMap &r : rows) {
        auto *row = new QWidget(m_lowStock);
        row->setObjectName(QStringLiteral("lowStockRow"));
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 4, 0, 4);
        auto *texts = new QVBoxLayout();
        texts->setSpacing(0);
        auto *title = new ElidedLabel(textOr(r.value(QStringLiteral("nama_barang")), QStringLiteral("-")), row);
        title->setObjectName(QStringLiteral("title"));
        title->setStyleSheet(QStringLiteral("font-weight:bold; font-size:12px; color:#212121;"));
        // The stock is read once and used for the text and for both colour choices.
        const double stok = MainController::angkaDari(r.value(QStringLiteral("stok")));
        // For stok 2.5 and satuan_dasar kg the text reads Stok tersisa 2.50 kg; a null unit leaves
        // it empty.
        auto *left = new QLabel(QStringLiteral("Stok tersisa ") + MainController::stokTeks(stok) + QLatin1Char(' ') +
                                    textOr(r.value(QStringLiteral("satuan_dasar")), QString()),
                                row);
        left->setObjectName(QStringLiteral("stok"));
        // Positive stock is marked orange, zero or below red, both as the warning property and as
        // the inline colour.
        left->setProperty("warning", stok > 0 ? QStringLiteral("orange") : QStringLiteral("red"));
        left->setStyleSheet(QStringLiteral("font-size:11px; color:%1;")
                                .arg(stok > 0 ? QStringLiteral("#FB8C00") : QStringLiteral("#E53935")));
        texts->addWidget(title);
        texts->addWidget(left);
        h->addLayout(texts, 1);
        h->addWidget(Icons::label(QStringLiteral("chevron_right"), QColor(QStringLiteral("#BDBDBD")), 18, row));
        lay->addWidget(row);
    }
    // The trailing stretch keeps the rows packed at the top of the scroll area.
    lay->addStretch();
}
