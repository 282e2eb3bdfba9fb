#pragma once
// The controller registry: one instance per class, register-or-reuse.
//
// Lifetimes:
//  - for the run:        Registry::put<T>()                 (no owner)
//  - for the main layout / one pushed screen or dialog:
//                        Registry::put<T>(ownerWidget)      (removed when the owner dies)
// Registering a class that is already registered keeps (and returns) the first instance,
// with the lifetime it was first given.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>
#include <typeindex>
#include <typeinfo>

class Registry {
public:
    template <class T>
    static T *put(QObject *owner = nullptr)
    {
        return put<T>([] { return new T(); }, owner);
    }

    template <class T>
    static T *put(const std::function<T *()> &make, QObject *owner = nullptr)
    {
        if (T *existing = find<T>())
            return existing;
        T *obj = make();
        insert(std::type_index(typeid(T)), obj, owner);
        return obj;
    }

    template <class T>
    static T *find()
    {
        return static_cast<T *>(lookup(std::type_index(typeid(T))));
    }

    template <class T>
    static bool isRegistered()
    {
        return find<T>() != nullptr;
    }

    template <class T>
    static void remove()
    {
        removeKey(std::type_index(typeid(T)));
    }

    // Deletes every registered instance (tests start each case from an empty registry).
    static void reset();

private:
    static void insert(std::type_index key, QObject *obj, QObject *owner);
    static QObject *lookup(std::type_index key);
    static void removeKey(std::type_index key);
};
