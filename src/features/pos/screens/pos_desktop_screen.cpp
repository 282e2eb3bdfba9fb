/*
 * Builds the desktop till: a shortcut bar, a work card with Qty and search fields, the cart table
 * and total block, a result list floating over the cart, and a right panel with shop, member,
 * recent sales and item counts. Each view is rebuilt from the PosController's Rx values whenever
 * one changes, and input flows back through searchProduct, addToCart and the dialogs. Keys reach
 * takeKey through the screen-wide KeyRouter before any control sees them, and during a save they
 * are held and replayed afterwards. The payment dialog's choice becomes a PilihanBayar handed to
 * the hook set by setEksekusiTransaksi.
 */
#include "features/pos/screens/pos_desktop_screen.h"

#include "core/money/money.h"
#include "core/util/teks_angka.h"
#include "features/dashboard/controllers/home_controller.h"
#include "features/dashboard/controllers/main_controller.h"
#include "features/pos/controllers/pos_controller.h"
#include "features/pos/screens/pos_member_dialog.h"
#include "features/pos/screens/pos_payment_dialog.h"
#include "features/pos/screens/pos_qty_dialog.h"
#include "features/pos/screens/sale_success_popup.h"
#include "features/shift/controllers/shift_service.h"
#include "platform/navigation.h"
#include "platform/registry.h"
#include "platform/snackbar.h"
#include "ui/icons.h"
#include "ui/theme_controller.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QDateTime>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

namespace {

// A function-local static, so one hook set through setEksekusiTransaksi serves every screen
// instance. Until a hook is set, _eksekusiTransaksi builds its PilihanBayar and does nothing with
// it.
PosDesktopScreen::EksekusiTransaksi &eksekusiHook()
{
    static PosDesktopScreen::EksekusiTransaksi hook;
    return hook;
}

using Teks::k;

// Plain text of a floating-point number that always carries a fractional part (3.0, 2.5).
QString angkaPecahan(double v)
{
    // Examples: 3 gives "3.0" and 2.5 stays "2.5". Exponent forms such as "1e+20", and the inf and
    // nan texts, are left without the suffix.
    QString s = QString::number(v, 'g', QLocale::FloatingPointShortest);
    if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e')) && !s.contains(QLatin1String("inf")) &&
        !s.contains(QLatin1String("nan")))
        s += QStringLiteral(".0");
    return s;
}

QLabel *teks(const QString &text, int pt, bool bold, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPointSize(pt);
    f.setBold(bold);
    l->setFont(f);
    QPalette pal = l->palette();
    // The colour goes on the palette's WindowText role, which QLabel uses for its text.
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

QFrame *kartu(QWidget *parent, const QString &bg = QStringLiteral("white"), const QString &border = {})
{
    auto *f = new QFrame(parent);
    f->setObjectName(QStringLiteral("kartu"));
    f->setAttribute(Qt::WA_StyledBackground, true);
    // The rule is bound to the object name kartu because QLabel is itself a QFrame, so a bare
    // QFrame rule would also paint every label inside the card. The border clause is added only
    // when a border colour is given.
    f->setStyleSheet(QStringLiteral("QFrame#kartu { background: %1; border-radius: 12px; %2 }")
                         .arg(bg, border.isEmpty() ? QString() : QStringLiteral("border: 1px solid %1;").arg(border)));
    return f;
}

const QColor kGrey(0x75, 0x75, 0x75);
const QColor kDark(0x21, 0x21, 0x21);
const QColor kRed(0xD3, 0x2F, 0x2F);

} // namespace

// ---------------------------------------------------------------- floating result list

class PosResultModel : public QAbstractListModel {
public:
    enum Roles { SubtitleRole = Qt::UserRole + 1, HighlightRole };
    using QAbstractListModel::QAbstractListModel;

    // The list shows the rows read so far and asks for the next page as it scrolls to the end.
    void setHasil(const HasilCariBarang &hasil)
    {
        // A whole reset: rowCount becomes what terbaca() reports for the new result. The highlight
        // is kept as a plain number, which refreshResults clamps afterwards.
        beginResetModel();
        m_hasil = hasil;
        m_jumlah = int(hasil.terbaca());
        endResetModel();
    }
    void setHighlight(int h)
    {
        // Only the old and the new highlighted rows are repainted, and each only when it lies
        // inside 0..m_jumlah-1. A highlight of -1, or one past the end, is stored without a
        // signal.
        const int old = m_highlight;
        m_highlight = h;
        if (old >= 0 && old < m_jumlah)
            Q_EMIT dataChanged(index(old), index(old));
        if (h >= 0 && h < m_jumlah)
            Q_EMIT dataChanged(index(h), index(h));
    }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_jumlah; }
    bool canFetchMore(const QModelIndex &parent) const override { return !parent.isValid() && m_hasil.adaLagi(); }
    // Reads the next page with bacaLagiDiam and announces only the rows beyond m_jumlah; a read
    // that yields nothing new inserts nothing. The view calls this near the end of the list, and
    // so does handleSearchKey on Down at the last row.
    void fetchMore(const QModelIndex &parent) override
    {
        if (parent.isValid() || !m_hasil.adaLagi())
            return;
        m_hasil.bacaLagiDiam();
        const int baru = int(m_hasil.terbaca());
        if (baru <= m_jumlah)
            return;
        beginInsertRows({}, m_jumlah, baru - 1);
        m_jumlah = baru;
        endInsertRows();
    }
    QVariant data(const QModelIndex &idx, int role) const override
    {
        if (!idx.isValid() || idx.row() >= m_jumlah)
            return {};
        const QVariantMap &r = m_hasil.baris(idx.row());
        switch (role) {
        case Qt::DisplayRole: {
            // nama_tampil is preferred, with nama_barang shown when it is empty.
            const QString t = r.value(k("nama_tampil")).toString();
            return t.isEmpty() ? r.value(k("nama_barang")).toString() : t;
        }
        case SubtitleRole:
            return QStringLiteral("Harga: ") + Money::formatRupiah(Teks::angka(r.value(k("harga_jual")), 0)) +
                   QStringLiteral(" | Stok: ") + r.value(k("stok")).toString();
        case HighlightRole:
            return idx.row() == m_highlight;
        default:
            return {};
        }
    }
    const QVariantMap &baris(int i) const { return m_hasil.baris(i); }

private:
    HasilCariBarang m_hasil;
    int m_jumlah = 0;
    int m_highlight = 0;
};

class PosResultDelegate : public QStyledItemDelegate {
public:
    // The theme colour is asked for at every paint, so a theme change shows on the next repaint
    // without rebuilding the delegate.
    PosResultDelegate(std::function<QColor()> primary, QObject *parent)
        : QStyledItemDelegate(parent), m_primary(std::move(primary))
    {
    }
    // A fixed 52 px row, the same figure placeResults uses to size the list.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {200, 52}; }
    void paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &idx) const override
    {
        const QColor prim = m_primary();
        const bool hl = idx.data(PosResultModel::HighlightRole).toBool();
        p->save();
        if (hl) {
            QColor tint = prim;
            tint.setAlphaF(0.15);
            p->fillRect(opt.rect, tint);
        }
        QFont title = opt.font;
        title.setPointSize(11);
        title.setWeight(hl ? QFont::Black : QFont::DemiBold);
        p->setFont(title);
        p->setPen(hl ? prim : kDark);
        // The upper half holds the name, elided to the row width less 14 px on each side; the
        // lower half holds the price and stock line. The highlighted row gets a 15 % tint and the
        // theme colour on its name.
        const QRect r = opt.rect.adjusted(14, 6, -14, -6);
        p->drawText(QRect(r.left(), r.top(), r.width(), r.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(title).elidedText(idx.data().toString(), Qt::ElideRight, r.width()));
        QFont sub = opt.font;
        sub.setPointSize(9);
        p->setFont(sub);
        p->setPen(kGrey);
        p->drawText(QRect(r.left(), r.top() + r.height() / 2, r.width(), r.height() / 2),
                    Qt::AlignLeft | Qt::AlignVCenter, idx.data(PosResultModel::SubtitleRole).toString());
        p->setPen(QColor(0xEE, 0xEE, 0xEE));
        p->drawLine(opt.rect.bottomLeft(), opt.rect.bottomRight());
        p->restore();
    }

private:
    std::function<QColor()> m_primary;
};

// ---------------------------------------------------------------- construction

void PosDesktopScreen::setEksekusiTransaksi(EksekusiTransaksi hook)
{
    eksekusiHook() = std::move(hook);
}

ScreenFactories::Builder PosDesktopScreen::factory()
{
    // Hands MainController two callbacks: one registers the controller, and the other asks the
    // registered controller, if there is one, to focus Qty.
    MainController::setTillHooks([] { Registry::put<PosController>(); },
                                 [] {
                                     if (auto *c = Registry::find<PosController>())
                                         c->mintaFokusQty();
                                 });
    // The builder registers the controller before constructing the screen and reads asTab from its
    // arguments.
    return [](const QVariantMap &args) -> QWidget * {
        Registry::put<PosController>();
        return new PosDesktopScreen(args.value(QStringLiteral("asTab")).toBool());
    };
}

PosDesktopScreen::PosDesktopScreen(bool asTab, QWidget *parent) : QWidget(parent), m_asTab(asTab)
{
    // Both routes that show the till register the controller first; stay safe if one did not.
    m_c = Registry::find<PosController>();
    if (!m_c)
        m_c = Registry::put<PosController>();

    setObjectName(QStringLiteral("PosDesktopScreen"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(16, 12, 16, 16);
    root->setSpacing(12);
    root->addWidget(buildShortcutBar());
    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    row->addWidget(buildWorkArea(), 1);
    row->addWidget(buildRightPanel());
    root->addLayout(row, 1);

    // A cart change rebuilds both the table and the total; each other view has its own Rx source
    // below.
    connect(&m_c->keranjang, &RxSignal::changed, this, [this] {
        refreshCart();
        refreshTotal();
    });
    connect(&m_c->pakaiPoin, &RxSignal::changed, this, &PosDesktopScreen::refreshTotal);
    connect(&m_c->menyimpan, &RxSignal::changed, this, &PosDesktopScreen::refreshMenyimpan);
    // After the answer: the popup of a stored sale opens in the same turn, so the held keys
    // are given out in the next one.
    connect(&m_c->menyimpan, &RxSignal::changed, this, [this] {
        if (!m_c->menyimpan.get() && !m_tertahan.isEmpty())
            QTimer::singleShot(0, this, &PosDesktopScreen::putarKunciTertahan);
    });
    connect(&m_c->searchResults, &RxSignal::changed, this, &PosDesktopScreen::refreshResults);
    connect(&m_c->selectedMember, &RxSignal::changed, this, &PosDesktopScreen::refreshCustomer);
    // The focus request of the main layout's tab switch.
    connect(&m_c->fokusTrigger, &RxSignal::changed, this, [this] { fokusKeSearch(); });
    // Recent sales and the shop name follow their controllers only when those are registered at
    // construction. Otherwise the views keep their first fill.
    if (auto *main = Registry::find<MainController>())
        connect(&main->transaksiTerbaru, &RxSignal::changed, this, &PosDesktopScreen::refreshRecent);
    if (auto *home = Registry::find<HomeController>())
        connect(&home->namaToko, &RxSignal::changed, this, &PosDesktopScreen::refreshShopName);

    // The first fill, since the connections above see only later changes.
    refreshCart();
    refreshTotal();
    refreshResults();
    refreshCustomer();
    refreshRecent();
    refreshShopName();

    // The screen-wide key map sees keys on their way to any control inside the screen.
    m_keys.emplace(KeyRouter::Party::Till, [this](QWidget *target, QKeyEvent *ev) { return takeKey(target, ev); });
}

PosDesktopScreen::~PosDesktopScreen() = default;

QColor PosDesktopScreen::primary() const
{
    if (auto *t = Registry::find<ThemeController>())
        return t->themeColor.get();
    // Used when no ThemeController is registered.
    return QColor(QStringLiteral("#6D28D9"));
}

// Binds one way, from rx to the field; typing goes back through the caller's own textChanged
// connection. The comparison stops an echo of the cashier's typing from rewriting the field, which
// would move the cursor to the end. rx is captured by reference and must outlive the field.
void PosDesktopScreen::bindText(QLineEdit *field, Rx<QString> &rx)
{
    field->setText(rx.get());
    connect(&rx, &RxSignal::changed, field, [field, &rx] {
        if (field->text() != rx.get())
            field->setText(rx.get());
    });
}

QWidget *PosDesktopScreen::buildShortcutBar()
{
    auto *bar = new QWidget(this);
    auto *lay = new QHBoxLayout(bar);
    lay->setContentsMargins(4, 0, 0, 0);
    lay->addWidget(Icons::label(QStringLiteral("keyboard"), kGrey, 20, bar));
    lay->addWidget(teks(QStringLiteral("Shortcut: "), 10, true, kGrey, bar));
    auto *keys = teks(QStringLiteral("[F1] Lock Screen | [F10] Tutup Shift | [F11] Pending Transaksi | "
                                     "[F12] Pilih Member | [END] Bayar"),
                      10, false, kGrey, bar);
    keys->setObjectName(QStringLiteral("shortcutText"));
    keys->setMinimumWidth(40);
    // The Ignored policy lets the long shortcut text be cut instead of widening the window.
    keys->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lay->addWidget(keys, 1);
    auto *tutup = new QPushButton(Icons::icon(QStringLiteral("lock_clock"), kRed, 18), QStringLiteral("Tutup Shift"), bar);
    tutup->setObjectName(QStringLiteral("tutupShiftButton"));
    // The button takes no focus, so clicking it leaves the keyboard focus in the till's fields.
    tutup->setFocusPolicy(Qt::NoFocus);
    tutup->setFlat(true);
    tutup->setStyleSheet(QStringLiteral("color: #D32F2F; font-weight: 600;"));
    connect(tutup, &QPushButton::clicked, this, [] { ShiftService::tutupShiftDanKeluar(); });
    lay->addWidget(tutup);
    return bar;
}

QWidget *PosDesktopScreen::buildWorkArea()
{
    m_card = kartu(this);
    auto *lay = new QVBoxLayout(m_card);
    lay->setContentsMargins(16, 16, 16, 16);
    lay->setSpacing(10);

    // Input row: Qty, search/scan, member search.
    auto *input = new QHBoxLayout;
    input->setSpacing(12);
    m_qty = new QLineEdit(m_card);
    m_qty->setObjectName(QStringLiteral("qtyField"));
    m_qty->setFixedWidth(80);
    m_qty->setFixedHeight(48);
    m_qty->setAlignment(Qt::AlignCenter);
    m_qty->setPlaceholderText(QStringLiteral("Qty"));
    m_qty->setToolTip(QStringLiteral("Qty"));
    m_qty->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    QFont qf = m_qty->font();
    qf.setBold(true);
    qf.setPointSize(13);
    m_qty->setFont(qf);
    // Qty is bound both ways: the controller's text fills the field, and each edit writes back to
    // the controller.
    bindText(m_qty, m_c->qtyController);
    connect(m_qty, &QLineEdit::textChanged, this, [this](const QString &t) { m_c->qtyController.set(t); });
    input->addWidget(m_qty);

    m_search = new QLineEdit(m_card);
    m_search->setObjectName(QStringLiteral("searchField"));
    m_search->setFixedHeight(48);
    m_search->setPlaceholderText(QStringLiteral("Cari Nama Barang / Scan Barcode..."));
    m_search->addAction(Icons::icon(QStringLiteral("qr_code_scanner"), kGrey, 20), QLineEdit::LeadingPosition);
    bindText(m_search, m_c->searchController);
    connect(m_search, &QLineEdit::textChanged, this, &PosDesktopScreen::onSearchTextChanged);
    // A single-shot timer for searches of one or two characters. onSearchTextChanged stops and
    // restarts it on each change, and submitSearch runs it early on Enter.
    m_cariPendek = new QTimer(this);
    m_cariPendek->setSingleShot(true);
    m_cariPendek->setInterval(kTundaPendekMs);
    connect(m_cariPendek, &QTimer::timeout, this, &PosDesktopScreen::cariPendekTertunda);
    input->addWidget(m_search, 1);

    auto *member = new QToolButton(m_card);
    member->setObjectName(QStringLiteral("memberButton"));
    member->setFocusPolicy(Qt::NoFocus);
    member->setFixedSize(48, 48);
    member->setIcon(Icons::icon(QStringLiteral("person_search"), Qt::white, 24));
    member->setIconSize(QSize(24, 24));
    member->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 10px; }").arg(primary().name()));
    connect(member, &QToolButton::clicked, this, &PosDesktopScreen::_showMemberSearchDialog);
    input->addWidget(member);
    lay->addLayout(input);

    // Cart: header, body (or the empty view).
    m_cart = new QTableWidget(0, 7, m_card);
    m_cart->setObjectName(QStringLiteral("cartTable"));
    m_cart->setHorizontalHeaderLabels({QStringLiteral("No"), QStringLiteral("Nama Barang"), QStringLiteral("Jumlah"),
                                       QStringLiteral("Harga"), QStringLiteral("Satuan"), QStringLiteral("Subtotal"),
                                       QString()});
    m_cart->verticalHeader()->hide();
    m_cart->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_cart->setSelectionMode(QAbstractItemView::NoSelection);
    m_cart->setFocusPolicy(Qt::NoFocus);
    m_cart->setShowGrid(false);
    m_cart->setStyleSheet(QStringLiteral("QTableWidget { border: none; } QTableWidget::item { border-bottom: 1px solid #EEEEEE; }"));
    m_cart->horizontalHeader()->setHighlightSections(false);
    m_cart->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_cart->verticalHeader()->setDefaultSectionSize(44);
    for (int col : {2, 4})
        m_cart->horizontalHeaderItem(col)->setTextAlignment(Qt::AlignCenter);
    for (int col : {3, 5})
        m_cart->horizontalHeaderItem(col)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_cart->horizontalHeaderItem(0)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_cart->horizontalHeaderItem(1)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The scroll bar showing takes width from the rows: share it out again.
    connect(m_cart->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this] { QTimer::singleShot(0, this, &PosDesktopScreen::aturKolomKeranjang); });
    // A double-click opens the quantity dialog for that row.
    connect(m_cart, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { _tampilkanDialogUbahQty(row); });

    // The empty view lies over the table's rows, so the column headers show from the start.
    auto *kosong = new QWidget(m_cart->viewport());
    kosong->setObjectName(QStringLiteral("keranjangKosong"));
    // Clicks pass through the empty view to the table below it.
    kosong->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_cartEmpty = kosong;
    auto *kl = new QVBoxLayout(kosong);
    kl->addStretch();
    auto *icon = Icons::label(QStringLiteral("shopping_cart"), QColor(0xBD, 0xBD, 0xBD), 80, kosong);
    icon->setAlignment(Qt::AlignCenter);
    kl->addWidget(icon, 0, Qt::AlignHCenter);
    auto *t1 = teks(QStringLiteral("Keranjang Masih Kosong"), 14, true, kGrey, kosong);
    t1->setAlignment(Qt::AlignCenter);
    kl->addWidget(t1);
    auto *t2 = teks(QStringLiteral("Silakan scan barcode atau ketik nama barang di atas."), 10, false, kGrey, kosong);
    t2->setAlignment(Qt::AlignCenter);
    kl->addWidget(t2);
    kl->addStretch();

    lay->addWidget(m_cart, 1);
    // Column widths follow the rows' area whenever it changes size, also when the table first
    // appears after a resize it did not see.
    m_cart->viewport()->installEventFilter(this);

    // Bottom bar: free note, total block with the pay button.
    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(12);
    m_catatan = new QLineEdit(m_card);
    m_catatan->setObjectName(QStringLiteral("catatanField"));
    m_catatan->setPlaceholderText(QStringLiteral("Catatan Transaksi"));
    bottom->addWidget(m_catatan, 2);
    auto *totalBox = new QFrame(m_card);
    totalBox->setObjectName(QStringLiteral("totalBox"));
    totalBox->setAttribute(Qt::WA_StyledBackground, true);
    totalBox->setStyleSheet(QStringLiteral("QFrame#totalBox { background: %1; border-radius: 12px; }").arg(primary().name()));
    auto *tl = new QHBoxLayout(totalBox);
    tl->setContentsMargins(16, 8, 12, 8);
    auto *tcol = new QVBoxLayout;
    tcol->addWidget(teks(QStringLiteral("TOTAL TAGIHAN"), 9, true, QColor(255, 255, 255, 210), totalBox));
    m_total = teks(QString(), 22, true, Qt::white, totalBox);
    m_total->setObjectName(QStringLiteral("totalLabel"));
    tcol->addWidget(m_total);
    tl->addLayout(tcol, 1);
    auto *bayar = new QPushButton(QStringLiteral("BAYAR [END]"), totalBox);
    bayar->setObjectName(QStringLiteral("bayarButton"));
    bayar->setFocusPolicy(Qt::NoFocus);
    bayar->setMinimumHeight(44);
    bayar->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; font-weight: 800; border: none; "
                                        "border-radius: 8px; padding: 8px 18px; }")
                             .arg(primary().name()));
    connect(bayar, &QPushButton::clicked, this, &PosDesktopScreen::bayarClicked);
    m_bayar = bayar;
    tl->addWidget(bayar);
    bottom->addWidget(totalBox, 3);
    lay->addLayout(bottom);

    // The result list floats over the cart, just under the input row.
    m_resultModel = new PosResultModel(this);
    m_results = new QListView(m_card);
    m_results->setObjectName(QStringLiteral("resultList"));
    m_results->setModel(m_resultModel);
    m_results->setItemDelegate(new PosResultDelegate([this] { return primary(); }, m_results));
    m_results->setUniformItemSizes(true);
    // No focus and no selection keep typing in the search field while the list shows. The
    // highlight is model state that handleSearchKey moves.
    m_results->setFocusPolicy(Qt::NoFocus);
    m_results->setSelectionMode(QAbstractItemView::NoSelection);
    m_results->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_results->setStyleSheet(QStringLiteral("QListView { background: white; border: 1px solid #E0E0E0; border-radius: 8px; }"));
    auto *shadow = new QGraphicsDropShadowEffect(m_results);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 60));
    m_results->setGraphicsEffect(shadow);
    m_results->hide();
    // A click adds the clicked row, not the highlighted one, and then returns the focus to the
    // search.
    connect(m_results, &QListView::clicked, this, [this](const QModelIndex &idx) {
        if (idx.isValid() && idx.row() < m_resultModel->rowCount())
            addRow(m_resultModel->baris(idx.row()));
        fokusKeSearchNanti();
    });
    // The card filter lets eventFilter move the floating list when the card resizes.
    m_card->installEventFilter(this);
    return m_card;
}

QWidget *PosDesktopScreen::buildRightPanel()
{
    auto *panel = new QWidget(this);
    panel->setFixedWidth(320);
    auto *lay = new QVBoxLayout(panel);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(12);

    // Shop header.
    auto *header = kartu(panel);
    auto *hl = new QHBoxLayout(header);
    hl->setContentsMargins(12, 12, 12, 12);
    auto *avatar = Icons::label(QStringLiteral("storefront"), primary(), 32, header);
    hl->addWidget(avatar);
    auto *names = new QVBoxLayout;
    m_shopName = teks(QString(), 12, true, kDark, header);
    m_shopName->setObjectName(QStringLiteral("shopName"));
    m_shopName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    names->addWidget(m_shopName);
    names->addWidget(teks(QStringLiteral("Admin Kasir"), 9, false, kGrey, header));
    hl->addLayout(names, 1);
    lay->addWidget(header);

    lay->addWidget(buildCustomerCard());

    lay->addWidget(teks(QStringLiteral("Transaksi Terakhir"), 11, true, kDark, panel));
    auto *scroll = new QScrollArea(panel);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    m_recentHost = new QWidget(scroll);
    m_recentHost->setObjectName(QStringLiteral("recentList"));
    m_recentLayout = new QVBoxLayout(m_recentHost);
    m_recentLayout->setContentsMargins(0, 0, 0, 0);
    m_recentLayout->setSpacing(6);
    scroll->setWidget(m_recentHost);
    lay->addWidget(scroll, 1);

    lay->addWidget(teks(QStringLiteral("Ringkasan Item"), 11, true, kDark, panel));
    auto *sum = kartu(panel);
    auto *sl = new QGridLayout(sum);
    sl->setContentsMargins(12, 10, 12, 10);
    sl->addWidget(teks(QStringLiteral("Total Jenis Barang:"), 10, false, kGrey, sum), 0, 0);
    m_jenis = teks(QString(), 10, true, kDark, sum);
    m_jenis->setObjectName(QStringLiteral("totalJenis"));
    m_jenis->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sl->addWidget(m_jenis, 0, 1);
    sl->addWidget(teks(QStringLiteral("Total Qty Terjual:"), 10, false, kGrey, sum), 1, 0);
    m_totalQty = teks(QString(), 10, true, kDark, sum);
    m_totalQty->setObjectName(QStringLiteral("totalQty"));
    m_totalQty->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sl->addWidget(m_totalQty, 1, 1);
    lay->addWidget(sum);
    return panel;
}

// Only the host and its layout are made here; refreshCustomer fills them and replaces their
// content each time the member changes.
QWidget *PosDesktopScreen::buildCustomerCard()
{
    auto *card = kartu(this);
    card->setObjectName(QStringLiteral("kartu"));
    m_customerHost = card;
    m_customerLayout = new QVBoxLayout(card);
    m_customerLayout->setContentsMargins(12, 12, 12, 12);
    return card;
}

// ---------------------------------------------------------------- rebuilds

void PosDesktopScreen::refreshCart()
{
    // Rebuilds every row from the controller's cart, with new items and a new delete button for
    // each row every time. setRowCount drops the rows beyond the new size.
    const QList<QVariantMap> &lines = m_c->keranjang.get();
    m_cartEmpty->setVisible(lines.isEmpty());
    m_cart->setRowCount(int(lines.size()));
    const QColor prim = primary();
    for (int i = 0; i < lines.size(); ++i) {
        const QVariantMap &l = lines[i];
        auto item = [&](int col, const QString &text, Qt::Alignment align, bool bold, const QColor &color = kDark) {
            auto *it = new QTableWidgetItem(text);
            it->setTextAlignment(align | Qt::AlignVCenter);
            QFont f = m_cart->font();
            f.setBold(bold);
            it->setFont(f);
            it->setForeground(color);
            m_cart->setItem(i, col, it);
        };
        item(0, QString::number(i + 1), Qt::AlignLeft, false);
        item(1, l.value(k("nama_barang")).toString(), Qt::AlignLeft, true);
        item(2, Money::qty(Teks::angka(l.value(k("qty")), 0)), Qt::AlignHCenter, true);
        item(3, Money::formatRupiah(Teks::angka(l.value(k("harga_jual")), 0)), Qt::AlignRight, false);
        item(4, l.value(k("satuan")).toString(), Qt::AlignHCenter, false);
        item(5, Money::formatRupiah(Teks::angka(l.value(k("subtotal")), 0)), Qt::AlignRight, true, prim);
        // Column 6 holds a tool button instead of an item.
        auto *del = new QToolButton(m_cart);
        del->setObjectName(QStringLiteral("hapusBaris"));
        del->setFocusPolicy(Qt::NoFocus);
        del->setAutoRaise(true);
        del->setIcon(Icons::icon(QStringLiteral("delete"), kRed, 20));
        connect(del, &QToolButton::clicked, this, [this, del] {
            // The row of this button now, not when it was made.
            for (int r = 0; r < m_cart->rowCount(); ++r)
                if (m_cart->cellWidget(r, 6) == del) {
                    m_c->removeFromCart(r);
                    return;
                }
        });
        m_cart->setCellWidget(i, 6, del);
    }

    // The line just added or changed stays in sight.
    int tampil = -1;
    if (lines.size() > m_cartTampil.size())
        tampil = int(lines.size()) - 1;
    else
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i] != m_cartTampil[i]) {
                tampil = i;
                break;
            }
    // The copy kept for the next comparison.
    m_cartTampil = lines;
    if (tampil >= 0)
        m_cart->scrollTo(m_cart->model()->index(tampil, 0));

    // Quantities are summed as doubles, so 2 and 1.5 show "3.5" in the summary.
    double totalQty = 0;
    for (const QVariantMap &l : lines)
        totalQty += Teks::angka(l.value(k("qty")), 0);
    m_jenis->setText(QString::number(lines.size()) + QStringLiteral(" Item"));
    m_totalQty->setText(angkaPecahan(totalQty));
}

void PosDesktopScreen::refreshTotal()
{
    m_total->setText(Money::formatRupiah(m_c->grandTotal()));
}

void PosDesktopScreen::refreshResults()
{
    const HasilCariBarang &hasil = m_c->searchResults.get();
    m_resultModel->setHasil(hasil);
    const int rows = m_resultModel->rowCount();
    // The highlight is kept inside the new rows. For example, 8 rows with highlight 5 followed by
    // 3 rows gives 2.
    if (m_highlight >= rows)
        m_highlight = qMax(0, rows - 1);
    m_resultModel->setHighlight(m_highlight);
    // The list is hidden when there are no rows, and raised over the cart otherwise.
    m_results->setVisible(rows > 0);
    if (rows > 0) {
        placeResults();
        m_results->raise();
    }
}

void PosDesktopScreen::placeResults()
{
    if (!m_card)
        return;
    const int rows = m_resultModel->rowCount();
    // The height grows by 52 px per row plus 4, up to 250: 3 rows give 160, and 5 or more give
    // 250. The width follows the card and is never below 50.
    const int h = qMin(250, rows * 52 + 4);
    m_results->setGeometry(108, 75, qMax(50, m_card->width() - 108 - 16), h);
}

void PosDesktopScreen::refreshCustomer()
{
    // Old widgets go through deleteLater, so a button whose own click led here is still alive when
    // its signal returns.
    while (QLayoutItem *it = m_customerLayout->takeAt(0)) {
        if (QWidget *w = it->widget())
            w->deleteLater();
        delete it;
    }
    auto *row = new QWidget(m_customerHost);
    auto *rl = new QHBoxLayout(row);
    rl->setContentsMargins(0, 0, 0, 0);
    const QVariantMap m = m_c->selectedMember.get();
    auto *col = new QVBoxLayout;
    if (m.isEmpty()) {
        rl->addWidget(Icons::label(QStringLiteral("person"), kGrey, 36, row));
        col->addWidget(teks(QStringLiteral("UMUM / CASH"), 12, true, kDark, row));
        col->addWidget(teks(QStringLiteral("Pilih member [F12]"), 9, false, kGrey, row));
        rl->addLayout(col, 1);
        auto *cari = new QToolButton(row);
        cari->setObjectName(QStringLiteral("memberCardSearch"));
        cari->setFocusPolicy(Qt::NoFocus);
        cari->setAutoRaise(true);
        cari->setIcon(Icons::icon(QStringLiteral("search"), primary(), 22));
        connect(cari, &QToolButton::clicked, this, &PosDesktopScreen::_showMemberSearchDialog);
        rl->addWidget(cari);
    } else {
        rl->addWidget(Icons::label(QStringLiteral("person"), primary(), 36, row));
        const QString nama = m.value(k("nama_member")).toString();
        const QString wa = m.value(k("no_wa")).toString();
        bool ok = false;
        // poin_member is read as text, so any value that is not an integer text shows 0 points.
        int poin = m.value(k("poin_member")).toString().toInt(&ok);
        if (!ok)
            poin = 0;
        auto *n = teks(nama.isEmpty() ? QStringLiteral("Member") : nama, 12, true, kDark, row);
        n->setObjectName(QStringLiteral("memberName"));
        col->addWidget(n);
        col->addWidget(teks(QStringLiteral("WA: ") + (wa.isEmpty() ? QStringLiteral("-") : wa), 9, false, kGrey, row));
        auto *info = teks(QStringLiteral("Poin: ") + QString::number(poin) + QStringLiteral(" | Kasbon: ") +
                              Money::formatRupiah(Teks::angka(m.value(k("kasbon_member")), 0)),
                          9, true, kRed, row);
        info->setObjectName(QStringLiteral("memberInfo"));
        col->addWidget(info);
        rl->addLayout(col, 1);
        auto *hapus = new QToolButton(row);
        hapus->setObjectName(QStringLiteral("memberClear"));
        hapus->setFocusPolicy(Qt::NoFocus);
        hapus->setAutoRaise(true);
        hapus->setIcon(Icons::icon(QStringLiteral("close"), kGrey, 18));
        // Clearing the member also returns the focus to the search field.
        connect(hapus, &QToolButton::clicked, this, [this] {
            m_c->clearSelectedMember();
            m_search->setFocus();
        });
        rl->addWidget(hapus);
    }
    m_customerLayout->addWidget(row);
}

void PosDesktopScreen::refreshRecent()
{
    // Rebuilt from scratch each time. Without the controller or without rows, a single placeholder
    // label shows, and a trailing stretch keeps the cards at the top.
    while (QLayoutItem *it = m_recentLayout->takeAt(0)) {
        if (QWidget *w = it->widget())
            w->deleteLater();
        delete it;
    }
    QList<QVariantMap> rows;
    if (auto *main = Registry::find<MainController>())
        rows = main->transaksiTerbaru.get();
    if (rows.isEmpty()) {
        auto *l = teks(QStringLiteral("Belum ada transaksi"), 10, false, kGrey, m_recentHost);
        l->setAlignment(Qt::AlignCenter);
        m_recentLayout->addWidget(l);
    }
    for (const QVariantMap &r : rows) {
        auto *card = kartu(m_recentHost);
        auto *cl = new QHBoxLayout(card);
        cl->setContentsMargins(10, 8, 10, 8);
        cl->addWidget(Icons::label(QStringLiteral("receipt"), primary(), 22, card));
        auto *col = new QVBoxLayout;
        col->addWidget(teks(Money::formatRupiah(Teks::angka(r.value(k("grand_total")), 0)), 11, true, kDark, card));
        QString jam = QStringLiteral("-");
        const QString created = r.value(k("created_at")).toString();
        // created_at is tried with milliseconds, then without. Anything else, or an empty value,
        // shows "-" as the time.
        QDateTime t = QDateTime::fromString(created, Qt::ISODateWithMs);
        if (!t.isValid())
            t = QDateTime::fromString(created, Qt::ISODate);
        if (!created.isEmpty() && t.isValid())
            jam = t.toString(QStringLiteral("HH:mm"));
        const QString faktur = r.value(k("no_faktur")).toString();
        col->addWidget(teks(jam + QStringLiteral(" | ") + (faktur.isEmpty() ? QStringLiteral("-") : faktur), 9, false,
                            kGrey, card));
        cl->addLayout(col, 1);
        cl->addWidget(Icons::label(QStringLiteral("chevron_right"), kGrey, 18, card));
        m_recentLayout->addWidget(card);
    }
    m_recentLayout->addStretch();
}

void PosDesktopScreen::refreshShopName()
{
    QString nama = QStringLiteral("Nama Toko");
    if (auto *home = Registry::find<HomeController>())
        nama = home->namaToko.get();
    // Elided to the label's current width, at least 60 px, so resizeEvent calls this again. The
    // full name stays in the tooltip and in the fullText property.
    m_shopName->setText(m_shopName->fontMetrics().elidedText(nama, Qt::ElideRight, qMax(60, m_shopName->width())));
    m_shopName->setToolTip(nama);
    m_shopName->setProperty("fullText", nama);
}

// ---------------------------------------------------------------- search and add

void PosDesktopScreen::onSearchTextChanged(const QString &text)
{
    // A scanner's CR or LF is removed by setting the clean text, which re-enters this slot, so the
    // outer call returns and the search runs once. Texts of one or two characters wait for
    // m_cariPendek, while longer ones and the empty text search at once. Every change puts the
    // highlight back on the first row.
    QString bersih = text;
    bersih.remove(QLatin1Char('\r'));
    bersih.remove(QLatin1Char('\n'));
    if (bersih != text) {
        m_search->setText(bersih); // re-enters with the clean text
        m_search->setCursorPosition(int(bersih.size()));
        return;
    }
    m_c->searchController.set(bersih);
    m_highlight = 0;
    m_resultModel->setHighlight(0);
    m_cariPendek->stop();
    if (!bersih.isEmpty() && bersih.size() <= 2) {
        m_cariPendek->start();
        return;
    }
    m_c->searchProduct(bersih);
}

void PosDesktopScreen::cariPendekTertunda()
{
    // Searches whatever the field holds when the timer fires, not the text that started it.
    m_c->searchProduct(m_search->text());
}

void PosDesktopScreen::addRow(const QVariantMap &row)
{
    m_c->addToCart(row);
    // Whether or not the cart took the row, the till is ready for the next item.
    m_search->clear();
    m_c->searchController.set(QString());
    m_c->searchResults.set({});
    // The quantity returns to 1 for the next item.
    m_c->qtyController.set(QStringLiteral("1"));
    m_highlight = 0;
}

// Codes scanned inside the quantity dialog arrive here and take the same path as Enter in the
// search field.
void PosDesktopScreen::terimaScan(const QString &kode)
{
    m_search->setText(kode);
    submitSearch();
}

void PosDesktopScreen::setPopupSukses(SaleSuccessPopup *popup)
{
    m_popupSukses = popup;
}

void PosDesktopScreen::tahanKunci(const QKeyEvent *ev)
{
    // Keeps the key, modifiers and text in arrival order for putarKunciTertahan.
    m_tertahan.append({ev->key(), ev->modifiers(), ev->text()});
}

void PosDesktopScreen::putarKunciTertahan()
{
    // Does nothing while a save is still running. The held list is taken out whole, so any key
    // arriving during the replay starts a new list.
    if (m_c->menyimpan.get())
        return;
    const QList<KunciTertahan> kunci = std::exchange(m_tertahan, {});
    // Texts closed by Enter or Tab are codes (or names) for the next item; an Enter or End with
    // nothing before it is the pay key pressed again and posts nothing. Other keys go.
    QString teks;
    const auto kirim = [this](const QString &t, bool ditutup) {
        // While the success popup shows, texts go to it instead of the search field.
        if (m_popupSukses && m_popupSukses->isVisible()) {
            m_popupSukses->ketikanTertahan(t, ditutup);
            return;
        }
        if (!ditutup) {
            m_search->insert(t);
            return;
        }
        m_search->setText(t);
        submitSearch();
    };
    // Example: held keys 8, 9, 9, Enter, 1 send "899" as a closed text (set and searched) and
    // leave "1" typed into the search. An Enter with nothing before it is dropped, as are keys
    // with Ctrl or Alt and keys without printable text.
    for (const KunciTertahan &kt : kunci) {
        const bool penutup = kt.key == Qt::Key_Return || kt.key == Qt::Key_Enter || kt.key == Qt::Key_Tab;
        if (penutup) {
            if (!teks.isEmpty())
                kirim(std::exchange(teks, {}), true);
            continue;
        }
        if (!kt.text.isEmpty() && kt.text.at(0).isPrint() && !(kt.mod & (Qt::ControlModifier | Qt::AltModifier)))
            teks += kt.text;
    }
    if (!teks.isEmpty())
        kirim(teks, false);
    // The focus goes to the search only when the popup is not showing.
    if (!(m_popupSukses && m_popupSukses->isVisible()))
        fokusKeSearchNanti();
}

void PosDesktopScreen::submitSearch()
{
    // CR, LF and surrounding spaces are removed before deciding, and an empty field sends the
    // focus to Qty instead.
    QString text = m_search->text();
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    text = text.trimmed();
    if (text.isEmpty()) {
        fokusKeQtyNanti();
        return;
    }
    // A short text whose search is still waiting is searched now, as Enter waits for it.
    if (m_cariPendek->isActive()) {
        m_cariPendek->stop();
        m_c->searchProduct(m_search->text());
    }
    // A search of the trimmed text runs only when no result is present yet.
    if (m_c->searchResults.get().isEmpty())
        m_c->searchProduct(text);
    const HasilCariBarang hasil = m_c->searchResults.get();
    if (hasil.terbaca() > 0) {
        std::optional<QVariantMap> pilih;
        bool terbacaKode = true;
        // A row matched by barisDenganKode is preferred over the highlighted row, so a scanned
        // code adds its own item whatever is highlighted.
        try {
            pilih = hasil.barisDenganKode(text);
        } catch (const std::exception &) {
            // A scanned code must not add another item: nothing is added, the text stays.
            terbacaKode = false;
        }
        // A late search may have left fewer rows than the highlight: take the last.
        if (terbacaKode)
            addRow(pilih ? *pilih : hasil.baris(qBound(0, m_highlight, int(hasil.terbaca()) - 1)));
    }
    fokusKeSearchNanti();
}

// ---------------------------------------------------------------- keys

namespace {

// Keys whose held repeat would run their action again: add, pay, clear, lock, a dialog.
bool ulangBertindakLagi(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_End:
    case Qt::Key_Escape:
    case Qt::Key_F1:
    case Qt::Key_F10:
    case Qt::Key_F11:
    case Qt::Key_F12:
        return true;
    default:
        return false;
    }
}

} // namespace

bool PosDesktopScreen::handleSearchKey(QKeyEvent *ev)
{
    // Returns true for keys it used up, and false to let takeKey go on to the screen keys.
    switch (ev->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up: {
        // Held arrows are swallowed without moving the highlight.
        if (ev->isAutoRepeat())
            return true;
        // Down on the last read row first asks the model for the next page, so the highlight can
        // move into rows just loaded.
        if (ev->key() == Qt::Key_Down && m_highlight >= m_resultModel->rowCount() - 1)
            m_resultModel->fetchMore({});
        const int n = m_resultModel->rowCount();
        if (n > 0) {
            if (ev->key() == Qt::Key_Down && m_highlight < n - 1)
                ++m_highlight;
            else if (ev->key() == Qt::Key_Up && m_highlight > 0)
                --m_highlight;
            m_resultModel->setHighlight(m_highlight);
            m_results->scrollTo(m_resultModel->index(m_highlight));
        }
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
        submitSearch();
        return true;
    case Qt::Key_Tab:
        // A scanner set to close its codes with Tab.
        if ((ev->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) ||
            m_search->text().trimmed().isEmpty())
            return false;
        if (!ev->isAutoRepeat())
            submitSearch();
        return true;
    default:
        return false;
    }
}

bool PosDesktopScreen::handleScreenKey(QKeyEvent *ev)
{
    switch (ev->key()) {
    case Qt::Key_F1:
        // Lock: the shift, the session and the sale stay as they are.
        Navigation::replaceAll(QStringLiteral("LoginScreen"));
        return true;
    case Qt::Key_End:
        // END shows a snackbar on an empty cart and otherwise opens the payment dialog. A running
        // save is already caught by takeKey and by _tampilkanDialogPembayaran.
        if (m_c->keranjang.get().isEmpty())
            Snackbar::show(SnackMessage{QStringLiteral("Keranjang Kosong"), QStringLiteral("Belum ada item belanjaan!"),
                                        Tone::Orange, 3000, QColor(Qt::white), QString()});
        else
            _tampilkanDialogPembayaran();
        return true;
    case Qt::Key_F12:
        _showMemberSearchDialog();
        return true;
    case Qt::Key_F10:
        ShiftService::tutupShiftDanKeluar();
        return true;
    case Qt::Key_F11:
        Snackbar::show(QStringLiteral("Pending"), QStringLiteral("Fitur transaksi pending segera hadir!"));
        return true;
    case Qt::Key_Escape:
        // Escape empties the transaction through the controller and returns the focus to the
        // search.
        m_c->kosongkanTransaksi();
        fokusKeSearchNanti();
        return true;
    default:
        return false;
    }
}

bool PosDesktopScreen::eventFilter(QObject *obj, QEvent *ev)
{
    // The event is always passed on. This only reacts to card resizes while the list shows, and to
    // the cart viewport's resize or show.
    if (obj == m_card && ev->type() == QEvent::Resize && m_results->isVisible())
        placeResults();
    if (obj == m_cart->viewport() && (ev->type() == QEvent::Resize || ev->type() == QEvent::Show))
        aturKolomKeranjang();
    return QWidget::eventFilter(obj, ev);
}

bool PosDesktopScreen::takeKey(QWidget *w, QKeyEvent *ke)
{
    // Only keys on their way to a focused control inside this screen; a dialog holds the focus.
    if (ke->type() != QEvent::KeyPress || w != QApplication::focusWidget() || !(w == this || isAncestorOf(w)))
        return false;
    // While a sale is being stored the cart is that sale: no key changes it or posts it again,
    // and none is lost (the next customer's first scan comes now).
    if (m_c->menyimpan.get()) {
        tahanKunci(ke);
        return true;
    }
    // A held Enter or action key would act again with every repeat. Printable keys are never
    // dropped: under X11 the second of two equal keys a scanner sends a few ms apart ("00")
    // arrives flagged as a repeat.
    if (ke->isAutoRepeat() && ulangBertindakLagi(ke->key()))
        return true;
    // Search keys come first. Keys the search does not use fall through to the Qty check and then
    // to the screen keys.
    if (w == m_search && handleSearchKey(ke))
        return true;
    // Enter in Qty only moves the focus to the search and posts nothing.
    if (w == m_qty && (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter)) {
        fokusKeSearchNanti();
        return true;
    }
    return handleScreenKey(ke);
}

void PosDesktopScreen::mousePressEvent(QMouseEvent *ev)
{
    // A tap that no control took.
    fokusKeSearch();
    QWidget::mousePressEvent(ev);
}

void PosDesktopScreen::aturKolomKeranjang()
{
    // Column shares of the cart: 40 px, 3, 1, 1, 1, 2, 40 px; the price and the subtotal never
    // narrower than "Rp 99.999.999" on one line, the name gives way first.
    const int free = qMax(0, m_cart->viewport()->width() - 80);
    const int share = free / 8;
    QFont bold = m_cart->font();
    bold.setBold(true);
    const QString widest = QStringLiteral("Rp 99.999.999");
    const int harga = qMax(share, m_cart->fontMetrics().horizontalAdvance(widest) + 16);
    const int subtotal = qMax(free - share * 6, QFontMetrics(bold).horizontalAdvance(widest) + 16);
    const int nama = qMax(share, free - harga - subtotal - share * 2);
    const int widths[] = {40, nama, share, harga, share, subtotal, 40};
    for (int i = 0; i < 7; ++i)
        m_cart->setColumnWidth(i, widths[i]);
    // The empty view is kept the size of the rows' area.
    m_cartEmpty->setGeometry(m_cart->viewport()->rect());
}

void PosDesktopScreen::resizeEvent(QResizeEvent *ev)
{
    QWidget::resizeEvent(ev);
    // The column widths and the elided shop name both depend on the size just set.
    aturKolomKeranjang();
    refreshShopName();
}

void PosDesktopScreen::showEvent(QShowEvent *ev)
{
    QWidget::showEvent(ev);
    // Reruns the width-dependent layout, since the screen may have been resized while hidden. The
    // search takes the focus only on the first show.
    resizeEvent(nullptr);
    if (m_firstShow) {
        m_firstShow = false;
        fokusKeSearch();
    }
}

// ---------------------------------------------------------------- focus

bool PosDesktopScreen::masihTampil() const
{
    return isVisible();
}

void PosDesktopScreen::fokusKeSearch(int sisaPercobaan)
{
    if (!masihTampil())
        return;
    // After the next drawn frame. The text is selected only when the focus comes back from
    // elsewhere and nothing was typed meanwhile: keys a scanner sends into the focused field
    // (it does not wait for the frame) are never replaced by the next one.
    const QString semula = m_search->text();
    const bool sudahFokus = m_search->hasFocus();
    QTimer::singleShot(0, this, [this, sisaPercobaan, semula, sudahFokus] {
        if (!masihTampil())
            return;
        // An empty Qty is reset to 1 before the focus moves.
        if (m_qty->text().trimmed().isEmpty())
            m_c->qtyController.set(QStringLiteral("1"));
        const bool pilihTeks = !sudahFokus && !m_search->hasFocus() && m_search->text() == semula;
        m_search->setFocus(Qt::OtherFocusReason);
        if (pilihTeks)
            m_search->setSelection(0, int(m_search->text().size()));
        // If the search still lacks the focus, it retries every 120 ms while sisaPercobaan lasts,
        // and each retry re-reads the text and the focus.
        if (!m_search->hasFocus() && sisaPercobaan > 0)
            QTimer::singleShot(120, this, [this, sisaPercobaan] { fokusKeSearch(sisaPercobaan - 1); });
    });
}

void PosDesktopScreen::fokusKeSearchNanti()
{
    // A plain focus move after 10 ms, without the text selection or the Qty reset of
    // fokusKeSearch.
    QTimer::singleShot(10, this, [this] {
        if (masihTampil())
            m_search->setFocus(Qt::OtherFocusReason);
    });
}

void PosDesktopScreen::fokusKeQtyNanti()
{
    QTimer::singleShot(10, this, [this] {
        // A payment dialog opened again meanwhile keeps the focus.
        if (masihTampil() && !(m_dialogBayar && m_dialogBayar->isVisible()))
            m_qty->setFocus(Qt::OtherFocusReason);
    });
}

// ---------------------------------------------------------------- dialogs and checkout

void PosDesktopScreen::refreshMenyimpan()
{
    const bool menyimpan = m_c->menyimpan.get();
    // The pay button stays disabled and relabelled for the whole save.
    m_bayar->setEnabled(!menyimpan);
    m_bayar->setText(menyimpan ? QStringLiteral("MENYIMPAN...") : QStringLiteral("BAYAR [END]"));
}

void PosDesktopScreen::bayarClicked()
{
    // Opens the payment dialog from a mouse click. A click during a save is ignored, and an empty
    // cart only shows a snackbar.
    if (m_c->menyimpan.get())
        return;
    if (m_c->keranjang.get().isEmpty()) {
        Snackbar::show(QStringLiteral("Kosong"), QStringLiteral("Keranjang masih kosong!"));
        return;
    }
    _tampilkanDialogPembayaran();
}

void PosDesktopScreen::_tampilkanDialogPembayaran()
{
    if (m_c->menyimpan.get())
        return;
    // Each call creates a new dialog, and m_dialogBayar tracks the latest so fokusKeQtyNanti and
    // bayarDitolak can tell whether it is showing. Closing it puts the focus on Qty, and its aksi
    // signal carries the kasbon choice into _eksekusiTransaksi.
    auto *d = new PosPaymentDialog(m_c, primary(), this);
    m_dialogBayar = d;
    connect(d, &QDialog::finished, this, [this] { fokusKeQtyNanti(); });
    connect(d, &PosPaymentDialog::aksi, this,
            [this](bool isKasbon, double potongKasbon) { _eksekusiTransaksi(isKasbon, potongKasbon); });
    d->open();
}

void PosDesktopScreen::bayarDitolak()
{
    // Reopens payment only while the screen shows, the cart still has lines and no payment dialog
    // is visible, so a second call cannot stack dialogs.
    if (masihTampil() && !m_c->keranjang.get().isEmpty() && !(m_dialogBayar && m_dialogBayar->isVisible()))
        _tampilkanDialogPembayaran();
}

void PosDesktopScreen::_showMemberSearchDialog()
{
    auto *d = new PosMemberDialog(m_c, primary(), this);
    // Closing the member dialog returns the focus to the search.
    connect(d, &QDialog::finished, this, [this] { fokusKeSearchNanti(); });
    d->open();
}

void PosDesktopScreen::_tampilkanDialogUbahQty(int index)
{
    // An index outside the cart opens nothing.
    if (index < 0 || index >= m_c->keranjang.get().size())
        return;
    auto *d = new PosQtyDialog(m_c, index, primary(), this);
    // Whatever closed it, the next key is for the search: nothing of the dialog goes to Qty.
    connect(d, &QDialog::finished, this, [this] { fokusKeSearchNanti(); });
    // A code scanned into the dialog is the next item, not a quantity.
    connect(d, &PosQtyDialog::scan, this, [this](const QString &kode) {
        // The scan is handed on in the next turn through a QPointer, so a screen destroyed
        // meanwhile drops it instead of being called.
        QPointer<PosDesktopScreen> self = this;
        QTimer::singleShot(0, this, [self, kode] {
            if (self)
                self->terimaScan(kode);
        });
    });
    d->open();
}

void PosDesktopScreen::_eksekusiTransaksi(bool isKasbon, double potongKasbon)
{
    PilihanBayar p;
    p.isKasbon = isKasbon;
    p.potongKasbon = potongKasbon;
    // A snapshot taken when the dialog acts. The typed amount is parsed from bayarController, and
    // poinDitukar counts only when pakaiPoin is on, otherwise 0.
    p.bayar = Money::dariTeks(m_c->bayarController.get());
    p.pakaiPoin = m_c->pakaiPoin.get();
    p.poinDitukar = p.pakaiPoin ? m_c->poinDitukar() : 0;
    // grandTotal is read again from the controller at this moment.
    p.grandTotal = m_c->grandTotal();
    if (eksekusiHook())
        eksekusiHook()(this, p);
}
