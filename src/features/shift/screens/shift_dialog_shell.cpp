/*
 * Shows a modal, frameless, translucent dialog that covers its parent's window (or the primary
 * screen's available area), dims it, and centres a fixed-width card on it. Subclasses build a body
 * and pass it to setIsi, and add buttons with tambahAksi, which go into a right-aligned row that
 * wraps. All sizing runs through ukurKartu: it is called on show, on resize, from setIsi and
 * sesuaikanUkuran, and, deferred, when the body's layout asks for a new size. IsiScroll reports
 * the body's full height at the card's width, so the card grows with its body until it is capped
 * at the window height less margins, and after that the body scrolls.
 */
#include "features/shift/screens/shift_dialog_shell.h"

#include "ui/icons.h"
#include "ui/theme_style.h"

#include <QApplication>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The card keeps this distance from the window's edges; less on a short (720-768 px) screen.
int jarakTepi(int tinggiJendela)
{
    // A height of 0 (not yet sized) gives 24, 768 gives 12, and 1080 gives 24.
    return tinggiJendela > 0 && tinggiJendela < 800 ? 12 : 24;
}

// Buttons aligned right, wrapping onto a further line when the row is too narrow.
class AksiLayout : public QLayout {
public:
    // With zero margins, the width passed to susun is exactly the room the buttons get.
    explicit AksiLayout(QWidget *parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
    ~AksiLayout() override
    {
        // This deletes only the QLayoutItem wrappers; the buttons themselves are children of the
        // action widget.
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }
    void addItem(QLayoutItem *item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    // QList::value returns nullptr past the end, which is how QLayout callers detect the last
    // item.
    QLayoutItem *itemAt(int i) const override { return m_items.value(i); }
    QLayoutItem *takeAt(int i) override { return i >= 0 && i < m_items.size() ? m_items.takeAt(i) : nullptr; }
    Qt::Orientations expandingDirections() const override { return {}; }
    // The row's height depends on how many lines the buttons wrap into, so the parent asks for
    // height by width.
    bool hasHeightForWidth() const override { return true; }
    // A dry run: susun measures the lines without moving any button.
    int heightForWidth(int w) const override { return susun(QRect(0, 0, w, 0), false); }
    void setGeometry(const QRect &r) override
    {
        QLayout::setGeometry(r);
        susun(r, true);
    }
    // The hint is one unwrapped line. Buttons 100 and 80 wide give 100+8+80+8 = 196, less the
    // trailing gap = 188.
    QSize sizeHint() const override
    {
        int w = 0, h = 0;
        for (QLayoutItem *it : m_items) {
            w += it->sizeHint().width() + kJarak;
            h = std::max(h, it->sizeHint().height());
        }
        return QSize(std::max(0, w - kJarak), h);
    }
    // The minimum is the largest single button, so the row can narrow down to one button per line.
    QSize minimumSize() const override
    {
        QSize s;
        for (QLayoutItem *it : m_items)
            s = s.expandedTo(it->minimumSize());
        return s;
    }

private:
    static constexpr int kJarak = 8;

    int susun(const QRect &r, bool pasang) const
    {
        // Lines are filled left to right, then each line is pushed to the right edge.
        QList<QList<QLayoutItem *>> lines{{}};
        int lebar = 0;
        for (QLayoutItem *it : m_items) {
            // Hidden buttons take neither width nor a gap.
            if (it->isEmpty())
                continue;
            const int w = it->sizeHint().width();
            // The first item on a line is always accepted, so a button wider than the row sits
            // alone on its own line instead of leaving an empty one.
            if (!lines.last().isEmpty() && lebar + kJarak + w > r.width()) {
                lines.append(QList<QLayoutItem *>());
                lebar = 0;
            }
            lebar += (lines.last().isEmpty() ? 0 : kJarak) + w;
            lines.last().append(it);
        }
        int y = r.y();
        for (const auto &line : lines) {
            if (line.isEmpty())
                continue;
            int total = 0, tinggi = 0;
            for (QLayoutItem *it : line) {
                total += it->sizeHint().width();
                tinggi = std::max(tinggi, it->sizeHint().height());
            }
            total += kJarak * int(line.size() - 1);
            // A line wider than the row starts at the left edge rather than at a negative x.
            int x = r.x() + std::max(0, r.width() - total);
            for (QLayoutItem *it : line) {
                const QSize s = it->sizeHint();
                if (pasang)
                    it->setGeometry(QRect(QPoint(x, y + (tinggi - s.height()) / 2), s));
                x += s.width() + kJarak;
            }
            y += tinggi + kJarak;
        }
        // Drops the gap after the last line; with no visible buttons the height is 0.
        return y - r.y() - (y > r.y() ? kJarak : 0);
    }

    QList<QLayoutItem *> m_items;
};

// A scroll area that asks for its content's full height; the shell caps it to the window.
class IsiScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // The width the body gets inside the card, known before the first layout pass.
    int lebar = 0;
    // Measures the body at the card width that ukurKartu stored in lebar, so the height is correct
    // even before the scroll area has been laid out itself.
    QSize sizeHint() const override
    {
        if (!widget())
            return QScrollArea::sizeHint();
        // Until ukurKartu has run, lebar is 0 and the body's own width hint is used instead.
        const int w = lebar > 0 ? lebar : widget()->sizeHint().width();
        const int h = widget()->hasHeightForWidth() ? widget()->heightForWidth(w) : widget()->sizeHint().height();
        return QSize(widget()->sizeHint().width(), h + 2 * frameWidth());
    }
};

// alpha is a fraction, so 0.10 gives a 10% tint of the colour.
QString rgba(const QColor &c, double alpha)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

} // namespace

// The margins use jarakTepi(0) = 24 because the height is still unknown here; ukurKartu replaces
// them once the dialog has a size.
ShiftDialogShell::ShiftDialogShell(const QString &icon, const QColor &warna, const QString &judul,
                                   const QString &subjudul, double lebarMaks, QWidget *parent)
    : QDialog(parent), m_warna(warna), m_ikon(icon), m_lebarMaks(lebarMaks)
{
    // Frameless and translucent, so only the dim fill from paintEvent and the card are visible.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);
    setWindowTitle(judul);

    m_kartu = new QFrame(this);
    m_kartu->setObjectName(QStringLiteral("shiftKartu"));
    // The objectName selector keeps the white, rounded style on the card and off child frames such
    // as the scroll area, which is a QFrame too.
    m_kartu->setStyleSheet(QStringLiteral("QFrame#shiftKartu { background: white; border-radius: 16px; }"));
    auto *kartuLay = new QVBoxLayout(m_kartu);
    kartuLay->setContentsMargins(0, 0, 0, 16);
    kartuLay->setSpacing(12);

    auto *header = new QFrame(m_kartu);
    header->setObjectName(QStringLiteral("shiftHeader"));
    // Only the top corners are rounded, so the header follows the card's top edge. The header is
    // tinted at 10% and the badge at 18% of the same colour.
    header->setStyleSheet(QStringLiteral("QFrame#shiftHeader { background: %1; border-top-left-radius: 16px;"
                                         " border-top-right-radius: 16px; }")
                              .arg(rgba(warna, 0.10)));
    auto *headLay = new QHBoxLayout(header);
    headLay->setContentsMargins(20, 12, 20, 12);
    headLay->setSpacing(14);
    auto *badge = new QLabel(header);
    badge->setObjectName(QStringLiteral("shiftBadge"));
    badge->setFixedSize(44, 44);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(Icons::pixmap(icon, warna, 26));
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 22px;").arg(rgba(warna, 0.18)));
    headLay->addWidget(badge, 0, Qt::AlignTop);
    auto *teks = new QVBoxLayout;
    teks->setSpacing(2);
    m_judul = new QLabel(judul, header);
    m_judul->setObjectName(QStringLiteral("shiftJudul"));
    m_judul->setWordWrap(true);
    m_judul->setStyleSheet(QStringLiteral("font-size: 19px; font-weight: 700; color: #212121;"));
    m_subjudul = new QLabel(subjudul, header);
    m_subjudul->setObjectName(QStringLiteral("shiftSubjudul"));
    m_subjudul->setWordWrap(true);
    m_subjudul->setStyleSheet(QStringLiteral("font-size: 12px; color: #757575;"));
    teks->addWidget(m_judul);
    teks->addWidget(m_subjudul);
    headLay->addLayout(teks, 1);
    kartuLay->addWidget(header);

    m_scroll = new IsiScroll(m_kartu);
    // The wrapper is stretched to the viewport width, and with the horizontal bar off the body
    // must fit the card's width.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // The scroll area is the only stretching row, so the header and actions keep their size and
    // the body takes what is left.
    kartuLay->addWidget(m_scroll, 1);

    m_aksi = new QWidget(m_kartu);
    m_aksi->setObjectName(QStringLiteral("shiftAksi"));
    // The layout attaches itself to m_aksi through its parent; tambahAksi reaches it again with
    // m_aksi->layout().
    new AksiLayout(m_aksi);
    auto *aksiWrap = new QHBoxLayout;
    aksiWrap->setContentsMargins(20, 0, 20, 0);
    aksiWrap->addWidget(m_aksi);
    kartuLay->addLayout(aksiWrap);

    auto *lay = new QVBoxLayout(this);
    const int tepi = jarakTepi(0);
    lay->setContentsMargins(tepi, tepi, tepi, tepi);
    // With AlignCenter the card keeps its own size instead of stretching to fill the dialog.
    lay->addWidget(m_kartu, 0, Qt::AlignCenter);
}

void ShiftDialogShell::setIsi(QWidget *isi)
{
    // The 20 px side margins line the body up with the header and action row.
    auto *wrap = new QWidget;
    wrap->setObjectName(QStringLiteral("shiftIsi"));
    wrap->setStyleSheet(QStringLiteral("QWidget#shiftIsi { background: white; }"));
    auto *lay = new QVBoxLayout(wrap);
    lay->setContentsMargins(20, 0, 20, 0);
    lay->addWidget(isi);
    m_scroll->setWidget(wrap);
    // A note or an error that appears in the body grows the card instead of scrolling it.
    wrap->installEventFilter(this);
    // Sizes the card at once for the new body instead of waiting for the next show or resize.
    ukurKartu();
}

bool ShiftDialogShell::eventFilter(QObject *obj, QEvent *ev)
{
    // Many layout requests in one pass collapse into a single zero-delay refit, because
    // m_ukurNanti stays set until the timer fires. The timer is tied to this, so it does not run
    // after the dialog is gone.
    if (obj == m_scroll->widget() && ev->type() == QEvent::LayoutRequest && !m_ukurNanti) {
        m_ukurNanti = true;
        QTimer::singleShot(0, this, [this] {
            m_ukurNanti = false;
            // Only a body that changed its height refits; the refit itself changes none.
            const int tinggi = m_scroll->sizeHint().height();
            // m_tinggiIsi starts at -1, so the first measurement always refits.
            if (tinggi == m_tinggiIsi)
                return;
            m_tinggiIsi = tinggi;
            ukurKartu();
        });
    }
    // The event still goes on to the base class; the filter only watches it.
    return QDialog::eventFilter(obj, ev);
}

// A valid colour gives a filled button with a white icon. The default invalid QColor gives a
// transparent, grey text button. The button is returned so the caller can connect it.
QPushButton *ShiftDialogShell::tambahAksi(const QString &text, const QString &icon, const QColor &warna)
{
    auto *b = new QPushButton(ThemeStyle::tombolTeks(text), m_aksi);
    // Enter belongs to the fields; no button answers it on its own.
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    if (warna.isValid()) {
        if (!icon.isEmpty())
            b->setIcon(Icons::icon(icon, Qt::white, 18));
        b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                                        " padding: 9px 16px; font-weight: 600; }"
                                        "QPushButton:disabled { background: #DEDEDE; }")
                             .arg(warna.name()));
    } else {
        if (!icon.isEmpty())
            b->setIcon(Icons::icon(icon, QColor(0x42, 0x42, 0x42), 18));
        b->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: #424242; border: none;"
                                        " padding: 9px 12px; font-weight: 600; }"
                                        "QPushButton:disabled { color: #DEDEDE; }"));
    }
    // The button goes into the wrapping row, in the order the calls are made.
    m_aksi->layout()->addWidget(b);
    return b;
}

void ShiftDialogShell::setJudul(const QString &judul)
{
    m_judul->setText(judul);
    setWindowTitle(judul);
}

void ShiftDialogShell::setSubjudul(const QString &subjudul)
{
    m_subjudul->setText(subjudul);
}

QString ShiftDialogShell::judul() const
{
    return m_judul->text();
}

QString ShiftDialogShell::subjudul() const
{
    return m_subjudul->text();
}

QWidget *ShiftDialogShell::kartu() const
{
    return m_kartu;
}

QString ShiftDialogShell::jamPendek(const QVariant &value)
{
    // An invalid, null or blank value gives "-".
    if (!value.isValid() || value.isNull() || value.toString().trimmed().isEmpty())
        return QStringLiteral("-");
    const QString text = value.toString();
    // First tries ISO with milliseconds, then plain ISO; text that fits neither comes back
    // unchanged.
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(text, Qt::ISODate);
    return t.isValid() ? t.toString(QStringLiteral("dd/MM HH:mm")) : text;
}

int ShiftDialogShell::lebarKartu() const
{
    // Before the dialog has a width, the room is taken as lebarMaks. With lebarMaks 460: a window
    // 800×700 gives a margin of 12, room 776, width 460. A window 400 wide gives 376. A window 250
    // wide gives 226, which is raised to the floor of 240.
    const int ruang = width() > 0 ? width() - 2 * jarakTepi(height()) : int(m_lebarMaks);
    return std::max(240, std::min(int(m_lebarMaks), ruang));
}

void ShiftDialogShell::tempatkan()
{
    QRect area;
    // The dialog covers the whole top-level window of its parent; with no parent it covers the
    // primary screen's available area, and with neither it keeps its geometry.
    if (QWidget *p = parentWidget())
        area = p->window()->geometry();
    else if (QScreen *s = QGuiApplication::primaryScreen())
        area = s->availableGeometry();
    if (area.isValid())
        setGeometry(area);
}

void ShiftDialogShell::ukurKartu()
{
    // The width is set first, so the scroll area's height hint is computed for the new width.
    m_kartu->setFixedWidth(lebarKartu());
    // The cast holds because m_scroll is always created as an IsiScroll in the constructor.
    static_cast<IsiScroll *>(m_scroll)->lebar = lebarKartu();
    m_scroll->updateGeometry();
    if (m_scroll->widget() && m_scroll->widget()->layout())
        m_scroll->widget()->layout()->activate();
    const int tepi = jarakTepi(height());
    layout()->setContentsMargins(tepi, tepi, tepi, tepi);
    // The body scrolls once the card would be taller than the window allows.
    const int maks = std::max(200, height() - 2 * tepi);
    m_kartu->setMaximumHeight(maks);
    // adjustSize runs last, so the card shrinks or grows to its new hint within the width and
    // height just set.
    m_kartu->adjustSize();
}

void ShiftDialogShell::showEvent(QShowEvent *e)
{
    // Placing the dialog before measuring lets ukurKartu use the final window height.
    tempatkan();
    ukurKartu();
    QDialog::showEvent(e);
}

void ShiftDialogShell::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    ukurKartu();
}

void ShiftDialogShell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // An alpha of 110 out of 255 dims what lies behind the card.
    p.fillRect(rect(), QColor(0, 0, 0, 110));
}

void ShiftDialogShell::mousePressEvent(QMouseEvent *e)
{
    // The card is a direct child, so its geometry and the click position share the dialog's
    // coordinates; a click on the card itself goes on to the base class.
    if (m_klikLuar && !m_kartu->geometry().contains(e->position().toPoint())) {
        reject();
        return;
    }
    QDialog::mousePressEvent(e);
}
