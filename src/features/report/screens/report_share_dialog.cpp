/*
 * Builds the "Bagikan Laporan" dialog inside the shell's card: a white preview in a scroll area, a
 * row of three output buttons and a close button. The preview stacks the shop header, a period and
 * date header, then either a status line or the figures block, and a footer ribbon. The buttons
 * hand their work to the controller: roll printing, an image rendered from the preview with the
 * current period, and WhatsApp text through the number prompt. Controller signals drive segarkan
 * and segarkanProfil, which relabel the preview and let segarkanTombol turn the outputs on only
 * when the report can be sent and the shop profile is present.
 */
#include "features/report/screens/report_share_dialog.h"

#include "features/report/controllers/reports_controller.h"
#include "platform/clock.h"
#include "ui/icons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Makes a word-wrapping label whose size, optional bold and colour are set by a stylesheet; the
// transparent background lets the white preview show through, and the colour defaults to dark
// grey.
QLabel *teks(const QString &text, int px, bool bold, QWidget *parent, const QString &warna = QStringLiteral("#212121"))
{
    auto *l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("font-size: %1px; %2 color: %3; background: transparent;")
                         .arg(px)
                         .arg(bold ? QStringLiteral("font-weight: bold;") : QString())
                         .arg(warna));
    l->setWordWrap(true);
    return l;
}

// A horizontal rule; the stylesheet colour sets the colour of the line.
QFrame *pembatas(QWidget *parent)
{
    auto *f = new QFrame(parent);
    f->setFrameShape(QFrame::HLine);
    f->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    return f;
}

// A row pushed to the right edge by its leading stretch: a grey 12px icon, then the given label,
// which is reparented into the row so the row owns it.
QWidget *ikonTeks(const QString &ikon, QLabel *label, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    h->addStretch();
    h->addWidget(Icons::label(ikon, QColor(QStringLiteral("#757575")), 12, w));
    label->setParent(w);
    h->addWidget(label);
    return w;
}

// garis chooses an outlined button (white fill, text, border and icon in the colour) or a filled
// one (colour fill, white text and icon); both grey out when disabled. Auto-default is off so
// focusing a button does not make it the dialog's default for Enter.
QPushButton *tombol(const QString &text, const QString &ikon, const QColor &warna, bool garis, QWidget *parent)
{
    auto *b = new QPushButton(Icons::icon(ikon, garis ? warna : QColor(Qt::white), 18), text, parent);
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(garis ? QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %1;"
                                            " border-radius: 8px; padding: 8px 12px; font-weight: bold; }"
                                            " QPushButton:disabled { color: #CECECE; border-color: #DEDEDE; }")
                                 .arg(warna.name())
                           : QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                            " border-radius: 8px; padding: 8px 12px; font-weight: bold; }"
                                            " QPushButton:disabled { background: #DEDEDE; }")
                                 .arg(warna.name()));
    return b;
}

} // namespace

// The card is 400px wide.
ReportShareDialog::ReportShareDialog(ReportsController *controller, const QColor &warna, QWidget *parent)
    : ReportDialogShell(400, parent), m_c(controller), m_warna(warna)
{
    setObjectName(QStringLiteral("dialogBagikanLaporan"));
    setWindowTitle(QStringLiteral("Bagikan Laporan"));
    isi()->addWidget(teks(QStringLiteral("Bagikan Laporan"), 20, true, kartu()));

    auto *scroll = new QScrollArea(kartu());
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The preview keeps its own height (a failure's text is shorter than the figures), so the
    // image is of it alone.
    auto *wadah = new QWidget;
    wadah->setObjectName(QStringLiteral("wadahPratinjau"));
    wadah->setAttribute(Qt::WA_StyledBackground, true);
    wadah->setStyleSheet(QStringLiteral("QWidget#wadahPratinjau { background: white; }"));
    auto *wv = new QVBoxLayout(wadah);
    wv->setContentsMargins(0, 0, 0, 0);
    // buildPratinjau must run before the minimum height below, which reads m_pratinjau; the
    // stretch under it keeps the preview at its own height when the container is taller.
    wv->addWidget(buildPratinjau());
    wv->addStretch(1);
    scroll->setWidget(wadah);
    // The scroll area hugs the preview up to 420px, with a few pixels of slack: a 300px preview
    // gives 304, while a 600px one is capped at 420 and the rest scrolls.
    scroll->setMinimumHeight(std::min(420, m_pratinjau->sizeHint().height() + 4));
    // Stretch 1 gives the scroll area the card's spare height.
    isi()->addWidget(scroll, 1);

    auto *aksi = new QHBoxLayout;
    aksi->setSpacing(8);
    auto *thermal = tombol(QStringLiteral("Thermal"), QStringLiteral("print"), warna, false, kartu());
    thermal->setObjectName(QStringLiteral("tombolThermal"));
    auto *jpg = tombol(QStringLiteral("Kirim JPG"), QStringLiteral("image"), QColor(QStringLiteral("#2E7D32")), false,
                       kartu());
    jpg->setObjectName(QStringLiteral("tombolKirimJpg"));
    auto *wa = tombol(QStringLiteral("Teks"), QStringLiteral("notes"), warna, true, kartu());
    wa->setObjectName(QStringLiteral("tombolTeks"));
    aksi->addWidget(thermal, 1);
    aksi->addWidget(jpg, 1);
    aksi->addWidget(wa, 1);
    isi()->addLayout(aksi);
    // The three outputs that segarkanTombol enables and disables together; the close button is
    // left out so it always works.
    m_tombolKirim = {thermal, jpg, wa};

    auto *tutup = new QPushButton(QStringLiteral("TUTUP [ESC]"), kartu());
    tutup->setObjectName(QStringLiteral("tombolTutup"));
    tutup->setAutoDefault(false);
    tutup->setCursor(Qt::PointingHandCursor);
    tutup->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                                        " padding: 10px; font-weight: bold; }")
                             .arg(warna.name()));
    isi()->addWidget(tutup);

    // The default number prompt is ReportWaPrompt parented to this dialog; setPromptNomor replaces
    // it.
    m_prompt = [this] { return ReportWaPrompt::tanya(this); };
    connect(thermal, &QPushButton::clicked, this, [this] { m_c->cetakLaporanDesktop(); });
    // The image is taken at click time from the preview as it is then laid out, paired with the
    // current period.
    connect(jpg, &QPushButton::clicked, this, [this] { m_c->prosesKirimJPG(gambarPratinjau(), m_c->periode.get()); });
    connect(wa, &QPushButton::clicked, this, [this] { m_c->kirimTeksWAHybrid(m_c->generateTeksLaporan(), m_prompt); });
    connect(tutup, &QPushButton::clicked, this, &QDialog::reject);

    // The period, the figures and the load's state follow the controller while the dialog is open.
    for (RxSignal *s : std::initializer_list<RxSignal *>{&m_c->periode, &m_c->totalOmzet, &m_c->totalNota,
                                                         &m_c->totalKasbon, &m_c->labaKotor, &m_c->totalPengeluaran,
                                                         &m_c->labaBersih, &m_c->isLoading, &m_c->pesanGagal})
        connect(s, &RxSignal::changed, this, &ReportShareDialog::segarkan);
    // A profile arriving later refreshes the header and, through segarkanProfil, the buttons too.
    connect(&m_c->profilToko, &RxSignal::changed, this, &ReportShareDialog::segarkanProfil);
    // The profile is requested before the first refresh; the two calls below fill the preview with
    // the present state, since the signals fire only on later changes.
    m_c->muatProfilToko();
    segarkanProfil();
    segarkan();
}

// A profile that did arrive is left with the controller; only a still-empty one is released.
ReportShareDialog::~ReportShareDialog()
{
    if (!m_c->profilToko.get())
        m_c->lepasProfilToko();
}

// The preview is created without a parent and is reparented by the container's layout. It sets
// every label pointer that segarkan and segarkanProfil write, so it must run before them.
QWidget *ReportShareDialog::buildPratinjau()
{
    m_pratinjau = new QWidget;
    m_pratinjau->setObjectName(QStringLiteral("pratinjauLaporan"));
    m_pratinjau->setAttribute(Qt::WA_StyledBackground, true);
    m_pratinjau->setStyleSheet(QStringLiteral("QWidget#pratinjauLaporan { background: white; }"));
    auto *v = new QVBoxLayout(m_pratinjau);
    v->setContentsMargins(12, 12, 12, 0);
    v->setSpacing(6);

    // Centres a label and hands the same label back, so it wraps a teks call.
    auto tengah = [](QLabel *l) {
        l->setAlignment(Qt::AlignHCenter);
        return l;
    };
    // The name, address and phone start empty and are filled by segarkanProfil.
    m_namaToko = tengah(teks(QString(), 18, true, m_pratinjau, m_warna.name()));
    m_namaToko->setObjectName(QStringLiteral("pratinjauNamaToko"));
    v->addWidget(m_namaToko);
    m_alamatToko = tengah(teks(QString(), 11, false, m_pratinjau));
    m_alamatToko->setObjectName(QStringLiteral("pratinjauAlamatToko"));
    v->addWidget(m_alamatToko);
    m_telpToko = tengah(teks(QString(), 11, false, m_pratinjau));
    m_telpToko->setObjectName(QStringLiteral("pratinjauTelpToko"));
    v->addWidget(m_telpToko);

    v->addWidget(pembatas(m_pratinjau));
    auto *kepala = new QHBoxLayout;
    auto *kiri = new QVBoxLayout;
    kiri->addWidget(teks(QStringLiteral("LAPORAN PENJUALAN"), 12, true, m_pratinjau));
    m_periode = teks(QString(), 11, false, m_pratinjau);
    m_periode->setObjectName(QStringLiteral("pratinjauPeriode"));
    kiri->addWidget(m_periode);
    kepala->addLayout(kiri, 1);
    // The time is read once, when the dialog is built; the date and time labels are never
    // refreshed afterwards. The C locale keeps the fixed numeric formats.
    const QDateTime waktu = Clock::now();
    auto *kanan = new QVBoxLayout;
    QLabel *tanggal = teks(QLocale::c().toString(waktu, QStringLiteral("dd-MM-yyyy")), 11, false, m_pratinjau);
    tanggal->setObjectName(QStringLiteral("pratinjauTanggal"));
    QLabel *jam = teks(QLocale::c().toString(waktu, QStringLiteral("HH:mm")), 11, false, m_pratinjau);
    jam->setObjectName(QStringLiteral("pratinjauJam"));
    // Wrapping off keeps the short date and time on one line each.
    tanggal->setWordWrap(false);
    jam->setWordWrap(false);
    kanan->addWidget(ikonTeks(QStringLiteral("calendar_today"), tanggal, m_pratinjau));
    kanan->addWidget(ikonTeks(QStringLiteral("access_time"), jam, m_pratinjau));
    kepala->addLayout(kanan);
    v->addLayout(kepala);

    v->addWidget(pembatas(m_pratinjau));
    // In place of the figures while the report loads or after it failed.
    m_status = tengah(teks(QString(), 13, true, m_pratinjau, QStringLiteral("#C62828")));
    m_status->setObjectName(QStringLiteral("pratinjauStatus"));
    m_status->setContentsMargins(0, 16, 0, 16);
    v->addWidget(m_status);
    // Status line and figures both sit in the layout; segarkan shows exactly one of them.
    v->addWidget(buildAngka(m_pratinjau));

    auto *pita = new QLabel(QStringLiteral("Digenerate oleh Tendrel"), m_pratinjau);
    pita->setAlignment(Qt::AlignCenter);
    pita->setStyleSheet(QStringLiteral("background: %1; color: white; font-weight: bold; font-size: 11px; padding: 6px;")
                            .arg(m_warna.name()));
    v->addWidget(pita);
    return m_pratinjau;
}

// The figures block is one widget so segarkan can hide all of it at once while the status shows.
QWidget *ReportShareDialog::buildAngka(QWidget *parent)
{
    m_angka = new QWidget(parent);
    m_angka->setObjectName(QStringLiteral("pratinjauAngka"));
    auto *v = new QVBoxLayout(m_angka);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    // barisLaporan stores the row's value label in the member passed by address.
    v->addWidget(barisLaporan(QStringLiteral("Omzet"), &m_omzet, m_angka));
    v->addWidget(barisLaporan(QStringLiteral("Transaksi"), &m_transaksi, m_angka));
    v->addWidget(barisLaporan(QStringLiteral("Kasbon"), &m_kasbon, m_angka));
    v->addWidget(pembatas(m_angka));
    v->addWidget(barisLaporan(QStringLiteral("Laba Kotor"), &m_labaKotor, m_angka));
    v->addWidget(barisLaporan(QStringLiteral("Pengeluaran"), &m_pengeluaran, m_angka));
    v->addWidget(pembatas(m_angka));

    // The net profit row is larger and in the theme colour, unlike the rows above.
    auto *bersih = new QHBoxLayout;
    bersih->addWidget(teks(QStringLiteral("LABA BERSIH"), 14, true, m_angka, m_warna.name()));
    bersih->addStretch();
    m_labaBersih = teks(QString(), 14, true, m_angka, m_warna.name());
    m_labaBersih->setObjectName(QStringLiteral("pratinjauLabaBersih"));
    m_labaBersih->setWordWrap(false);
    bersih->addWidget(m_labaBersih);
    v->addLayout(bersih);
    v->addWidget(pembatas(m_angka));
    return m_angka;
}

// Label on the left, value on the right after a stretch. Object names come from the label, e.g.
// "Omzet" gives "baris_Omzet" and "nilai_Omzet"; wrapping is off for the value.
QWidget *ReportShareDialog::barisLaporan(const QString &label, QLabel **nilai, QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setObjectName(QStringLiteral("baris_") + label);
    auto *h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(teks(label, 12, false, w));
    h->addStretch();
    *nilai = teks(QString(), 12, true, w);
    (*nilai)->setWordWrap(false);
    (*nilai)->setObjectName(QStringLiteral("nilai_") + label);
    h->addWidget(*nilai);
    return w;
}

// Without a profile the name shows a loading text and the address and phone, being empty, are
// hidden. The name is upper-cased, and the "WA: " prefix is never seen alone because the line
// hides when the number is empty.
void ReportShareDialog::segarkanProfil()
{
    const std::optional<QVariantMap> profil = m_c->profilToko.get();
    const QString alamat = profil ? profil->value(QStringLiteral("alamat_toko")).toString() : QString();
    const QString telp = profil ? profil->value(QStringLiteral("telp_toko")).toString() : QString();
    m_namaToko->setText(profil ? profil->value(QStringLiteral("nama_toko")).toString().toUpper()
                               : QStringLiteral("Memuat profil toko..."));
    m_alamatToko->setText(alamat);
    m_alamatToko->setVisible(!alamat.isEmpty());
    m_telpToko->setText(QStringLiteral("WA: ") + telp);
    m_telpToko->setVisible(!telp.isEmpty());
    segarkanTombol();
}

void ReportShareDialog::segarkanTombol()
{
    // The outputs need both the report ready to send and a shop profile present.
    const bool siap = m_c->bisaDikirim() && m_c->profilToko.get().has_value();
    // The tooltip gives the failure message after a failed load and the loading text in every
    // other not-ready case; it is cleared once ready.
    const QString alasan = m_c->gagalDimuat() ? m_c->pesanGagal.get() : QStringLiteral("Laporan masih dimuat");
    for (QPushButton *b : std::as_const(m_tombolKirim)) {
        b->setEnabled(siap);
        b->setToolTip(siap ? QString() : alasan);
    }
}

void ReportShareDialog::segarkan()
{
    // Figures of an older period never show under the new one's name.
    const bool adaAngka = m_c->bisaDikirim();
    m_status->setText(m_c->gagalDimuat() ? m_c->pesanGagal.get() : QStringLiteral("Laporan masih dimuat"));
    m_status->setVisible(!adaAngka);
    m_angka->setVisible(adaAngka);
    segarkanTombol();
    // The labels are refreshed even while hidden, so they are current the moment the figures block
    // shows.
    m_periode->setText(QStringLiteral("Periode: ") + m_c->teksPeriode());
    m_omzet->setText(ReportsController::formatRupiah(m_c->totalOmzet.get()));
    // A count of 12 reads "12 Nota".
    m_transaksi->setText(QString::number(m_c->totalNota.get()) + QStringLiteral(" Nota"));
    m_kasbon->setText(ReportsController::formatRupiah(m_c->totalKasbon.get()));
    m_labaKotor->setText(ReportsController::formatRupiah(m_c->labaKotor.get()));
    m_pengeluaran->setText(ReportsController::formatRupiah(m_c->totalPengeluaran.get()));
    m_labaBersih->setText(ReportsController::formatRupiah(m_c->labaBersih.get()));
}

// Returns an empty image when there is no preview or it has no size yet, e.g. before it was laid
// out. A 300x500 preview gives a 900x1500 pixel image whose device pixel ratio of 3 lets the
// painter work in logical coordinates. The white fill comes first because the ARGB32 buffer starts
// uninitialised and parts not painted by render would otherwise hold garbage.
QImage ReportShareDialog::gambarPratinjau() const
{
    if (!m_pratinjau || m_pratinjau->size().isEmpty())
        return {};
    constexpr qreal kSkala = 3;
    QImage img(m_pratinjau->size() * kSkala, QImage::Format_ARGB32);
    img.setDevicePixelRatio(kSkala);
    img.fill(Qt::white);
    QPainter p(&img);
    m_pratinjau->render(&p);
    return img;
}
