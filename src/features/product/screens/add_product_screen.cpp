/*
 * Builds the modal dialog for entering a new product: a main section of fields bound to the
 * registered product controller, then three boxes of editable rows (unit tiers, fractional retail
 * prices, member prices) whose data lives in `m_state`. Each row box is emptied and rebuilt whole
 * from `m_state` whenever a row is added or removed, or when the set of unit names changes, so the
 * widgets always mirror the lists index by index. Changes to the base unit or a tier's name
 * rebuild the member-price rows, because their unit dropdown is derived from those names. Saving
 * runs as a coroutine that closes the dialog only if it still exists.
 */
#include "features/product/screens/add_product_screen.h"

#include "features/product/controllers/product_controller.h"
#include "features/product/screens/product_ui.h"
#include "features/scanner/screens/barcode_scanner_screen.h"
#include "platform/registry.h"
#include "ui/currency_line_edit.h"
#include "ui/icons.h"

#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

AddProductScreen::Scanner &scanner()
{
    // A function-local static, so one scanner is shared by every screen; it opens the barcode
    // scanner screen unless setScanner has replaced it.
    static AddProductScreen::Scanner s = [](QWidget *parent, std::function<void(std::optional<QString>)> done) {
        BarcodeScannerScreen::open(parent, std::move(done));
    };
    return s;
}

const QString kFieldStyle = QStringLiteral("QLineEdit { border: 1px solid #BDBDBD; border-radius: 8px; padding: 8px; "
                                           "background: white; } QLineEdit:focus { border: 2px solid %1; }");

// Takes every item out of the layout. Widgets are hidden and unparented at once, so they leave the
// screen and `findChildren` straight away. They are deleted only later because the widget may be
// the one whose signal is running, such as a row's bin button.
void clearLayout(QLayout *lay)
{
    while (QLayoutItem *item = lay->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
}

// Wraps a field in a small grey caption above it; the wrapper, not the field, goes into the
// caller's layout.
QWidget *labelled(const QString &label, QWidget *field, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *lay = new QVBoxLayout(box);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(4);
    lay->addWidget(ProductUi::label(label, box, QStringLiteral("color: #616161; font-size: 12px;")));
    lay->addWidget(field);
    return box;
}

// Gives every row's delete button the same icon, colour, object name and tooltip, so one row's bin
// looks like every other's.
QToolButton *binButton(QWidget *parent)
{
    auto *b = ProductUi::iconButton(QStringLiteral("delete"), QColor(QStringLiteral("#E53935")),
                                    QStringLiteral("hapusBaris"), parent, 22);
    b->setToolTip(QStringLiteral("Hapus"));
    return b;
}

} // namespace

void AddProductScreen::setScanner(Scanner s)
{
    // Passing an empty function restores the default scanner instead of leaving a call that would
    // throw.
    scanner() = s ? std::move(s) : [](QWidget *parent, std::function<void(std::optional<QString>)> done) {
        BarcodeScannerScreen::open(parent, std::move(done));
    };
}

AddProductScreen::AddProductScreen(QWidget *parent)
    : QDialog(parent), m_controller(Registry::put<ProductController>()), m_state(m_controller)
{
    setObjectName(QStringLiteral("AddProductScreen"));
    setWindowTitle(QStringLiteral("Tambah Barang"));
    setModal(true);
    // The height is 85% of the usable screen height: 1000 px available gives 850. Without a parent
    // it uses the primary screen; with no screen at all it falls back to 700.
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const int height = screen ? int(screen->availableGeometry().height() * 0.85) : 700;
    resize(650, height);
    setStyleSheet(QStringLiteral("QDialog#AddProductScreen { background: white; border-radius: 16px; }"));

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(buildTitleBar());

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *form = new QVBoxLayout(content);
    form->setContentsMargins(20, 16, 20, 20);
    form->setSpacing(14);
    form->addWidget(buildMainSection());
    // Adding a tier also rebuilds the member-price rows, since their unit choices come from the
    // tier names.
    form->addWidget(buildBox(QStringLiteral("2A. Satuan Bertingkat"), QStringLiteral("tambahSatuan"), m_satuanRows,
                             [this] {
                                 m_state.tambahSatuan();
                                 rebuildSatuan();
                                 rebuildKhusus();
                             }));
    form->addWidget(buildBox(QStringLiteral("2B. Ecer Pecahan (Cth: 0.5 Kg)"), QStringLiteral("tambahQty"), m_qtyRows,
                             [this] {
                                 m_state.tambahQty();
                                 rebuildQty();
                             }));
    form->addWidget(buildBox(QStringLiteral("3. Harga Khusus Member"), QStringLiteral("tambahKhusus"), m_khususRows,
                             [this] {
                                 m_state.tambahKhusus();
                                 rebuildKhusus();
                             }));
    // Built after the scroll content, so the save button sits in the footer outside the scroll
    // area.
    m_simpan = new QPushButton(QStringLiteral("SIMPAN BARANG"), this);
    m_simpan->setObjectName(QStringLiteral("simpanButton"));
    m_simpan->setFixedHeight(50);
    m_simpan->setCursor(Qt::PointingHandCursor);
    m_simpan->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                                           " font-weight: bold; font-size: 15px; }"
                                           "QPushButton:disabled { background: #DEDEDE; }")
                                .arg(ProductUi::primer().name()));
    connect(m_simpan, &QPushButton::clicked, this, &AddProductScreen::simpan);
    form->addStretch();
    scroll->setWidget(content);
    lay->addWidget(scroll, 1);
    // The main action stays in view below the form, however long the form grows.
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(20, 10, 20, 16);
    footer->addWidget(m_simpan);
    lay->addLayout(footer);

    // Needs the three row layouts that buildBox has just set through its reference parameter.
    rebuildSatuan();
    rebuildQty();
    rebuildKhusus();
    // With auto-default off on every push button that exists here, pressing Enter cannot click
    // one; keyPressEvent moves focus instead.
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setAutoDefault(false);
}

void AddProductScreen::keyPressEvent(QKeyEvent *ev)
{
    // Enter moves to the next field rather than letting QDialog accept or press a default button.
    // A held key's repeats are ignored, so the focus does not race through the form. The event is
    // accepted either way so QDialog never sees it.
    if (ev->key() == Qt::Key_Return || ev->key() == Qt::Key_Enter) {
        if (!ev->isAutoRepeat())
            focusNextChild();
        ev->accept();
        return;
    }
    QDialog::keyPressEvent(ev);
}

QWidget *AddProductScreen::buildTitleBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("addTitleBar"));
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setStyleSheet(QStringLiteral("QWidget#addTitleBar { background: %1; }").arg(ProductUi::primer().name()));
    bar->setFixedHeight(56);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(20, 0, 8, 0);
    row->addWidget(ProductUi::label(QStringLiteral("Tambah Barang"), bar,
                                    QStringLiteral("color: white; font-size: 18px; font-weight: bold;")),
                   1);
    auto *close = ProductUi::iconButton(QStringLiteral("close"), Qt::white, QStringLiteral("closeButton"), bar);
    connect(close, &QToolButton::clicked, this, &QDialog::reject);
    row->addWidget(close);
    return bar;
}

QLineEdit *AddProductScreen::textField(const QString &label, const QString &icon, const QString &objectName,
                                       Rx<QString> &bound, bool isCurrency, bool isNumber, QWidget *parent,
                                       QWidget **boxOut)
{
    // Money fields get the currency editor; only plain number fields get the digits validator, and
    // `[0-9]*` still allows an empty field.
    QLineEdit *e = isCurrency ? new CurrencyLineEdit(parent) : new QLineEdit(parent);
    e->setObjectName(objectName);
    e->setStyleSheet(kFieldStyle.arg(ProductUi::primer().name()));
    e->setText(bound.get());
    if (!icon.isEmpty())
        e->addAction(Icons::icon(icon, QColor(QStringLiteral("#9E9E9E")), 20), QLineEdit::LeadingPosition);
    if (!isCurrency && isNumber) {
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
        e->setInputMethodHints(Qt::ImhDigitsOnly);
    }
    // textChanged, not textEdited: money fields regroup inside their own edit handler.
    connect(e, &QLineEdit::textChanged, this, [&bound, e] { bound.set(e->text()); });
    *boxOut = labelled(label, e, parent);
    return e;
}

QWidget *AddProductScreen::buildMainSection()
{
    auto *w = new QWidget(this);
    auto *lay = new QVBoxLayout(w);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(12);
    lay->addWidget(ProductUi::label(QStringLiteral("1. Informasi Utama & Harga Dasar"), w,
                                    QStringLiteral("font-weight: bold; font-size: 15px; color: #424242;")));
    ProductController &c = *m_controller;
    QWidget *box = nullptr;

    // Kept in `m_kode` so a scan result can be written into it later; that setText also updates
    // `kodeCtrl` through the binding.
    m_kode = textField(QStringLiteral("Barcode / Kode Item (Opsional)"), QStringLiteral("qr_code_scanner"),
                       QStringLiteral("kodeField"), c.kodeCtrl, false, false, w, &box);
    QAction *camera = m_kode->addAction(Icons::icon(QStringLiteral("photo_camera"), ProductUi::primer(), 22),
                                        QLineEdit::TrailingPosition);
    camera->setObjectName(QStringLiteral("scanAction"));
    camera->setToolTip(QStringLiteral("Scan Barcode"));
    connect(camera, &QAction::triggered, this, &AddProductScreen::scan);
    lay->addWidget(box);

    QLineEdit *nama = textField(QStringLiteral("Nama Barang *"), QStringLiteral("inventory_2"),
                                QStringLiteral("namaField"), c.namaCtrl, false, false, w, &box);
    nama->setInputMethodHints(Qt::ImhNoPredictiveText);
    lay->addWidget(box);

    auto *pair = new QHBoxLayout;
    pair->setSpacing(12);
    textField(QStringLiteral("Kategori"), QStringLiteral("category"), QStringLiteral("kategoriField"), c.kategoriCtrl,
              false, false, w, &box);
    pair->addWidget(box);
    QLineEdit *satuan = textField(QStringLiteral("Satuan Dasar *"), QStringLiteral("straighten"),
                                  QStringLiteral("satuanField"), c.satuanCtrl, false, false, w, &box);
    // Connected after textField has set the initial text, so no rebuild of the member-price rows
    // runs while the constructor is still building the section above them.
    connect(satuan, &QLineEdit::textChanged, this, &AddProductScreen::rebuildKhusus);
    pair->addWidget(box);
    lay->addLayout(pair);

    auto *prices = new QHBoxLayout;
    prices->setSpacing(12);
    textField(QStringLiteral("Harga Modal (Rp)"), QStringLiteral("payments"), QStringLiteral("hargaModalField"),
              c.hargaModalCtrl, true, false, w, &box);
    prices->addWidget(box);
    textField(QStringLiteral("Harga Jual Ecer (Rp) *"), QStringLiteral("sell"), QStringLiteral("hargaJualField"),
              c.hargaJualEcerCtrl, true, false, w, &box);
    prices->addWidget(box);
    lay->addLayout(prices);

    textField(QStringLiteral("Stok Awal"), QStringLiteral("warehouse"), QStringLiteral("stokField"), c.stokCtrl, false,
              true, w, &box);
    lay->addWidget(box);
    return w;
}

// `rows` is an out parameter: the caller's member is pointed at the new row layout, which the
// rebuild methods fill. The object name labels the add button, and with the "Box" suffix it labels
// the frame. The style selector names the frame alone, so its border is not passed to the widgets
// inside.
QWidget *AddProductScreen::buildBox(const QString &title, const QString &objectName, QVBoxLayout *&rows,
                                    const std::function<void()> &onAdd)
{
    auto *box = new QFrame(this);
    box->setObjectName(objectName + QStringLiteral("Box"));
    box->setStyleSheet(QStringLiteral("QFrame#%1Box { border: 1px solid #E0E0E0; border-radius: 10px; "
                                      "background: #FAFAFA; }")
                           .arg(objectName));
    auto *lay = new QVBoxLayout(box);
    lay->setContentsMargins(12, 10, 12, 12);
    auto *head = new QHBoxLayout;
    head->addWidget(ProductUi::label(title, box, QStringLiteral("font-weight: bold; color: #424242;")), 1);
    auto *add = new QPushButton(Icons::icon(QStringLiteral("add"), ProductUi::primer(), 18), QStringLiteral("Tambah"),
                                box);
    add->setObjectName(objectName);
    add->setCursor(Qt::PointingHandCursor);
    add->setFlat(true);
    connect(add, &QPushButton::clicked, this, onAdd);
    head->addWidget(add);
    lay->addLayout(head);
    rows = new QVBoxLayout;
    rows->setSpacing(8);
    lay->addLayout(rows);
    return box;
}

// Row lambdas capture their index `i`. That holds only because every add or remove rebuilds all
// rows, so widget i always edits item i.
void AddProductScreen::rebuildSatuan()
{
    clearLayout(m_satuanRows);
    QWidget *box = m_satuanRows->parentWidget();
    if (m_state.satuanItems.isEmpty()) {
        m_satuanRows->addWidget(
            ProductUi::label(QStringLiteral("Belum ada satuan bertingkat."), box, QStringLiteral("color: #9E9E9E;")));
        return;
    }
    const QString style = kFieldStyle.arg(ProductUi::primer().name());
    for (int i = 0; i < m_state.satuanItems.size(); ++i) {
        auto *row = new QWidget(box);
        row->setObjectName(QStringLiteral("satuanRow"));
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto *nama = new QLineEdit(m_state.satuanItems[i].namaCtrl, row);
        nama->setObjectName(QStringLiteral("satuanNama"));
        nama->setStyleSheet(style);
        connect(nama, &QLineEdit::textChanged, this, [this, i](const QString &t) {
            // A name edit rebuilds only the member-price rows, not these, so the focused name
            // field stays alive while the user types.
            m_state.satuanItems[i].namaCtrl = t;
            rebuildKhusus();
        });
        h->addWidget(labelled(QStringLiteral("Satuan"), nama, row), 3);
        auto *isi = new QLineEdit(m_state.satuanItems[i].isiCtrl, row);
        isi->setObjectName(QStringLiteral("satuanIsi"));
        isi->setStyleSheet(style);
        isi->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        connect(isi, &QLineEdit::textChanged, this, [this, i](const QString &t) { m_state.satuanItems[i].isiCtrl = t; });
        h->addWidget(labelled(QStringLiteral("Isi"), isi, row), 2);
        auto *harga = new CurrencyLineEdit(m_state.satuanItems[i].hargaCtrl, row);
        harga->setObjectName(QStringLiteral("satuanHarga"));
        harga->setStyleSheet(style);
        connect(harga, &QLineEdit::textChanged, this,
                [this, i, harga] { m_state.satuanItems[i].hargaCtrl = harga->text(); });
        h->addWidget(labelled(QStringLiteral("Harga"), harga, row), 3);
        auto *bin = binButton(row);
        connect(bin, &QToolButton::clicked, this, [this, i] {
            // Removing a tier can orphan a member price's unit, so both boxes are rebuilt; that
            // member row then shows its unit in red.
            m_state.satuanItems.removeAt(i);
            rebuildSatuan();
            rebuildKhusus();
        });
        h->addWidget(bin, 0, Qt::AlignBottom);
        m_satuanRows->addWidget(row);
    }
}

void AddProductScreen::rebuildQty()
{
    clearLayout(m_qtyRows);
    QWidget *box = m_qtyRows->parentWidget();
    // An empty list shows a grey hint instead of rows; the next rebuild clears it like any row.
    if (m_state.qtyItems.isEmpty()) {
        m_qtyRows->addWidget(ProductUi::label(QStringLiteral("Belum ada aturan ecer pecahan khusus."), box,
                                              QStringLiteral("color: #9E9E9E;")));
        return;
    }
    const QString style = kFieldStyle.arg(ProductUi::primer().name());
    for (int i = 0; i < m_state.qtyItems.size(); ++i) {
        auto *row = new QWidget(box);
        row->setObjectName(QStringLiteral("qtyRow"));
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto *qty = new QLineEdit(m_state.qtyItems[i].minQtyCtrl, row);
        qty->setObjectName(QStringLiteral("qtyMin"));
        qty->setStyleSheet(style);
        qty->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        connect(qty, &QLineEdit::textChanged, this, [this, i](const QString &t) { m_state.qtyItems[i].minQtyCtrl = t; });
        h->addWidget(labelled(QStringLiteral("Min Qty"), qty, row), 1);
        auto *harga = new CurrencyLineEdit(m_state.qtyItems[i].hargaCtrl, row);
        harga->setObjectName(QStringLiteral("qtyHarga"));
        harga->setStyleSheet(style);
        connect(harga, &QLineEdit::textChanged, this, [this, i, harga] { m_state.qtyItems[i].hargaCtrl = harga->text(); });
        h->addWidget(labelled(QStringLiteral("Harga Jual"), harga, row), 1);
        auto *bin = binButton(row);
        connect(bin, &QToolButton::clicked, this, [this, i] {
            // Rebuilds so the remaining rows get fresh indices; for example, deleting row 0 of
            // three makes the old row 1 the new row 0.
            m_state.qtyItems.removeAt(i);
            rebuildQty();
        });
        h->addWidget(bin, 0, Qt::AlignBottom);
        m_qtyRows->addWidget(row);
    }
}

void AddProductScreen::rebuildKhusus()
{
    clearLayout(m_khususRows);
    QWidget *box = m_khususRows->parentWidget();
    if (m_state.khususItems.isEmpty()) {
        m_khususRows->addWidget(ProductUi::label(QStringLiteral("Belum ada harga khusus warung/grosir."), box,
                                                 QStringLiteral("color: #9E9E9E;")));
        return;
    }
    // Computed once per rebuild. Each row's saved unit is compared after trimming and
    // upper-casing, so " dus" matches "DUS".
    const QStringList choices = m_state.getDropdownSatuan();
    const QString style = kFieldStyle.arg(ProductUi::primer().name());
    for (int i = 0; i < m_state.khususItems.size(); ++i) {
        const AddKhususItem &item = m_state.khususItems[i];
        auto *row = new QWidget(box);
        row->setObjectName(QStringLiteral("khususRow"));
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto *unit = new QComboBox(row);
        unit->setObjectName(QStringLiteral("khususSatuan"));
        unit->addItems(choices);
        const QString mine = item.satuan.trimmed().toUpper();
        // A member price whose unit no longer exists is kept as an extra red entry, not switched
        // to another unit.
        if (!choices.contains(mine)) {
            // Its unit is gone: shown in red and refused at the save rather than moved.
            unit->addItem(mine);
            unit->setItemData(unit->count() - 1, QColor(QStringLiteral("#E53935")), Qt::ForegroundRole);
            unit->setStyleSheet(QStringLiteral("QComboBox { color: #E53935; }"));
        }
        unit->setCurrentText(mine);
        // `activated` fires only on a user choice, so the setCurrentText above does not write
        // back. The rebuild drops the red entry once a valid unit is picked.
        connect(unit, &QComboBox::activated, this, [this, i, unit](int index) {
            m_state.khususItems[i].satuan = unit->itemText(index);
            rebuildKhusus();
        });
        h->addWidget(labelled(QStringLiteral("Satuan"), unit, row), 1);
        auto *tipe = new QComboBox(row);
        tipe->setObjectName(QStringLiteral("khususTipe"));
        tipe->addItems({QStringLiteral("WARUNG"), QStringLiteral("GROSIR")});
        // Only the two listed customer types can be chosen; a choice is stored only through
        // `activated` below.
        tipe->setCurrentText(item.tipePelanggan);
        connect(tipe, &QComboBox::activated, this, [this, i, tipe](int index) {
            m_state.khususItems[i].tipePelanggan = tipe->itemText(index);
        });
        h->addWidget(labelled(QStringLiteral("Tipe"), tipe, row), 1);
        auto *harga = new CurrencyLineEdit(item.hargaCtrl, row);
        harga->setObjectName(QStringLiteral("khususHarga"));
        harga->setStyleSheet(style);
        connect(harga, &QLineEdit::textChanged, this,
                [this, i, harga] { m_state.khususItems[i].hargaCtrl = harga->text(); });
        h->addWidget(labelled(QStringLiteral("Harga"), harga, row), 1);
        auto *bin = binButton(row);
        // Removes the member price at this row's captured index, then rebuilds so the remaining
        // rows are numbered afresh.
        connect(bin, &QToolButton::clicked, this, [this, i] {
            m_state.khususItems.removeAt(i);
            rebuildKhusus();
        });
        h->addWidget(bin, 0, Qt::AlignBottom);
        m_khususRows->addWidget(row);
    }
}

void AddProductScreen::scan()
{
    // The guarded pointer lets the callback do nothing if the dialog was closed before the scanner
    // answered; a cancelled (empty optional) or empty code leaves the field unchanged.
    QPointer<AddProductScreen> self(this);
    scanner()(this, [self](std::optional<QString> code) {
        if (self && code && !code->isEmpty())
            self->m_kode->setText(*code);
    });
}

void AddProductScreen::simpan()
{
    // Starts the save without waiting for it, so the click handler returns at once; the returned
    // task is not kept.
    [[maybe_unused]] const auto simpan = simpanLatar();
}

QCoro::Task<> AddProductScreen::simpanLatar()
{
    // A second click while a save is still running starts nothing.
    if (m_state.isSaving())
        co_return;
    const QPointer<AddProductScreen> self(this);
    m_simpan->setEnabled(false);
    // Given to the save so it can close the dialog. It checks `self` first, because the dialog may
    // be gone by the time the save ends.
    const std::function<void()> tutup = [self] {
        if (self)
            self->accept();
    };
    const bool saved = co_await m_state.simpan(tutup);
    // On success the button stays disabled while the dialog closes; it is enabled again only when
    // the save failed and the dialog still exists.
    if (self && !saved)
        m_simpan->setEnabled(true);
}
