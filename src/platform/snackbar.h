#pragma once
// Snack bars: short messages at the top of the window, one at a time, in the order raised.
// Controllers call Snackbar::show; the window installs the sink that draws them and tests
// install a recorder.
#include <QColor>
#include <QString>
#include <functional>

enum class Tone { Default, Red, Orange, Green, Primary, Blue };

struct SnackMessage {
    QString title;
    QString message;
    Tone tone = Tone::Default;
    int durationMs = 3000;
    QColor textColor; // invalid: the tone's own text colour
    QString icon{};   // Material icon name drawn before the text, in the text colour; "" = none
};

class Snackbar {
public:
    using Sink = std::function<void(const SnackMessage &)>;
    using CloseAll = std::function<void()>;

    static void show(const QString &title, const QString &message, Tone tone = Tone::Default,
                     int durationMs = 3000);
    // The same with white text on the tone's colour.
    static void showWhite(const QString &title, const QString &message, Tone tone, int durationMs = 3000);
    static void show(const SnackMessage &msg);
    static void closeAll();

    static void setSink(Sink sink, CloseAll closeAll = {});
    static void clearSink();
};
