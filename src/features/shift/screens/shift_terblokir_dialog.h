#pragma once
// Another user's shift is still open on this PC; only the owner may close it from here.
#include "features/shift/screens/shift_dialog_shell.h"

#include <QVariantMap>

class ShiftTerblokirDialog : public ShiftDialogShell {
    Q_OBJECT
public:
    ShiftTerblokirDialog(const QVariantMap &shift, bool isOwner, QWidget *parent = nullptr);

    // true when the owner chose to close the blocking shift.
    bool hasil() const { return m_hasil; }
    static bool tanya(const QVariantMap &shift, bool isOwner, QWidget *parent);

private:
    bool m_hasil = false;
};
