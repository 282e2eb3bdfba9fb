/*
 * Opens links through an installed opener if set, otherwise through QDesktopServices, and returns
 * the answer.
 */
#include "platform/url_launcher.h"

#include <QDesktopServices>

namespace {
UrlLauncher::Opener &opener()
{
    static UrlLauncher::Opener o;
    return o;
}
} // namespace

bool UrlLauncher::open(const QUrl &url)
{
    if (opener())
        return opener()(url);
    return QDesktopServices::openUrl(url);
}

void UrlLauncher::setOpener(Opener o)
{
    opener() = std::move(o);
}
