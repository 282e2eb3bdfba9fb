/*
 * Backs the ShiftDialogs port with the widget dialogs. pasang installs a single instance, and each
 * port call runs the matching dialog's tanya over whichever parent induk picks at that moment.
 */
#include "features/shift/screens/widget_shift_dialogs.h"

#include "features/shift/screens/buka_shift_dialog.h"
#include "features/shift/screens/shift_terblokir_dialog.h"
#include "features/shift/screens/tutup_shift_dialog.h"

#include <QApplication>
#include <QWidget>
#include <memory>

void WidgetShiftDialogs::pasang(QWidget *window)
{
    // A second call replaces and destroys the previous instance, then points the port at the new
    // one.
    static std::unique_ptr<WidgetShiftDialogs> instance;
    instance = std::make_unique<WidgetShiftDialogs>(window);
    ShiftDialogs::setPort(instance.get());
}

// The active modal widget is preferred so that a nested dialog stacks above it; otherwise the
// window is used, which reads as null once the window is destroyed, because it is held in a
// QPointer.
QWidget *WidgetShiftDialogs::induk() const
{
    // Over whatever dialog is showing (the detail of a shift opens the closing dialog).
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    return m_window.data();
}

std::optional<double> WidgetShiftDialogs::bukaShift(const QString &namaKasir, double saranKasAwal,
                                                    const std::optional<QVariantMap> &shiftTerakhir)
{
    return BukaShiftDialog::tanya(namaKasir, saranKasAwal, shiftTerakhir, induk());
}

bool WidgetShiftDialogs::shiftTerblokir(const QVariantMap &shift, bool isOwner)
{
    return ShiftTerblokirDialog::tanya(shift, isOwner, induk());
}

bool WidgetShiftDialogs::tutupShift(const QVariantMap &shift, const std::optional<QString> &paksaOleh)
{
    return TutupShiftDialog::tanya(shift, paksaOleh, induk());
}
