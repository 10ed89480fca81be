#pragma once
// Base of every engine object (scene objects, components, assets) and the weak handles that refer to
// them. A handle never dangles: once the object is freed, Get() answers null.

#include "engine/ScriptSlot.h"

#include <cstdint>
#include <memory>
#include <string>

namespace engine {

class Object;

/// Liveness record shared between an object and its handles; outlives the object while referenced.
struct ObjectLife {
    Object* object = nullptr;
    /// Where one script runtime keeps this object's userdata (main thread only).
    ScriptSlot script;
};

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    /// Unique for the life of the process; never reused.
    std::uint64_t InstanceId() const { return m_instanceId; }
    const std::string& Name() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }

    const std::shared_ptr<ObjectLife>& Life() const { return m_life; }

private:
    std::uint64_t m_instanceId;
    std::string m_name;
    std::shared_ptr<ObjectLife> m_life;
};

/// A weak reference to an engine object: reads as null once the object is gone.
template <class T>
class Handle {
public:
    Handle() = default;
    Handle(std::nullptr_t) {}
    Handle(T* object) : m_life(object ? static_cast<const Object*>(object)->Life() : nullptr) {}

    T* Get() const { return m_life && m_life->object ? static_cast<T*>(m_life->object) : nullptr; }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    /// True when the handle once referred to an object (alive or not).
    bool WasSet() const { return m_life != nullptr; }
    void Reset() { m_life.reset(); }

    friend bool operator==(const Handle& a, const Handle& b) { return a.Get() == b.Get(); }

private:
    std::shared_ptr<ObjectLife> m_life;
};

} // namespace engine
