#pragma once
// A service shared by every component of one engine that needs it (the animation system, the physics
// world). Components hold it by shared pointer; it lives while any of them does, so a service never
// outlives its engine (the engine destroys its components first) and needs no global set-up.

#include "engine/Engine.h"

#include <memory>
#include <unordered_map>

namespace engine {

/// The live T of each engine, created on first use with T(Engine&). Main thread only.
template <class T>
class PerEngineService {
public:
    static std::shared_ptr<T> Get(Engine& engine) {
        if (auto live = Find(engine)) {
            return live;
        }
        auto& services = Map();
        std::erase_if(services, [](const auto& entry) { return entry.second.expired(); });
        auto created = std::make_shared<T>(engine);
        services[&engine] = created;
        return created;
    }
    /// The live service of the engine, or null when none exists now (nothing is created).
    static std::shared_ptr<T> Find(const Engine& engine) {
        auto& services = Map();
        auto it = services.find(&engine);
        return it == services.end() ? nullptr : it->second.lock();
    }

private:
    static std::unordered_map<const Engine*, std::weak_ptr<T>>& Map() {
        static std::unordered_map<const Engine*, std::weak_ptr<T>> services;
        return services;
    }
};

} // namespace engine
