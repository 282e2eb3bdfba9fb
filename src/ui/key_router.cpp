#include "ui/key_router.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace KeyRouter {
namespace {

struct Entry {
    Party party;
    quint64 order; // later routes count higher
    const Route *route;
    Handler take;
};

// The application's one key filter, with the routes in the order they are asked.
class Router : public QObject {
public:
    std::vector<Entry> entries;
    quint64 count = 0;

    bool eventFilter(QObject *obj, QEvent *ev) override
    {
        if (ev->type() != QEvent::KeyPress && ev->type() != QEvent::ShortcutOverride)
            return false;
        auto *target = qobject_cast<QWidget *>(obj);
        if (!target)
            return false;
        auto *key = static_cast<QKeyEvent *>(ev);
        // A handler may open or close windows, and so add or drop routes: ask from a copy, and
        // only the routes still in place.
        const std::vector<Entry> asked = entries;
        for (const Entry &e : asked) {
            const auto same = [&e](const Entry &o) { return o.order == e.order; };
            if (std::any_of(entries.begin(), entries.end(), same) && e.take(target, key)) {
                key->accept();
                return true;
            }
        }
        return false;
    }
};

Router &router()
{
    static QPointer<Router> r;
    if (!r) {
        r = new Router;
        r->setParent(qApp);
        qApp->installEventFilter(r);
    }
    return *r;
}

} // namespace

Route::Route(Party party, Handler take)
{
    Router &r = router();
    Entry e{party, ++r.count, this, std::move(take)};
    const auto before = [&e](const Entry &o) { return o.party > e.party || (o.party == e.party && o.order < e.order); };
    r.entries.insert(std::find_if(r.entries.begin(), r.entries.end(), before), std::move(e));
}

Route::~Route()
{
    if (qApp)
        std::erase_if(router().entries, [this](const Entry &e) { return e.route == this; });
}

} // namespace KeyRouter
