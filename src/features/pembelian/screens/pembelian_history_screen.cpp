/*
 * Shows the purchase history using a PembelianHistoryController that lives as long as the page. A
 * stacked body holds a loading page, an empty page, and a desktop and a mobile form of the list.
 * rebuild runs when isLoading or daftarFaktur changes and builds both forms only when loading has
 * finished and at least one invoice exists. chooseForm picks the page on each rebuild and each
 * resize, using the body's width. The desktop table opens a detail dialog for an invoice, and each
 * mobile card expands to show its lines.
 */
#include "features/pembelian/screens/pembelian_history_screen.h"

#include "core/money/money.h"
#include "features/pembelian/controllers/pembelian_history_controller.h"
#include "features/stock/screens/stock_ui.h"
#include "platform/navigation.h"
#include "platform/registry.h"
#include "ui/icons.h"

#include <QDateTime>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kHijau = QStringLiteral("#2E7D32");

QLabel *label(const QString &text, QWidget *parent, const QString &style = {})
{
    auto *l = new QLabel(text, parent);
    if (!style.isEmpty())
        l->setStyleSheet(style);
    return l;
}

// Items are only enabled, so they cannot be selected or edited.
QTableWidgetItem *item(const QString &text, bool bold = false, const QString &color = {})
{
    auto *it = new QTableWidgetItem(text);
    it->setFlags(Qt::ItemIsEnabled);
    if (bold) {
        QFont f = it->font();
        f.setBold(true);
        it->setFont(f);
    }
    if (!color.isEmpty())
        it->setForeground(QColor(color));
    return it;
}

QTableWidget *table(const QStringList &headers, QWidget *parent)
{
    // The table starts with no rows, has one column per header with all columns stretched, and has
    // no row numbers.
    auto *t = new QTableWidget(0, int(headers.size()), parent);
    t->setHorizontalHeaderLabels(headers);
    t->verticalHeader()->hide();
    t->setSelectionMode(QAbstractItemView::NoSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    return t;
}

} // namespace

PembelianHistoryScreen::PembelianHistoryScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PembelianHistoryScreen"));
    // Tied to this page: it goes when the page closes, so each opening loads afresh.
    m_controller = Registry::put<PembelianHistoryController>(this);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(StockUi::appBar(QStringLiteral("Riwayat Pembelian / Restock"), this, [] { Navigation::pop(); }));

    m_body = new QStackedWidget(this);
    lay->addWidget(m_body, 1);

    m_loading = new QWidget(m_body);
    auto *ll = new QVBoxLayout(m_loading);
    auto *bar = new QProgressBar(m_loading);
    bar->setRange(0, 0);
    bar->setMaximumWidth(200);
    ll->addWidget(bar, 0, Qt::AlignCenter);
    m_body->addWidget(m_loading);

    m_empty = new QWidget(m_body);
    auto *el = new QVBoxLayout(m_empty);
    el->addStretch();
    el->addWidget(Icons::label(QStringLiteral("history"), QColor(QStringLiteral("#BDBDBD")), 96, m_empty), 0,
                  Qt::AlignCenter);
    el->addWidget(label(QStringLiteral("Belum ada riwayat pembelian."), m_empty,
                        QStringLiteral("color:#757575; font-size:16px;")),
                  0, Qt::AlignCenter);
    el->addStretch();
    m_body->addWidget(m_empty);

    // detailFaktur is not watched. While loading, rebuild builds nothing, and fetchHistory fills
    // every invoice's lines before isLoading turns false.
    connect(&m_controller->isLoading, &RxSignal::changed, this, &PembelianHistoryScreen::rebuild);
    connect(&m_controller->daftarFaktur, &RxSignal::changed, this, &PembelianHistoryScreen::rebuild);
    rebuild();
}

QString PembelianHistoryScreen::parseTanggal(const QVariant &tanggal)
{
    // A missing date shows "-". Text that Qt::ISODateWithMs cannot parse is shown unchanged.
    if (tanggal.isNull() || !tanggal.isValid())
        return QStringLiteral("-");
    const QString text = tanggal.toString();
    const QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid())
        return text;
    // No date locale is set up: month names stay English.
    return QLocale::c().toString(dt, QStringLiteral("dd MMM yyyy, HH:mm"));
}

QString PembelianHistoryScreen::namaBaris(const QVariantMap &line)
{
    const QVariant nama = line.value(QStringLiteral("nama_barang"));
    // A null name comes from the LEFT JOIN when the goods row no longer exists.
    return nama.isNull() ? QStringLiteral("Barang Terhapus") : nama.toString();
}

QString PembelianHistoryScreen::qtyHargaBaris(const QVariantMap &line)
{
    const QVariant satuan = line.value(QStringLiteral("satuan_dasar"));
    // A null unit leaves that place blank, and the line still reads quantity, " x " and price.
    return StockUi::qty(line.value(QStringLiteral("qty"))) + QLatin1Char(' ')
           + (satuan.isNull() ? QString() : satuan.toString()) + QStringLiteral(" x ")
           + StockUi::rupiah(line.value(QStringLiteral("harga_beli")));
}

bool PembelianHistoryScreen::isDesktopLayout() const
{
    // The width of the body, not of the window, decides the form, with 800 pixels as the boundary.
    return m_body->width() > 800;
}

void PembelianHistoryScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    chooseForm();
}

void PembelianHistoryScreen::rebuild()
{
    // Deleting the old forms also removes them from the stack. Deleting a null pointer does
    // nothing, so the first run is covered.
    delete m_desktop;
    delete m_mobile;
    m_desktop = m_mobile = nullptr;
    if (!m_controller->isLoading.get() && !m_controller->daftarFaktur.get().isEmpty()) {
        m_desktop = buildDesktopLayout();
        m_mobile = buildMobileLayout();
        m_body->addWidget(m_desktop);
        m_body->addWidget(m_mobile);
    }
    chooseForm();
}

void PembelianHistoryScreen::chooseForm()
{
    // Loading takes precedence. Without built forms, the only case left is no invoices, so the
    // empty page shows.
    if (m_controller->isLoading.get())
        m_body->setCurrentWidget(m_loading);
    else if (!m_desktop)
        m_body->setCurrentWidget(m_empty);
    else
        m_body->setCurrentWidget(isDesktopLayout() ? m_desktop : m_mobile);
}

QWidget *PembelianHistoryScreen::buildDesktopLayout()
{
    auto *page = new QWidget(m_body);
    page->setObjectName(QStringLiteral("riwayatDesktop"));
    auto *outer = new QHBoxLayout(page);
    outer->setContentsMargins(24, 24, 24, 24);

    auto *card = new QFrame(page);
    card->setObjectName(QStringLiteral("kartuRiwayat"));
    card->setMaximumWidth(1000);
    card->setStyleSheet(QStringLiteral("QFrame#kartuRiwayat { background: white; border-radius: 12px; }"));
    // At most 1000 wide, centred.
    outer->addStretch(1);
    outer->addWidget(card, 100);
    outer->addStretch(1);
    auto *cl = new QVBoxLayout(card);
    auto *head = new QHBoxLayout;
    head->addWidget(Icons::label(QStringLiteral("history"), StockUi::primer(), 24, card));
    head->addWidget(label(QStringLiteral("Data Riwayat Pembelian / Restock"), card,
                          QStringLiteral("font-size:16px; font-weight:bold;")));
    head->addStretch();
    cl->addLayout(head);

    const QList<QVariantMap> &faktur = m_controller->daftarFaktur.get();
    QTableWidget *t = table({QStringLiteral("No Faktur"), QStringLiteral("Tanggal"), QStringLiteral("Total Pembelian"),
                             QStringLiteral("Aksi")},
                            card);
    t->setObjectName(QStringLiteral("tabelRiwayat"));
    t->setRowCount(int(faktur.size()));
    for (int r = 0; r < faktur.size(); ++r) {
        // The invoice map is copied so the Detail button keeps its own invoice whatever happens to
        // the list later.
        const QVariantMap f = faktur[r];
        t->setItem(r, 0, item(f.value(QStringLiteral("no_faktur")).toString(), true));
        t->setItem(r, 1, item(parseTanggal(f.value(QStringLiteral("tanggal")))));
        t->setItem(r, 2, item(StockUi::rupiah(f.value(QStringLiteral("total_faktur"))), true, kHijau));
        auto *detail = new QPushButton(Icons::icon(QStringLiteral("list"), StockUi::primer(), 18),
                                       QStringLiteral("Detail"), t);
        detail->setObjectName(QStringLiteral("tombolDetail"));
        connect(detail, &QPushButton::clicked, this, [this, f] { showDetailDialogDesktop(f); });
        t->setCellWidget(r, 3, detail);
    }
    t->verticalHeader()->setDefaultSectionSize(44);
    cl->addWidget(t, 1);
    return page;
}

// The dialog is modal and lives on the stack until it closes. An invoice without a detail entry
// shows an empty table.
void PembelianHistoryScreen::showDetailDialogDesktop(const QVariantMap &faktur)
{
    const QString no = faktur.value(QStringLiteral("no_faktur")).toString();
    QDialog dlg(this);
    dlg.setObjectName(QStringLiteral("dialogRincianFaktur"));
    dlg.setWindowTitle(QStringLiteral("Rincian Faktur: ") + no);
    dlg.setFixedWidth(650);
    auto *lay = new QVBoxLayout(&dlg);

    auto *head = new QHBoxLayout;
    head->addWidget(label(QStringLiteral("Rincian Faktur: ") + no, &dlg, QStringLiteral("font-size:16px; font-weight:bold;")));
    head->addStretch();
    auto *close = StockUi::iconButton(QStringLiteral("close"), QColor(QStringLiteral("#616161")),
                                      QStringLiteral("Tutup"), &dlg);
    close->setObjectName(QStringLiteral("tombolTutup"));
    connect(close, &QToolButton::clicked, &dlg, &QDialog::accept);
    head->addWidget(close);
    lay->addLayout(head);

    // Lines are read when the dialog opens, from the details loaded by the last fetch.
    const QList<QVariantMap> lines = m_controller->detailFaktur.get().value(no);
    QTableWidget *t = table({QStringLiteral("Nama Barang"), QStringLiteral("Qty & Harga"), QStringLiteral("Subtotal")}, &dlg);
    t->setObjectName(QStringLiteral("tabelRincian"));
    t->setRowCount(int(lines.size()));
    for (int r = 0; r < lines.size(); ++r) {
        t->setItem(r, 0, item(namaBaris(lines[r])));
        t->setItem(r, 1, item(qtyHargaBaris(lines[r])));
        t->setItem(r, 2, item(StockUi::rupiah(lines[r].value(QStringLiteral("subtotal"))), true));
    }
    lay->addWidget(t);

    // The total is the header's stored total_faktur and is not summed from the lines shown.
    auto *total = label(QStringLiteral("Total: ") + StockUi::rupiah(faktur.value(QStringLiteral("total_faktur"))), &dlg,
                        QStringLiteral("color:%1; font-size:16px; font-weight:bold;").arg(kHijau));
    total->setObjectName(QStringLiteral("totalRincian"));
    lay->addWidget(total, 0, Qt::AlignRight);
    dlg.exec();
}

// One invoice line: name and "qty unit x price" on the left, subtotal on the right.
QWidget *PembelianHistoryScreen::buildLineRow(const QVariantMap &line, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("barisRincian"));
    auto *rl = new QHBoxLayout(row);
    rl->setContentsMargins(16, 4, 16, 4);
    auto *left = new QVBoxLayout;
    left->addWidget(label(namaBaris(line), row));
    left->addWidget(label(qtyHargaBaris(line), row, QStringLiteral("color:#757575;")));
    rl->addLayout(left, 1);
    rl->addWidget(label(StockUi::rupiah(line.value(QStringLiteral("subtotal"))), row, QStringLiteral("font-weight:bold;")),
                  0, Qt::AlignRight);
    return row;
}

QWidget *PembelianHistoryScreen::buildMobileLayout()
{
    auto *scroll = new QScrollArea(m_body);
    scroll->setObjectName(QStringLiteral("riwayatMobile"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *inner = new QWidget(scroll);
    auto *il = new QVBoxLayout(inner);
    il->setContentsMargins(12, 12, 12, 12);

    for (const QVariantMap &f : m_controller->daftarFaktur.get()) {
        const QString no = f.value(QStringLiteral("no_faktur")).toString();
        auto *card = new QFrame(inner);
        card->setObjectName(QStringLiteral("kartuFaktur"));
        card->setStyleSheet(QStringLiteral("QFrame#kartuFaktur { background: white; border-radius: 10px; }"));
        auto *cl = new QVBoxLayout(card);
        cl->setContentsMargins(0, 0, 0, 0);
        cl->setSpacing(0);

        // The tile's head toggles its lines.
        auto *tile = new QPushButton(card);
        tile->setObjectName(QStringLiteral("kepalaFaktur"));
        tile->setFlat(true);
        // Being checkable lets the button hold its open or closed state, and toggled shows or
        // hides the lines.
        tile->setCheckable(true);
        tile->setCursor(Qt::PointingHandCursor);
        tile->setMinimumHeight(56);
        auto *tl = new QHBoxLayout(tile);
        auto *texts = new QVBoxLayout;
        texts->addWidget(label(no, tile, QStringLiteral("font-weight:bold;")));
        texts->addWidget(label(parseTanggal(f.value(QStringLiteral("tanggal"))), tile, QStringLiteral("color:#757575;")));
        tl->addLayout(texts, 1);
        tl->addWidget(label(StockUi::rupiah(f.value(QStringLiteral("total_faktur"))), tile,
                            QStringLiteral("color:%1; font-weight:bold;").arg(kHijau)));
        auto *arrow = Icons::label(QStringLiteral("expand_more"), QColor(QStringLiteral("#757575")), 24, tile);
        tl->addWidget(arrow);
        // The labels, including the arrow, let mouse events through, so a click anywhere on the
        // head reaches the button.
        for (QLabel *l : tile->findChildren<QLabel *>())
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
        cl->addWidget(tile);

        auto *lines = new QWidget(card);
        lines->setObjectName(QStringLiteral("rincianFaktur"));
        auto *ll = new QVBoxLayout(lines);
        ll->setContentsMargins(0, 0, 0, 8);
        // Lines are read once at build time from the details already loaded.
        for (const QVariantMap &line : m_controller->detailFaktur.get().value(no))
            ll->addWidget(buildLineRow(line, lines));
        lines->setVisible(false);
        cl->addWidget(lines);
        // The connection is tied to lines, so it ends when the card's lines go away.
        connect(tile, &QPushButton::toggled, lines, [lines, arrow](bool open) {
            lines->setVisible(open);
            arrow->setPixmap(Icons::pixmap(open ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                                           QColor(QStringLiteral("#757575")), 24));
        });
        il->addWidget(card);
    }
    il->addStretch();
    scroll->setWidget(inner);
    return scroll;
}
