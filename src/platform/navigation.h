#pragma once
// Navigation by call: push a screen, pop one, or replace the whole stack with one.
// Controllers name the screen ("MainLayout", "LoginScreen", ...); the window knows how to
// build each name (see ui/screen_factories and app/screen_catalog). Tests install a recorder.
#include <QString>
#include <QVariantMap>

class QWidget;

class Navigation {
public:
    class Port {
    public:
        virtual ~Port() = default;
        virtual void push(const QString &screen, const QVariantMap &args) = 0;
        virtual void pop() = 0;
        virtual void replaceAll(const QString &screen, const QVariantMap &args) = 0;
        virtual int depth() const = 0;
        // The screen on top, where the port shows real widgets.
        virtual QWidget *current() const { return nullptr; }
    };

    static void push(const QString &screen, const QVariantMap &args = {});
    static void pop();
    static void replaceAll(const QString &screen, const QVariantMap &args = {});
    static int depth();
    static QWidget *current();

    static void setPort(Port *port); // not owned
    static Port *port();
};
