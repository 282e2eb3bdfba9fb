/*
 * This dialog shows one shift, built differently for closed (status TUTUP) and open rows, and
 * closes on a click outside. A closed shift shows ShiftDetailBody with share and slip-print
 * actions. An open shift gets running figures from hitungRingkasan, laid out through barisHitung
 * with a note that cash is not yet counted and the detail tile. For an open shift, an owner may
 * also force-close it, unless the row's source is LAN. Every variant ends with a Tutup button that
 * rejects.
 */
#include "features/shift/screens/shift_detail_dialog.h"

#include "features/shift/controllers/shift_service.h"
#include "features/shift/screens/shift_hasil_dialog.h"
#include "features/shift/screens/shift_views.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace {
bool ditutup(const QVariantMap &shift)
{
    return shift.value(QStringLiteral("status")).toString() == ShiftService::kTutup;
}
} // namespace

// ditutup() is repeated in the initializer because the base dialog is built before the constructor
// body can store anything.
ShiftDetailDialog::ShiftDetailDialog(const QVariantMap &shift, QWidget *parent)
    : ShiftDialogShell(ditutup(shift) ? QStringLiteral("fact_check") : QStringLiteral("lock_open"),
                       ditutup(shift) ? ShiftWarna::indigo() : ShiftWarna::oranye(),
                       QStringLiteral("Shift ") + shift.value(QStringLiteral("nama_kasir")).toString(),
                       ditutup(shift) ? QStringLiteral("Sudah ditutup") : QStringLiteral("Masih terbuka"), 460, parent),
      m_shift(shift)
{
    setTutupDenganKlikLuar(true);
    m_isOwner = ShiftService::isOwner();
    const bool closed = ditutup(shift);
    // Running figures are computed only for an open shift. A closed row already carries its stored
    // figures.
    if (!closed)
        m_ringkasan = ShiftService::hitungRingkasan(shift);

    QWidget *isi = nullptr;
    if (closed) {
        isi = new ShiftDetailBody(shift);
    } else {
        isi = new QWidget;
        auto *lay = new QVBoxLayout(isi);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(10);
        auto *waktu = new QVBoxLayout;
        waktu->setSpacing(0);
        waktu->addWidget(
            ShiftUi::barisUang(QStringLiteral("Kasir"), shift.value(QStringLiteral("nama_kasir")).toString(), 12));
        waktu->addWidget(
            ShiftUi::barisUang(QStringLiteral("Buka"), jamPendek(shift.value(QStringLiteral("waktu_buka"))), 12));
        lay->addLayout(waktu);
        // m_ringkasan was filled just above for every open shift, the only way into this branch.
        const QVariantMap &r = *m_ringkasan;
        auto a = [&r](const char *k) { return ShiftService::angka(r.value(QLatin1String(k))); };
        const double kasAwal = ShiftService::angka(shift.value(QStringLiteral("kas_awal")));
        // The transaction count is rounded to an int, so a stored 12.0 shows as 12.
        lay->addWidget(new ShiftRingkasanView(
            ShiftService::barisHitung(int(std::llround(a("jml"))), a("bayar_kasbon"), kasAwal, a("kasbon_baru"),
                                      a("omzet"), a("pengeluaran"), ShiftService::kasSeharusnya(r, kasAwal), a("kas")),
            isi));
        auto *note = new QLabel(QStringLiteral("Angka berjalan, shift ini masih terbuka dan belum dihitung uang "
                                               "fisiknya."),
                                isi);
        note->setObjectName(QStringLiteral("catatanBerjalan"));
        note->setWordWrap(true);
        note->setStyleSheet(QStringLiteral("color: #757575; font-size: 12px;"));
        lay->addWidget(note);
        lay->addWidget(new ShiftRincianTile(shift, isi));
    }
    setIsi(isi);

    if (closed) {
        connect(tambahAksi(QStringLiteral("Bagikan"), QStringLiteral("share")), &QPushButton::clicked, this,
                [shift] { ShiftSlipAksi::bagikan(shift); });
        connect(tambahAksi(QStringLiteral("Cetak Slip"), QStringLiteral("print")), &QPushButton::clicked, this,
                [shift] { ShiftSlipAksi::cetak(shift); });
    } else if (m_isOwner && shift.value(QStringLiteral("sumber")).toString() != ShiftService::kLan) {
        auto *paksa =
            tambahAksi(QStringLiteral("Tutup Shift Ini"), QStringLiteral("lock_clock"), ShiftWarna::oranyeTua());
        connect(paksa, &QPushButton::clicked, this, [this] {
            // The dialog closes only when tutupShiftPaksa reports the shift closed. Otherwise it
            // stays open.
            if (ShiftService::tutupShiftPaksa(m_shift))
                accept();
        });
    }
    connect(tambahAksi(QStringLiteral("Tutup")), &QPushButton::clicked, this, &QDialog::reject);
}

// Modal and fire-and-forget: the caller gets no result back.
void ShiftDetailDialog::tampilkan(const QVariantMap &shift, QWidget *parent)
{
    ShiftDetailDialog d(shift, parent);
    d.exec();
}
