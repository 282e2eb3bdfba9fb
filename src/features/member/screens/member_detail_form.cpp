/*
 * Builds the detail panel for one customer and switches it between a read-only view and an edit
 * mode. The layout has a coloured header, a scrolling body (figure card, profile entries, limit
 * entries) and a bottom bar of buttons. Entries read and write the controller's reactive fields,
 * and controller signals refresh the figures and the read-only copies. Saving awaits the
 * controller, and the panel returns to view mode depending on the outcome. Every build step must
 * run before the constructor's closing refresh calls, because those calls touch the widgets it
 * creates.
 */
#include "features/member/screens/member_detail_form.h"

#include "core/money/money.h"
#include "features/member/controllers/limit_formatter.h"
#include "features/member/controllers/member_controller.h"
#include "features/member/screens/limit_line_edit.h"
#include "features/member/screens/member_ui.h"
#include "features/product/screens/product_ui.h"
#include "platform/registry.h"
#include "ui/theme_controller.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Bold grey caption used above the profile and authority sections.
QLabel *sectionTitle(const QString &text, QWidget *parent)
{
    return ProductUi::label(text, parent, QStringLiteral("font-weight: bold; font-size: 14px; color: #424242;"));
}
} // namespace

// The widgets are built top to bottom first. The signals are connected only after that, because
// refreshFigures, refreshViewFields and applyColours dereference the label, entry and button
// pointers the build steps assign.
MemberDetailForm::MemberDetailForm(MemberController *controller, const QVariantMap &member, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_member(member)
{
    setObjectName(QStringLiteral("MemberDetailForm"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(buildHeader());

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(16);
    col->addWidget(buildFigures(content));
    col->addWidget(buildProfile(content));
    col->addWidget(buildAuthority(content));
    col->addStretch();
    scroll->setWidget(content);
    lay->addWidget(scroll, 1);
    lay->addWidget(buildBottomBar());

    // The all-time total is read from the controller, so it is the one figure that follows this
    // signal. Points and credit come from m_member and change only through setMember.
    connect(&m_controller->totalBelanja, &RxSignal::changed, this, &MemberDetailForm::refreshFigures);
    // The read-only copies of category and limit mirror the controller's form, so they are redrawn
    // whenever either value changes.
    connect(&m_controller->kategori, &RxSignal::changed, this, &MemberDetailForm::refreshViewFields);
    connect(&m_controller->limitKasbon, &RxSignal::changed, this, &MemberDetailForm::refreshViewFields);
    // Without a registered ThemeController the colours are applied once and never change.
    if (auto *theme = Registry::find<ThemeController>())
        connect(theme, &ThemeController::themeChanged, this, &MemberDetailForm::applyColours);
    applyColours();
    refreshFigures();
    // Starts in view mode. This also fills the read-only category and limit copies for the first
    // time.
    setEditing(false);
}

QWidget *MemberDetailForm::buildHeader()
{
    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("detailHeader"));
    m_header->setAttribute(Qt::WA_StyledBackground, true);
    m_header->setFixedHeight(52);
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(16, 0, 8, 0);
    m_title =
        ProductUi::label(QString(), m_header, QStringLiteral("color: white; font-size: 16px; font-weight: bold;"));
    m_title->setObjectName(QStringLiteral("detailTitle"));
    row->addWidget(m_title, 1);
    m_close = ProductUi::iconButton(QStringLiteral("close"), Qt::white, QStringLiteral("closeButton"), m_header);
    // Clearing the selection is all the close button does. MemberRightPanel reacts to the empty
    // selection by dropping this form and showing its placeholder.
    connect(m_close, &QToolButton::clicked, m_controller, &MemberController::clearSelection);
    row->addWidget(m_close);
    return m_header;
}

QWidget *MemberDetailForm::buildFigures(QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("figuresCard"));
    card->setStyleSheet(QStringLiteral("QFrame#figuresCard { background: #F5F5F5; border-radius: 10px; }"));
    auto *grid = new QGridLayout(card);
    grid->setContentsMargins(14, 12, 14, 12);
    grid->setVerticalSpacing(8);
    // Helper lambda that adds one caption/value pair in a grid row. It writes the new value label
    // through the pointer reference, which is how m_total, m_poin and m_kasbon get assigned.
    auto addFigure = [&](int row, const QString &caption, QLabel *&value, const QString &colour) {
        grid->addWidget(ProductUi::label(caption, card, QStringLiteral("color: #616161;")), row, 0);
        value = ProductUi::label(QString(), card, QStringLiteral("font-weight: bold; color: %1;").arg(colour));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(value, row, 1);
    };
    // Rows 0 to 2 give total, points and credit top to bottom. The object names are set only after
    // the lambda has assigned the pointers.
    addFigure(0, QStringLiteral("Total Belanja (All Time)"), m_total, QStringLiteral("#2E7D32"));
    addFigure(1, QStringLiteral("Poin Reward"), m_poin, QStringLiteral("#424242"));
    addFigure(2, QStringLiteral("Sisa Hutang / Kasbon"), m_kasbon, QStringLiteral("#D32F2F"));
    m_total->setObjectName(QStringLiteral("totalBelanja"));
    m_poin->setObjectName(QStringLiteral("poinReward"));
    m_kasbon->setObjectName(QStringLiteral("sisaKasbon"));
    return card;
}

QWidget *MemberDetailForm::buildProfile(QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    col->addWidget(sectionTitle(QStringLiteral("Data Profil"), box));
    m_nama = new QLineEdit(box);
    m_nama->setObjectName(QStringLiteral("namaField"));
    MemberUi::bind(m_nama, m_controller->nama);
    col->addWidget(MemberUi::labelled(QStringLiteral("Nama Lengkap"), m_nama, box));
    m_noWa = new QLineEdit(box);
    m_noWa->setObjectName(QStringLiteral("noWaField"));
    // Hints that only dialable characters are wanted, so input methods can offer a phone keypad.
    m_noWa->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    MemberUi::bind(m_noWa, m_controller->noWa);
    col->addWidget(MemberUi::labelled(QStringLiteral("Nomor WhatsApp"), m_noWa, box));
    m_alamat = new QPlainTextEdit(box);
    m_alamat->setObjectName(QStringLiteral("alamatField"));
    // Tab moves focus to the next entry instead of inserting a tab into the address.
    m_alamat->setTabChangesFocus(true);
    // Makes the box two lines tall plus 20 px of padding; with a line spacing of 16 px that is 52
    // px.
    m_alamat->setFixedHeight(m_alamat->fontMetrics().lineSpacing() * 2 + 20);
    MemberUi::bind(m_alamat, m_controller->alamat);
    col->addWidget(MemberUi::labelled(QStringLiteral("Alamat Domisili"), m_alamat, box));
    return box;
}

QWidget *MemberDetailForm::buildAuthority(QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    col->addWidget(sectionTitle(QStringLiteral("Otoritas Sistem (Level & Limit)"), box));
    auto *row = new QHBoxLayout;
    row->setSpacing(10);

    // Page 0 holds the read-only text copy and page 1 holds the editable combo. setEditing picks
    // the page, so only one of the two shows at a time.
    m_kategoriSlot = new QStackedWidget(box);
    m_kategoriView = new QLineEdit(m_kategoriSlot);
    m_kategoriView->setObjectName(QStringLiteral("kategoriView"));
    m_kategoriView->setReadOnly(true);
    m_kategoriView->setStyleSheet(MemberUi::entryStyle(true));
    m_kategori = new QComboBox(m_kategoriSlot);
    m_kategori->setObjectName(QStringLiteral("kategoriField"));
    MemberUi::bind(m_kategori, m_controller->kategori);
    m_kategoriSlot->addWidget(MemberUi::labelled(QStringLiteral("Kategori Harga"), m_kategoriView, m_kategoriSlot));
    m_kategoriSlot->addWidget(MemberUi::labelled(QStringLiteral("Kategori Harga"), m_kategori, m_kategoriSlot));
    row->addWidget(m_kategoriSlot, 1);

    m_limitSlot = new QStackedWidget(box);
    m_limitView = new QLineEdit(m_limitSlot);
    m_limitView->setObjectName(QStringLiteral("limitView"));
    m_limitView->setReadOnly(true);
    m_limitView->setStyleSheet(MemberUi::entryStyle(true));
    // The editable limit uses LimitLineEdit, and its label gains "(Rp)" only on the edit page.
    m_limit = new LimitLineEdit(m_limitSlot);
    m_limit->setObjectName(QStringLiteral("limitField"));
    // The placeholder spells out the two special limit values, -1 and 0.
    m_limit->setPlaceholderText(QStringLiteral("-1 = Bebas, 0 = Dilarang"));
    MemberUi::bind(m_limit, m_controller->limitKasbon);
    m_limitSlot->addWidget(MemberUi::labelled(QStringLiteral("Limit Kasbon"), m_limitView, m_limitSlot));
    m_limitSlot->addWidget(MemberUi::labelled(QStringLiteral("Limit Kasbon (Rp)"), m_limit, m_limitSlot));
    row->addWidget(m_limitSlot, 1);
    col->addLayout(row);
    return box;
}

QWidget *MemberDetailForm::buildBottomBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("detailBottomBar"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 10, 16, 12);
    m_edit = new QPushButton(QStringLiteral("Edit Profil"), bar);
    m_edit->setObjectName(QStringLiteral("editButton"));
    m_batal = new QPushButton(QStringLiteral("Batal"), bar);
    m_batal->setObjectName(QStringLiteral("batalButton"));
    m_simpan = new QPushButton(QStringLiteral("Simpan"), bar);
    m_simpan->setObjectName(QStringLiteral("simpanButton"));
    // All three buttons get the same stretch. setEditing shows either Edit alone or Batal with
    // Simpan, so the visible ones share the row equally.
    for (QPushButton *b : {m_edit, m_batal, m_simpan}) {
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumHeight(40);
        row->addWidget(b, 1);
    }
    connect(m_edit, &QPushButton::clicked, this, [this] { setEditing(true); });
    // Batal leaves edit mode and reselects the stored row so the controller's form is refilled
    // with its saved values. The row is copied first so the argument stays independent of
    // m_member, which setMember overwrites if the selection signal comes back to this form.
    connect(m_batal, &QPushButton::clicked, this, [this] {
        setEditing(false);
        const QVariantMap row = m_member;
        m_controller->selectMember(row);
    });
    // The returned task is not awaited here; the save carries on after the click handler returns.
    connect(m_simpan, &QPushButton::clicked, this, [this] { simpan(); });
    // While the edit is written the buttons wait, so a second click stores nothing twice.
    connect(&m_controller->menyimpan, &RxSignal::changed, m_simpan, [this] {
        // While menyimpan is true both Simpan and Batal are disabled; they are enabled again once
        // it turns false.
        m_simpan->setEnabled(!m_controller->menyimpan.get());
        m_batal->setEnabled(!m_controller->menyimpan.get());
    });
    return bar;
}

// Only the figures depend on the row. The entries belong to the controller's form and are not
// touched here.
void MemberDetailForm::setMember(const QVariantMap &member)
{
    m_member = member;
    refreshFigures();
}

// Flips every part of the panel to one mode: title, read-only state and style of the text entries,
// the page of both stacked slots, and which buttons are visible.
void MemberDetailForm::setEditing(bool editing)
{
    m_isEditing = editing;
    m_title->setText(editing ? QStringLiteral("Edit Profil Member") : QStringLiteral("Detail & Finansial"));
    for (QLineEdit *e : {m_nama, m_noWa}) {
        e->setReadOnly(!editing);
        e->setStyleSheet(MemberUi::entryStyle(!editing));
    }
    m_alamat->setReadOnly(!editing);
    m_alamat->setStyleSheet(MemberUi::entryStyle(!editing));
    // Index 1 is the editor page and index 0 the read-only page, matching the order used in
    // buildAuthority.
    m_kategoriSlot->setCurrentIndex(editing ? 1 : 0);
    m_limitSlot->setCurrentIndex(editing ? 1 : 0);
    m_edit->setVisible(!editing);
    m_batal->setVisible(editing);
    m_simpan->setVisible(editing);
    // Refreshes the read-only copies so leaving edit mode shows the controller's current category
    // and limit.
    refreshViewFields();
    // Focus goes to the name entry only when entering edit mode.
    if (editing)
        m_nama->setFocus(Qt::OtherFocusReason);
}

void MemberDetailForm::refreshFigures()
{
    // The total comes from the controller, while points and credit are derived from the stored
    // row.
    m_total->setText(Money::formatRupiah(m_controller->totalBelanja.get()));
    m_poin->setText(QString::number(MemberController::poinDari(m_member)) + QStringLiteral(" Poin"));
    m_kasbon->setText(Money::formatRupiah(MemberController::kasbonDari(m_member)));
}

void MemberDetailForm::refreshViewFields()
{
    // The category is shown upper-cased, so "retail" reads "RETAIL".
    m_kategoriView->setText(m_controller->kategori.get().toUpper());
    m_limitView->setText(LimitFormatter::tampilan(m_controller->limitKasbon.get()));
}

void MemberDetailForm::applyColours()
{
    // name() gives the primary colour as "#rrggbb" text for the stylesheet.
    m_header->setStyleSheet(QStringLiteral("QWidget#detailHeader { background: %1; }").arg(ProductUi::primer().name()));
    m_edit->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                         "border-radius: 8px; font-weight: bold; }")
                              .arg(ProductUi::primer().name()));
    // Simpan copies Edit's sheet so both share the primary colour. This works only because Edit's
    // sheet is set on the line before.
    m_simpan->setStyleSheet(m_edit->styleSheet());
}

// Asks the controller to save the form, then decides whether to leave edit mode.
QCoro::Task<> MemberDetailForm::simpan()
{
    // Guarded pointers are needed because the right panel can delete this form, or the controller
    // can go away, while the save is awaited.
    const QPointer<MemberDetailForm> self(this);
    const QPointer<MemberController> controller(m_controller);
    const bool tersimpan = co_await m_controller->updateMemberDariPanel();
    // A write that failed keeps the panel editing what was typed, to be saved again.
    if (self && (tersimpan || !controller || !controller->gagalMenulis()))
        self->setEditing(false);
}
