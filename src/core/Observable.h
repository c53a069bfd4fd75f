#pragma once

#include <QObject>

// Change notification of an observable value; widgets connect to changed().
class ObservableSignal : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void changed();
};

// A value holder that notifies its watchers when the value changes.
template <typename T>
class Observable : public ObservableSignal
{
public:
    explicit Observable(T initial = T{}, QObject *parent = nullptr)
        : ObservableSignal(parent), m_value(std::move(initial))
    {
    }

    const T &get() const { return m_value; }
    const T &operator()() const { return m_value; }

    void set(T value)
    {
        if (m_value == value)
            return;
        m_value = std::move(value);
        Q_EMIT changed();
    }

    // Notifies even when the value compares equal (for in-place changes of lists).
    void refresh() { Q_EMIT changed(); }

    // Replaces the value without comparing, notifies, and gives the old value back, so that the
    // caller decides where a large old value is freed.
    T exchange(T value)
    {
        T old = std::move(m_value);
        m_value = std::move(value);
        Q_EMIT changed();
        return old;
    }

    // Changes the value in place without notifying; the caller tells its watchers what changed
    // (an append, say) in its own way.
    template <typename F>
    void editQuietly(F &&edit)
    {
        edit(m_value);
    }

private:
    T m_value;
};
