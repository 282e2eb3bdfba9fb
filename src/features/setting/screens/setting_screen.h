#pragma once
// "Pengaturan Sistem", tab 3 of the main layout. Wider than 800 px the body shows the desktop
// layout, otherwise the narrow list; while the settings load or save only a spinner shows.
#include <QColor>
#include <QPointer>
#include <QWidget>
#include <functional>

class QStackedWidget;
#include "features/setting/controllers/setting_controller.h"
#include "features/sync/controllers/sync_controller.h"
class SettingTile;

class SettingScreen : public QWidget {
    Q_OBJECT
public:
    explicit SettingScreen(bool asTab = false, QWidget *parent = nullptr);

    // Register-or-reuse of the two controllers every settings layout shares.
    static SettingController *daftarSettingController(QObject *owner);
    static SyncController *daftarSyncController();

    // Wider than this shows the desktop layout.
    static constexpr int kNarrowMaxWidth = 800;

    bool isDesktopLayout() const { return m_kind == Kind::Desktop; }
    bool isShowingSpinner() const;
    QWidget *currentLayout() const { return m_layout; }
    SettingController *controller() const { return m_setting; }
    SyncController *sync() const { return m_sync; }

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    enum class Kind { None, Desktop, Narrow };
    QWidget *_buildMobileLayout(const QColor &theme);
    SettingTile *_buildActionCard(const QColor &accent, const QString &icon, std::function<void()> action,
                                  const QString &subtitle, const QString &title, QWidget *parent);
    void chooseLayout(int width, bool force = false);
    void followLoading();

    QPointer<SettingController> m_setting;
    QPointer<SyncController> m_sync;
    QStackedWidget *m_body = nullptr;
    QWidget *m_spinnerPage = nullptr;
    QWidget *m_layoutHost = nullptr;
    QWidget *m_layout = nullptr;
    Kind m_kind = Kind::None;
};
