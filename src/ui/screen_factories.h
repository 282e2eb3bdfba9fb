#pragma once
// Builders of the screens that navigation can reach by name. The program defines its screens
// at start-up (app/screen_catalog); the screens build each other by name through here.
#include <QString>
#include <QVariantMap>
#include <functional>

class QWidget;

namespace ScreenFactories {
using Builder = std::function<QWidget *(const QVariantMap &args)>;
using BuilderUnder = std::function<QWidget *(const QVariantMap &args, QWidget *parent)>;
void define(const QString &name, Builder builder);
// For screens with a large styled widget tree: built straight under the widget that shows
// them, since moving such a tree under a new parent re-polishes every widget in it.
void defineUnder(const QString &name, BuilderUnder builder);
// An empty page named after an unknown name (and a console line). With a parent, a screen
// defined "under" is made as its child; any other is made without one, for the caller to place.
QWidget *build(const QString &name, const QVariantMap &args, QWidget *parent = nullptr);
bool has(const QString &name);
} // namespace ScreenFactories
