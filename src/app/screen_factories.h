#pragma once
// Builders of the screens that navigation can reach by name.
#include <QString>
#include <QVariantMap>
#include <functional>

class QWidget;

namespace ScreenFactories {
using Builder = std::function<QWidget *(const QVariantMap &args)>;
void define(const QString &name, Builder builder);
// nullptr when the name is unknown.
QWidget *build(const QString &name, const QVariantMap &args);
bool has(const QString &name);
// Defines every screen of the program (called once by the window).
void defineAll();
} // namespace ScreenFactories
