#pragma once
// The dialogs the shift service waits for. The window installs the real ones at start-up;
// tests install their own answers. Without a port nothing opens and every dialog counts as
// left without an answer.
#include <QString>
#include <QVariantMap>
#include <optional>

class ShiftDialogs {
public:
    class Port {
    public:
        virtual ~Port() = default;
        // The opening dialog: the counted opening cash, or none when left.
        virtual std::optional<double> bukaShift(const QString &namaKasir, double saranKasAwal,
                                                const std::optional<QVariantMap> &shiftTerakhir) = 0;
        // Another user's shift blocks this PC: true when the owner chooses to close it.
        virtual bool shiftTerblokir(const QVariantMap &shift, bool isOwner) = 0;
        // The closing dialog: true once the shift was closed there.
        virtual bool tutupShift(const QVariantMap &shift, const std::optional<QString> &paksaOleh) = 0;
    };

    static std::optional<double> bukaShift(const QString &namaKasir, double saranKasAwal,
                                           const std::optional<QVariantMap> &shiftTerakhir);
    static bool shiftTerblokir(const QVariantMap &shift, bool isOwner);
    static bool tutupShift(const QVariantMap &shift, const std::optional<QString> &paksaOleh);

    static void setPort(Port *port); // not owned
    static Port *port();
};
