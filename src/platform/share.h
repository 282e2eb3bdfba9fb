#pragma once
// Hands a text to the system's share sheet. Where the platform has none (Linux, and the
// desktop builds of Qt in general) the text goes to the clipboard and a snack bar says so,
// so the user can paste it into the chat application.
#include <QString>
#include <functional>

class Share {
public:
    // A platform share sheet: true when it took the text.
    using Sheet = std::function<bool(const QString &text, const QString &subject)>;

    static void teks(const QString &text, const QString &subject = {});

    static void setSheet(Sheet sheet);
};
