/*
 * Builds the settings card for the LAN server and a small QR widget that the card embeds. The card
 * holds a stacked body: a waiting label until the shared LocalServerController reports running,
 * then a detail page with the pairing code, instructions, and the address and PIN lines. refresh
 * rebuilds that page from the controller whenever its running state, address or PIN signal fires.
 * It hides the PIN and the code from anyone OwnerAccess does not report as owner. QrCodeView
 * encodes its text once into a module grid and paints that grid scaled to its square.
 */
#include "features/lan/screens/lan_setting_section.h"

#include "features/auth/controllers/owner_access.h"
#include "features/lan/controllers/local_server_controller.h"
#include "platform/registry.h"
#include "ui/icons.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

namespace {
// Colour strings shared by the header band, the card border and the data box style sheets.
const char *kBiruTua = "#0D47A1";
const char *kBiruMuda = "#E3F2FD";
const char *kGarisBiru = "#BBDEFB";
} // namespace

QrCodeView::QrCodeView(int side, QWidget *parent) : QWidget(parent)
{
    setFixedSize(side, side);
    setObjectName(QStringLiteral("lanQrCode"));
}

void QrCodeView::setText(const QString &text)
{
    // Skips re-encoding the same text only when the last encode produced modules, so an empty or
    // failed text is tried again.
    if (text == m_text && m_modules > 0)
        return;
    m_text = text;
    m_bits.clear();
    m_modules = 0;
    // Empty text clears the grid and leaves a plain white square.
    if (text.isEmpty()) {
        update();
        return;
    }
    try {
        // Level 1 of the writer's 0-8 scale is the QR code's level L.
        const ZXing::BitMatrix m = ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode)
                                       .setEccLevel(1)
                                       .setMargin(0)
                                       .encode(text.toStdWString(), 0, 0);
        // A QR code's matrix is square. Its bits are copied row by row into a flat vector indexed
        // y × width + x.
        m_modules = m.width();
        m_bits.resize(m.width() * m.height());
        for (int y = 0; y < m.height(); ++y)
            for (int x = 0; x < m.width(); ++x)
                m_bits[y * m.width() + x] = m.get(x, y);
    } catch (const std::exception &) {
        // A text too long for any version leaves the square blank; the lines beside it still show.
        m_modules = 0;
    }
    update();
}

void QrCodeView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (m_modules <= 0)
        return;
    // The module size comes from the shorter side. E.g. 140 px over 29 modules gives about 4.83 px
    // each.
    const double step = double(qMin(width(), height())) / m_modules;
    for (int y = 0; y < m_modules; ++y)
        for (int x = 0; x < m_modules; ++x)
            if (m_bits[y * m_modules + x]) {
                // Edges come from each module's cumulative position, so rounding is spread across
                // modules and neighbouring squares meet without gaps.
                const int x0 = int(x * step), x1 = int((x + 1) * step);
                const int y0 = int(y * step), y1 = int((y + 1) * step);
                p.fillRect(x0, y0, x1 - x0, y1 - y0, Qt::black);
            }
}

LanSettingSection::LanSettingSection(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("LanSettingSection"));
    // Registered by the home dashboard before any settings screen opens; reused when it is.
    m_server = Registry::put<LocalServerController>();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 16);

    auto *card = new QFrame(this);
    card->setObjectName(QStringLiteral("lanCard"));
    card->setStyleSheet(
        QStringLiteral("QFrame#lanCard { background: white; border: 1px solid %1; border-radius: 12px; }")
            .arg(QLatin1String(kGarisBiru)));
    auto *shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 20));
    card->setGraphicsEffect(shadow);
    outer->addWidget(card);

    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(1, 1, 1, 1);
    col->setSpacing(0);
    col->addWidget(buildHeader());

    // The waiting label is added first and the detail page second. refresh switches between them
    // by widget, not by index.
    m_body = new QStackedWidget(card);
    m_waiting = new QLabel(QStringLiteral("Menyiapkan Server Lokal..."), m_body);
    m_waiting->setObjectName(QStringLiteral("lanWaiting"));
    m_waiting->setAlignment(Qt::AlignCenter);
    m_waiting->setMinimumHeight(80);
    m_waiting->setStyleSheet(QStringLiteral("color: #616161;"));
    m_body->addWidget(m_waiting);
    m_body->addWidget(buildDetail());
    col->addWidget(m_body);

    // All three signals lead to the same refresh, which reads every value afresh from the
    // controller.
    if (m_server) {
        connect(m_server, &LocalServerController::runningChanged, this, &LanSettingSection::refresh);
        connect(m_server, &LocalServerController::ipAddressChanged, this, &LanSettingSection::refresh);
        connect(m_server, &LocalServerController::pinLanChanged, this, &LanSettingSection::refresh);
    }
    // Runs once here, so the card already matches a server that is running when the section is
    // built.
    refresh();
}

QWidget *LanSettingSection::buildHeader()
{
    auto *band = new QFrame(this);
    band->setObjectName(QStringLiteral("lanHeader"));
    band->setStyleSheet(QStringLiteral("QFrame#lanHeader { background: %1; border: none; border-top-left-radius: 11px;"
                                       " border-top-right-radius: 11px; }")
                            .arg(QLatin1String(kBiruMuda)));
    auto *row = new QHBoxLayout(band);
    row->setContentsMargins(16, 12, 16, 12);
    row->addWidget(Icons::label(QStringLiteral("router"), QColor(QLatin1String(kBiruTua)), 22, band));
    auto *caption = new QLabel(QStringLiteral("KONEKSI & PAIRING LOKAL (LAN)"), band);
    caption->setObjectName(QStringLiteral("lanCaption"));
    caption->setTextFormat(Qt::PlainText);
    caption->setStyleSheet(QStringLiteral("color: %1; font-weight: bold; background: transparent; border: none;")
                               .arg(QLatin1String(kBiruTua)));
    row->addWidget(caption, 1);
    return band;
}

QWidget *LanSettingSection::buildDetail()
{
    m_detail = new QWidget(this);
    m_detail->setObjectName(QStringLiteral("lanDetail"));
    auto *row = new QHBoxLayout(m_detail);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(20);

    m_qrBox = new QFrame(m_detail);
    m_qrBox->setObjectName(QStringLiteral("lanQrBox"));
    m_qrBox->setStyleSheet(
        QStringLiteral("QFrame#lanQrBox { background: white; border: 1px solid #E0E0E0; border-radius: 8px; }"));
    auto *qrLayout = new QVBoxLayout(m_qrBox);
    qrLayout->setContentsMargins(8, 8, 8, 8);
    // The code and the staff notice take the same 140-pixel square, and refresh shows only one of
    // them at a time.
    m_qr = new QrCodeView(140, m_qrBox);
    qrLayout->addWidget(m_qr);
    // Staff see this in the code's place: the code carries the LAN PIN.
    m_qrTertutup = new QLabel(OwnerAccess::kAlasan, m_qrBox);
    m_qrTertutup->setObjectName(QStringLiteral("lanQrTertutup"));
    m_qrTertutup->setAlignment(Qt::AlignCenter);
    m_qrTertutup->setFixedSize(140, 140);
    m_qrTertutup->setStyleSheet(QStringLiteral("color: #616161; font-weight: bold; background: #F5F5F5; border: none;"));
    qrLayout->addWidget(m_qrTertutup);
    row->addWidget(m_qrBox, 0, Qt::AlignTop);

    auto *right = new QVBoxLayout;
    right->setSpacing(8);
    auto *heading = new QLabel(QStringLiteral("Instruksi Perangkat Client:"), m_detail);
    heading->setStyleSheet(QStringLiteral("font-weight: bold;"));
    right->addWidget(heading);
    auto *steps = new QLabel(QStringLiteral("1. Pastikan perangkat Client terhubung ke Wi-Fi / LAN yang sama.\n"
                                            "2. Scan QR Code di samping menggunakan aplikasi Client, atau ketik data "
                                            "berikut:"),
                             m_detail);
    steps->setObjectName(QStringLiteral("lanSteps"));
    steps->setWordWrap(true);
    steps->setTextFormat(Qt::PlainText);
    right->addWidget(steps);

    auto *box = new QFrame(m_detail);
    box->setObjectName(QStringLiteral("lanDataBox"));
    box->setStyleSheet(
        QStringLiteral("QFrame#lanDataBox { background: %1; border-radius: 8px; }").arg(QLatin1String(kBiruMuda)));
    auto *lines = new QVBoxLayout(box);
    lines->setContentsMargins(12, 10, 12, 10);
    m_ipLine = new QLabel(box);
    m_pinLine = new QLabel(box);
    for (QLabel *l : {m_ipLine, m_pinLine}) {
        // The address and PIN are shown as typed, never read as markup.
        l->setTextFormat(Qt::PlainText);
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        l->setStyleSheet(QStringLiteral("font-weight: bold; background: transparent;"));
        lines->addWidget(l);
    }
    m_ipLine->setObjectName(QStringLiteral("lanIpLine"));
    m_pinLine->setObjectName(QStringLiteral("lanPinLine"));
    right->addWidget(box);
    right->addStretch(1);
    row->addLayout(right, 1);
    return m_detail;
}

QString LanSettingSection::teksPairing(const QString &ip, const QString &pin)
{
    // Joins the address, the port and the PIN with bars. The port is written literally and equals
    // LocalServerController::kPort.
    return ip + QStringLiteral("|8080|") + pin;
}

bool LanSettingSection::menampilkanDetail() const
{
    // True once refresh has switched the body to the detail page.
    return m_body->currentWidget() == m_detail;
}

void LanSettingSection::refresh()
{
    // A missing controller counts as not running, and the card keeps the waiting label.
    const bool running = m_server && m_server->isRunning();
    if (!running) {
        m_body->setCurrentWidget(m_waiting);
        return;
    }
    const QString ip = m_server->ipAddress();
    // The LAN PIN opens the master's data to any device: only the owner sees it, as text or code.
    const bool owner = OwnerAccess::isOwner();
    // For staff the code's text is set empty, which clears the grid, so the widget never holds the
    // PIN.
    m_qr->setText(owner ? teksPairing(ip, m_server->pinLan()) : QString());
    m_qr->setVisible(owner);
    m_qrTertutup->setVisible(!owner);
    m_ipLine->setText(QStringLiteral("IP Server   : ") + ip);
    // Staff see the owner-access reason in place of the PIN, while the address is shown to
    // everyone.
    m_pinLine->setText(QStringLiteral("PIN Validasi : ") + (owner ? m_server->pinLan() : OwnerAccess::kAlasan));
    m_body->setCurrentWidget(m_detail);
}
