/*
 * Shows the receipt after a sale with three sharing actions and a finish button, and wires the
 * popup into the till's checkout. The constructor builds the ReceiptData and the WhatsApp text
 * once. buildReceipt draws the preview that aksiJPG later renders to an image, and buildActions
 * makes four buttons, indexed by action, each inside an XpWrap whose dashed frame marks the
 * selected one. Arrows move the frame and Enter runs its action, while ambilScan holds printable
 * keys; a held text that is a catalogue code finishes the popup and goes to the till. selesai runs
 * once: it closes the dialog, ends the transaction and calls the callbacks given to
 * _showSuccessPopup.
 */
#include "features/pos/screens/sale_success_popup.h"

#include "core/money/money.h"
#include "core/util/teks_angka.h"
#include "features/auth/controllers/session_helper.h"
#include "features/pos/controllers/pos_controller.h"
#include "features/pos/screens/pos_desktop_screen.h"
#include "features/pos/screens/receipt_wa_dialog.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/registry.h"
#include "ui/icons.h"
#include "ui/theme_controller.h"

#include <QApplication>
#include <QCoroTask>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <exception>

namespace {

using Teks::k;

QString rp(double v)
{
    return Money::formatRupiah(v);
}

// Reads a number from the map through Teks::angka, with 0 as the fallback it passes.
double num(const QVariantMap &m, const char *key)
{
    return Teks::angka(m.value(k(key)), 0);
}

// An invalid color adds no color rule, so the label inherits one; HexArgb keeps any alpha. Every
// label wraps words.
QLabel *label(const QString &text, int px, bool bold = false, const QColor &color = QColor(),
              Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *l = new QLabel(text);
    QString css = QStringLiteral("font-size: %1px;").arg(px);
    if (bold)
        css += QStringLiteral(" font-weight: bold;");
    if (color.isValid())
        css += QStringLiteral(" color: %1;").arg(color.name(QColor::HexArgb));
    l->setStyleSheet(css);
    l->setAlignment(align);
    l->setWordWrap(true);
    return l;
}

QFrame *divider()
{
    auto *f = new QFrame;
    f->setFrameShape(QFrame::HLine);
    f->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    return f;
}

// A band in the primary color with centred, bold white text.
QWidget *bar(const QString &text, const QColor &primary)
{
    auto *w = new QWidget;
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("background: %1;").arg(primary.name()));
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(6, 6, 6, 6);
    h->addWidget(label(text, 12, true, Qt::white, Qt::AlignCenter));
    return w;
}

// A label and an amount at the two ends of one row.
QWidget *amountRow(const QString &left, const QString &right, int px, bool bold, const QColor &color = QColor())
{
    auto *w = new QWidget;
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 1, 0, 1);
    h->addWidget(label(left, px, bold, color), 1);
    h->addWidget(label(right, px, bold, color, Qt::AlignRight | Qt::AlignVCenter));
    return w;
}

// ITEM, QTY, HARGA, TOTAL in shares of 3, 1, 2, 2.
QWidget *tableRow(const QStringList &cells, bool bold, const QColor &firstColor, bool lastBold)
{
    auto *w = new QWidget;
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 2, 0, 2);
    h->setSpacing(4);
    // These are stretch factors, so the four columns split the row 3:1:2:2. The Ignored size
    // policy set below lets a long item name wrap inside its share instead of widening the row.
    const int shares[] = {3, 1, 2, 2};
    const Qt::Alignment aligns[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignRight};
    for (int i = 0; i < 4; ++i) {
        // A cell is bold when the whole row is, or when it is the TOTAL column and lastBold is
        // set; only the ITEM column takes firstColor.
        QLabel *l = label(cells.value(i), 11, bold || (i == 3 && lastBold), i == 0 ? firstColor : QColor(),
                          aligns[i] | Qt::AlignVCenter);
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        h->addWidget(l, shares[i]);
    }
    return w;
}

QWidget *iconLine(const QString &icon, QWidget *text)
{
    auto *w = new QWidget;
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    h->addWidget(Icons::label(icon, QColor(QStringLiteral("#9E9E9E")), 14, w), 0, Qt::AlignTop);
    h->addWidget(text, 1);
    return w;
}

QPushButton *actionButton(const QString &icon, const QString &text, const QString &css)
{
    auto *b = new QPushButton(text);
    // The icon is white on filled buttons, detected by "color: white" in the style, and purple
    // otherwise, matching the outlined Teks button.
    b->setIcon(Icons::icon(icon, css.contains(k("color: white")) ? QColor(Qt::white) : QColor(QStringLiteral("#7B1FA2")),
                           18));
    // Buttons never take keyboard focus, so keys keep reaching the popup's own keyPressEvent.
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoDefault(false);
    b->setStyleSheet(css);
    b->setMinimumHeight(36);
    return b;
}

// Uses the registered ThemeController's color, or a fixed purple when none is registered.
QColor temaUtama()
{
    if (auto *theme = Registry::find<ThemeController>())
        return theme->themeColor.get();
    return QColor(QStringLiteral("#6D28D9"));
}

} // namespace

// ---------------------------------------------------------------- selection frame

QPainterPath DashedRectPainter::dashes(const QSizeF &size) const
{
    QPainterPath outline;
    outline.addRoundedRect(QRectF(QPointF(0, 0), size), radius, radius);
    QPainterPath out;
    const qreal length = outline.length();
    // Without this guard, an empty size or a dash of zero or less would give an empty or endless
    // loop.
    if (length <= 0 || dash <= 0)
        return out;
    // Dashes at 0, 2*dash, 4*dash, ... px along the outline; the last one is cut at its end.
    for (qreal d = 0; d < length; d += 2 * dash) {
        const qreal end = qMin(d + dash, length);
        out.moveTo(outline.pointAtPercent(outline.percentAtLength(d)));
        for (qreal s = d + 0.5; s < end; s += 0.5)
            out.lineTo(outline.pointAtPercent(outline.percentAtLength(s)));
        out.lineTo(outline.pointAtPercent(outline.percentAtLength(end)));
    }
    return out;
}

void DashedRectPainter::paint(QPainter &painter, const QSizeF &size) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, strokeWidth);
    // With flat caps the pen does not lengthen each dash at its ends.
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(dashes(size));
    painter.restore();
}

XpWrap::XpWrap(bool selected, qreal radius, QWidget *child, QWidget *parent)
    : QWidget(parent), m_selected(selected), m_radius(radius), m_child(child)
{
    auto *h = new QHBoxLayout(this);
    // The 3 px margin leaves room for the frame around the child.
    h->setContentsMargins(3, 3, 3, 3);
    h->addWidget(child);
}

void XpWrap::setSelected(bool selected)
{
    // No repaint happens when the state does not change.
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void XpWrap::paintEvent(QPaintEvent *)
{
    // An unselected wrap paints nothing, so only its child shows.
    if (!m_selected)
        return;
    QPainter p(this);
    DashedRectPainter painter;
    painter.radius = m_radius;
    painter.paint(p, size());
}

XpWrap *buildXPWrap(bool selected, qreal radius, QWidget *child)
{
    return new XpWrap(selected, radius, child);
}

// ---------------------------------------------------------------- popup

SaleSuccessPopup::SaleSuccessPopup(const SuccessPopupArgs &args, const QColor &primary, QWidget *parent)
    : QDialog(parent), m_args(args), m_primary(primary.isValid() ? primary : temaUtama())
{
    setWindowTitle(QStringLiteral("Transaksi Berhasil!"));
    setModal(true);
    setFocusPolicy(Qt::StrongFocus);
    setFixedWidth(450);
    setStyleSheet(QStringLiteral("SaleSuccessPopup { background: white; border-radius: 16px; }"));

    const QDateTime now = Clock::now();
    // Built once from the args and the member selected at this moment; aksiThermal reads the
    // member again before printing.
    m_data = ReceiptData::untukPenjualan(args.noFaktur, args.lines, pelanggan(), args.namaKasir, args.grandTotal,
                                         args.bayar, args.potongKasbon, args.kasbonBaru, args.kasbonLalu);
    m_teksWA = ReceiptService::teksStrukWA(args.profil, m_data, now);
    // The number prompt aksiTeks hands to kirimTeksWAHybrid.
    m_prompt = [this] { return ReceiptWaDialog::tanya(this); };

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(18, 18, 18, 18);
    v->setSpacing(10);
    v->addWidget(label(QStringLiteral("Transaksi Berhasil!"), 20, true, QColor(), Qt::AlignCenter));

    auto *scroll = new QScrollArea(this);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(buildReceipt());
    const QWidget *host = parent ? parent->window() : nullptr;
    // Example: a 900 px host window caps the receipt at 640 px. Without a host, or with a host of
    // 400 px or less, the cap is 460 px.
    scroll->setMaximumHeight(host && host->height() > 400 ? host->height() - 260 : 460);
    // A receipt shorter than the cap shows at full height; a longer one scrolls.
    scroll->setMinimumHeight(qMin(scroll->widget()->sizeHint().height(), scroll->maximumHeight()));
    v->addWidget(scroll, 1);
    v->addWidget(buildActions());
}

// Gives nullopt when no PosController is registered or no member is selected; otherwise the
// selected member's map.
std::optional<QVariantMap> SaleSuccessPopup::pelanggan() const
{
    auto *pos = Registry::find<PosController>();
    if (!pos || !pos->hasMember())
        return std::nullopt;
    return pos->selectedMember.get();
}

QWidget *SaleSuccessPopup::buildReceipt()
{
    const QVariantMap &p = m_args.profil;
    const QString alamat = p.value(k("alamat_toko")).toString();
    const QString telp = p.value(k("telp_toko")).toString();
    const QColor grey(QStringLiteral("#757575"));
    const QDateTime now = Clock::now();

    m_preview = new QWidget;
    m_preview->setObjectName(QStringLiteral("strukPreview"));
    m_preview->setAttribute(Qt::WA_StyledBackground);
    m_preview->setStyleSheet(QStringLiteral("#strukPreview { background: white; border-radius: 8px; }"));
    auto *v = new QVBoxLayout(m_preview);
    v->setContentsMargins(14, 14, 14, 14);
    v->setSpacing(4);

    // Head: the shop as stored.
    v->addWidget(label(p.value(k("nama_toko")).toString(), 20, true, m_primary, Qt::AlignCenter));
    // The shop name and the receipt message are always added, even when empty; the address and
    // phone lines appear only when set.
    if (!alamat.isEmpty())
        v->addWidget(label(alamat, 11, false, QColor(), Qt::AlignCenter));
    if (!telp.isEmpty())
        v->addWidget(label(QStringLiteral("WA: ") + telp, 11, false, QColor(), Qt::AlignCenter));
    v->addWidget(label(p.value(k("pesan_struk")).toString(), 12, false, grey, Qt::AlignCenter));
    v->addWidget(divider());
    v->addWidget(label(QStringLiteral("Terima Kasih Telah Berbelanja"), 12, false, grey, Qt::AlignCenter));
    v->addWidget(divider());

    // Who and when.
    auto *info = new QWidget;
    auto *ih = new QHBoxLayout(info);
    ih->setContentsMargins(0, 4, 0, 4);
    auto *left = new QVBoxLayout;
    left->setSpacing(2);
    // A sale without a member is shown as UMUM/CASH.
    const QString nama = m_data.customer ? m_data.customer->value(k("nama_member")).toString() : k("UMUM/CASH");
    left->addWidget(iconLine(QStringLiteral("location_on"),
                             label(alamat.isEmpty() ? QStringLiteral("Alamat belum diatur") : alamat, 11, false, grey)));
    // The name is escaped because this label renders rich text.
    auto *pel = label(QStringLiteral("Pelanggan: <b>") + nama.toHtmlEscaped() + QStringLiteral("</b>"), 11);
    pel->setTextFormat(Qt::RichText);
    pel->setObjectName(QStringLiteral("pelanggan"));
    left->addWidget(iconLine(QStringLiteral("person"), pel));
    left->addWidget(iconLine(QStringLiteral("badge"),
                             label(QStringLiteral("Kasir: ") + SessionHelper::labelStruk(m_args.namaKasir), 11)));
    ih->addLayout(left, 1);
    auto *right = new QVBoxLayout;
    right->addWidget(label(now.toString(QStringLiteral("dd-MM-yyyy")), 11, false, QColor(), Qt::AlignRight));
    right->addWidget(label(now.toString(QStringLiteral("HH:mm")), 11, false, QColor(), Qt::AlignRight));
    right->addStretch();
    ih->addLayout(right);
    v->addWidget(info);

    v->addWidget(bar(QStringLiteral("FAKTUR : ") + m_args.noFaktur, m_primary));
    v->addWidget(divider());

    // Lines.
    v->addWidget(tableRow({k("ITEM"), k("QTY"), k("HARGA"), k("TOTAL")}, true, m_primary, false));
    for (const QVariantMap &line : m_args.lines) {
        v->addWidget(tableRow({line.value(k("nama_barang")).toString(), ReceiptService::angkaPolos(num(line, "qty")),
                               rp(num(line, "harga_jual")), rp(num(line, "subtotal"))},
                              false, QColor(), true));
    }

    // Totals.
    v->addWidget(divider());
    v->addWidget(amountRow(QStringLiteral("TOTAL"), rp(m_data.grandTotal), 14, true, m_primary));
    v->addWidget(amountRow(QStringLiteral("TUNAI"), rp(m_data.bayar), 11, false, grey));
    v->addWidget(amountRow(QStringLiteral("KEMBALI"), rp(m_data.kembalian), 11, false, grey));

    // The debt block appears only for a member. Previous kasbon and repayment show only when a
    // repayment was made, KASBON BARU only when above 0, and SISA HUTANG always.
    if (m_data.customer) {
        v->addWidget(divider());
        if (m_data.bayarUtang > 0) {
            v->addWidget(amountRow(QStringLiteral("Sisa Kasbon Sebelumnya"), rp(m_data.kasbonLalu), 11, false,
                                   QColor(QStringLiteral("#424242"))));
            v->addWidget(amountRow(QStringLiteral("Bayar Utang"), rp(m_data.bayarUtang), 11, true,
                                   QColor(QStringLiteral("#FB8C00"))));
        }
        if (m_data.kasbonBaru > 0)
            v->addWidget(amountRow(QStringLiteral("KASBON BARU"), rp(m_data.kasbonBaru), 11, true,
                                   QColor(QStringLiteral("#E53935"))));
        v->addWidget(amountRow(QStringLiteral("SISA HUTANG"), rp(m_data.sisaHutang()), 13, true,
                               QColor(QStringLiteral("#E53935"))));
    }

    v->addWidget(divider());
    v->addWidget(bar(QStringLiteral("Terima kasih, semoga harimu menyenangkan!"), m_primary));
    // Room left over on a short receipt stays below it, so no row stretches away from its icon.
    v->addStretch(1);
    return m_preview;
}

QWidget *SaleSuccessPopup::buildActions()
{
    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);

    auto *row = new QHBoxLayout;
    const QString filled = QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 18px; "
                                          "padding: 6px 14px; font-weight: bold; }");
    // The append order (Thermal, Kirim JPG, Teks, then SELESAI below) must match the action values
    // that keyPressEvent and jalankan use as indices into m_tombol and m_bingkai.
    m_tombol << actionButton(QStringLiteral("print"), QStringLiteral("Thermal"), filled.arg(k("#1976D2")))
             << actionButton(QStringLiteral("image"), QStringLiteral("Kirim JPG"), filled.arg(k("#42A5F5")))
             << actionButton(QStringLiteral("notes"), QStringLiteral("Teks"),
                             QStringLiteral("QPushButton { background: white; color: #7B1FA2; border: 1px solid #7B1FA2; "
                                            "border-radius: 18px; padding: 6px 14px; font-weight: bold; }"));
    row->addStretch();
    for (int i = 0; i < 3; ++i) {
        // The current m_aksi decides which frame starts selected.
        m_bingkai << buildXPWrap(m_aksi == i, 22, m_tombol[i]);
        row->addWidget(m_bingkai[i]);
        row->addStretch();
    }
    v->addLayout(row);

    auto *selesai = new QPushButton(QStringLiteral("SELESAI [ESC]"));
    selesai->setFocusPolicy(Qt::NoFocus);
    selesai->setAutoDefault(false);
    selesai->setFixedHeight(42);
    selesai->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; font-size: 15px; "
                                          "font-weight: bold; border: none; border-radius: 8px; }")
                               .arg(m_primary.name()));
    m_tombol << selesai;
    m_bingkai << buildXPWrap(m_aksi == Selesai, 10, selesai);
    v->addWidget(m_bingkai[Selesai]);

    // A click selects its action before running it, so mouse and keyboard leave the same frame.
    for (int i = 0; i < 4; ++i) {
        connect(m_tombol[i], &QPushButton::clicked, this, [this, i] {
            setAksiTerpilih(i);
            jalankan(i);
        });
    }
    return w;
}

QPushButton *SaleSuccessPopup::tombol(int aksi) const
{
    // value() gives nullptr for an index outside the list.
    return m_tombol.value(aksi);
}

XpWrap *SaleSuccessPopup::bingkai(int aksi) const
{
    return m_bingkai.value(aksi);
}

void SaleSuccessPopup::setAksiTerpilih(int aksi)
{
    m_aksi = aksi;
    // Only the frame at `aksi` stays selected; an index out of range clears them all.
    for (int i = 0; i < m_bingkai.size(); ++i)
        m_bingkai[i]->setSelected(i == aksi);
    mintaFokus();
}

void SaleSuccessPopup::mintaFokus()
{
    // The keys must keep coming to the popup after every change.
    QPointer<SaleSuccessPopup> self = this;
    // The QPointer covers a popup deleted on close before the timer fires; a finished popup takes
    // no focus.
    QTimer::singleShot(0, this, [self] {
        if (self && self->isVisible() && !self->m_selesai)
            self->setFocus(Qt::OtherFocusReason);
    });
}

void SaleSuccessPopup::showEvent(QShowEvent *ev)
{
    QDialog::showEvent(ev);
    // Focus is set now and again after pending events, so a widget that takes focus meanwhile does
    // not keep it.
    setFocus(Qt::OtherFocusReason);
    mintaFokus();
}

bool SaleSuccessPopup::takeEscape(QWidget *w, QKeyEvent *ke)
{
    // Escape on the popup finishes it, whatever is framed and whether or not a message shows
    // (the message moves to the main window). Escape in the number prompt stays the prompt's.
    // Tab after a held text closes it as Enter does, before it moves the focus.
    if (ke->type() == QEvent::KeyPress && ke->key() == Qt::Key_Tab && w->window() == this && !m_scan.isEmpty()) {
        // Tab ends the held text as Enter would, instead of moving the focus.
        ambilScan(ke);
        return true;
    }
    if (ke->type() != QEvent::KeyPress || ke->key() != Qt::Key_Escape || w->window() != this)
        return false;
    // A held Escape is swallowed without acting again.
    if (!ke->isAutoRepeat())
        aksiSelesai();
    return true;
}

// What is typed on the popup is held. A text closed by Enter or Tab that is a code of the
// catalogue (any length, letters too) is the next customer's first item: it finishes the sale
// and goes on to the till, whatever the keys' pace. Anything else does nothing, and neither does
// the Enter that ends it: it never runs the framed action (a second print) nor reaches the till.
// A deliberate Enter comes after a pause.
constexpr qint64 kJedaKetikMs = 1000;

namespace {
bool tombolPengubah(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
           key == Qt::Key_AltGr;
}
} // namespace

// Returns true when the key is consumed here. Example: a stray "x", then three seconds later a
// scanned code and Enter. The pause sets m_awalKetikan to 1, so tutupKetikan can still find the
// code after the "x".
bool SaleSuccessPopup::ambilScan(QKeyEvent *ev)
{
    const qint64 now = Clock::nowMs();
    const qint64 jeda = now - m_scanTerakhir;
    const bool penutup = ev->key() == Qt::Key_Return || ev->key() == Qt::Key_Enter || ev->key() == Qt::Key_Tab;
    if (!penutup) {
        if (tombolPengubah(ev->key()))
            return false; // a scanner's Shift before a capital letter
        const QString text = ev->text();
        // Every printable key counts, repeat flag or not: X11 flags a scanner's "00".
        if (text.isEmpty() || !text.at(0).isPrint() || (ev->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            // Any non-printable key, or a Ctrl or Alt combination, drops the held text.
            m_scan.clear();
            m_awalKetikan = 0;
            return false;
        }
        // After a pause a new text may begin: a stray key long before a scan spoils no code.
        if (!m_scan.isEmpty() && jeda > kJedaKetikMs)
            m_awalKetikan = m_scan.size();
        m_scan += text;
        m_scanTerakhir = now;
        return true;
    }
    if (m_scan.isEmpty())
        return false;
    if (ev->isAutoRepeat())
        return true;
    if (tutupKetikan())
        return true;
    // Typing, a pause, then Enter: the cashier means the framed action.
    return jeda <= kJedaKetikMs;
}

bool SaleSuccessPopup::tutupKetikan()
{
    // The held text is emptied whatever the outcome, so the next Enter without new keys runs the
    // framed action.
    const QString semua = std::exchange(m_scan, {});
    const QString akhir = semua.mid(m_awalKetikan);
    const bool adaAwal = m_awalKetikan > 0;
    m_awalKetikan = 0;
    QString kode;
    // The whole text is tried first, then only the part after the last pause.
    if (PosController::adaKode(semua))
        kode = semua;
    else if (adaAwal && PosController::adaKode(akhir))
        kode = akhir;
    if (kode.isEmpty())
        return false;
    selesai(kode);
    return true;
}

// Appends text from outside this popup's key handling to the held text; `ditutup` closes it as
// Enter would. It does nothing after the popup is finished, and it leaves m_awalKetikan as it is.
void SaleSuccessPopup::ketikanTertahan(const QString &teks, bool ditutup)
{
    if (m_selesai)
        return;
    m_scan += teks;
    m_scanTerakhir = Clock::nowMs();
    if (ditutup)
        tutupKetikan();
}

void SaleSuccessPopup::keyPressEvent(QKeyEvent *ev)
{
    // Held keys and scans are checked before navigation.
    if (ambilScan(ev)) {
        ev->accept();
        return;
    }
    const int key = ev->key();
    const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
    // Escape never comes here: the key router hands it to takeEscape first.
    const bool handled = arrow || key == Qt::Key_Return || key == Qt::Key_Enter;
    if (!handled) {
        ev->ignore();
        return;
    }
    ev->accept();
    if (ev->isAutoRepeat()) // a held key does not repeat
        return;
    switch (key) {
    case Qt::Key_Right:
        // Right moves along the top row up to Teks, and Left moves back from Kirim JPG or Teks.
        // Down goes from any top action to SELESAI, and Up from SELESAI returns to Thermal, not to
        // the last top action.
        if (m_aksi < Teks)
            setAksiTerpilih(m_aksi + 1);
        break;
    case Qt::Key_Left:
        if (m_aksi == KirimJpg || m_aksi == Teks)
            setAksiTerpilih(m_aksi - 1);
        break;
    case Qt::Key_Down:
        if (m_aksi < Selesai)
            setAksiTerpilih(Selesai);
        break;
    case Qt::Key_Up:
        if (m_aksi == Selesai)
            setAksiTerpilih(Thermal);
        break;
    default:
        // Enter runs the action that is framed.
        jalankan(m_aksi);
        break;
    }
}

void SaleSuccessPopup::jalankan(int aksi)
{
    switch (aksi) {
    case Thermal:
        aksiThermal();
        break;
    case KirimJpg:
        aksiJPG();
        break;
    case Teks:
        aksiTeks();
        break;
    default:
        aksiSelesai();
        break;
    }
}

void SaleSuccessPopup::aksiThermal()
{
    const QVariantMap profil = ReceiptService::getProfilTokoLokal();
    const QString ukuran = profil.value(k("ukuran_printer")).toString();
    // The paper size is used only in this log line, with 58 shown when the profile has none.
    Console::line(QStringLiteral("Cetak PC: Menggunakan kertas ") + (ukuran.isEmpty() ? k("58") : ukuran) +
                  QStringLiteral(" mm"));
    // A copy, so m_data keeps the customer it was built with.
    ReceiptData d = m_data;
    d.customer = pelanggan(); // the row current now (the same one: the till behind cannot change it)
    ReceiptService::cetakThermalHybrid(d);
    mintaFokus();
}

void SaleSuccessPopup::aksiJPG()
{
    prosesKirimJPG(m_preview, m_args.noFaktur);
    mintaFokus();
}

void SaleSuccessPopup::aksiTeks()
{
    ReceiptService::kirimTeksWAHybrid(pelanggan(), m_teksWA, m_prompt);
    mintaFokus();
}

void SaleSuccessPopup::aksiSelesai()
{
    selesai(QString());
}

void SaleSuccessPopup::selesai(const QString &scan)
{
    // The guard makes Escape, reject, a click and a scan finish the popup only once. The order is:
    // close, end the transaction, pass on the scan, then focus the search.
    if (m_selesai)
        return;
    m_selesai = true;
    QDialog::done(QDialog::Accepted);
    CheckoutService::instance()->selesaiTransaksi();
    // The scan that finished the popup is the next sale's first item.
    if (!scan.isEmpty() && m_terimaScan)
        m_terimaScan(scan);
    // The timer is tied to qApp because the popup is deleted once it closes.
    if (m_fokusSearch)
        QTimer::singleShot(10, qApp, m_fokusSearch);
}

void SaleSuccessPopup::reject()
{
    // Escape or the window's close on QDialog finishes the popup like SELESAI.
    aksiSelesai();
}

void SaleSuccessPopup::prosesKirimJPG(QWidget *preview, const QString &noFaktur)
{
    // Any failure is reported through laporGagalGambar and is not passed on to the caller.
    try {
        if (!preview || !preview->isVisible())
            throw std::runtime_error("pratinjau struk tidak tampil");
        const qreal ratio = 3.0;
        const QSize size = preview->size();
        if (size.isEmpty())
            throw std::runtime_error("pratinjau struk kosong");
        // Example: a 400 × 900 preview gives a 1200 × 2700 px image at ratio 3.
        QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        // Areas the widget leaves unpainted come out white, not transparent.
        image.fill(Qt::white);
        // render() paints the whole widget, also the part scrolled out of view.
        preview->render(&image, QPoint(), QRegion(), QWidget::DrawChildren | QWidget::DrawWindowBackground);
        ReceiptService::simpanGambarStruk(image, noFaktur);
    } catch (const std::exception &e) {
        ReceiptService::laporGagalGambar(QString::fromUtf8(e.what()));
    }
}

SaleSuccessPopup *SaleSuccessPopup::_showSuccessPopup(QWidget *context, const SuccessPopupArgs &args,
                                                      std::function<void()> fokusSearch,
                                                      std::function<void(const QString &)> terimaScan)
{
    // The popup is parented to the context's top-level window and uses the theme color.
    auto *popup = new SaleSuccessPopup(args, temaUtama(), context ? context->window() : nullptr);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->m_fokusSearch = std::move(fokusSearch);
    popup->m_terimaScan = std::move(terimaScan);
    // open() shows the popup window-modal and returns at once, so the caller can keep the pointer.
    popup->open();
    return popup;
}

namespace {

// The pay dialog's end: the sale is stored off the window's thread; a stale repayment or
// redemption refused meanwhile opens the payment dialog again once the answer is in.
QCoro::Task<> bayar(QPointer<PosDesktopScreen> s, CheckoutService *checkout, PilihanBayar pilihan)
{
    // Counts a refusal only while the transaction runs; the flag lives in the coroutine frame
    // until the disconnect.
    bool ditolak = false;
    const QMetaObject::Connection tolak =
        QObject::connect(checkout, &CheckoutService::transaksiDitolak, [&ditolak] { ditolak = true; });
    co_await checkout->eksekusiTransaksiLatar(pilihan.isKasbon, pilihan.potongKasbon);
    QObject::disconnect(tolak);
    // The screen may be gone by the time the answer comes, hence the QPointer check.
    if (ditolak && s)
        s->bayarDitolak();
}

} // namespace

void SaleSuccessPopup::pasangKeKasir()
{
    // Installs the till's payment hook. Each payment sets the popup opener again with that
    // screen's callbacks, then starts bayar without awaiting it.
    PosDesktopScreen::setEksekusiTransaksi([](PosDesktopScreen *screen, const PilihanBayar &pilihan) {
        CheckoutService *checkout = CheckoutService::instance();
        QPointer<PosDesktopScreen> s = screen;
        checkout->setPopupOpener([s](const SuccessPopupArgs &a) {
            SaleSuccessPopup *popup = SaleSuccessPopup::_showSuccessPopup(
                s, a,
                [s] {
                    if (s)
                        s->fokusKeSearch();
                },
                [s](const QString &kode) {
                    if (s)
                        s->terimaScan(kode);
                });
            // The screen gets the popup only while it still exists.
            if (s)
                s->setPopupSukses(popup);
        });
        bayar(s, checkout, pilihan);
    });
}
