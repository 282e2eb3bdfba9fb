/*
 * Keeps one table from screen name to builder: define and defineUnder fill it, has and build read
 * it, and build runs the builder stored under the name.
 */
#include "ui/screen_factories.h"

#include "platform/console.h"

#include <QWidget>

#include <QHash>

namespace {
QHash<QString, ScreenFactories::BuilderUnder> &builders()
{
    static QHash<QString, ScreenFactories::BuilderUnder> b;
    return b;
}
} // namespace

namespace ScreenFactories {

void define(const QString &name, Builder builder)
{
    // The wrapper drops the parent, so a screen defined this way comes back without one even when
    // build is given a parent.
    builders().insert(name, [builder = std::move(builder)](const QVariantMap &args, QWidget *) { return builder(args); });
}

void defineUnder(const QString &name, BuilderUnder builder)
{
    // A second definition under the same name replaces the first, as QHash::insert does.
    builders().insert(name, std::move(builder));
}

bool has(const QString &name)
{
    return builders().contains(name);
}

QWidget *build(const QString &name, const QVariantMap &args, QWidget *parent)
{
    auto it = builders().constFind(name);
    if (it == builders().constEnd()) {
        Console::line(QStringLiteral("⚠️ Layar tidak dikenal: ") + name);
        auto *empty = new QWidget;
        empty->setObjectName(name);
        return empty;
    }
    return (*it)(args, parent);
}

} // namespace ScreenFactories
