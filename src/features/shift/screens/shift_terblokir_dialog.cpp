/*
 * Shows a modal notice that another cashier's shift is still open on this device and, for the
 * owner only, offers to close it. The constructor fills the ShiftDialogShell body with three
 * wrapped labels built from the shift's nama_kasir and waktu_buka, then adds the actions. tanya
 * runs the dialog with exec() and reads hasil() afterwards; that flag becomes true only through
 * the owner's close button, so Mengerti, Esc or closing the window all give false.
 */
#include "features/shift/screens/shift_terblokir_dialog.h"

#include "features/shift/controllers/shift_figures.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ShiftTerblokirDialog::ShiftTerblokirDialog(const QVariantMap &shift, bool isOwner, QWidget *parent)
    : ShiftDialogShell(QStringLiteral("lock"), ShiftWarna::merah(), QStringLiteral("Shift Masih Terbuka"),
                       QStringLiteral("Perangkat ini masih dipakai ") +
                           shift.value(QStringLiteral("nama_kasir")).toString(),
                       420, parent)
{
    const QString nama = shift.value(QStringLiteral("nama_kasir")).toString();
    auto *isi = new QWidget;
    auto *lay = new QVBoxLayout(isi);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(10);
    // Each label is parented to isi and appended to its layout in call order, so the three calls
    // below stack top to bottom.
    auto teks = [isi, lay](const QString &t, const QString &style) {
        auto *l = new QLabel(t, isi);
        l->setWordWrap(true);
        l->setStyleSheet(style);
        lay->addWidget(l);
        return l;
    };
    teks(QStringLiteral("Shift ") + nama + QStringLiteral(" dibuka ") +
             jamPendek(shift.value(QStringLiteral("waktu_buka"))) + QStringLiteral(" dan belum ditutup."),
         QStringLiteral("color: #212121;"));
    teks(QStringLiteral("Satu perangkat hanya boleh punya satu shift terbuka, supaya uang di laci menjadi tanggung "
                        "jawab satu orang."),
         QStringLiteral("color: #757575; font-size: 12px;"));
    // The last line changes with isOwner: the owner is told they may close the shift, anyone else
    // is told whom to ask.
    teks(isOwner ? QStringLiteral("Sebagai owner, Anda dapat menutup shift ini (hitung uang di laci bersama kasir yang "
                                  "bersangkutan).")
                 : QStringLiteral("Minta ") + nama +
                       QStringLiteral(" untuk login dan menutup shiftnya, atau minta owner menutupkannya."),
         QStringLiteral("color: #212121; font-weight: 700;"));
    setIsi(isi);

    auto *mengerti = tambahAksi(QStringLiteral("Mengerti"));
    mengerti->setObjectName(QStringLiteral("btnMengerti"));
    connect(mengerti, &QPushButton::clicked, this, &QDialog::reject);
    // No field here: Enter answers the main action (the owner's close, else "Mengerti"); Esc leaves.
    mengerti->setDefault(!isOwner);
    if (isOwner) {
        auto *tutup =
            tambahAksi(QStringLiteral("Tutup Shift ") + nama, QStringLiteral("lock_clock"), ShiftWarna::oranyeTua());
        tutup->setObjectName(QStringLiteral("btnTutupShift"));
        tutup->setDefault(true);
        connect(tutup, &QPushButton::clicked, this, [this] {
            // The flag is set before accept() so tanya reads true once exec() returns.
            m_hasil = true;
            accept();
        });
    }
}

bool ShiftTerblokirDialog::tanya(const QVariantMap &shift, bool isOwner, QWidget *parent)
{
    // exec() blocks until the dialog closes, so the dialog can live on the stack.
    ShiftTerblokirDialog d(shift, isOwner, parent);
    d.exec();
    return d.hasil();
}
