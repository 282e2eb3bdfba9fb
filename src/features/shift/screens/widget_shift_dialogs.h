#pragma once
// The real shift dialogs behind ShiftDialogs, installed by the window at start-up.
#include "features/shift/controllers/shift_dialogs.h"

#include <QPointer>

class QWidget;

class WidgetShiftDialogs : public ShiftDialogs::Port {
public:
    explicit WidgetShiftDialogs(QWidget *window) : m_window(window) {}

    // Installs one instance for the run, parented to the window.
    static void pasang(QWidget *window);

    std::optional<double> bukaShift(const QString &namaKasir, double saranKasAwal,
                                    const std::optional<QVariantMap> &shiftTerakhir) override;
    bool shiftTerblokir(const QVariantMap &shift, bool isOwner) override;
    bool tutupShift(const QVariantMap &shift, const std::optional<QString> &paksaOleh) override;

private:
    QWidget *induk() const;
    QPointer<QWidget> m_window;
};
