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

QFrame *pembatas(QWidget *parent)
{
    auto *f = new QFrame(parent);
    f->setFrameShape(QFrame::HLine);
    f->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    return f;
}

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

QPushButton *tombol(const QString &text, const QString &ikon, const QColor &warna, bool garis, QWidget *parent)
{
    auto *b = new QPushButton(Icons::icon(ikon, garis ? warna : QColor(Qt::white), 18), text, parent);
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(garis ? QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %1;"
                                            " border-radius: 8px; padding: 8px 12px; font-weight: bold; }")
                                 .arg(warna.name())
                           : QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                            " border-radius: 8px; padding: 8px 12px; font-weight: bold; }")
                                 .arg(warna.name()));
    return b;
}

} // namespace

ReportShareDialog::ReportShareDialog(ReportsController *controller, const QVariantMap &profil, const QColor &warna,
                                     QWidget *parent)
    : ReportDialogShell(400, parent), m_c(controller), m_warna(warna)
{
    setObjectName(QStringLiteral("dialogBagikanLaporan"));
    setWindowTitle(QStringLiteral("Bagikan Laporan"));
    isi()->addWidget(teks(QStringLiteral("Bagikan Laporan"), 20, true, kartu()));

    auto *scroll = new QScrollArea(kartu());
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(buildPratinjau(profil));
    scroll->setMinimumHeight(std::min(420, m_pratinjau->sizeHint().height() + 4));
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

    auto *tutup = new QPushButton(QStringLiteral("TUTUP [ESC]"), kartu());
    tutup->setObjectName(QStringLiteral("tombolTutup"));
    tutup->setAutoDefault(false);
    tutup->setCursor(Qt::PointingHandCursor);
    tutup->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                                        " padding: 10px; font-weight: bold; }")
                             .arg(warna.name()));
    isi()->addWidget(tutup);

    m_prompt = [this] { return ReportWaPrompt::tanya(this); };
    connect(thermal, &QPushButton::clicked, this, [this] { m_c->cetakLaporanDesktop(); });
    connect(jpg, &QPushButton::clicked, this, [this] { m_c->prosesKirimJPG(gambarPratinjau(), m_c->periode.get()); });
    connect(wa, &QPushButton::clicked, this, [this] { m_c->kirimTeksWAHybrid(m_c->generateTeksLaporan(), m_prompt); });
    connect(tutup, &QPushButton::clicked, this, &QDialog::reject);

    // The period and the figures follow the controller while the dialog is open.
    for (RxSignal *s : std::initializer_list<RxSignal *>{&m_c->periode, &m_c->totalOmzet, &m_c->totalNota,
                                                         &m_c->totalKasbon, &m_c->labaKotor, &m_c->totalPengeluaran,
                                                         &m_c->labaBersih})
        connect(s, &RxSignal::changed, this, &ReportShareDialog::segarkan);
    segarkan();
}

QWidget *ReportShareDialog::buildPratinjau(const QVariantMap &profil)
{
    m_pratinjau = new QWidget;
    m_pratinjau->setObjectName(QStringLiteral("pratinjauLaporan"));
    m_pratinjau->setAttribute(Qt::WA_StyledBackground, true);
    m_pratinjau->setStyleSheet(QStringLiteral("QWidget#pratinjauLaporan { background: white; }"));
    auto *v = new QVBoxLayout(m_pratinjau);
    v->setContentsMargins(12, 12, 12, 0);
    v->setSpacing(6);

    auto tengah = [](QLabel *l) {
        l->setAlignment(Qt::AlignHCenter);
        return l;
    };
    const QString alamat = profil.value(QStringLiteral("alamat_toko")).toString();
    const QString telp = profil.value(QStringLiteral("telp_toko")).toString();
    QLabel *nama = tengah(teks(profil.value(QStringLiteral("nama_toko")).toString().toUpper(), 18, true, m_pratinjau,
                               m_warna.name()));
    nama->setObjectName(QStringLiteral("pratinjauNamaToko"));
    v->addWidget(nama);
    if (!alamat.isEmpty())
        v->addWidget(tengah(teks(alamat, 11, false, m_pratinjau)));
    if (!telp.isEmpty())
        v->addWidget(tengah(teks(QStringLiteral("WA: ") + telp, 11, false, m_pratinjau)));

    v->addWidget(pembatas(m_pratinjau));
    auto *kepala = new QHBoxLayout;
    auto *kiri = new QVBoxLayout;
    kiri->addWidget(teks(QStringLiteral("LAPORAN PENJUALAN"), 12, true, m_pratinjau));
    m_periode = teks(QString(), 11, false, m_pratinjau);
    m_periode->setObjectName(QStringLiteral("pratinjauPeriode"));
    kiri->addWidget(m_periode);
    kepala->addLayout(kiri, 1);
    const QDateTime waktu = Clock::now();
    auto *kanan = new QVBoxLayout;
    QLabel *tanggal = teks(QLocale::c().toString(waktu, QStringLiteral("dd-MM-yyyy")), 11, false, m_pratinjau);
    tanggal->setObjectName(QStringLiteral("pratinjauTanggal"));
    QLabel *jam = teks(QLocale::c().toString(waktu, QStringLiteral("HH:mm")), 11, false, m_pratinjau);
    jam->setObjectName(QStringLiteral("pratinjauJam"));
    tanggal->setWordWrap(false);
    jam->setWordWrap(false);
    kanan->addWidget(ikonTeks(QStringLiteral("calendar_today"), tanggal, m_pratinjau));
    kanan->addWidget(ikonTeks(QStringLiteral("access_time"), jam, m_pratinjau));
    kepala->addLayout(kanan);
    v->addLayout(kepala);

    v->addWidget(pembatas(m_pratinjau));
    v->addWidget(barisLaporan(QStringLiteral("Omzet"), &m_omzet, m_pratinjau));
    v->addWidget(barisLaporan(QStringLiteral("Transaksi"), &m_transaksi, m_pratinjau));
    v->addWidget(barisLaporan(QStringLiteral("Kasbon"), &m_kasbon, m_pratinjau));
    v->addWidget(pembatas(m_pratinjau));
    v->addWidget(barisLaporan(QStringLiteral("Laba Kotor"), &m_labaKotor, m_pratinjau));
    v->addWidget(barisLaporan(QStringLiteral("Pengeluaran"), &m_pengeluaran, m_pratinjau));
    v->addWidget(pembatas(m_pratinjau));

    auto *bersih = new QHBoxLayout;
    bersih->addWidget(teks(QStringLiteral("LABA BERSIH"), 14, true, m_pratinjau, m_warna.name()));
    bersih->addStretch();
    m_labaBersih = teks(QString(), 14, true, m_pratinjau, m_warna.name());
    m_labaBersih->setObjectName(QStringLiteral("pratinjauLabaBersih"));
    m_labaBersih->setWordWrap(false);
    bersih->addWidget(m_labaBersih);
    v->addLayout(bersih);
    v->addWidget(pembatas(m_pratinjau));

    auto *pita = new QLabel(QStringLiteral("Digenerate oleh Tendrel"), m_pratinjau);
    pita->setAlignment(Qt::AlignCenter);
    pita->setStyleSheet(QStringLiteral("background: %1; color: white; font-weight: bold; font-size: 11px; padding: 6px;")
                            .arg(m_warna.name()));
    v->addWidget(pita);
    return m_pratinjau;
}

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

void ReportShareDialog::segarkan()
{
    m_periode->setText(QStringLiteral("Periode: ") + m_c->teksPeriode());
    m_omzet->setText(ReportsController::formatRupiah(m_c->totalOmzet.get()));
    m_transaksi->setText(QString::number(m_c->totalNota.get()) + QStringLiteral(" Nota"));
    m_kasbon->setText(ReportsController::formatRupiah(m_c->totalKasbon.get()));
    m_labaKotor->setText(ReportsController::formatRupiah(m_c->labaKotor.get()));
    m_pengeluaran->setText(ReportsController::formatRupiah(m_c->totalPengeluaran.get()));
    m_labaBersih->setText(ReportsController::formatRupiah(m_c->labaBersih.get()));
}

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
