#pragma once
// The start-up components that scene content places: GlobalGenerator (the first scene's entry),
// Main (the same start-up without the SDK step), DontDestoryObject with its InitSingletion.

#include "core/StartupPlan.h"
#include "engine/Component.h"
#include "engine/ComponentRegistry.h"

#include <memory>
#include <vector>

namespace hall {

class SDKTool;

class GlobalGenerator : public engine::Component {
public:
    explicit GlobalGenerator(std::shared_ptr<const StartupPlan> plan = nullptr) : m_plan(std::move(plan)) {}
    /// The device services bridge; looked up when the start step runs.
    SDKTool* sdk = nullptr;

protected:
    void Start() override;

private:
    std::shared_ptr<const StartupPlan> m_plan;
};

class Main : public engine::Component {
public:
    explicit Main(std::shared_ptr<const StartupPlan> plan = nullptr) : m_plan(std::move(plan)) {}
    /// Logs "开始GameManager1111111", then creates the manager host object and starts the facade.
    void InitGameMangager();

private:
    std::shared_ptr<const StartupPlan> m_plan;
};

/// Creates the manager host object and runs the facade's start-up, unless "GameManager" exists
/// (the re-entry guard when the first scene is loaded again). Returns whether it started.
bool StartManagerHost(const std::shared_ptr<const StartupPlan>& plan);

class InitSingletion {
public:
    /// On the first call copies every template (named exactly as the template) and keeps the copies
    /// across scene changes; later calls return the same instance and create nothing.
    static InitSingletion& getRef(const std::vector<engine::PrefabPtr>& templates);

private:
    explicit InitSingletion(const std::vector<engine::PrefabPtr>& templates);
    static inline InitSingletion* __ref = nullptr;
};

class DontDestoryObject : public engine::Component {
public:
    std::vector<engine::PrefabPtr> templates;

protected:
    void Awake() override;
};

/// Registers the start-up components; GlobalGenerator and Main carry `plan`.
void RegisterStartupComponents(engine::ComponentRegistry& registry, std::shared_ptr<const StartupPlan> plan);

} // namespace hall
