/*
 * Shows a modal goods picker. Text typed in the search field goes into the controller's
 * searchQuery. A change there sets the search of a NamaBarangFilter over the page's goods list and
 * refreshes the view. The search field keeps keyboard focus, and its event filter moves the list's
 * current row and picks on Enter. A pick by click or by Enter passes the whole goods row to the
 * controller's pilihBarang and accepts the dialog.
 */
#include "features/pembelian/screens/cari_barang_dialog.h"

#include "features/pembelian/controllers/pembelian_controller.h"
#include "features/product/controllers/barang_list_model.h"
#include "features/product/controllers/daftar_barang_sendiri.h"
#include "features/stock/controllers/nama_barang_filter.h"
#include "features/stock/screens/stock_ui.h"
#include "ui/icons.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// Two lines per goods row: the name in bold, the stock and cost price under it.
class BarisBarangDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Every row is 56 pixels high. This matches setUniformItemSizes on the list.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return QSize(option.rect.width(), 56);
    }
    // The row's full goods map comes through RowMapRole. The selected row gets a tint, a hovered
    // row a lighter one, and each row a bottom divider line. Margins of 12 and 6 make the inner
    // rectangle 44 high in a 56-high row. The top 22 hold the bold name and the bottom 22 hold
    // subjudul.
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QVariantMap barang = index.data(BarangListModel::RowMapRole).toMap();
        p->save();
        if (option.state & QStyle::State_Selected)
            p->fillRect(option.rect, QColor(QStringLiteral("#E8EAF6")));
        else if (option.state & QStyle::State_MouseOver)
            p->fillRect(option.rect, QColor(QStringLiteral("#F5F5F5")));
        p->setPen(QColor(QStringLiteral("#EEEEEE")));
        p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        const QRect r = option.rect.adjusted(12, 6, -12, -6);
        QFont bold = option.font;
        bold.setBold(true);
        p->setFont(bold);
        p->setPen(QColor(QStringLiteral("#212121")));
        p->drawText(r.adjusted(0, 0, 0, -r.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
                    barang.value(QStringLiteral("nama_barang")).toString());
        p->setFont(option.font);
        p->setPen(QColor(QStringLiteral("#757575")));
        p->drawText(r.adjusted(0, r.height() / 2, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                    CariBarangDialog::subjudul(barang));
        p->restore();
    }
};

} // namespace

CariBarangDialog::CariBarangDialog(PembelianController *controller, DaftarBarangSendiri *barang, QWidget *parent)
    : QDialog(parent), m_controller(controller), m_barang(barang)
{
    setObjectName(QStringLiteral("dialogCariBarang"));
    setWindowTitle(QStringLiteral("Cari Barang / Restock"));
    setModal(true);
    setMinimumWidth(480);
    // The query belongs to the controller and outlives this dialog, so it is emptied here and each
    // opening starts with no search.
    m_controller->searchQuery.set(QString());

    auto *lay = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Cari Barang / Restock"), this);
    title->setStyleSheet(QStringLiteral("font-size:18px; font-weight:bold;"));
    lay->addWidget(title);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("cariBarang"));
    m_search->setPlaceholderText(QStringLiteral("Ketik nama barang..."));
    m_search->addAction(Icons::icon(QStringLiteral("search"), QColor(QStringLiteral("#757575")), 20),
                        QLineEdit::LeadingPosition);
    lay->addWidget(m_search);

    m_body = new QStackedWidget(this);
    m_body->setFixedHeight(400);
    // The filter sits over the page's list model, so loading or changing the list shows through
    // it.
    m_filter = new NamaBarangFilter(&m_barang->daftarBarang, this);
    m_list = new QListView(m_body);
    m_list->setObjectName(QStringLiteral("daftarCariBarang"));
    m_list->setModel(m_filter);
    m_list->setItemDelegate(new BarisBarangDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    // The highlighted row is the one Enter takes; arrows in the search field move it.
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // NoFocus keeps focus in the search field. Arrow keys reach the list through eventFilter.
    m_list->setFocusPolicy(Qt::NoFocus);
    m_body->addWidget(m_list);
    m_empty = new QLabel(QStringLiteral("Barang tidak ditemukan"), m_body);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setStyleSheet(QStringLiteral("color:#757575;"));
    m_body->addWidget(m_empty);
    lay->addWidget(m_body);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *tutup = new QPushButton(QStringLiteral("Tutup"), this);
    tutup->setObjectName(QStringLiteral("tombolTutup"));
    // Without autoDefault, Enter is not taken as a press of Tutup.
    tutup->setAutoDefault(false);
    tutup->setStyleSheet(QStringLiteral("color:#616161;"));
    buttons->addWidget(tutup);
    lay->addLayout(buttons);

    connect(tutup, &QPushButton::clicked, this, &QDialog::reject);
    // The typed text goes to the controller first. Its changed signal then updates the filter, so
    // the search shows the same way whichever side sets the query.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &t) { m_controller->searchQuery.set(t); });
    connect(&m_controller->searchQuery, &RxSignal::changed, this, [this] {
        m_filter->setCari(m_controller->searchQuery.get());
        refresh();
    });
    // A new goods list or a change in loading state changes what the empty page says and which
    // page shows.
    connect(&m_barang->daftarBarang, &BarangListModel::changed, this, &CariBarangDialog::refresh);
    connect(&m_barang->isLoading, &RxSignal::changed, this, &CariBarangDialog::refresh);
    connect(m_list, &QListView::clicked, this, &CariBarangDialog::pilih);
    m_search->installEventFilter(this);
    refresh();
    m_search->setFocus();
}

bool CariBarangDialog::eventFilter(QObject *obj, QEvent *ev)
{
    // Only key presses in the search field are handled here. All other events pass through
    // unchanged.
    if (obj != m_search || ev->type() != QEvent::KeyPress)
        return QDialog::eventFilter(obj, ev);
    auto *key = static_cast<QKeyEvent *>(ev);
    const int rows = m_filter->rowCount();
    const int current = m_list->currentIndex().isValid() ? m_list->currentIndex().row() : -1;
    switch (key->key()) {
    case Qt::Key_Down:
    case Qt::Key_Up:
        if (rows > 0) {
            // The step is clamped to the rows. With 3 rows and no current row, Down goes to row 0.
            // Up on row 0 stays on 0, and Down on row 2 stays on 2.
            const int next = qBound(0, current + (key->key() == Qt::Key_Down ? 1 : -1), rows - 1);
            m_list->setCurrentIndex(m_filter->index(next, 0));
            m_list->scrollTo(m_list->currentIndex());
        }
        // Arrow keys are always consumed so the field's cursor does not move, even when there are
        // no rows.
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Auto-repeated Enter is ignored. Without a current row, the first row is taken, and with
        // no rows nothing happens.
        if (!key->isAutoRepeat() && rows > 0)
            pilih(m_filter->index(current >= 0 ? current : 0, 0));
        return true;
    default:
        return QDialog::eventFilter(obj, ev);
    }
}

void CariBarangDialog::pilih(const QModelIndex &index)
{
    m_controller->pilihBarang(index.data(BarangListModel::RowMapRole).toMap());
    accept();
}

void CariBarangDialog::showEvent(QShowEvent *event)
{
    // activateWindow comes first so the field can really take focus when the dialog appears.
    QDialog::showEvent(event);
    // The search field takes the keys as soon as the dialog is up.
    activateWindow();
    m_search->setFocus(Qt::PopupFocusReason);
}

QString CariBarangDialog::subjudul(const QVariantMap &barang)
{
    // The stock and cost are formatted by StockUi::qty and StockUi::rupiah. The unit text is put
    // between them as stored.
    return QStringLiteral("Stok: ") + StockUi::qty(barang.value(QStringLiteral("stok"))) + QLatin1Char(' ')
           + barang.value(QStringLiteral("satuan_dasar")).toString() + QStringLiteral("  •  Modal: ")
           + StockUi::rupiah(barang.value(QStringLiteral("harga_modal")));
}

bool CariBarangDialog::memuat() const
{
    return m_barang->isLoading.get();
}

void CariBarangDialog::refresh()
{
    // The same page shows "Memuat..." while the goods list loads and "Barang tidak ditemukan" once
    // it has loaded with no match.
    m_empty->setText(memuat() ? QStringLiteral("Memuat...") : QStringLiteral("Barang tidak ditemukan"));
    m_body->setCurrentWidget(m_filter->rowCount() == 0 ? static_cast<QWidget *>(m_empty) : m_list);
    // A new search starts on its first row.
    m_list->setCurrentIndex(m_filter->rowCount() > 0 ? m_filter->index(0, 0) : QModelIndex());
}
