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

// The application's one key filter; the routes in the order they are asked.
class Router : public QObject {
public:
    static Router &instance()
    {
        static QPointer<Router> router;
        if (!router) {
            router = new Router(qApp);
            qApp->installEventFilter(router);
        }
        return *router;
    }

    void add(const Route *route, Party party, Handler take)
    {
        const Entry e{party, ++m_count, route, std::move(take)};
        const auto at = std::find_if(m_entries.begin(), m_entries.end(), [&e](const Entry &o) {
            return o.party > e.party || (o.party == e.party && o.order < e.order);
        });
        m_entries.insert(at, e);
    }

    void remove(const Route *route)
    {
        std::erase_if(m_entries, [route](const Entry &e) { return e.route == route; });
    }

protected:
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
        const std::vector<Entry> asked = m_entries;
        for (const Entry &e : asked) {
            const bool stillThere = std::any_of(m_entries.begin(), m_entries.end(),
                                                [&e](const Entry &o) { return o.order == e.order; });
            if (stillThere && e.take(target, key)) {
                key->accept();
                return true;
            }
        }
        return false;
    }

private:
    using QObject::QObject;
    std::vector<Entry> m_entries;
    quint64 m_count = 0;
};

} // namespace

Route::Route(Party party, Handler take)
{
    Router::instance().add(this, party, std::move(take));
}

Route::~Route()
{
    if (qApp)
        Router::instance().remove(this);
}

} // namespace KeyRouter
