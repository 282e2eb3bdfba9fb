/*
 * Builds the about page: an app bar with a back button over a scrolling page of header, release
 * notes, description, one tile per entry of kontak() and a button that opens a chat with the
 * admin's number. Colours come from the registered theme controller and from whether the window
 * palette is dark; the helper methods read m_primary and m_dark, so those are set before anything
 * is built. Every link opens through _launchUrl, which shows a red snackbar when the address is
 * invalid or cannot be opened.
 */
#include "features/about/screens/about_screen.h"

#include "platform/navigation.h"
#include "platform/preferences.h"
#include "platform/registry.h"
#include "platform/snackbar.h"
#include "platform/url_launcher.h"
#include "ui/icons.h"
#include "ui/theme_controller.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A contact tile: a tap anywhere on it opens its address.
class InfoTile : public QAbstractButton {
public:
    InfoTile(const QColor &fill, QWidget *parent) : QAbstractButton(parent), m_fill(fill)
    {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The tile's size follows the layout of icon and texts placed on it; the fixed sizes serve
    // only while it has no layout.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(200, 56); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(100, 40); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0, 0, 0, 20), 1));
        // A pressed tile draws its fill 8% darker as feedback.
        p.setBrush(isDown() ? m_fill.darker(108) : m_fill);
        // Inset by half a pixel so the 1-pixel border falls wholly inside the widget rather than
        // being cut at its edges.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    QColor m_fill;
};

QLabel *teks(const QString &text, int px, bool bold, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(px);
    f.setBold(bold);
    l->setFont(f);
    // HexArgb keeps the colour's alpha in the style sheet; the transparent background lets a
    // tile's painted fill show behind the label.
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
    return l;
}

} // namespace

const QList<AboutScreen::Kontak> &AboutScreen::kontak()
{
    // Built once on the first call and handed out by reference after; each entry gives caption,
    // shown text, icon name and the address to open.
    static const QList<Kontak> k = {
        {QStringLiteral("Website Resmi"), QStringLiteral("www.tendrel.id"), QStringLiteral("language"),
         QStringLiteral("https://www.tendrel.id")},
        {QStringLiteral("Email Support"), QStringLiteral("support@tendrel.id"), QStringLiteral("email"),
         QStringLiteral("mailto:support@tendrel.id")},
        {QStringLiteral("Instagram"), QStringLiteral("@tendrel.id"), QStringLiteral("photo_camera"),
         QStringLiteral("https://www.instagram.com/tendrel.id")},
        {QStringLiteral("Facebook"), QStringLiteral("Tendrel"), QStringLiteral("facebook"),
         QStringLiteral("https://www.facebook.com/tendrel.id")},
        {QStringLiteral("TikTok"), QStringLiteral("@tendrel.id"), QStringLiteral("music_note"),
         QStringLiteral("https://www.tiktok.com/@tendrel.id")},
        {QStringLiteral("YouTube"), QStringLiteral("Tendrel"), QStringLiteral("play_circle"),
         QStringLiteral("https://www.youtube.com/@tendrel")},
    };
    return k;
}

// Percent-encoding turns a number stored as "0812 34" into "0812%2034", and the fixed message goes
// after ?text= the same way.
QString AboutScreen::alamatWA(const QString &nomor)
{
    // The number goes in as stored; encoding keeps anything else typed there out of the query.
    return QStringLiteral("https://wa.me/") + QString::fromLatin1(QUrl::toPercentEncoding(nomor)) +
           QStringLiteral("?text=") +
           QString::fromLatin1(QUrl::toPercentEncoding(kPesanWA));
}

void AboutScreen::_launchUrl(const QString &address)
{
    // The address is taken as already encoded, as alamatWA builds it, so its percent escapes are
    // not encoded twice.
    const QUrl url = QUrl::fromEncoded(address.toUtf8());
    if (url.isValid() && UrlLauncher::open(url))
        return;
    SnackMessage m;
    m.title = QStringLiteral("Gagal");
    m.message = QStringLiteral("Tidak dapat membuka tautan");
    m.tone = Tone::Red;
    m.textColor = Qt::white;
    Snackbar::show(m);
}

AboutScreen::AboutScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AboutScreen"));
    auto *theme = Registry::find<ThemeController>();
    // Without a registered theme controller the page falls back to a fixed colour.
    m_primary = theme ? theme->themeColor.get() : QColor(QStringLiteral("#6D28D9"));
    // The page counts as dark when the window background's lightness is below 128 of 255; this
    // picks the text, card and tile colours below.
    m_dark = palette().color(QPalette::Window).lightness() < 128;
    const QColor grey(0x75, 0x75, 0x75);
    const QColor ink = m_dark ? QColor(0xEE, 0xEE, 0xEE) : QColor(0x21, 0x21, 0x21);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    // App bar.
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("aboutAppBar"));
    bar->setAttribute(Qt::WA_StyledBackground, true);
    // The selector names only the bar, so its children keep their own background;
    // WA_StyledBackground makes a plain QWidget paint the sheet.
    bar->setStyleSheet(QStringLiteral("QWidget#aboutAppBar { background: %1; }").arg(m_primary.name()));
    bar->setFixedHeight(56);
    auto *bl = new QHBoxLayout(bar);
    bl->setContentsMargins(8, 0, 16, 0);
    auto *back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("aboutBack"));
    back->setIcon(Icons::icon(QStringLiteral("arrow_back"), Qt::white, 24));
    back->setAutoRaise(true);
    back->setToolTip(QStringLiteral("Kembali"));
    // Back pops this screen off the navigation stack.
    connect(back, &QToolButton::clicked, this, [] { Navigation::pop(); });
    bl->addWidget(back);
    QLabel *title = teks(QStringLiteral("Tentang Aplikasi"), 18, true, Qt::white, bar);
    title->setObjectName(QStringLiteral("aboutTitle"));
    bl->addWidget(title, 1);
    lay->addWidget(bar);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Resizable so the page takes the scroll area's width and its labels wrap to it instead of
    // scrolling sideways.
    scroll->setWidgetResizable(true);
    lay->addWidget(scroll, 1);
    auto *page = new QWidget(scroll);
    auto *pl = new QVBoxLayout(page);
    pl->setContentsMargins(24, 24, 24, 24);
    pl->setSpacing(14);

    // Header.
    auto *badge = new QLabel(page);
    badge->setFixedSize(96, 96);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(Icons::pixmap(QStringLiteral("storefront"), m_primary, 52));
    QColor tint = m_primary;
    // An alpha of 36 of 255 gives a faint tint of the primary colour; a radius of 48, half the
    // 96-pixel size, makes the badge round.
    badge->setStyleSheet(QStringLiteral("background: rgba(%1,%2,%3,36); border-radius: 48px;")
                             .arg(tint.red())
                             .arg(tint.green())
                             .arg(tint.blue()));
    pl->addWidget(badge, 0, Qt::AlignHCenter);
    QLabel *name = teks(QStringLiteral("Tendrel"), 28, true, ink, page);
    name->setObjectName(QStringLiteral("aboutProduct"));
    pl->addWidget(name, 0, Qt::AlignHCenter);
    QLabel *version = teks(QStringLiteral("Versi 1.2.0 (Release)"), 12, false, grey, page);
    version->setObjectName(QStringLiteral("aboutVersion"));
    pl->addWidget(version, 0, Qt::AlignHCenter);

    // Release notes.
    auto *rel = new QFrame(page);
    rel->setObjectName(QStringLiteral("aboutRelease"));
    // The selector names only this frame, so the labels inside do not take its border and rounded
    // background.
    rel->setStyleSheet(QStringLiteral("QFrame#aboutRelease { background: %1; border: 1px solid %2; border-radius: 12px; }")
                           .arg(m_dark ? QStringLiteral("#2A2A2A") : QStringLiteral("#FFFFFF"),
                                m_dark ? QStringLiteral("#3A3A3A") : QStringLiteral("#E6E6E6")));
    auto *rl = new QVBoxLayout(rel);
    rl->setContentsMargins(16, 14, 16, 14);
    auto *rh = new QHBoxLayout();
    rh->addWidget(Icons::label(QStringLiteral("new_releases"), m_primary, 22, rel));
    rh->addWidget(teks(QStringLiteral("Pembaruan Utama v1.2.0"), 15, true, ink, rel), 1);
    rl->addLayout(rh);
    auto *div = new QFrame(rel);
    div->setFrameShape(QFrame::HLine);
    div->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    rl->addWidget(div);
    rl->addWidget(_buildBulletPoint(
        QStringLiteral("Multi-Cabang Sync"),
        QStringLiteral("Kini Anda dapat menghubungkan banyak perangkat kasir (cabang) ke satu akun Induk (Owner) via "
                       "Cloud."),
        rel));
    rl->addWidget(_buildBulletPoint(
        QStringLiteral("Live Dashboard Owner"),
        QStringLiteral("Pantau langsung omzet dan struk penjualan dari semua cabang secara real-time. (Terkunci dengan "
                       "PIN Keamanan)."),
        rel));
    rl->addWidget(_buildBulletPoint(
        QStringLiteral("Performa Optimal"),
        QStringLiteral("Perangkat cabang dijamin tetap ringan karena transaksi tidak menumpuk di memori HP kasir lokal."),
        rel));
    pl->addWidget(rel);

    // Description.
    auto *desc = new QFrame(page);
    desc->setObjectName(QStringLiteral("aboutDesc"));
    // The tint is stronger on a dark page (alpha 60) than on a light one (20) so the card stands
    // out on both.
    desc->setStyleSheet(QStringLiteral("QFrame#aboutDesc { background: rgba(%1,%2,%3,%4); border-radius: 12px; }")
                            .arg(m_primary.red())
                            .arg(m_primary.green())
                            .arg(m_primary.blue())
                            .arg(m_dark ? 60 : 20));
    auto *dl = new QVBoxLayout(desc);
    dl->setContentsMargins(16, 14, 16, 14);
    dl->setSpacing(8);
    dl->addWidget(teks(QStringLiteral("Solusi Kasir untuk Usaha Toko Indonesia"), 15, true, m_primary, desc));
    for (const QString &para :
         {QStringLiteral("Tendrel adalah aplikasi kasir dan pengelolaan usaha yang membantu UMKM, toko, warung, dan "
                         "usaha kuliner mencatat transaksi, mengelola produk dan stok, memantau kasbon, serta melihat "
                         "laporan usaha dengan lebih praktis."),
          QStringLiteral("Dirancang untuk mendukung aktivitas usaha sehari-hari, termasuk penggunaan secara offline pada "
                         "fitur yang tersedia.")}) {
        QLabel *p = teks(para, 13, false, ink, desc);
        p->setWordWrap(true);
        dl->addWidget(p);
    }
    QLabel *motto = teks(QStringLiteral("Mudah. Simple. Cepat."), 14, true, ink, desc);
    motto->setAlignment(Qt::AlignCenter);
    dl->addWidget(motto);
    pl->addWidget(desc);

    // Contacts.
    pl->addWidget(teks(QStringLiteral("Informasi & Dukungan"), 16, true, ink, page));
    for (const Kontak &k : kontak()) {
        // The address is copied into the lambda, so each tile opens its own entry.
        const QString url = k.url;
        pl->addWidget(_buildInfoTile(k.icon, k.caption, k.shown, [url] { _launchUrl(url); }, page));
    }

    auto *wa = new QPushButton(Icons::icon(QStringLiteral("chat"), Qt::white, 20),
                               QStringLiteral("Hubungi Admin via WhatsApp"), page);
    wa->setObjectName(QStringLiteral("aboutWhatsApp"));
    wa->setCursor(Qt::PointingHandCursor);
    wa->setStyleSheet(QStringLiteral("QPushButton { background: #25A244; color: white; border: none; border-radius: 10px;"
                                     " padding: 12px; font-weight: bold; } QPushButton:pressed { background: #1E8C3A; }"));
    connect(wa, &QPushButton::clicked, this, [this] { hubungiWA(); });
    pl->addWidget(wa);
    pl->addStretch();
    // Set last, once the page holds all its content; the stretch above keeps the content at the
    // top when the view is taller.
    scroll->setWidget(page);
}

void AboutScreen::hubungiWA()
{
    // The number comes from the device settings and is trimmed, so one of only spaces counts as
    // unset and shows an orange warning.
    const QString nomor = Preferences::getString(QStringLiteral("support_wa")).trimmed();
    if (nomor.isEmpty()) {
        SnackMessage m;
        m.title = QStringLiteral("Peringatan");
        m.message = QStringLiteral("Nomor WA Admin belum diatur di Pengaturan Perangkat.");
        m.tone = Tone::Orange;
        m.textColor = Qt::white;
        Snackbar::show(m);
        return;
    }
    _launchUrl(alamatWA(nomor));
}

QWidget *AboutScreen::_buildInfoTile(const QString &icon, const QString &caption, const QString &shown,
                                     std::function<void()> onTap, QWidget *parent)
{
    auto *t = new InfoTile(m_dark ? QColor(0x2A, 0x2A, 0x2A) : Qt::white, parent);
    // The caption also goes into the object name and the button text, which name the tile for
    // lookup and accessibility.
    t->setObjectName(QStringLiteral("kontak_") + caption);
    t->setText(caption);
    auto *lay = new QHBoxLayout(t);
    lay->setContentsMargins(14, 10, 14, 10);
    lay->setSpacing(12);
    lay->addWidget(Icons::label(icon, m_primary, 24, t));
    auto *texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(teks(caption, 14, true, m_dark ? QColor(0xEE, 0xEE, 0xEE) : QColor(0x21, 0x21, 0x21), t));
    QLabel *s = teks(shown, 12, false, m_primary, t);
    s->setObjectName(QStringLiteral("kontakShown"));
    texts->addWidget(s);
    lay->addLayout(texts, 1);
    lay->addWidget(Icons::label(QStringLiteral("arrow_forward_ios"), QColor(0x9E, 0x9E, 0x9E), 14, t));
    // Connected with the tile as context, so the callback is dropped along with the tile.
    connect(t, &QAbstractButton::clicked, t, [onTap] { onTap(); });
    return t;
}

QLabel *AboutScreen::_buildBulletPoint(const QString &title, const QString &description, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QStringLiteral("bullet"));
    l->setWordWrap(true);
    l->setTextFormat(Qt::RichText);
    // Title and description are HTML-escaped, so any markup in them shows as plain text in the
    // rich-text label.
    l->setText(QStringLiteral("<span style='color:%1'>●</span>&nbsp;&nbsp;<b>%2: </b>%3")
                   .arg(m_primary.name(), title.toHtmlEscaped(), description.toHtmlEscaped()));
    return l;
}
