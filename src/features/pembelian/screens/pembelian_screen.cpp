/*
 * Builds the purchase-entry page: an input card whose goods picker, quantity and price fields feed
 * a shared PembelianController, a scrolling cart of the lines added so far, and a bottom card with
 * the invoice total and the save button. The page holds no purchase data of its own. Both fields
 * are bound both ways to the controller's Rx values. Every view is redrawn from the controller by
 * refreshPicker, refreshCart and refreshLoading, each hooked to the matching change signal and
 * each run once at construction. Adding, removing and saving are only requests to the controller,
 * and the state changes they cause come back through those signals.
 */
#include "features/pembelian/screens/pembelian_screen.h"

#include "core/money/money.h"
#include "features/pembelian/controllers/pembelian_controller.h"
#include "features/pembelian/screens/cari_barang_dialog.h"
#include "features/product/controllers/barang_list_model.h"
#include "features/product/controllers/daftar_barang_sendiri.h"
#include "features/product/controllers/product_controller.h"
#include "features/stock/screens/stock_ui.h"
#include "platform/navigation.h"
#include "platform/registry.h"
#include "ui/currency_line_edit.h"
#include "ui/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Green used for money amounts: the invoice total and each cart line's subtotal.
const QString kHijau = QStringLiteral("#2E7D32");

// Creates a label owned by parent. An empty style leaves the label on the style sheet it inherits
// instead of setting an empty one.
QLabel *label(const QString &text, QWidget *parent, const QString &style = {})
{
    auto *l = new QLabel(text, parent);
    if (!style.isEmpty())
        l->setStyleSheet(style);
    return l;
}

// A white rounded panel. The selector is limited to the frame's own object name, so child widgets
// with other names do not take on the background and radius.
QFrame *card(QWidget *parent, const QString &name)
{
    auto *f = new QFrame(parent);
    f->setObjectName(name);
    f->setStyleSheet(QStringLiteral("QFrame#%1 { background: white; border-radius: 12px; }").arg(name));
    return f;
}

// Keeps a field and the controller's text in step, both ways.
void bind(QLineEdit *field, Rx<QString> &value, QObject *context)
{
    field->setText(value.get());
    // Every edit is pushed into the controller at once, so the controller always holds the typed
    // text. The value is captured by reference, so it must outlive these connections. The context
    // object disconnects both of them when it is destroyed.
    QObject::connect(field, &QLineEdit::textChanged, context, [field, &value] { value.set(field->text()); });
    // The equality check ends the round trip: an edit sets the value, the value's change signal
    // comes back here with the same text, and setText is skipped, which keeps the cursor where it
    // was. Only a change made elsewhere, such as the controller clearing the text, is written into
    // the field.
    QObject::connect(&value, &RxSignal::changed, context, [field, &value] {
        if (field->text() != value.get())
            field->setText(value.get());
    });
}

} // namespace

PembelianScreen::PembelianScreen(const QVariantMap &args, QWidget *parent)
    : QWidget(parent), m_asTab(args.value(QStringLiteral("asTab")).toBool())
{
    setObjectName(QStringLiteral("PembelianScreen"));
    // One controller and one cart for every purchase page of the layout.
    QObject *owner = m_asTab ? this : nullptr;
    m_controller = Registry::put<PembelianController>(owner);
    // Its own goods list: a search on Data Barang never hides goods from the picker.
    m_products = new DaftarBarangSendiri(this);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    // The back action pops only on a pushed page. On the tab there is nothing beneath, so it does
    // nothing.
    QWidget *bar = StockUi::appBar(QStringLiteral("Input Pembelian / Restock"), this, [this] {
        if (!m_asTab)
            Navigation::pop();
    });
    auto *history = StockUi::iconButton(QStringLiteral("history"), Qt::white, QStringLiteral("Riwayat Pembelian"), bar);
    history->setObjectName(QStringLiteral("tombolRiwayat"));
    // Pushes the history screen by name on top of this page, which stays beneath it.
    connect(history, &QToolButton::clicked, this, [] { Navigation::push(QStringLiteral("PembelianHistoryScreen")); });
    StockUi::appBarLayout(bar)->addWidget(history);
    lay->addWidget(bar);

    auto *content = new QVBoxLayout;
    content->setContentsMargins(16, 16, 16, 16);
    content->setSpacing(12);
    content->addWidget(buildInputCard());

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_cartArea = new QWidget(scroll);
    m_cartArea->setObjectName(QStringLiteral("keranjang"));
    m_cartLayout = new QVBoxLayout(m_cartArea);
    m_cartLayout->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(m_cartArea);
    content->addWidget(scroll, 1);
    content->addWidget(buildBottomCard());
    lay->addLayout(content, 1);

    // The picker's label depends both on the chosen id and on the goods list it is looked up in,
    // so a change to either redraws it.
    connect(&m_controller->selectedBarangId, &RxSignal::changed, this, &PembelianScreen::refreshPicker);
    connect(&m_products->daftarBarang, &BarangListModel::changed, this, &PembelianScreen::refreshPicker);
    connect(&m_controller->keranjang, &RxSignal::changed, this, &PembelianScreen::refreshCart);
    connect(&m_controller->isLoading, &RxSignal::changed, this, &PembelianScreen::refreshLoading);
    // Each refresh runs once here because the signals fire only on later changes and the widgets
    // start out empty.
    refreshPicker();
    refreshCart();
    refreshLoading();
}

QString PembelianScreen::formatRupiah(const QVariant &value)
{
    return StockUi::rupiah(value);
}

QWidget *PembelianScreen::buildInputCard()
{
    QFrame *box = card(this, QStringLiteral("kartuInput"));
    auto *lay = new QVBoxLayout(box);
    lay->setContentsMargins(16, 16, 16, 16);
    lay->setSpacing(12);

    m_picker = new QPushButton(box);
    m_picker->setObjectName(QStringLiteral("pemilihBarang"));
    m_picker->setCursor(Qt::PointingHandCursor);
    m_picker->setMinimumHeight(48);
    m_picker->setStyleSheet(QStringLiteral("QPushButton#pemilihBarang { background: white; border: 1px solid #BDBDBD;"
                                           " border-radius: 8px; text-align: left; }"));
    auto *pl = new QHBoxLayout(m_picker);
    pl->setContentsMargins(12, 0, 12, 0);
    pl->addWidget(Icons::label(QStringLiteral("search"), QColor(QStringLiteral("#757575")), 22, m_picker));
    m_pickerLabel = label(QString(), m_picker);
    m_pickerLabel->setObjectName(QStringLiteral("labelPemilih"));
    pl->addWidget(m_pickerLabel, 1);
    pl->addWidget(Icons::label(QStringLiteral("arrow_drop_down"), QColor(QStringLiteral("#757575")), 24, m_picker));
    // The icon and text labels sit on top of the button. Letting mouse events pass through them
    // makes a click anywhere on the picker reach the button.
    for (QLabel *l : m_picker->findChildren<QLabel *>())
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(m_picker, &QPushButton::clicked, this, &PembelianScreen::showCariBarangDialog);
    lay->addWidget(m_picker);

    m_qty = new CurrencyLineEdit(box);
    m_qty->setObjectName(QStringLiteral("qtyMasuk"));
    m_harga = new CurrencyLineEdit(box);
    m_harga->setObjectName(QStringLiteral("hargaBeli"));
    // Bound after both edits exist, so each starts with the controller's current qty or price
    // text.
    bind(m_qty, m_controller->qtyCtrl, this);
    bind(m_harga, m_controller->hargaBeliCtrl, this);
    auto *fields = new QHBoxLayout;
    fields->setSpacing(12);
    // Qty takes 4 parts of the row and price 6. On a 512 px row that is 200 and 300 px, after the
    // 12 px spacing is taken out.
    fields->addWidget(buildBoxInput(m_qty, QStringLiteral("inventory"), QStringLiteral("Qty Masuk")), 4);
    fields->addWidget(buildBoxInput(m_harga, QStringLiteral("payments"), QStringLiteral("Harga Beli (Rp)")), 6);
    lay->addLayout(fields);

    m_tambah = new QPushButton(Icons::icon(QStringLiteral("add_shopping_cart"), Qt::white, 20),
                               QStringLiteral("Tambah ke Daftar Pembelian"), box);
    m_tambah->setObjectName(QStringLiteral("tombolTambah"));
    m_tambah->setProperty("primary", true);
    m_tambah->setAutoDefault(false);
    // The add goes through the controller together with this page's own goods list, the same list
    // the picker's label is looked up in.
    connect(m_tambah, &QPushButton::clicked, this, [this] { m_controller->tambahKeKeranjang(m_products->daftarBarang); });
    // Enter in either field adds the line, as the button does.
    connect(m_qty, &QLineEdit::returnPressed, m_tambah, &QPushButton::click);
    connect(m_harga, &QLineEdit::returnPressed, m_tambah, &QPushButton::click);
    lay->addWidget(m_tambah);
    return box;
}

QWidget *PembelianScreen::buildBoxInput(CurrencyLineEdit *field, const QString &icon, const QString &text)
{
    // A wrapper that stacks the icon-and-caption row above the field.
    auto *w = new QWidget(this);
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(4);
    auto *head = new QHBoxLayout;
    head->addWidget(Icons::label(icon, StockUi::primer(), 18, w));
    auto *caption = label(text, w, QStringLiteral("color:#616161;"));
    // Linking the caption to the field lets the caption's shortcut, when it has one, move focus to
    // the field.
    caption->setBuddy(field);
    head->addWidget(caption, 1);
    l->addLayout(head);
    // The field was created on the input card. Reparenting it here puts it inside this wrapper,
    // under its caption.
    field->setParent(w);
    field->setPlaceholderText(QStringLiteral("0"));
    l->addWidget(field);
    return w;
}

QWidget *PembelianScreen::buildBottomCard()
{
    QFrame *box = card(this, QStringLiteral("kartuTotal"));
    auto *lay = new QVBoxLayout(box);
    lay->setContentsMargins(16, 12, 16, 12);
    auto *row = new QHBoxLayout;
    row->addWidget(label(QStringLiteral("Total Faktur:"), box, QStringLiteral("font-size:15px;")));
    row->addStretch();
    // Left empty here. refreshCart writes the total each time the cart changes.
    m_total = label(QString(), box, QStringLiteral("color:%1; font-size:20px; font-weight:bold;").arg(kHijau));
    m_total->setObjectName(QStringLiteral("totalFaktur"));
    row->addWidget(m_total);
    lay->addLayout(row);

    m_simpan = new QPushButton(QStringLiteral("SIMPAN FAKTUR PEMBELIAN"), box);
    m_simpan->setObjectName(QStringLiteral("tombolSimpan"));
    m_simpan->setProperty("primary", true);
    m_simpan->setMinimumHeight(44);
    m_simpan->setAutoDefault(false);
    // A layout on the button itself lets the busy bar sit centred on the button's face.
    auto *bl = new QHBoxLayout(m_simpan);
    m_busy = new QProgressBar(m_simpan);
    // A 0..0 range makes the bar an endless busy indicator rather than a percentage.
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setMaximumWidth(120);
    m_busy->setStyleSheet(QStringLiteral("QProgressBar { border: none; background: transparent; }"
                                         "QProgressBar::chunk { background: white; }"));
    // Hidden until refreshLoading shows it while a save runs.
    m_busy->hide();
    bl->addWidget(m_busy, 0, Qt::AlignCenter);
    // Only a request. Any change it causes to isLoading or to the cart reaches the page through
    // their signals.
    connect(m_simpan, &QPushButton::clicked, this, [this] { m_controller->simpanPembelian(); });
    lay->addWidget(m_simpan);
    return box;
}

QString PembelianScreen::labelPemilih() const
{
    // The chosen goods are looked up through the controller in this page's own list. When that
    // lookup gives nothing, the prompt text is returned.
    const std::optional<QVariantMap> b = m_controller->getSelectedBarangData(m_products->daftarBarang);
    if (!b)
        return QStringLiteral("Ketuk untuk cari barang...");
    return b->value(QStringLiteral("nama_barang")).toString() + QStringLiteral(" (Stok: ")
           + StockUi::qty(b->value(QStringLiteral("stok"))) + QLatin1Char(' ')
           + b->value(QStringLiteral("satuan_dasar")).toString() + QLatin1Char(')');
}

void PembelianScreen::refreshPicker()
{
    // The colour follows the same lookup as the text: dark and semi-bold for a chosen item, grey
    // for the prompt.
    const bool picked = bool(m_controller->getSelectedBarangData(m_products->daftarBarang));
    m_pickerLabel->setText(labelPemilih());
    m_pickerLabel->setStyleSheet(picked ? QStringLiteral("color:#212121; font-weight:600;")
                                        : QStringLiteral("color:#9E9E9E;"));
}

void PembelianScreen::refreshCart()
{
    // Empties the layout completely, trailing stretch included. A stretch item has no widget, so
    // deleting its null widget pointer does nothing and only the item itself is freed.
    while (QLayoutItem *it = m_cartLayout->takeAt(0)) {
        delete it->widget();
        delete it;
    }
    const QList<QVariantMap> &lines = m_controller->keranjang.get();
    // An empty cart gets a placeholder with stretch factor 1, so it fills the scroll area and its
    // icon and text stay centred.
    if (lines.isEmpty()) {
        auto *empty = new QWidget(m_cartArea);
        empty->setObjectName(QStringLiteral("keranjangKosong"));
        auto *el = new QVBoxLayout(empty);
        el->addStretch();
        el->addWidget(Icons::label(QStringLiteral("receipt_long"), QColor(QStringLiteral("#BDBDBD")), 72, empty), 0,
                      Qt::AlignCenter);
        el->addWidget(label(QStringLiteral("Belum ada item dalam daftar faktur"), empty, QStringLiteral("color:#757575;")),
                      0, Qt::AlignCenter);
        el->addStretch();
        m_cartLayout->addWidget(empty, 1);
    } else {
        // One card per line, in cart order. The index i is what the card's delete button hands
        // back to the controller.
        for (int i = 0; i < lines.size(); ++i) {
            const QVariantMap &line = lines[i];
            QFrame *c = card(m_cartArea, QStringLiteral("barisKeranjang"));
            auto *cl = new QHBoxLayout(c);
            cl->setContentsMargins(16, 10, 8, 10);
            auto *texts = new QVBoxLayout;
            texts->addWidget(label(line.value(QStringLiteral("nama_barang")).toString(), c,
                                   QStringLiteral("font-weight:bold;")));
            texts->addWidget(label(StockUi::qty(line.value(QStringLiteral("qty"))) + QLatin1Char(' ')
                                       + line.value(QStringLiteral("satuan")).toString() + QStringLiteral(" x ")
                                       + formatRupiah(line.value(QStringLiteral("harga_beli"))),
                                   c, QStringLiteral("color:#616161;")));
            cl->addLayout(texts, 1);
            cl->addWidget(label(formatRupiah(line.value(QStringLiteral("subtotal"))), c,
                                QStringLiteral("color:%1; font-weight:bold;").arg(kHijau)));
            auto *hapus = StockUi::iconButton(QStringLiteral("delete"), QColor(QStringLiteral("#D32F2F")),
                                              QStringLiteral("Hapus"), c);
            hapus->setObjectName(QStringLiteral("tombolHapus"));
            // i is copied into both lambdas, so each button removes the line that sat at its index
            // when the cart was drawn.
            connect(hapus, &QToolButton::clicked, this, [this, i] {
                // Removing the line rebuilds the cart, this button included: do it after the click.
                QMetaObject::invokeMethod(this, [this, i] { m_controller->hapusItemKeranjang(i); },
                                          Qt::QueuedConnection);
            });
            cl->addWidget(hapus);
            m_cartLayout->addWidget(c);
        }
        // A trailing stretch keeps the cards packed at the top when there are fewer than the area
        // can hold.
        m_cartLayout->addStretch();
    }
    // The total comes from the controller rather than from the subtotal labels. It is rewritten on
    // every cart change, including when the cart becomes empty.
    m_total->setText(Money::formatRupiah(m_controller->totalBelanja()));
}

void PembelianScreen::refreshLoading()
{
    // While a save runs, the button is disabled so a second press cannot start another save. Its
    // text is cleared so only the busy bar shows on it.
    const bool busy = m_controller->isLoading.get();
    m_simpan->setEnabled(!busy);
    m_simpan->setText(busy ? QString() : QStringLiteral("SIMPAN FAKTUR PEMBELIAN"));
    m_busy->setVisible(busy);
}

void PembelianScreen::showCariBarangDialog()
{
    // The dialog lives on the stack, and exec blocks until it closes. It works on the same
    // controller and goods list, so any change it makes to selectedBarangId or to the list redraws
    // the picker through the signals connected in the constructor.
    CariBarangDialog dlg(m_controller, m_products, this);
    dlg.exec();
}
