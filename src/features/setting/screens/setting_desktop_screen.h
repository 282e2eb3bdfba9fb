#pragma once
// The desktop layout of the settings page: device card, cloud card and pairing panel on the
// left; the grid of eight settings cards on the right.
#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
#include "features/setting/controllers/setting_controller.h"
#include "features/sync/controllers/sync_controller.h"
class SettingTile;

class SettingDesktopScreen : public QWidget {
    Q_OBJECT
public:
    explicit SettingDesktopScreen(QWidget *parent = nullptr);

private:
    QWidget *_buildPcDeviceIdentityCard();
    QWidget *_buildInfoRow(const QString &label, const QString &value, const QString &objectName, QWidget *parent);
    QWidget *_buildSyncCenterCard();
    SettingTile *_buildSyncButton(const QColor &accent, const QString &icon, const QString &label,
                                  std::function<void()> action, const QString &objectName, QWidget *parent);
    SettingTile *_buildDesktopMenuCard(const QColor &accent, const QString &icon, std::function<void()> action,
                                       const QString &subtitle, const QString &title, QWidget *parent);
    QWidget *deviceSettingsCard();
    QWidget *dialogParent();

    QPointer<SettingController> m_setting;
    QPointer<SyncController> m_sync;
    QColor m_theme;
};
