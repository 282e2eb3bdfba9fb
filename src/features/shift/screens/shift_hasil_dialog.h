#pragma once
// The closed shift as stored, right after the close, with its slip to share or print.
#include "features/shift/screens/shift_dialog_shell.h"

#include <QVariantMap>

class ShiftHasilDialog : public ShiftDialogShell {
    Q_OBJECT
public:
    ShiftHasilDialog(const QVariantMap &shift, bool modeClient, QWidget *parent = nullptr);
    static bool cocok(const QVariantMap &shift);
};

// The slip buttons the result and the detail dialogs share.
namespace ShiftSlipAksi {
void bagikan(const QVariantMap &shift);
void cetak(const QVariantMap &shift);
} // namespace ShiftSlipAksi
