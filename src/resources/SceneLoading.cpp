/*
 * Loads the scene named in GlobeScen::LoadName and shows the progress on a text control and a
 * slider. Start looks up both controls and then starts the LoadScen routine, which stores the
 * running operation in asyn. Update polls asyn and writes its progress to whichever control still
 * exists. A missing control costs only a warning; the load runs regardless.
 */
#include "resources/SceneLoading.h"

#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Slider.h"

#include <cmath>
#include <cstdio>

namespace hall {

SceneLoading::~SceneLoading() = default;

std::string SceneLoading::ProgressText(float progress) {
    // Single precision written with the seven significant digits a float holds, trailing zeros
    // dropped: 0.3 reads 30, not the 30.000002 that the product rounds to.
    const float percent = progress * 100.0f;
    char digits[32];
    // A non-finite percentage is written as 0; 0.5 gives 50. The longest %.7g result, such as
    // -1.234567e+38, fits the buffer easily.
    std::snprintf(digits, sizeof digits, "%.7g", std::isfinite(percent) ? static_cast<double>(percent) : 0.0);
    return std::string("正在加载场景...") + digits + "%";
}

void SceneLoading::Awake() {
    instance = engine::Handle<SceneLoading>(this);
}

void SceneLoading::Start() {
    ContentText = engine::Handle<engine::Text>(gameObject()->GetComponent<engine::Text>());
    if (!ContentText)
        engine::log::Warning("SceneLoading: no text control on " + gameObject()->Name() +
                             "; the progress text is not shown");
    engine::Transform* parent = transform()->Parent();
    engine::Transform* sliderObject = nullptr;
    if (parent) {
        // Only direct children of the parent are searched, and the first one named "Slider" ends
        // the search even if it has no slider component; the warning below then follows.
        for (engine::Transform* child : parent->Children())
            if (child->gameObject()->Name() == "Slider") {
                sliderObject = child;
                break;
            }
    }
    if (sliderObject)
        Slider = engine::Handle<engine::Slider>(sliderObject->gameObject()->GetComponent<engine::Slider>());
    if (!Slider)
        engine::log::Warning("SceneLoading: no slider \"Slider\" beside " + gameObject()->Name() +
                             "; the progress bar is not shown");
    StartRoutine(LoadScen());
}

engine::Routine SceneLoading::LoadScen() {
    if (!GlobeScen::LoadName) {
        if (!m_reportedNoName)
            engine::log::Error("SceneLoading: GlobeScen.LoadName is not set; no scene is loaded");
        m_reportedNoName = true;
        co_return;
    }
    // Copied because scripts can change LoadName while the load is awaited, and the error below
    // must name the scene that was requested.
    const std::string name = *GlobeScen::LoadName;
    asyn = engine().Scenes().LoadSceneAsync(name);
    if (!asyn)
        co_return;
    // This local owner keeps the operation alive across the suspension even if the public asyn is
    // reassigned.
    std::shared_ptr<engine::SceneLoadOperation> op = asyn;
    co_await op;
    if (op->Failed())
        engine::log::Error("SceneLoading: the scene " + name + " did not load: " + op->Error());
}

void SceneLoading::Update() {
    if (!asyn)
        return;
    const float progress = asyn->Progress();
    if (engine::Text* text = ContentText.Get())
        text->SetText(ProgressText(progress));
    if (engine::Slider* slider = Slider.Get())
        slider->SetValue(progress);
}

void RegisterSceneLoadingComponent(engine::ComponentRegistry& registry) {
    registry.Register<SceneLoading>("SceneLoading");
}

} // namespace hall
