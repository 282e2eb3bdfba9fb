#pragma once
// One shift from the history: a closed one with its slip, or an open one with its running
// figures, which the owner may close from here.
#include "features/shift/screens/shift_dialog_shell.h"

#include <QVariantMap>
#include <optional>

class ShiftDetailDialog : public ShiftDialogShell {
    Q_OBJECT
public:
    explicit ShiftDetailDialog(const QVariantMap &shift, QWidget *parent = nullptr);
    static void tampilkan(const QVariantMap &shift, QWidget *parent);

private:
    QVariantMap m_shift;
    bool m_isOwner = false;
    std::optional<QVariantMap> m_ringkasan;
};
