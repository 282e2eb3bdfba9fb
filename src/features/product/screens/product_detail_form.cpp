/*
 * Shows one product's fields, tiered units and member special prices in a panel, first read-only
 * and then editable after Edit. Every text field copies its text into the matching string in
 * m_state on each keystroke, so m_state is what save, cancel and each rebuild read from. A
 * structural change (adding or removing a row, choosing in a drop-down, switching mode, loading
 * finishing) discards the whole content widget and builds it again from m_state. muatUlang
 * refreshes only field texts when nothing structural moved. Saving first asks about each
 * conflicting price rule, one dialog at a time, then writes through m_state, with a flag that lets
 * only one save run at once.
 */
#include "features/product/screens/product_detail_form.h"

#include "features/product/controllers/product_controller.h"
#include "features/product/screens/aturan_bentrok_dialog.h"
#include "features/product/screens/product_ui.h"
#include "platform/dialogs.h"
#include "platform/registry.h"
#include "ui/currency_line_edit.h"
#include "ui/icons.h"

#include <QComboBox>
#include <QCoroSignal>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QGridLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Read-only fields get a grey background so the two modes look different; the focus border uses
// the primary colour.
QString fieldStyle(bool writable)
{
    return QStringLiteral("QLineEdit { border: 1px solid #BDBDBD; border-radius: 6px; padding: 5px 6px; "
                          "font-size: 13pt; background: %1; } QLineEdit:focus { border: 2px solid %2; }")
        .arg(writable ? QStringLiteral("white") : QStringLiteral("#EEEEEE"), ProductUi::primer().name());
}

// Stacks a caption above a field in a margin-free widget, giving every field the same
// label-over-input look.
QWidget *labelled(const QString &label, QWidget *field, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *lay = new QVBoxLayout(box);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(3);
    lay->addWidget(ProductUi::label(label, box, QStringLiteral("font-size: 13pt; color: #616161;")));
    lay->addWidget(field);
    return box;
}

QToolButton *binButton(QWidget *parent)
{
    auto *b = ProductUi::iconButton(QStringLiteral("delete"), QColor(QStringLiteral("#E53935")),
                                    QStringLiteral("hapusBaris"), parent, 18);
    b->setToolTip(QStringLiteral("Hapus"));
    return b;
}

QPushButton *linkButton(const QString &objectName, QWidget *parent, const QColor &color)
{
    auto *b = new QPushButton(QStringLiteral("+ Tambah"), parent);
    b->setObjectName(objectName);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { border: none; color: %1; font-weight: bold; }").arg(color.name()));
    return b;
}

// Room for a price up to 99.999.999 and the "Rp " prefix in the left margin, measured in the
// field's own (style sheet) font.
void fitPrice(QLineEdit *e)
{
    // Polishing first applies the style sheet, so fontMetrics and the prefix margins reflect the
    // 13pt style font rather than the default one.
    e->ensurePolished();
    const QMargins m = e->textMargins();
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("99.999.999")) + m.left() + m.right() + 24);
}

} // namespace

// m_state is constructed with m_controller, which holds the controller only if m_controller is
// declared before m_state in the class, since members initialise in declaration order.
ProductDetailForm::ProductDetailForm(const QVariantMap &barang, QWidget *parent)
    : QWidget(parent), m_controller(Registry::put<ProductController>()), m_state(barang, m_controller)
{
    setObjectName(QStringLiteral("ProductDetailForm"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    // Units and prices come from one local read; until it succeeds the form shows a spinner.
    m_state.loadProductDetails();
    // Whether this first build shows the spinner or the full form depends on m_state.isLoading
    // after the load call.
    rebuild();
}

void ProductDetailForm::muatUlang(const QVariantMap &barang, bool aturanJuga)
{
    // An identical product map needs no work unless aturanJuga asks for the rules to be taken in
    // again.
    if (!aturanJuga && barang == m_state.barang)
        return;
    const bool wasLoading = m_state.isLoading;
    // m_state.muatUlang's result asks for a full rebuild. A rebuild also happens when loading was
    // in progress before or after the call, because the spinner and the form are different widget
    // trees.
    if (m_state.muatUlang(barang) || wasLoading || m_state.isLoading) {
        // The scroll offset is read before the old content goes and set back after.
        // layout()->activate() first gives the new scroll area its size, so the scrollbar range
        // can hold the old value instead of clamping it to zero.
        const QScrollArea *scroll = m_content ? m_content->findChild<QScrollArea *>() : nullptr;
        const int y = scroll ? scroll->verticalScrollBar()->value() : 0;
        rebuild();
        if (auto *now = m_content->findChild<QScrollArea *>()) {
            layout()->activate();
            now->verticalScrollBar()->setValue(y);
        }
        return;
    }
    // Only texts moved (a sale took stock): the fields stay, and with them what the user is
    // typing, the focus, the cursor and the scroll.
    isiUlangKolom();
}

void ProductDetailForm::isiUlangKolom()
{
    // Each entry pairs a field's object name with the m_state string it mirrors. A missing field,
    // or one already showing that text, is skipped, so a field the user is typing in with
    // unchanged text is left alone.
    const std::pair<const char *, const QString *> kolom[] = {
        {"namaField", &m_state.namaCtrl},
        {"kodeField", &m_state.kodeCtrl},
        {"kategoriField", &m_state.kategoriCtrl},
        {"satuanField", &m_state.satuanCtrl},
        {"hargaModalField", &m_state.hargaModalCtrl},
        {"hargaJualField", &m_state.hargaJualEcerCtrl},
        {"stokField", &m_state.stokCtrl},
    };
    for (const auto &[nama, teks] : kolom) {
        auto *e = m_content->findChild<QLineEdit *>(QLatin1String(nama));
        if (!e || e->text() == *teks)
            continue;
        // The cursor is kept, clamped to the new length: a cursor at 7 in a text shortened to 5
        // characters lands at 5.
        const int cursor = e->cursorPosition();
        e->setText(*teks);
        e->setCursorPosition(std::min(cursor, int(teks->size())));
    }
    // m_konflik is null while the spinner shows, so the banner is only updated when the full form
    // exists.
    if (m_konflik) {
        m_konflik->setText(teksKonflik(m_state.aturanBentrok));
        m_konflik->setVisible(m_state.berubahDiTempatLain);
    }
}

// Each entry of the form "X|Y" becomes "harga Y (X)", and anything that does not split into
// exactly two parts is shown as it is. For {"X|Y"} the result is "Data barang ini berubah di
// tempat lain: harga Y (X) juga Anda ubah. ..."; an empty list gives only the first sentence.
QString ProductDetailForm::teksKonflik(const QStringList &aturan)
{
    QString t = QStringLiteral("Data barang ini berubah di tempat lain");
    if (aturan.isEmpty())
        return t;
    QStringList nama;
    for (const QString &k : aturan) {
        const QStringList bagian = k.split(QLatin1Char('|'));
        nama << (bagian.size() == 2 ? QStringLiteral("harga ") + bagian[1] + QStringLiteral(" (") + bagian[0] + QLatin1Char(')')
                                    : k);
    }
    return t + QStringLiteral(": ") + nama.join(QStringLiteral(", "))
           + QStringLiteral(" juga Anda ubah. Simpan memakai isian Anda, Batal mengambil data terbaru.");
}

// Refills one special-price unit drop-down with the form's current unit names and selects the
// item's unit, trimmed and upper-cased. The blocker keeps clear and refill from emitting change
// signals. The style is reset first, so a unit that exists again loses its red.
void ProductDetailForm::isiPilihanSatuan(QComboBox *unit, const KhususItemPopup &item)
{
    const QStringList choices = m_state.getDropdownSatuan();
    const QString mine = item.satuan.trimmed().toUpper();
    const QSignalBlocker diam(unit);
    unit->clear();
    unit->addItems(choices);
    unit->setStyleSheet(QString());
    if (!choices.contains(mine)) {
        // Its unit is gone from the form: shown in red, and the save refuses it rather
        // than moving the price to another unit.
        unit->addItem(mine);
        unit->setItemData(unit->count() - 1, QColor(QStringLiteral("#E53935")), Qt::ForegroundRole);
        unit->setStyleSheet(QStringLiteral("QComboBox { color: #E53935; }"));
    }
    unit->setCurrentText(mine);
}

// Runs on every keystroke in the base unit field and in each tier name. It refreshes the
// drop-downs in place instead of rebuilding, so the field being typed in keeps its focus. The loop
// stops at the shorter of the two lists.
void ProductDetailForm::segarkanPilihanSatuan()
{
    for (int i = 0; i < m_pilihanSatuan.size() && i < m_state.khususItems.size(); ++i)
        if (QComboBox *unit = m_pilihanSatuan[i])
            isiPilihanSatuan(unit, m_state.khususItems[i]);
}

void ProductDetailForm::rebuild()
{
    // Pointers into the old content are cleared first because those widgets are about to go. They
    // are set again only by a full-form build.
    m_konflik = nullptr;
    m_pilihanSatuan.clear();
    if (m_content) {
        // Detached at once (the pressed button may be inside it), deleted once its signal is done.
        layout()->removeWidget(m_content);
        m_content->hide();
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    auto *col = new QVBoxLayout(m_content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    if (m_state.isLoading) {
        auto *bar = new QProgressBar(m_content);
        bar->setObjectName(QStringLiteral("detailLoading"));
        // A range of 0 to 0 turns the progress bar into an endless busy indicator.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setMaximumWidth(120);
        col->addStretch();
        col->addWidget(bar, 0, Qt::AlignCenter);
        col->addStretch();
    } else {
        col->addWidget(buildHeader());
        col->addWidget(buildBody(), 1);
        col->addWidget(buildBottomBar());
    }
    layout()->addWidget(m_content);
}

QWidget *ProductDetailForm::buildHeader()
{
    auto *bar = new QWidget(m_content);
    bar->setObjectName(QStringLiteral("detailHeader"));
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setStyleSheet(QStringLiteral("QWidget#detailHeader { background: %1; }").arg(ProductUi::primer().name()));
    bar->setFixedHeight(48);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(14, 0, 6, 0);
    auto *title = ProductUi::label(m_state.isEditing ? QStringLiteral("Mode Edit") : QStringLiteral("Detail Barang"),
                                   bar, QStringLiteral("color: white; font-weight: bold; font-size: 15px;"));
    title->setObjectName(QStringLiteral("detailTitle"));
    row->addWidget(title, 1);
    auto *close = ProductUi::iconButton(QStringLiteral("close"), Qt::white, QStringLiteral("closeButton"), bar, 18);
    // Close does not touch this form directly; it only clears the controller's selection.
    connect(close, &QToolButton::clicked, this, [this] { m_controller->clearSelection(); });
    row->addWidget(close);
    return bar;
}

QLineEdit *ProductDetailForm::field(const QString &label, QString &target, const QString &objectName, QWidget *parent,
                                    QVBoxLayout *into, bool canEdit, bool isDecimal, bool isRupiah)
{
    // A field is writable only in edit mode and when the caller allows it. The code and stock
    // fields pass canEdit false, so they stay read-only even while editing.
    const bool writable = m_state.isEditing && canEdit;
    QLineEdit *e = nullptr;
    if (isRupiah) {
        auto *money = new CurrencyLineEdit(target, parent);
        money->setPrefix(QStringLiteral("Rp "));
        e = money;
    } else {
        e = new QLineEdit(target, parent);
        if (isDecimal) {
            e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), e));
            e->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        }
    }
    e->setObjectName(objectName);
    e->setReadOnly(!writable);
    e->setStyleSheet(fieldStyle(writable));
    // The currency case is handled after the shared styling, because the style sheet just set
    // changes the font. The prefix is therefore set again and the width refitted in that font.
    if (auto *money = qobject_cast<CurrencyLineEdit *>(e)) {
        // The prefix margin again, now in the style sheet's font.
        e->ensurePolished();
        money->setPrefix(QStringLiteral("Rp "));
        fitPrice(e);
    }
    // Each keystroke copies the text into the bound m_state string. This is how edits reach save
    // and rebuild, with no separate step to collect them.
    connect(e, &QLineEdit::textChanged, this, [&target, e] { target = e->text(); });
    // Rows that lay out their own captions pass a null layout and place the returned field
    // themselves.
    if (into)
        into->addWidget(labelled(label, e, parent));
    return e;
}

QWidget *ProductDetailForm::buildBody()
{
    auto *scroll = new QScrollArea(m_content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget(scroll);
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(14, 12, 14, 12);
    col->setSpacing(10);

    // The conflict banner is always built but shown only while m_state reports a change elsewhere,
    // so isiUlangKolom can update or hide it without a rebuild.
    m_konflik = new QLabel(teksKonflik(m_state.aturanBentrok), body);
    m_konflik->setObjectName(QStringLiteral("konflikBarang"));
    m_konflik->setWordWrap(true);
    m_konflik->setToolTip(QStringLiteral("Isian yang sudah Anda ubah tetap seperti ketikan Anda; Simpan menimpa "
                                         "perubahan itu, Batal mengambil data terbaru."));
    m_konflik->setStyleSheet(QStringLiteral("QLabel { background: #FFF3E0; color: #E65100; border-radius: 6px; "
                                            "padding: 6px 8px; font-weight: bold; }"));
    m_konflik->setVisible(m_state.berubahDiTempatLain);
    col->addWidget(m_konflik);

    field(QStringLiteral("Nama Barang *"), m_state.namaCtrl, QStringLiteral("namaField"), body, col);
    field(QStringLiteral("Kode / Barcode"), m_state.kodeCtrl, QStringLiteral("kodeField"), body, col, false);

    auto *pair = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    auto *right = new QVBoxLayout;
    field(QStringLiteral("Kategori"), m_state.kategoriCtrl, QStringLiteral("kategoriField"), body, left);
    QLineEdit *satuan =
        field(QStringLiteral("Satuan (Cth: PCS)"), m_state.satuanCtrl, QStringLiteral("satuanField"), body, right);
    // Renaming the base unit changes the unit choices of the special prices, so those drop-downs
    // are refreshed in place.
    connect(satuan, &QLineEdit::textChanged, this, &ProductDetailForm::segarkanPilihanSatuan);
    pair->addLayout(left);
    pair->addLayout(right);
    col->addLayout(pair);

    auto *prices = new QHBoxLayout;
    auto *pl = new QVBoxLayout;
    auto *pr = new QVBoxLayout;
    field(QStringLiteral("Harga Modal (Rp)"), m_state.hargaModalCtrl, QStringLiteral("hargaModalField"), body, pl, true,
          false, true);
    field(QStringLiteral("Harga Jual Dasar *"), m_state.hargaJualEcerCtrl, QStringLiteral("hargaJualField"), body, pr,
          true, false, true);
    prices->addLayout(pl);
    prices->addLayout(pr);
    col->addLayout(prices);

    field(QStringLiteral("Stok Saat Ini"), m_state.stokCtrl, QStringLiteral("stokField"), body, col, false);
    col->addWidget(satuanBox(body));
    col->addWidget(khususBox(body));
    col->addStretch();
    scroll->setWidget(body);
    return scroll;
}

QWidget *ProductDetailForm::satuanBox(QWidget *parent)
{
    const QColor primary = ProductUi::primer();
    QColor tint = primary;
    tint.setAlphaF(0.08);
    auto *box = new QFrame(parent);
    box->setObjectName(QStringLiteral("satuanBox"));
    // The background is the primary colour at 8% opacity, written out as rgba components.
    box->setStyleSheet(QStringLiteral("QFrame#satuanBox { background: rgba(%1,%2,%3,0.08); border-radius: 8px; }")
                           .arg(primary.red())
                           .arg(primary.green())
                           .arg(primary.blue()));
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(10, 8, 10, 10);
    auto *head = new QHBoxLayout;
    head->addWidget(ProductUi::label(QStringLiteral("Satuan Bertingkat"), box,
                                     QStringLiteral("font-weight: bold; color: %1;").arg(primary.name())),
                    1);
    // Add and delete controls exist only in edit mode. Each one changes m_state's rows and then
    // rebuilds, because row widgets are created once per build.
    if (m_state.isEditing) {
        auto *add = linkButton(QStringLiteral("tambahSatuan"), box, primary);
        connect(add, &QPushButton::clicked, this, [this] {
            m_state.tambahSatuan();
            rebuild();
        });
        head->addWidget(add);
    }
    col->addLayout(head);
    if (m_state.satuanItems.isEmpty())
        col->addWidget(ProductUi::label(QStringLiteral("- Kosong"), box, QStringLiteral("font-size: 11px; color: #9E9E9E;")));
    for (int i = 0; i < m_state.satuanItems.size(); ++i) {
        auto *row = new QWidget(box);
        row->setObjectName(QStringLiteral("satuanRow"));
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        SatuanItemPopup &item = m_state.satuanItems[i];
        QLineEdit *nama = field({}, item.namaCtrl, QStringLiteral("satuanNama"), row, nullptr);
        // The special prices' unit choices follow the names, without a rebuild while typing.
        connect(nama, &QLineEdit::textChanged, this, &ProductDetailForm::segarkanPilihanSatuan);
        h->addWidget(labelled(QStringLiteral("Satuan"), nama, row), 3);
        h->addWidget(labelled(QStringLiteral("Isi"), field({}, item.isiCtrl, QStringLiteral("satuanIsi"), row, nullptr,
                                                           true, true),
                              row),
                     2);
        h->addWidget(labelled(QStringLiteral("Harga"), field({}, item.hargaCtrl, QStringLiteral("satuanHarga"), row,
                                                             nullptr, true, false, true),
                              row),
                     3);
        if (m_state.isEditing) {
            auto *bin = binButton(row);
            // The captured index stays correct because every removal rebuilds the box and
            // renumbers the rows.
            connect(bin, &QToolButton::clicked, this, [this, i] {
                m_state.hapusSatuan(i);
                rebuild();
            });
            h->addWidget(bin, 0, Qt::AlignBottom);
        }
        col->addWidget(row);
    }
    return box;
}

QWidget *ProductDetailForm::khususBox(QWidget *parent)
{
    const QColor blue(QStringLiteral("#1565C0"));
    auto *box = new QFrame(parent);
    box->setObjectName(QStringLiteral("khususBox"));
    box->setStyleSheet(QStringLiteral("QFrame#khususBox { background: #E3F2FD; border-radius: 8px; }"));
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(10, 8, 10, 10);
    auto *head = new QHBoxLayout;
    head->addWidget(ProductUi::label(QStringLiteral("Harga Khusus Member"), box,
                                     QStringLiteral("font-weight: bold; color: %1;").arg(blue.name())),
                    1);
    if (m_state.isEditing) {
        auto *add = linkButton(QStringLiteral("tambahKhusus"), box, blue);
        connect(add, &QPushButton::clicked, this, [this] {
            m_state.tambahKhusus();
            rebuild();
        });
        head->addWidget(add);
    }
    col->addLayout(head);
    if (m_state.khususItems.isEmpty())
        col->addWidget(ProductUi::label(QStringLiteral("- Kosong"), box, QStringLiteral("font-size: 11px; color: #9E9E9E;")));
    for (int i = 0; i < m_state.khususItems.size(); ++i) {
        KhususItemPopup &item = m_state.khususItems[i];
        auto *row = new QWidget(box);
        row->setObjectName(QStringLiteral("khususRow"));
        auto *grid = new QGridLayout(row);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setVerticalSpacing(6);
        auto *h = new QHBoxLayout;
        h->setSpacing(6);
        auto *unit = new QComboBox(row);
        unit->setObjectName(QStringLiteral("khususSatuan"));
        // Each drop-down is appended to m_pilihanSatuan in row order, so segarkanPilihanSatuan can
        // match it to khususItems by index.
        isiPilihanSatuan(unit, item);
        m_pilihanSatuan << unit;
        unit->setEnabled(m_state.isEditing);
        // activated fires only on a user choice, not on isiPilihanSatuan's refill, so storing the
        // value here cannot loop. The rebuild then redraws the row, dropping the red mark if a
        // valid unit was chosen.
        connect(unit, &QComboBox::activated, this, [this, i, unit](int index) {
            m_state.khususItems[i].satuan = unit->itemText(index);
            rebuild();
        });
        h->addWidget(labelled(QStringLiteral("Satuan"), unit, row), 1);
        auto *tipe = new QComboBox(row);
        tipe->setObjectName(QStringLiteral("khususTipe"));
        tipe->addItems({QStringLiteral("WARUNG"), QStringLiteral("GROSIR")});
        // setCurrentText leaves the first entry selected when tipePelanggan matches neither listed
        // type.
        tipe->setCurrentText(item.tipePelanggan);
        tipe->setEnabled(m_state.isEditing);
        connect(tipe, &QComboBox::activated, this, [this, i, tipe](int index) {
            m_state.khususItems[i].tipePelanggan = tipe->itemText(index);
            rebuild();
        });
        QLineEdit *hargaKhusus =
            field({}, item.hargaCtrl, QStringLiteral("khususHarga"), row, nullptr, true, false, true);
        // The two drop-downs and a whole price do not fit one line of the 350-px panel: the
        // price goes on its own line below them.
        h->addWidget(labelled(QStringLiteral("Tipe"), tipe, row), 1);
        grid->addLayout(h, 0, 0);
        auto *second = new QHBoxLayout;
        second->setSpacing(6);
        second->addWidget(labelled(QStringLiteral("Harga"), hargaKhusus, row), 1);
        if (m_state.isEditing) {
            auto *bin = binButton(row);
            connect(bin, &QToolButton::clicked, this, [this, i] {
                m_state.hapusKhusus(i);
                rebuild();
            });
            second->addWidget(bin, 0, Qt::AlignBottom);
        }
        grid->addLayout(second, 1, 0);
        col->addWidget(row);
    }
    return box;
}

QWidget *ProductDetailForm::buildBottomBar()
{
    auto *bar = new QWidget(m_content);
    bar->setObjectName(QStringLiteral("detailBottomBar"));
    bar->setAttribute(Qt::WA_StyledBackground, true);
    bar->setStyleSheet(QStringLiteral("QWidget#detailBottomBar { background: white; }"));
    auto *shadow = new QGraphicsDropShadowEffect(bar);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, -2);
    shadow->setColor(QColor(0, 0, 0, 40));
    bar->setGraphicsEffect(shadow);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 10, 12, 10);
    const QString primary = ProductUi::primer().name();
    const QString filled = QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                                          " padding: 9px; font-weight: bold; }")
                               .arg(primary);
    // Edit mode offers Batal and Simpan; view mode offers Hapus and Edit Data. The main action is
    // drawn filled in the primary colour in both modes.
    if (m_state.isEditing) {
        auto *batal = new QPushButton(QStringLiteral("Batal"), bar);
        batal->setObjectName(QStringLiteral("batalButton"));
        batal->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid #9E9E9E; border-radius: 8px; padding: 9px; "
                                            "background: white; }"));
        connect(batal, &QPushButton::clicked, this, &ProductDetailForm::batal);
        auto *simpan = new QPushButton(QStringLiteral("Simpan"), bar);
        simpan->setObjectName(QStringLiteral("simpanButton"));
        simpan->setStyleSheet(filled);
        connect(simpan, &QPushButton::clicked, this, &ProductDetailForm::simpan);
        row->addWidget(batal, 1);
        row->addWidget(simpan, 1);
    } else {
        auto *hapus = new QPushButton(Icons::icon(QStringLiteral("delete"), QColor(QStringLiteral("#E53935")), 18),
                                      QStringLiteral("Hapus"), bar);
        hapus->setObjectName(QStringLiteral("hapusButton"));
        hapus->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid #E53935; color: #E53935; border-radius: 8px;"
                                            " padding: 9px; background: white; }"));
        connect(hapus, &QPushButton::clicked, this, &ProductDetailForm::hapus);
        auto *edit = new QPushButton(Icons::icon(QStringLiteral("edit"), Qt::white, 18), QStringLiteral("Edit Data"), bar);
        edit->setObjectName(QStringLiteral("editButton"));
        edit->setStyleSheet(filled);
        connect(edit, &QPushButton::clicked, this, &ProductDetailForm::edit);
        row->addWidget(hapus, 1);
        row->addWidget(edit, 1);
    }
    return bar;
}

void ProductDetailForm::edit()
{
    // Only the mode flag changes; the rebuild makes fields writable and adds the row controls.
    m_state.isEditing = true;
    rebuild();
}

void ProductDetailForm::batal()
{
    // Leaving edit mode discards what was typed: m_state is refilled from the stored product
    // before the rebuild.
    m_state.isEditing = false;
    // Back to the stored product: its fields, then its units and prices.
    m_state.initControllers();
    m_state.loadProductDetails();
    rebuild();
}

void ProductDetailForm::simpan()
{
    // The coroutine is started and its task dropped. simpanLatar checks its QPointer after each
    // await because the form may be destroyed while it waits.
    [[maybe_unused]] const auto simpan = simpanLatar();
}

QCoro::Task<> ProductDetailForm::simpanLatar()
{
    // m_menyimpan refuses a second save while one is waiting on a dialog or the database. It is
    // reset on every path where the form still exists at the end.
    if (m_menyimpan)
        co_return;
    m_menyimpan = true;
    const QPointer<ProductDetailForm> self(this);
    QPointer<QPushButton> tombol = findChild<QPushButton *>(QStringLiteral("simpanButton"));
    if (tombol)
        tombol->setEnabled(false);
    // A rule changed elsewhere while the owner changed it too is written only as he chooses:
    // each one asked in turn; leaving a question writes nothing.
    const bool dijawab = co_await jawabBentrok();
    if (!self)
        co_return;
    if (!dijawab) {
        m_menyimpan = false;
        rebuild(); // the answers given so far show
        co_return;
    }
    tombol = findChild<QPushButton *>(QStringLiteral("simpanButton")); // the form may have been built again
    if (tombol)
        tombol->setEnabled(false);
    // The button is looked up again before the write because answering conflicts may have rebuilt
    // the form.
    const bool tersimpan = co_await m_state.simpanDataKeDB();
    if (!self)
        co_return;
    m_menyimpan = false;
    // On success the form is rebuilt from m_state. On failure the fields stay as typed and the
    // button is enabled again for another try.
    if (tersimpan)
        rebuild();
    else if (tombol)
        tombol->setEnabled(true);
}

// Asks about conflicting rules one at a time. bentrokTerbuka is read again after each answer, and
// the loop ends when it comes back empty. Returns false as soon as a dialog closes without a
// choice or the form is destroyed, and true once every rule has an answer.
QCoro::Task<bool> ProductDetailForm::jawabBentrok()
{
    const QPointer<ProductDetailForm> self(this);
    bool diambil = false;
    for (QList<BentrokAturan> terbuka = m_state.bentrokTerbuka(); !terbuka.isEmpty();
         terbuka = m_state.bentrokTerbuka()) {
        const BentrokAturan b = terbuka.first();
        // On the window, not the form: a rebuild of the panel while it is open leaves it be.
        QPointer<AturanBentrokDialog> dialog = new AturanBentrokDialog(b, window());
        // open() shows the dialog and returns at once. The coroutine resumes on finished, so the
        // event loop keeps running meanwhile.
        dialog->open();
        co_await qCoro(dialog.data(), &QDialog::finished);
        // The dialog is checked again after the await because it may have been destroyed with its
        // parent window.
        const std::optional<AturanBentrokDialog::Pilihan> pilihan =
            dialog ? dialog->pilihan() : std::optional<AturanBentrokDialog::Pilihan>();
        if (dialog)
            dialog->deleteLater();
        if (!self || !pilihan)
            co_return false;
        // Taking the stored value changes m_state, which the widgets do not show until a rebuild;
        // diambil records that one is needed.
        if (*pilihan == AturanBentrokDialog::Pilihan::Tersimpan) {
            m_state.pakaiTersimpan(b);
            diambil = true;
        } else {
            m_state.pakaiMilik(b);
        }
    }
    if (diambil)
        rebuild(); // the stored values the owner took show while the save runs
    co_return true;
}

void ProductDetailForm::hapus()
{
    if (!Dialogs::confirm(QStringLiteral("Hapus Barang?"), QStringLiteral("Data barang ini akan dihapus permanen."),
                          QStringLiteral("Hapus"), QStringLiteral("Batal"), true))
        return;
    // The id and the controller are copied to locals because clearing the selection may remove
    // this form, and the queued call must not touch this.
    const QString id = idBarang();
    ProductController *controller = m_controller;
    // The panel drops this form; the outcome of the delete follows as a snack bar.
    controller->clearSelection();
    // The delete runs on the next event-loop turn, after clearSelection's effects. The controller
    // is the context object, so the call is dropped if the controller no longer exists.
    QTimer::singleShot(0, controller, [controller, id] { controller->deleteBarang(id); });
}
