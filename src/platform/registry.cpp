/*
 * Keeps one QObject per C++ type in a function-static table. Each entry holds a QPointer, so an
 * object deleted elsewhere reads as null and is dropped on the next lookup. An owner's destroyed
 * signal removes the entry and deletes the object, but only while the entry still holds that same
 * object.
 */
#include "platform/registry.h"

#include <unordered_map>

namespace {
struct Entry {
    QPointer<QObject> obj;
    QMetaObject::Connection ownerLink;
};

std::unordered_map<std::type_index, Entry> &table()
{
    static std::unordered_map<std::type_index, Entry> t;
    return t;
}
} // namespace

void Registry::insert(std::type_index key, QObject *obj, QObject *owner)
{
    Entry e;
    e.obj = obj;
    if (owner) {
        e.ownerLink = QObject::connect(owner, &QObject::destroyed, [key, obj] {
            auto it = table().find(key);
            // The check skips an entry that was removed and registered again under the same type
            // after this connection was made.
            if (it != table().end() && it->second.obj == obj)
                removeKey(key);
        });
    }
    table()[key] = e;
}

QObject *Registry::lookup(std::type_index key)
{
    auto it = table().find(key);
    if (it == table().end())
        return nullptr;
    // The stale entry is erased here, so the next put registers a fresh instance.
    if (!it->second.obj) { // deleted behind our back
        table().erase(it);
        return nullptr;
    }
    return it->second.obj.data();
}

void Registry::removeKey(std::type_index key)
{
    auto it = table().find(key);
    if (it == table().end())
        return;
    // The owner link is cut and the entry erased before the delete, so the owner's later
    // destruction, or code run during the delete, no longer finds this entry.
    QObject::disconnect(it->second.ownerLink);
    QPointer<QObject> obj = it->second.obj;
    table().erase(it);
    delete obj.data();
}

void Registry::reset()
{
    // removeKey erases one entry per pass, so the loop ends once the table is empty.
    while (!table().empty())
        removeKey(table().begin()->first);
}
