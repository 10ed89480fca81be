// Drawing a frame of the demo hall at 1280 x 720 (the UI of content/demo/scenes/Start.json as it looks
// after the login: progress view, hall panel with its texts, the button) beside a memset of the same
// frame. "Render" reuses one renderer as the window does; "RenderCold" builds a new one per frame, as
// a screenshot does (fonts and layouts are made again); "ToTexture" is the conversion a screenshot
// adds.

#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/Transform.h"
#include "engine/assets/Texture2D.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Slider.h"
#include "engine/ui/UiRegistration.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

namespace {

constexpr int kWidth = 1280, kHeight = 720;

/// An engine holding the demo's UI (the host's own components left out) in its after-login state.
struct DemoHall {
    engine::Engine engine{std::make_unique<engine::ManualClock>(1.0)};

    DemoHall() {
        engine::Screen::SetResolution(kWidth, kHeight);
        engine::RegisterUiComponents(engine.Registry());
        std::ifstream in(HALL_SOURCE_DIR "/content/demo/scenes/Start.json");
        std::stringstream text;
        text << in.rdbuf();
        nlohmann::json start = nlohmann::json::parse(text.str());
        nlohmann::json scene = {{"objects", nlohmann::json::array()}};
        for (nlohmann::json object : start.at("objects")) {
            const std::string name = object.value("name", "");
            if (name != "loginPanel" && name != "DemoCanvas")
                continue;
            auto& components = object["components"];
            for (auto it = components.begin(); it != components.end();)
                it = it->value("type", "") == "LuaBehaviour" ? components.erase(it) : it + 1;
            scene["objects"].push_back(object);
        }
        if (!engine.Scenes().LoadSceneFromDocument("Start", scene, "Start.json"))
            throw std::runtime_error("the demo scene did not load");
        engine.RunFrame();
        auto* panel = engine::GameObject::Find("loginPanel");
        panel->transform()->Find("Parent/Slider")->gameObject()->GetComponent<engine::Slider>()->SetValue(1);
        panel->transform()->Find("Parent/Text")->gameObject()->GetComponent<engine::Text>()->text =
            "Update complete";
        auto* hall = engine::GameObject::Find("DemoCanvas")->transform()->Find("HallPanel")->gameObject();
        hall->SetActive(true);
        hall->transform()->Find("Welcome")->gameObject()->GetComponent<engine::Text>()->text =
            "欢迎, Demo player";
        hall->transform()->Find("Rooms")->gameObject()->GetComponent<engine::Text>()->text =
            "房间 1 · Blackjack room\n桌子 3, 座位 1";
        engine.RunFrame();
    }
};

DemoHall& Hall() {
    static DemoHall hall;
    return hall;
}

void Render(benchmark::State& state) {
    DemoHall& hall = Hall();
    engine::FrameRenderer renderer;
    for (auto _ : state) {
        renderer.Render(hall.engine.Scenes(), kWidth, kHeight);
        benchmark::DoNotOptimize(renderer.Argb());
    }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}
BENCHMARK(Render)->Unit(benchmark::kMillisecond);

void RenderCold(benchmark::State& state) {
    DemoHall& hall = Hall();
    for (auto _ : state) {
        engine::FrameRenderer renderer;
        renderer.Render(hall.engine.Scenes(), kWidth, kHeight);
        benchmark::DoNotOptimize(renderer.Argb());
    }
}
BENCHMARK(RenderCold)->Unit(benchmark::kMillisecond);

void ToTexture(benchmark::State& state) {
    DemoHall& hall = Hall();
    engine::FrameRenderer renderer;
    renderer.Render(hall.engine.Scenes(), kWidth, kHeight);
    for (auto _ : state)
        benchmark::DoNotOptimize(renderer.ToTexture());
}
BENCHMARK(ToTexture)->Unit(benchmark::kMillisecond);

void Memset(benchmark::State& state) {
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(kWidth) * kHeight * 4);
    int value = 0;
    for (auto _ : state) {
        std::memset(frame.data(), ++value & 0xFF, frame.size());
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame.size()));
}
BENCHMARK(Memset)->Unit(benchmark::kMillisecond);

} // namespace
