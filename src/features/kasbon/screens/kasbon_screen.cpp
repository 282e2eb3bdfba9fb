/*
 * Shows the controller's debtor list as cards and lets the cashier pay off one debtor. A list
 * model resets on every change of `debtors`, and a delegate paints its rows. A stacked body
 * switches between the loading, list and empty pages according to `isLoading` and `debtors`.
 * Clicking a card opens a pay dialog that keeps its amount field and the controller's `bayar` in
 * step both ways, follows the book so its total stays current, and hands the member and total to
 * `prosesBayarKasbon`. Opening that dialog makes the screen the controller's Ui, so the screen
 * answers the later questions (which proof, which printer) with modal dialogs. While
 * `sedangMencetak` is set, the list is disabled and a spinner shows in the app bar.
 */
#include "features/kasbon/screens/kasbon_screen.h"

#include "core/money/money.h"
#include "devices/qt_bluetooth_printer.h"
#include "features/product/screens/product_ui.h"
#include "platform/navigation.h"
#include "platform/registry.h"
#include "ui/busy_spinner.h"
#include "ui/currency_line_edit.h"
#include "ui/icons.h"
#include "ui/list_page.h"
#include "ui/theme_controller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// These indices must match the order in which the constructor adds pages to `m_body` (loading,
// list, empty). Reordering those addWidget calls without changing this makes updateBody show the
// wrong page.
enum BodyPage { PageLoading = 0, PageList = 1, PageEmpty = 2 };

// A missing key gives a null QVariant and therefore the fallback text.
QString kosongJadi(const QVariant &v, const QString &fallback)
{
    return v.isNull() ? fallback : v.toString();
}

// One debtor card: name, number and address at the left, the credit at the right.
class KasbonDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Every row gets the same hint, which is what lets the view use uniform item sizes. A 92-pixel
    // row minus 6 pixels at top and bottom leaves an 80-pixel card.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {260, 92}; }

    void paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &index) const override
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect card = opt.rect.adjusted(12, 6, -12, -6);
        p->setPen(QColor(QStringLiteral("#E0E0E0")));
        p->setBrush(Qt::white);
        p->drawRoundedRect(card, 10, 10);

        const int rightW = 140;
        // The right column is 140 wide and sits 14 in from the card's right edge. The left column
        // starts 14 in and ends 10 before the right column: its left is card.left+14 and its width
        // is right.left−card.left−24, so its right edge is right.left−10.
        const QRect right(card.right() - 14 - rightW, card.top() + 12, rightW, card.height() - 24);
        const QRect left(card.left() + 14, card.top() + 10, right.left() - card.left() - 24, card.height() - 20);
        QFont bold = opt.font;
        bold.setBold(true);
        p->setFont(bold);
        p->setPen(QColor(QStringLiteral("#212121")));
        // This line height comes from the bold font and spaces every line, including the detail
        // lines drawn later in the normal font.
        const int lineH = p->fontMetrics().height();
        p->drawText(QRect(left.left(), left.top(), left.width(), lineH), Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(index.data(KasbonListModel::TitleRole).toString(), Qt::ElideRight,
                                                left.width()));
        p->setFont(opt.font);
        p->setPen(QColor(QStringLiteral("#616161")));
        // The detail text holds two lines, the number and the address. Line i is drawn
        // lineH*(i+1)+4 below the top, so for lineH 17 they sit 21 and 38 below the title, and the
        // second ends at 55, inside the 60-pixel left column.
        const QStringList detail = index.data(KasbonListModel::DetailRole).toString().split(QLatin1Char('\n'));
        for (int i = 0; i < detail.size(); ++i)
            p->drawText(QRect(left.left(), left.top() + lineH * (i + 1) + 4, left.width(), lineH),
                        Qt::AlignLeft | Qt::AlignVCenter,
                        p->fontMetrics().elidedText(detail.at(i), Qt::ElideRight, left.width()));

        // The right column is split into halves: the grey caption in the top half, the amount in
        // bold red in the bottom half.
        p->setPen(QColor(QStringLiteral("#757575")));
        p->drawText(QRect(right.left(), right.top(), right.width(), right.height() / 2),
                    Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Sisa Kasbon"));
        p->setFont(bold);
        p->setPen(QColor(QStringLiteral("#D32F2F")));
        p->drawText(QRect(right.left(), right.top() + right.height() / 2, right.width(), right.height() / 2),
                    Qt::AlignRight | Qt::AlignVCenter, index.data(KasbonListModel::KasbonRole).toString());
        // Restoring drops the pen, brush, font and antialiasing set above, so the next row is
        // painted from the view's own painter state.
        p->restore();
    }
};

// With autoDefault off, focusing a button does not make it take Enter. Only a button given
// setDefault, such as "Proses Bayar", answers Enter. An empty style keeps the application's look.
QPushButton *tombol(const QString &text, const QString &name, const QString &style, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(38);
    if (!style.isEmpty())
        b->setStyleSheet(style);
    return b;
}

// Green marks the pay action and blue the print action.
const QString kHijau = QStringLiteral(
    "QPushButton { background: #2E7D32; color: white; border: none; border-radius: 8px; padding: 0 16px; "
    "font-weight: bold; }");
const QString kBiru = QStringLiteral(
    "QPushButton { background: #1565C0; color: white; border: none; border-radius: 8px; padding: 0 16px; "
    "font-weight: bold; }");

} // namespace

// ---- list model ----

KasbonListModel::KasbonListModel(KasbonController *controller, QObject *parent)
    : QAbstractListModel(parent), m_c(controller)
{
    // Every change of the list resets the whole model, and views then ask rowCount and data again.
    // No per-row signals are sent, so indexes held across a change become invalid.
    connect(&m_c->debtors, &RxSignal::changed, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

int KasbonListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: any valid parent has no children.
    return parent.isValid() ? 0 : int(m_c->debtors.get().size());
}

QVariant KasbonListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // This is a reference into the controller's current list and is read at once, before any
    // change can replace it.
    const QVariantMap &row = m_c->debtors.get().at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        // DisplayRole gives the same name as the title, so plain views and accessibility also see
        // it.
        return kosongJadi(row.value(QStringLiteral("nama_member")), QStringLiteral("Tanpa Nama"));
    case DetailRole:
        return QStringLiteral("No WA: ") + kosongJadi(row.value(QStringLiteral("no_wa")), QStringLiteral("-")) +
               QStringLiteral("\nAlamat: ") +
               kosongJadi(row.value(QStringLiteral("alamat_member")), QStringLiteral("-"));
    case KasbonRole:
        // The credit comes from kreditDari, the same reading the pay dialog uses, so the card and
        // the dialog agree.
        return Money::formatRupiah(KasbonController::kreditDari(row));
    case RowRole:
        // The whole row goes out as a map. The click handler passes it to the pay dialog.
        return row;
    default:
        return {};
    }
}

// ---- pay dialog ----

KasbonPayDialog::KasbonPayDialog(KasbonController *controller, const QVariantMap &member, QWidget *parent)
    : QDialog(parent), m_controller(controller), m_member(member), m_total(KasbonController::kreditDari(member))
{
    setObjectName(QStringLiteral("KasbonPayDialog"));
    setWindowTitle(QStringLiteral("Bayar Kasbon"));
    setMinimumWidth(380);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(20, 20, 20, 16);
    lay->setSpacing(12);
    lay->addWidget(
        ProductUi::label(QStringLiteral("Bayar Kasbon"), this, QStringLiteral("font-size: 18px; font-weight: bold;")));
    auto *pelanggan =
        ProductUi::label(QStringLiteral("Pelanggan: ") +
                             kosongJadi(member.value(QStringLiteral("nama_member")), QStringLiteral("Pelanggan")),
                         this, QStringLiteral("font-weight: bold;"));
    pelanggan->setObjectName(QStringLiteral("pelangganLabel"));
    lay->addWidget(pelanggan);
    auto *total = ProductUi::label(QStringLiteral("Total Sisa Utang: ") + Money::formatRupiah(m_total), this,
                                   QStringLiteral("color: #D32F2F;"));
    total->setObjectName(QStringLiteral("totalLabel"));
    lay->addWidget(total);
    m_totalLabel = total;
    // Each change of the book re-reads this member's row and total through ikutiBuku.
    connect(&controller->debtors, &RxSignal::changed, this, &KasbonPayDialog::ikutiBuku);

    lay->addWidget(ProductUi::label(QStringLiteral("Nominal Bayar (Rp)"), this, QStringLiteral("color: #616161;")));
    m_nominal = new CurrencyLineEdit(this);
    m_nominal->setObjectName(QStringLiteral("nominalField"));
    m_nominal->setPlaceholderText(QStringLiteral("0"));
    m_nominal->setStyleSheet(QStringLiteral("QLineEdit { font-size: 22px; font-weight: bold; padding: 8px; "
                                            "border: 1px solid #BDBDBD; border-radius: 8px; }"));
    // The screen clears `bayar` just before building the dialog, so a new dialog normally starts
    // empty.
    m_nominal->setText(controller->bayar.get());
    connect(m_nominal, &QLineEdit::textChanged, this, [this] { m_controller->bayar.set(m_nominal->text()); });
    connect(&controller->bayar, &RxSignal::changed, m_nominal, [this] {
        // Comparing first makes the echo of the field's own edit do nothing, so setText never
        // overwrites what is being typed.
        if (m_nominal->text() != m_controller->bayar.get())
            m_nominal->setText(m_controller->bayar.get());
    });
    lay->addWidget(m_nominal);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_batal = tombol(QStringLiteral("Batal"), QStringLiteral("batalButton"), {}, this);
    m_proses = tombol(QStringLiteral("Proses Bayar"), QStringLiteral("prosesButton"), kHijau, this);
    m_proses->setDefault(true); // Enter after the amount pays, as at the till
    buttons->addWidget(m_batal);
    buttons->addWidget(m_proses);
    lay->addLayout(buttons);
    connect(m_batal, &QPushButton::clicked, this, &QDialog::reject);
    // The task is only started here, not awaited, using the member and total as last set by
    // ikutiBuku.
    connect(m_proses, &QPushButton::clicked, this, [this] { m_controller->prosesBayarKasbon(m_member, m_total); });
    // While the repayment is written the buttons wait, so a second click pays nothing twice.
    connect(&controller->membayar, &RxSignal::changed, this, [this] {
        m_proses->setEnabled(!m_controller->membayar.get());
        m_batal->setEnabled(!m_controller->membayar.get());
    });
    // The dialog belongs to the window, the controller to the screen: it goes with the screen.
    connect(controller, &QObject::destroyed, this, &QDialog::reject);
    // Focus starts in the amount field, so the cashier can type the figure and press Enter at
    // once.
    m_nominal->setFocus();
}

void KasbonPayDialog::ikutiBuku()
{
    // Rows are matched by `id` compared as text.
    const QString id = m_member.value(QStringLiteral("id")).toString();
    double total = 0.0; // gone from the book: nothing owed any more
    for (const QVariantMap &row : m_controller->debtors.get())
        if (row.value(QStringLiteral("id")).toString() == id) {
            // The fresh row replaces the stored member, so the next payment is sent with the
            // book's current data.
            m_member = row;
            total = KasbonController::kreditDari(row);
            break;
        }
    m_total = total;
    m_totalLabel->setText(QStringLiteral("Total Sisa Utang: ") + Money::formatRupiah(m_total));
}

// ---- screen ----

KasbonScreen::KasbonScreen(bool asTab, QWidget *parent)
    : QWidget(parent), m_controller(asTab ? Registry::put<KasbonController>(this) : Registry::put<KasbonController>()),
      m_asTab(asTab)
{
    // The printer link is the system's Bluetooth unless something else was installed.
    if (!BluetoothPrinter::port())
        BluetoothPrinter::setPort(QtBluetoothPrinter::instance());

    setObjectName(QStringLiteral("KasbonScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#KasbonScreen { background: #FAFAFA; }"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(buildAppBar());

    m_body = new QStackedWidget(this);
    // The loading page is added first, so it is index PageLoading; the list and the empty label
    // follow as 1 and 2.
    m_body->addWidget(ListPage::loadingPage(m_body));

    m_model = new KasbonListModel(m_controller, this);
    m_list = new QListView(m_body);
    m_list->setObjectName(QStringLiteral("kasbonList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new KasbonDelegate(m_list));
    // Uniform sizes fit here because the delegate's size hint never varies.
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    // No row is ever selected, yet a click still emits clicked and opens the dialog.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->viewport()->setCursor(Qt::PointingHandCursor);
    m_list->setStyleSheet(QStringLiteral("QListView { background: #FAFAFA; }"));
    connect(m_list, &QListView::clicked, this,
            [this](const QModelIndex &index) { _showPayDebtDialog(index.data(KasbonListModel::RowRole).toMap()); });
    m_body->addWidget(m_list);

    auto *empty = ProductUi::label(QStringLiteral("Aman! Tidak ada member yang memiliki kasbon."), m_body,
                                   QStringLiteral("color: #9E9E9E; font-size: 15px;"));
    empty->setObjectName(QStringLiteral("emptyState"));
    empty->setAlignment(Qt::AlignCenter);
    m_body->addWidget(empty);
    lay->addWidget(m_body, 1);

    // The body follows both the loading flag and the list; the spinner and the list's enabled
    // state follow the printing flag.
    connect(&m_controller->isLoading, &RxSignal::changed, this, &KasbonScreen::updateBody);
    connect(&m_controller->debtors, &RxSignal::changed, this, &KasbonScreen::updateBody);
    connect(&m_controller->sedangMencetak, &RxSignal::changed, this, &KasbonScreen::updatePrinting);
    // Without a registered theme controller, the colours are set only once, below.
    if (auto *theme = Registry::find<ThemeController>())
        connect(theme, &ThemeController::themeChanged, this, &KasbonScreen::applyColours);
    // These three calls run once so the widgets match the controller's current state before any
    // change arrives.
    applyColours();
    updateBody();
    updatePrinting();
}

KasbonScreen::~KasbonScreen()
{
    // The Ui is cleared only if the registry still returns this screen's controller and that
    // controller still points at this screen. A screen that registered later keeps its place.
    if (Registry::find<KasbonController>() == m_controller && m_controller->ui() == this)
        m_controller->setUi(nullptr);
}

QWidget *KasbonScreen::buildAppBar()
{
    m_appBar = new QWidget(this);
    m_appBar->setObjectName(QStringLiteral("kasbonAppBar"));
    m_appBar->setAttribute(Qt::WA_StyledBackground, true);
    m_appBar->setFixedHeight(56);
    auto *row = new QHBoxLayout(m_appBar);
    row->setContentsMargins(8, 0, 8, 0);
    auto *back = ProductUi::iconButton(QStringLiteral("arrow_back"), Qt::white, QStringLiteral("backButton"), m_appBar);
    // As a tab the back button does nothing; otherwise it leaves the screen.
    connect(back, &QToolButton::clicked, this, [this] {
        if (!m_asTab)
            Navigation::pop();
    });
    row->addWidget(back);
    auto *title = ProductUi::label(QStringLiteral("Buku Kasbon & Utang"), m_appBar,
                                   QStringLiteral("color: white; font-size: 18px; font-weight: bold;"));
    title->setObjectName(QStringLiteral("titleLabel"));
    row->addWidget(title, 1);
    m_printing = new BusySpinner(Qt::white, 22, m_appBar);
    m_printing->setObjectName(QStringLiteral("printBusy"));
    row->addWidget(m_printing);
    return m_appBar;
}

void KasbonScreen::applyColours()
{
    // The colour is read from ProductUi::primer each time, so a theme change repaints the bar.
    m_appBar->setStyleSheet(QStringLiteral("QWidget#kasbonAppBar { background: %1; }").arg(ProductUi::primer().name()));
}

void KasbonScreen::updateBody()
{
    // Loading takes precedence over empty, so an empty list during a fetch shows the loading page
    // and not the "nothing owed" text.
    if (m_controller->isLoading.get())
        m_body->setCurrentIndex(PageLoading);
    else if (m_controller->debtors.get().isEmpty())
        m_body->setCurrentIndex(PageEmpty);
    else
        m_body->setCurrentIndex(PageList);
}

void KasbonScreen::updatePrinting()
{
    // While a receipt goes to the printer, no other repayment (and its print) starts.
    const bool busy = m_controller->sedangMencetak.get();
    m_printing->setVisible(busy);
    m_list->setEnabled(!busy);
}

void KasbonScreen::_showPayDebtDialog(const QVariantMap &member)
{
    // Only one pay dialog at a time. The QPointer turns null once the dialog, which deletes itself
    // on close, is gone, and then a click opens a new one.
    if (m_payDialog)
        return;
    // The screen that opened the dialog answers the rest of this repayment.
    m_controller->setUi(this);
    // Cleared before the dialog is built, because the dialog copies `bayar` into its field when it
    // is constructed.
    m_controller->bayar.set(QString());
    // The dialog's parent is the window, not the screen.
    auto *dialog = new KasbonPayDialog(m_controller, member, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_payDialog = dialog;
    // open() is window-modal and returns at once, so this handler does not wait for the payment.
    dialog->open();
}

void KasbonScreen::tutupDialogBayar()
{
    // Accepting closes the dialog, and the delete-on-close flag then deletes it.
    if (m_payDialog)
        m_payDialog->accept();
}

void KasbonScreen::isiDialogNota(QDialog &dialog)
{
    dialog.setObjectName(QStringLiteral("notaDialog"));
    dialog.setWindowTitle(QStringLiteral("Nota Pembayaran"));
    dialog.setMinimumWidth(380);
    auto *lay = new QVBoxLayout(&dialog);
    lay->setContentsMargins(20, 20, 20, 16);
    lay->setSpacing(12);
    lay->addWidget(ProductUi::label(QStringLiteral("Nota Pembayaran"), &dialog,
                                    QStringLiteral("font-size: 18px; font-weight: bold;")));
    auto *text = ProductUi::label(
        QStringLiteral("Apakah Anda ingin mencetak struk atau mengirim bukti pembayaran ke WhatsApp pelanggan?"),
        &dialog);
    text->setWordWrap(true);
    lay->addWidget(text);
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *wa = tombol(QStringLiteral("Kirim WA"), QStringLiteral("kirimWaButton"), {}, &dialog);
    auto *cetak = tombol(QStringLiteral("Cetak Struk"), QStringLiteral("cetakStrukButton"), kBiru, &dialog);
    row->addWidget(wa);
    row->addWidget(cetak);
    lay->addLayout(row);
    // done() passes the Nota value as the result of exec. Closing the dialog any other way gives
    // QDialog::Rejected, which is 0, the same value as Lewati.
    connect(cetak, &QPushButton::clicked, &dialog, [&dialog] { dialog.done(int(KasbonController::Nota::CetakStruk)); });
    connect(wa, &QPushButton::clicked, &dialog, [&dialog] { dialog.done(int(KasbonController::Nota::KirimWA)); });
}

KasbonController::Nota KasbonScreen::pilihNota()
{
    // exec runs a nested event loop, so the controller's call waits here until the cashier
    // answers.
    QDialog dialog(window());
    isiDialogNota(dialog);
    const int answer = dialog.exec();
    // For example, "Cetak Struk" returns 1 and maps to CetakStruk. Escape returns 0, matches
    // neither branch, and becomes Lewati.
    if (answer == int(KasbonController::Nota::CetakStruk))
        return KasbonController::Nota::CetakStruk;
    if (answer == int(KasbonController::Nota::KirimWA))
        return KasbonController::Nota::KirimWA;
    return KasbonController::Nota::Lewati;
}

std::optional<QString> KasbonScreen::pilihPrinter(const QList<BluetoothDevice> &devices)
{
    QDialog dialog(window());
    dialog.setObjectName(QStringLiteral("printerDialog"));
    dialog.setWindowTitle(QStringLiteral("Cetak Bukti Kasbon"));
    dialog.setMinimumWidth(360);
    auto *lay = new QVBoxLayout(&dialog);
    lay->setContentsMargins(20, 20, 20, 16);
    lay->setSpacing(12);
    lay->addWidget(ProductUi::label(QStringLiteral("Cetak Bukti Kasbon"), &dialog,
                                    QStringLiteral("font-size: 18px; font-weight: bold;")));
    // This stays empty unless a printer row is clicked. "Lewati" and closing the dialog both
    // return no address.
    std::optional<QString> chosen;
    // With no devices, a label of the same fixed height stands in for the list, so the dialog
    // keeps its size.
    if (devices.isEmpty()) {
        auto *none = ProductUi::label(QStringLiteral("Tidak ada printer Bluetooth tersanding."), &dialog);
        none->setObjectName(QStringLiteral("noPrinterLabel"));
        none->setAlignment(Qt::AlignCenter);
        none->setFixedHeight(250);
        lay->addWidget(none);
    } else {
        auto *list = new QListWidget(&dialog);
        list->setObjectName(QStringLiteral("printerList"));
        list->setFixedHeight(250);
        list->setIconSize(QSize(28, 28));
        for (const BluetoothDevice &d : devices) {
            auto *item =
                new QListWidgetItem(Icons::icon(QStringLiteral("print"), QColor(QStringLiteral("#424242")), 28),
                                    d.name + QLatin1Char('\n') + d.address, list);
            // The row shows the name and the address on two lines; the address alone is kept in
            // UserRole as the answer.
            item->setData(Qt::UserRole, d.address);
            item->setSizeHint(QSize(0, 52));
        }
        // The lambda captures `chosen` and `dialog` by reference. Both live until exec below
        // returns, inside this function.
        connect(list, &QListWidget::itemClicked, &dialog, [&](QListWidgetItem *item) {
            chosen = item->data(Qt::UserRole).toString();
            dialog.accept();
        });
        lay->addWidget(list);
    }
    auto *row = new QHBoxLayout;
    row->addStretch();
    auto *lewati = tombol(QStringLiteral("Lewati"), QStringLiteral("lewatiButton"), {}, &dialog);
    row->addWidget(lewati);
    lay->addLayout(row);
    connect(lewati, &QPushButton::clicked, &dialog, &QDialog::reject);
    // The exec result is ignored; only `chosen` tells whether a printer was picked.
    dialog.exec();
    return chosen;
}
