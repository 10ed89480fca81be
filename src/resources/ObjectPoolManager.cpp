/*
 * Keeps named stacks of inactive scene objects and lends them out by name. CreatePool fills a
 * stack up front, Get pops and activates an object, and Release deactivates it and pushes it back.
 * The stacks and the root are held through handles, so objects the scene destroys in the meantime
 * are noticed on the next use.
 */
#include "resources/ObjectPoolManager.h"

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Prefab.h"

namespace hall {

SceneObjectPool::SceneObjectPool(std::string poolName_, engine::PrefabPtr poolObjectTemplate_, int initCount,
                                 int maxSize_, engine::Transform* pool)
    : maxSize(maxSize_), poolSize(initCount), poolName(std::move(poolName_)), poolRoot(pool),
      poolObjectTemplate(std::move(poolObjectTemplate_)) {
    // Runs after poolRoot and the template are set, as both calls use them. A null copy is not
    // added, so the stack can hold fewer objects than poolSize says.
    for (int i = 0; i < initCount; ++i)
        AddObjectToPool(NewObjectInstance());
}

engine::GameObject* SceneObjectPool::NewObjectInstance() {
    if (!poolObjectTemplate)
        return nullptr;
    return engine::Instantiate(*poolObjectTemplate);
}

void SceneObjectPool::AddObjectToPool(engine::GameObject* go) {
    if (!go)
        return;
    go->SetActive(false);
    availableObjStack.emplace_back(go);
    // If the root has been destroyed, the object keeps its present parent but is still in the
    // pool.
    if (engine::Transform* root = poolRoot.Get())
        go->transform()->SetParent(root, false);
}

engine::GameObject* SceneObjectPool::NextAvailableObject() {
    // Each handle is popped before it is tested, so dead entries leave the stack for good: with A
    // below a destroyed B, B is dropped and A returned. The object stays a child of the pool root
    // until the caller moves it.
    while (!availableObjStack.empty()) {
        engine::GameObject* go = availableObjStack.back().Get();
        availableObjStack.pop_back();
        if (go && !go->IsDestroyPending()) {
            go->SetActive(true);
            return go;
        }
    }
    engine::log::Warning("No object available & cannot grow pool: " + poolName);
    return nullptr;
}

void SceneObjectPool::ReturnObjectToPool(const std::string& pool, engine::GameObject* po) {
    if (pool == poolName)
        AddObjectToPool(po);
    else
        engine::log::Error("Trying to add object to incorrect pool " + poolName + " ");
}

engine::Transform* ObjectPoolManager::PoolRootObject() {
    if (engine::Transform* root = m_PoolRootObject.Get())
        return root;
    engine::GameObject* object = engine().CreateGameObject("ObjectPool");
    object->transform()->SetParent(transform());
    // Set after the parent, so the local scale and position end up as 1 and 0 whatever the
    // reparenting did to them.
    object->transform()->SetLocalScale(glm::vec3(1.0f));
    object->transform()->SetLocalPosition(glm::vec3(0.0f));
    m_PoolRootObject = engine::Handle<engine::Transform>(object->transform());
    return object->transform();
}

std::shared_ptr<SceneObjectPool> ObjectPoolManager::CreatePool(const std::string& poolName, int initSize,
                                                               int maxSize,
                                                               engine::PrefabPtr poolObjectTemplate) {
    auto pool = std::make_shared<SceneObjectPool>(poolName, std::move(poolObjectTemplate), initSize, maxSize,
                                                  PoolRootObject());
    // Holders of a replaced pool's shared_ptr can go on using it, but a Release by name now puts
    // its objects into the new pool.
    m_SceneObjectPools[poolName] = pool;
    return pool;
}

std::shared_ptr<SceneObjectPool> ObjectPoolManager::GetPool(const std::string& poolName) const {
    // A lookup with find adds no empty entry for an unknown name.
    auto it = m_SceneObjectPools.find(poolName);
    return it == m_SceneObjectPools.end() ? nullptr : it->second;
}

engine::GameObject* ObjectPoolManager::Get(const std::string& poolName) {
    std::shared_ptr<SceneObjectPool> pool = GetPool(poolName);
    if (!pool) {
        engine::log::Error("Invalid pool name specified: " + poolName);
        return nullptr;
    }
    // An exhausted pool logs twice, once in NextAvailableObject and once here.
    engine::GameObject* result = pool->NextAvailableObject();
    if (!result)
        engine::log::Warning("No object available in pool. Consider setting fixedSize to false.: " +
                             poolName);
    return result;
}

void ObjectPoolManager::Release(const std::string& poolName, engine::GameObject* go) {
    std::shared_ptr<SceneObjectPool> pool = GetPool(poolName);
    if (!pool) {
        engine::log::Warning("No pool available with name: " + poolName);
        return;
    }
    // The pool compares the name with its own again; CreatePool stores a pool under that same
    // name, so the two agree unless one is changed from outside.
    pool->ReturnObjectToPool(poolName, go);
}

} // namespace hall
