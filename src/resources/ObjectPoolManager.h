#pragma once
// ObjectPoolManager: the manager ("ObjectPoolManager") of named pools of pre-made scene objects kept
// idle under the pool root "ObjectPool". SceneObjectPool is one such pool; PoolInfo a settings record
// for pools. The host itself makes no pools. Main thread only.

#include "core/Base.h"
#include "engine/ComponentRegistry.h"
#include "engine/GameObject.h"
#include "engine/Object.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace hall {

/// Settings of one pool (nothing reads it).
struct PoolInfo {
    std::string poolName;
    engine::PrefabPtr template_;
    int poolSize = 0;
    bool fixedSize = false;
};

/// A fixed set of copies of one template; idle copies are inactive children of the pool root, and the
/// one returned last is handed out first. The pool never grows.
class SceneObjectPool {
public:
    /// Makes initCount copies (none below 1) and adds them.
    SceneObjectPool(std::string poolName, engine::PrefabPtr poolObjectTemplate, int initCount, int maxSize,
                    engine::Transform* pool);

    /// Pops and activates the top idle object; nothing (with a warning) when none is left. Idle
    /// objects destroyed meanwhile are dropped.
    engine::GameObject* NextAvailableObject();
    /// Adds po when `pool` is this pool's name; otherwise reports the wrong pool and keeps out of it.
    void ReturnObjectToPool(const std::string& pool, engine::GameObject* po);
    /// Deactivates go, pushes it and makes it a child of the pool root (local values kept).
    void AddObjectToPool(engine::GameObject* go);
    /// A new copy of the template (null without one).
    engine::GameObject* NewObjectInstance();

    int maxSize = 0;
    int poolSize = 0;
    std::string poolName;
    engine::Handle<engine::Transform> poolRoot;
    engine::PrefabPtr poolObjectTemplate;
    std::vector<engine::Handle<engine::GameObject>> availableObjStack;
};

class ObjectPoolManager : public Manager {
public:
    /// The object "ObjectPool" under the manager's object, made on first use (again if destroyed).
    engine::Transform* PoolRootObject();

    /// Makes a pool and stores it under poolName, replacing (not clearing) one of that name.
    std::shared_ptr<SceneObjectPool> CreatePool(const std::string& poolName, int initSize, int maxSize,
                                                engine::PrefabPtr poolObjectTemplate);
    std::shared_ptr<SceneObjectPool> GetPool(const std::string& poolName) const;
    /// The pool's next idle object; nothing (logged) for an unknown pool or an exhausted one.
    engine::GameObject* Get(const std::string& poolName);
    /// Returns go to the named pool; an unknown name is reported and go stays where it is.
    void Release(const std::string& poolName, engine::GameObject* go);

    /// Generic pools by name (no operation fills it).
    std::map<std::string, std::shared_ptr<void>> m_ObjectPools;
    std::map<std::string, std::shared_ptr<SceneObjectPool>> m_SceneObjectPools;

private:
    engine::Handle<engine::Transform> m_PoolRootObject;
};

} // namespace hall
