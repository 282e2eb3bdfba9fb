#include "app/tillora_app.h"
#include "core/database/jaga_jendela.h"
#include "core/database/sqlite_db.h"
#include "platform/console.h"
#include "platform/registry.h"
#include "ui/icons.h"
#include "ui/theme_controller.h"

#include <QApplication>
#include <QFont>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tendrel"));

    Database::startEngine();
    // For whoever looks into a frozen window: names every statement that may wait for the
    // file and runs on the window's thread.
    if (qEnvironmentVariableIsSet("TENDREL_JAGA_JENDELA")) {
        JagaJendela::setLaporan([](const QString &baris) { Console::line(QStringLiteral("⚠️ Di jendela: ") + baris); });
        JagaJendela::aktifkan(true);
    }
    Icons::loadFonts();
    QFont ui(QStringLiteral("Roboto"));
    ui.setPixelSize(14);
    QApplication::setFont(ui);

    auto *theme = Registry::put<ThemeController>();
    theme->loadTheme();

    TilloraApp window;
    window.show();
    return app.exec();
}
