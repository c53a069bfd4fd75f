#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

// A controller gets its start hook when it is registered and its close hook when it is removed.
class Controller
{
public:
    virtual ~Controller() = default;
    virtual void onStart() {}
    virtual void onClose() {}
};

class ServiceNotRegistered : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

// One instance per type, looked up by type. Instances are destroyed in reverse order of registration.
class ServiceRegistry
{
public:
    ServiceRegistry() = default;
    ServiceRegistry(const ServiceRegistry &) = delete;
    ServiceRegistry &operator=(const ServiceRegistry &) = delete;
    ~ServiceRegistry() { clear(); }

    template <typename T>
    bool isRegistered() const
    {
        return m_entries.count(std::type_index(typeid(T))) != 0;
    }

    // Registers an instance; a type that is registered already keeps its instance.
    template <typename T>
    T &put(std::unique_ptr<T> instance)
    {
        const std::type_index key(typeid(T));
        auto it = m_entries.find(key);
        if (it != m_entries.end())
            return *static_cast<T *>(it->second.object.get());
        T *raw = instance.get();
        Entry entry;
        entry.object = std::shared_ptr<void>(instance.release(), [](void *p) { delete static_cast<T *>(p); });
        if constexpr (std::is_base_of_v<Controller, T>)
            entry.controller = raw;
        m_entries.emplace(key, std::move(entry));
        m_order.push_back(key);
        if constexpr (std::is_base_of_v<Controller, T>)
            static_cast<Controller *>(raw)->onStart();
        return *raw;
    }

    // The instance of T; fails when none is registered.
    template <typename T>
    T &find() const
    {
        T *p = tryFind<T>();
        if (!p)
            throw ServiceNotRegistered(std::string("Service not registered: ") + typeid(T).name());
        return *p;
    }

    template <typename T>
    T *tryFind() const
    {
        auto it = m_entries.find(std::type_index(typeid(T)));
        return it == m_entries.end() ? nullptr : static_cast<T *>(it->second.object.get());
    }

    // Removes and destroys the instance; a controller's close hook runs first.
    template <typename T>
    void remove()
    {
        removeKey(std::type_index(typeid(T)));
    }

    void clear()
    {
        while (!m_order.empty())
            removeKey(m_order.back());
    }

private:
    struct Entry
    {
        std::shared_ptr<void> object;
        Controller *controller = nullptr;
    };

    void removeKey(std::type_index key)
    {
        auto it = m_entries.find(key);
        if (it == m_entries.end())
            return;
        Entry entry = std::move(it->second);
        m_entries.erase(it);
        std::erase(m_order, key);
        if (entry.controller)
            entry.controller->onClose();
        entry.object.reset();
    }

    std::unordered_map<std::type_index, Entry> m_entries;
    std::vector<std::type_index> m_order;
};
