#pragma once
// Scene loading through an intermediate loading scene: scripts write the target into
// GlobeScen.LoadName and open the loading scene, whose SceneLoading component loads the target
// asynchronously and shows the progress on its text control and the sibling slider "Slider".

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/SceneManager.h"

#include <memory>
#include <optional>
#include <string>

namespace engine {
class ComponentRegistry;
class Slider;
class Text;
} // namespace engine

namespace hall {

/// The name of the scene to load next; unset until a script sets it, kept after the load.
class GlobeScen {
public:
    static inline std::optional<std::string> LoadName;
};

class SceneLoading : public engine::Component {
public:
    ~SceneLoading() override;

    /// The loading component created last; null once it is destroyed.
    static SceneLoading* Instance() { return instance.Get(); }

    /// "正在加载场景..." + progress * 100 in single precision, shortest general form + "%".
    static std::string ProgressText(float progress);

    engine::Handle<engine::Text> ContentText;
    engine::Handle<engine::Slider> Slider;
    std::shared_ptr<engine::SceneLoadOperation> asyn;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;

private:
    engine::Routine LoadScen();

    static inline engine::Handle<SceneLoading> instance;
    bool m_reportedNoName = false;
};

/// "SceneLoading" for scene files.
void RegisterSceneLoadingComponent(engine::ComponentRegistry& registry);

} // namespace hall
