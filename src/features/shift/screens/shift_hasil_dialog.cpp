/*
 * Shows a shift right after it is closed. cocok picks either a green check header with an "in
 * balance" subtitle or an orange info header asking to look at the difference. The body is the
 * shared ShiftDetailBody, plus a note about background sending in client mode. The share and print
 * buttons call ShiftSlipAksi, which the detail dialog also uses, and "Selesai" accepts the dialog.
 */
#include "features/shift/screens/shift_hasil_dialog.h"

#include "core/money/money.h"
#include "features/shift/controllers/shift_service.h"
#include "features/shift/screens/shift_views.h"
#include "platform/share.h"
#include "platform/snackbar.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ShiftSlipAksi {

void bagikan(const QVariantMap &shift)
{
    // Shares the slip text built by ShiftService, with a fixed report title.
    Share::teks(ShiftService::teksSlip(shift), QStringLiteral("Laporan Tutup Shift"));
}

void cetak(const QVariantMap &shift)
{
    // A print failure becomes a red 3-second snackbar carrying the exception text, instead of
    // leaving this function.
    try {
        ShiftService::cetakSlipDesktop(shift);
    } catch (const std::exception &e) {
        Snackbar::show(SnackMessage{QStringLiteral("Gagal Cetak"),
                                    QStringLiteral("Error: ") + QString::fromUtf8(e.what()),
                                    Tone::Red,
                                    3000,
                                    Qt::white,
                                    {}});
    }
}

} // namespace ShiftSlipAksi

bool ShiftHasilDialog::cocok(const QVariantMap &shift)
{
    // The shift is in balance when its selisih compares equal to 0 under Money::banding.
    return Money::banding(ShiftService::angka(shift.value(QStringLiteral("selisih"))), 0) == 0;
}

ShiftHasilDialog::ShiftHasilDialog(const QVariantMap &shift, bool modeClient, QWidget *parent)
    : ShiftDialogShell(cocok(shift) ? QStringLiteral("check_circle") : QStringLiteral("info"),
                       cocok(shift) ? ShiftWarna::hijau() : ShiftWarna::oranye(), QStringLiteral("Shift Ditutup"),
                       cocok(shift) ? QStringLiteral("Uang di laci sesuai.")
                                    : QStringLiteral("Ada selisih, lihat rincian di bawah."),
                       460, parent)
{
    auto *isi = new QWidget;
    auto *lay = new QVBoxLayout(isi);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(10);
    lay->addWidget(new ShiftDetailBody(shift, isi));
    if (modeClient) {
        auto *l =
            new QLabel(QStringLiteral("Data shift dikirim ke Master di latar belakang. Jika gagal, akan tersimpan "
                                      "dan bisa dikirim ulang dari Riwayat Shift."),
                       isi);
        l->setObjectName(QStringLiteral("catatanKirim"));
        l->setWordWrap(true);
        l->setStyleSheet(QStringLiteral("color: #757575; font-size: 12px;"));
        lay->addWidget(l);
    }
    setIsi(isi);

    // Each lambda holds its own copy of shift, so the buttons keep working on that copy for as
    // long as the dialog lives.
    connect(tambahAksi(QStringLiteral("Bagikan"), QStringLiteral("share")), &QPushButton::clicked, this,
            [shift] { ShiftSlipAksi::bagikan(shift); });
    connect(tambahAksi(QStringLiteral("Cetak Slip"), QStringLiteral("print")), &QPushButton::clicked, this,
            [shift] { ShiftSlipAksi::cetak(shift); });
    connect(tambahAksi(QStringLiteral("Selesai"), {}, ShiftWarna::hijau()), &QPushButton::clicked, this,
            &QDialog::accept);
}
