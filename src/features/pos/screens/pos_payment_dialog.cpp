/*
 * Builds the till's modal payment dialog and formats the amount typed into it. The constructor
 * resets the controller's amount and points. It then lays out the credit, bill, points, amount and
 * change boxes, and ties the widgets to the controller's reactive values in both directions.
 * refresh() redraws every box and button from the controller and from m_diterima, the amount
 * received. Each of the three buttons closes the dialog and then emits aksi with the kind of sale
 * and the repayment. PosCurrencyFormatter groups the amount's digits with dots as the cashier
 * types.
 */
#include "features/pos/screens/pos_payment_dialog.h"

#include "core/money/money.h"
#include "core/util/teks_angka.h"
#include "features/pos/controllers/pos_controller.h"
#include "ui/dialog_fit.h"
#include "ui/icons.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace PosCurrencyFormatter {

// Keeps only the digits and groups them in threes from the right. "1234567" gets dots before index
// 4 and then index 1, giving "1.234.567". "007" gives "7". Text with no digits gives an empty
// string. Digits too long for a qlonglong return the previous text, which undoes that edit.
QString format(const QString &text, const QString &previous)
{
    if (text.isEmpty())
        return text;
    QString digits;
    for (QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    if (digits.isEmpty())
        return QString();
    bool ok = false;
    const qlonglong v = digits.toLongLong(&ok);
    if (!ok)
        return previous;
    QString s = QString::number(v);
    for (int i = int(s.size()) - 3; i > 0; i -= 3)
        s.insert(i, QLatin1Char('.'));
    return s;
}

void attach(QLineEdit *field)
{
    // The last accepted text lives on the heap, is shared by both lambdas and is deleted when the
    // field is destroyed.
    auto *previous = new QString(field->text());
    QObject::connect(field, &QObject::destroyed, [previous] { delete previous; });
    // textEdited fires only for the user's own edits, so text set by code is never reformatted.
    // The cursor goes to the end because added or removed dots would otherwise shift it.
    QObject::connect(field, &QLineEdit::textEdited, field, [field, previous](const QString &t) {
        const QString f = format(t, *previous);
        if (f != t)
            field->setText(f);
        field->setCursorPosition(int(f.size()));
        *previous = f;
    });
    // Keeps previous in step with text set by code as well, so an overflow falls back to what the
    // field last showed.
    QObject::connect(field, &QLineEdit::textChanged, field, [field, previous] { *previous = field->text(); });
}

} // namespace PosCurrencyFormatter

namespace {

// The 500-px panel and, only when the screen is too low for it, the scroll bar beside it: a
// dialog wider than that shows the scroll area's grey down its right edge.
int lebarDialog(QWidget *dialog, QWidget *panel)
{
    // Compares the height the panel's layout needs at its fixed width with the screen area left
    // after the window frame. For example, a need of 900 px against 800 px available adds the
    // style's scroll bar width to the panel width.
    const int need = panel->layout() ? panel->layout()->totalHeightForWidth(panel->width()) : panel->sizeHint().height();
    const int frame = qMax(0, dialog->frameGeometry().height() - dialog->height());
    const bool scrolls = need > DialogFit::availableArea(dialog).height() - frame;
    return panel->width() + (scrolls ? dialog->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, dialog) : 0);
}

using Teks::k;

// A label with its size, boldness and colour set, the colour through the palette. A weight
// replaces the bold setting only when it is above 0.
QLabel *teks(const QString &text, int pt, bool bold, const QColor &color, QWidget *parent, int weight = -1)
{
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPointSize(pt);
    f.setBold(bold);
    if (weight > 0)
        f.setWeight(QFont::Weight(weight));
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

// A rounded box whose style rule is scoped by object name, so its background and border do not
// spread to the labels inside.
QFrame *kotak(QWidget *parent, const QString &bg, const QString &border, const QString &name)
{
    auto *f = new QFrame(parent);
    f->setObjectName(name);
    f->setAttribute(Qt::WA_StyledBackground, true);
    f->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 10px; }")
                         .arg(name, bg, border));
    return f;
}

QPushButton *tombol(const QString &text, const QString &style, QWidget *parent, const QString &name)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    // No default or auto-default button. Enter in the amount field is handled by eventFilter
    // instead, which settles only when the amount covers the bill.
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setMinimumHeight(50);
    b->setStyleSheet(style);
    return b;
}

const QColor kGrey(0x75, 0x75, 0x75);
const QColor kDark(0x21, 0x21, 0x21);
const QColor kRed(0xC6, 0x28, 0x28);
const QColor kOrangeDark(0xE6, 0x51, 0x00);
const QColor kGreenDark(0x1B, 0x5E, 0x20);
const QColor kRedDark(0xB7, 0x1C, 0x1C);

} // namespace

PosPaymentDialog::PosPaymentDialog(PosController *controller, const QColor &primary, QWidget *parent)
    : QDialog(parent), m_c(controller), m_primary(primary)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Selesaikan Pembayaran"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    // Every opening starts from an empty amount, no points, and the stored point rule.
    m_c->bayarController.set(QString());
    m_c->pakaiPoin.set(false);
    m_c->poinDitukarController.set(QString());
    m_c->loadPengaturanPoin();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *panel = new QWidget(scroll);
    panel->setObjectName(QStringLiteral("panelBayar"));
    panel->setAttribute(Qt::WA_StyledBackground, true);
    panel->setStyleSheet(QStringLiteral("QWidget#panelBayar { background: white; }"));
    // The fixed 500-px width is what lebarDialog and DialogFit size the dialog around; the scroll
    // area absorbs any height the screen cannot give.
    panel->setFixedWidth(500);
    scroll->setWidget(panel);
    auto *lay = new QVBoxLayout(panel);
    lay->setContentsMargins(20, 16, 20, 20);
    lay->setSpacing(12);

    // Title row.
    auto *title = new QHBoxLayout;
    title->addWidget(teks(QStringLiteral("Selesaikan Pembayaran"), 18, true, kDark, panel), 1);
    auto *close = new QToolButton(panel);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAutoRaise(true);
    // The close button and the points switch take no focus, so the amount field keeps the
    // keyboard.
    close->setFocusPolicy(Qt::NoFocus);
    close->setIcon(Icons::icon(QStringLiteral("close"), kGrey, 22));
    connect(close, &QToolButton::clicked, this, [this] { done(QDialog::Rejected); });
    title->addWidget(close);
    lay->addLayout(title);
    auto *line = new QFrame(panel);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    lay->addWidget(line);

    // Credit box.
    m_kreditBox = kotak(panel, QStringLiteral("#FFEBEE"), QStringLiteral("#FFCDD2"), QStringLiteral("kreditBox"));
    auto *kl = new QHBoxLayout(m_kreditBox);
    auto *kc = new QVBoxLayout;
    m_kreditNama = teks(QString(), 11, true, kRed, m_kreditBox);
    m_kreditJumlah = teks(QString(), 9, false, kGrey, m_kreditBox);
    m_kreditJumlah->setObjectName(QStringLiteral("kreditJumlah"));
    kc->addWidget(m_kreditNama);
    kc->addWidget(m_kreditJumlah);
    kl->addLayout(kc, 1);
    kl->addWidget(Icons::label(QStringLiteral("account_balance_wallet"), kRed, 28, m_kreditBox));
    lay->addWidget(m_kreditBox);

    // Bill box.
    auto *bill = kotak(panel, QStringLiteral("#F5F5F5"), QStringLiteral("#EEEEEE"), QStringLiteral("billBox"));
    auto *bl = new QVBoxLayout(bill);
    auto *r1 = new QHBoxLayout;
    r1->addWidget(teks(QStringLiteral("Total Belanja:"), 11, false, kGrey, bill), 1);
    auto *belanja = teks(Money::formatRupiah(m_c->subTotal()), 11, true, kDark, bill);
    belanja->setObjectName(QStringLiteral("belanjaLabel"));
    r1->addWidget(belanja);
    bl->addLayout(r1);
    m_tukarRow = new QWidget(bill);
    auto *r2 = new QHBoxLayout(m_tukarRow);
    r2->setContentsMargins(0, 0, 0, 0);
    r2->addWidget(teks(QStringLiteral("Tukar Poin:"), 11, false, kOrangeDark, m_tukarRow), 1);
    m_tukarJumlah = teks(QString(), 11, true, kOrangeDark, m_tukarRow);
    m_tukarJumlah->setObjectName(QStringLiteral("tukarLabel"));
    r2->addWidget(m_tukarJumlah);
    bl->addWidget(m_tukarRow);
    auto *div = new QFrame(bill);
    div->setFrameShape(QFrame::HLine);
    div->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    bl->addWidget(div);
    auto *r3 = new QHBoxLayout;
    r3->addWidget(teks(QStringLiteral("Total Tagihan:"), 16, true, kDark, bill), 1);
    m_tagihan = teks(QString(), 24, true, m_primary, bill, QFont::ExtraBold);
    m_tagihan->setObjectName(QStringLiteral("tagihanLabel"));
    r3->addWidget(m_tagihan);
    bl->addLayout(r3);
    lay->addWidget(bill);

    // Points box.
    m_poinBox = kotak(panel, QStringLiteral("#FFF3E0"), QStringLiteral("#FFE0B2"), QStringLiteral("poinBox"));
    auto *pl = new QVBoxLayout(m_poinBox);
    auto *pr = new QHBoxLayout;
    pr->addWidget(Icons::label(QStringLiteral("star"), QColor(0xFB, 0x8C, 0x00), 22, m_poinBox));
    m_poinLabel = teks(QString(), 11, true, QColor(0xEF, 0x6C, 0x00), m_poinBox);
    pr->addWidget(m_poinLabel, 1);
    m_poinSwitch = new QCheckBox(m_poinBox);
    m_poinSwitch->setObjectName(QStringLiteral("poinSwitch"));
    m_poinSwitch->setFocusPolicy(Qt::NoFocus);
    pr->addWidget(m_poinSwitch);
    pl->addLayout(pr);
    m_poinField = new QLineEdit(m_poinBox);
    m_poinField->setObjectName(QStringLiteral("poinField"));
    m_poinField->setPlaceholderText(QStringLiteral("Jumlah Poin Ditukar"));
    m_poinField->setToolTip(QStringLiteral("Jumlah Poin Ditukar"));
    m_poinField->setInputMethodHints(Qt::ImhDigitsOnly);
    // Only digits, or nothing at all, pass the validator.
    m_poinField->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_poinField));
    pl->addWidget(m_poinField);
    lay->addWidget(m_poinBox);
    // Turning the switch off also clears the points typed, so switching it on again starts empty.
    connect(m_poinSwitch, &QCheckBox::toggled, this, [this](bool on) {
        m_c->pakaiPoin.set(on);
        if (!on)
            m_c->poinDitukarController.set(QString());
    });
    connect(m_poinField, &QLineEdit::textChanged, this, [this](const QString &t) { m_c->poinDitukarController.set(t); });

    // Amount received.
    lay->addWidget(teks(QStringLiteral("Uang Diterima (Rp)"), 10, true, kGrey, panel));
    m_bayar = new QLineEdit(panel);
    m_bayar->setObjectName(QStringLiteral("bayarField"));
    m_bayar->setPlaceholderText(QStringLiteral("Uang Diterima (Rp)"));
    m_bayar->setInputMethodHints(Qt::ImhDigitsOnly);
    QFont bf = m_bayar->font();
    bf.setPointSize(30);
    bf.setBold(true);
    m_bayar->setFont(bf);
    m_bayar->setMinimumHeight(64);
    m_bayar->setStyleSheet(QStringLiteral("QLineEdit:focus { border: 2px solid %1; }").arg(m_primary.name()));
    PosCurrencyFormatter::attach(m_bayar);
    // The field's own text: a formatted edit replaces the raw one inside the same change.
    connect(m_bayar, &QLineEdit::textChanged, this, [this] {
        const QString t = m_bayar->text();
        m_c->bayarController.set(t);
        // m_diterima is the amount as a number, parsed from the dotted text by Money::dariTeks;
        // refresh compares it with the bill.
        m_diterima = Money::dariTeks(t);
        refresh();
    });
    m_bayar->installEventFilter(this);
    lay->addWidget(m_bayar);

    // Change or shortfall.
    m_kembalianBox = kotak(panel, QStringLiteral("#E8F5E9"), QStringLiteral("#C8E6C9"), QStringLiteral("kembalianBox"));
    auto *cl = new QVBoxLayout(m_kembalianBox);
    m_kembalian = teks(QString(), 18, true, kGreenDark, m_kembalianBox);
    m_kembalian->setObjectName(QStringLiteral("kembalianLabel"));
    m_kembalian->setAlignment(Qt::AlignCenter);
    cl->addWidget(m_kembalian);
    lay->addWidget(m_kembalianBox);

    // Actions.
    const QString filled = QStringLiteral("QPushButton { background: %1; color: white; font-weight: 700; border: none; "
                                          "border-radius: 10px; font-size: 14px; }");
    m_lunas = tombol(QStringLiteral("PROSES TRANSAKSI (LUNAS) [Enter]"), filled.arg(m_primary.name()), panel,
                     QStringLiteral("lunasButton"));
    m_potong = tombol(QString(), QStringLiteral("QPushButton { background: white; color: #EF6C00; font-weight: 700; "
                                                "border: 2px solid #FB8C00; border-radius: 10px; }"),
                      panel, QStringLiteral("potongButton"));
    m_potong->setIcon(Icons::icon(QStringLiteral("content_cut"), QColor(0xEF, 0x6C, 0x00), 20));
    m_kasbon = tombol(QStringLiteral("SIMPAN SEBAGAI KASBON (UTANG)"), filled.arg(kOrangeDark.name()), panel,
                      QStringLiteral("kasbonButton"));
    lay->addWidget(m_lunas);
    lay->addWidget(m_potong);
    lay->addWidget(m_kasbon);
    connect(m_lunas, &QPushButton::clicked, this, &PosPaymentDialog::lunas);
    connect(m_potong, &QPushButton::clicked, this, &PosPaymentDialog::potongKasbon);
    connect(m_kasbon, &QPushButton::clicked, this, &PosPaymentDialog::simpanKasbon);

    // The controller's points switch and count may change without the dialog's widgets. Each
    // widget is set only when it differs, which stops the toggled and textChanged handlers above
    // from writing the same value back in a loop.
    connect(&m_c->pakaiPoin, &RxSignal::changed, this, [this] {
        if (m_poinSwitch->isChecked() != m_c->pakaiPoin.get())
            m_poinSwitch->setChecked(m_c->pakaiPoin.get());
        refresh();
    });
    connect(&m_c->poinDitukarController, &RxSignal::changed, this, [this] {
        if (m_poinField->text() != m_c->poinDitukarController.get())
            m_poinField->setText(m_c->poinDitukarController.get());
        refresh();
    });
    // A change of customer or of cart changes the bill, the credit and the points, so the whole
    // dialog is redrawn.
    connect(&m_c->selectedMember, &RxSignal::changed, this, &PosPaymentDialog::refresh);
    connect(&m_c->keranjang, &RxSignal::changed, this, &PosPaymentDialog::refresh);

    refresh();
    // The first fit uses the width lebarDialog gives for the boxes shown after the first refresh.
    DialogFit::fit(this, panel, lebarDialog(this, panel));
}

double PosPaymentDialog::kasbonMember() const
{
    // 0 without a customer; otherwise kasbon_member is read through Teks::angka with 0 as the
    // fallback it is given.
    return m_c->hasMember() ? Teks::angka(m_c->selectedMember.get().value(k("kasbon_member")), 0) : 0;
}

int PosPaymentDialog::poinMember() const
{
    return m_c->hasMember() ? int(Teks::angka(m_c->selectedMember.get().value(k("poin_member")), 0)) : 0;
}

void PosPaymentDialog::refresh()
{
    const QVariantMap m = m_c->selectedMember.get();
    const double kasbon = kasbonMember();
    // Shown only for a customer whose credit is above 0, as compared by Money::banding.
    m_kreditBox->setVisible(m_c->hasMember() && Money::banding(kasbon, 0) > 0);
    m_kreditNama->setText(m.value(k("nama_member")).toString());
    m_kreditJumlah->setText(QStringLiteral("Hutang/Kasbon Saat Ini: ") + Money::formatRupiah(kasbon));

    const bool pakai = m_c->pakaiPoin.get();
    // The points discount row and the points field show only while the switch is on.
    m_tukarRow->setVisible(pakai);
    m_tukarJumlah->setText(QStringLiteral("- ") + Money::formatRupiah(m_c->potonganPoinRupiah().toDouble()));
    const double tagihan = m_c->grandTotal();
    m_tagihan->setText(Money::formatRupiah(tagihan));

    const int poin = poinMember();
    // The points box appears only for a customer who holds points, so points cannot be switched on
    // for a sale without a customer.
    m_poinBox->setVisible(m_c->hasMember() && poin > 0);
    m_poinLabel->setText(QStringLiteral("Poin Tersedia: ") + QString::number(poin) + QStringLiteral(" Poin"));
    m_poinField->setVisible(pakai);
    m_poinField->setPlaceholderText(QStringLiteral("Maks: ") + QString::number(poin));
    // The field shows the points actually applied: more than the customer holds or the bill
    // needs is cut to that cap, and the cashier sees the cut.
    if (pakai && !m_poinField->text().isEmpty()) {
        const QString applied = QString::number(m_c->poinDitukar());
        if (m_poinField->text().toLongLong() != m_c->poinDitukar())
            QTimer::singleShot(0, m_poinField, [this, applied] {
                if (m_poinField->text() != applied)
                    m_poinField->setText(applied);
            });
    }

    // banding is the sign of the amount received against the bill. With a bill of 45.000,
    // receiving 50.000 shows change of 5.000, receiving 40.000 shows a shortfall of 5.000, and
    // receiving 0 hides the box.
    const int banding = Money::banding(m_diterima, tagihan);
    m_kembalianBox->setVisible(Money::banding(m_diterima, 0) != 0);
    // The difference is rounded by Money::bulat. The shortfall branch shows it negated, so it
    // reads as a positive sum.
    const double selisih = Money::bulat(m_diterima - tagihan);
    if (banding >= 0) {
        m_kembalian->setText(QStringLiteral("Kembalian: ") + Money::formatRupiah(selisih));
        m_kembalianBox->setStyleSheet(QStringLiteral("QFrame#kembalianBox { background: #E8F5E9; border: 1px solid "
                                                     "#C8E6C9; border-radius: 10px; }"));
        QPalette pal = m_kembalian->palette();
        pal.setColor(QPalette::WindowText, kGreenDark);
        m_kembalian->setPalette(pal);
    } else {
        m_kembalian->setText(QStringLiteral("Kurang (Masuk Kasbon): ") + Money::formatRupiah(-selisih));
        m_kembalianBox->setStyleSheet(QStringLiteral("QFrame#kembalianBox { background: #FFEBEE; border: 1px solid "
                                                     "#FFCDD2; border-radius: 10px; }"));
        QPalette pal = m_kembalian->palette();
        pal.setColor(QPalette::WindowText, kRedDark);
        m_kembalian->setPalette(pal);
    }

    // Exactly one of the full-payment and credit buttons is shown for any amount: full payment
    // when the amount covers the bill, credit when it falls short.
    m_lunas->setVisible(banding >= 0);
    // The repayment offer needs change above 0 and an outstanding credit. Its figure is the
    // smaller of the two, so change of 5.000 against a credit of 12.000 offers 5.000.
    const bool potong = banding >= 0 && selisih > 0 && Money::banding(kasbon, 0) > 0;
    m_potong->setVisible(potong);
    if (potong)
        m_potong->setText(QStringLiteral("POTONG KASBON DARI KEMBALIAN (") +
                          Money::formatRupiah(qMin(selisih, Money::bulat(kasbon))) + QLatin1Char(')'));
    m_kasbon->setVisible(banding < 0);
    // The change box and the buttons come and go: the dialog grows with them, up to the screen.
    auto *panel = findChild<QWidget *>(QStringLiteral("panelBayar"));
    DialogFit::fitLater(this, panel, lebarDialog(this, panel));
}

void PosPaymentDialog::lunas()
{
    // The amount is checked again against the current bill, since the cart or the customer can
    // change the bill while the dialog is open.
    if (Money::banding(m_diterima, m_c->grandTotal()) < 0)
        return;
    // done comes before aksi, so whatever answers aksi finds the dialog already closed. The
    // arguments follow the (isKasbon, potongKasbon) order of PosDesktopScreen::_eksekusiTransaksi.
    done(QDialog::Accepted);
    Q_EMIT aksi(false, 0);
}

void PosPaymentDialog::potongKasbon()
{
    // Both figures are rounded first. The negated tests turn back zero or negative change or
    // credit, so nothing is repaid on a short payment or for a customer with no credit.
    const double kembalian = Money::bulat(m_diterima - m_c->grandTotal());
    const double kasbon = Money::bulat(kasbonMember());
    if (!(kembalian > 0) || !(kasbon > 0))
        return;
    // For example, change of 5.000 against a credit of 3.000 repays 3.000.
    const double r = qMin(kembalian, kasbon);
    done(QDialog::Accepted);
    Q_EMIT aksi(false, r);
}

void PosPaymentDialog::simpanKasbon()
{
    // Posts a credit sale with no repayment; this method checks no amounts itself.
    done(QDialog::Accepted);
    Q_EMIT aksi(true, 0);
}

bool PosPaymentDialog::eventFilter(QObject *obj, QEvent *ev)
{
    // Return and Enter are always swallowed by the amount field, so on a short amount Enter does
    // nothing rather than reaching any button.
    if (obj == m_bayar && ev->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(ev);
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            // Enter settles in full only; a credit sale and the repayment need their buttons.
            if (Money::banding(m_diterima, m_c->grandTotal()) >= 0)
                lunas();
            return true;
        }
    }
    return QDialog::eventFilter(obj, ev);
}

void PosPaymentDialog::showEvent(QShowEvent *ev)
{
    QDialog::showEvent(ev);
    // Focus goes to the amount field only on the first show, once that show has finished; later
    // shows leave the focus where it was.
    if (m_fokusAwal) {
        m_fokusAwal = false;
        QTimer::singleShot(0, this, [this] { m_bayar->setFocus(Qt::OtherFocusReason); });
    }
}
