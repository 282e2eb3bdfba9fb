#pragma once
// Observable values for controllers: a screen connects to `changed` and redraws what reads it.
#include <QObject>
#include <utility>

class RxSignal : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void changed();
};

template <class T>
class Rx : public RxSignal {
public:
    Rx() = default;
    explicit Rx(T initial) : m_value(std::move(initial)) {}

    const T &get() const { return m_value; }
    const T &operator()() const { return m_value; }
    operator const T &() const { return m_value; }

    void set(T v)
    {
        if constexpr (requires(const T &a, const T &b) { a == b; }) {
            if (m_value == v)
                return;
        }
        m_value = std::move(v);
        Q_EMIT changed();
    }
    Rx &operator=(T v)
    {
        set(std::move(v));
        return *this;
    }
    // For values changed in place (lists, maps): call after the change.
    T &edit() { return m_value; }
    void refresh() { Q_EMIT changed(); }

private:
    T m_value{};
};
