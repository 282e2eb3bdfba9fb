#pragma once
// Hands links (messaging, web) to the system. Tests install a recorder.
#include <QUrl>
#include <functional>

class UrlLauncher {
public:
    using Opener = std::function<bool(const QUrl &)>;
    // true when the system accepted the link.
    static bool open(const QUrl &url);
    static void setOpener(Opener opener); // empty: the system's opener
};
