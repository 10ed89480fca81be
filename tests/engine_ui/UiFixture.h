/*
 * Sets up one engine for each test and lets the test drive it by hand, with no real time or real
 * input. The constructor wires clock, engine, input, event system and canvas together; a test then
 * places rectangles or controls, queues mouse input and calls Frame, which moves the clock and
 * runs one engine frame. EventRecorder writes into a vector that the test owns, so the order of
 * delivered events can be compared as plain strings. The raw pointers in the fixture refer to
 * objects held by the engine and die with it. Teardown drops the input system first, then the
 * engine, then restores the application defaults.
 */
#pragma once
// An engine on a manual clock with an input system, the UI types registered, an event system and a
// screen-space canvas (1280 x 720, origin bottom-left); helpers build rectangles and controls.

#include "engine/Application.h"
#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/input/InputSystem.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventData.h"
#include "engine/ui/EventInterfaces.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiRegistration.h"
#include "support/LogCapture.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace uitest {

using LogCapture = testsupport::LogCapture;

/// Records every pointer event it receives as "<object>.<Event>".
class EventRecorder : public engine::Component,
                      public engine::IPointerEnterHandler,
                      public engine::IPointerExitHandler,
                      public engine::IPointerDownHandler,
                      public engine::IPointerUpHandler,
                      public engine::IPointerClickHandler,
                      public engine::IBeginDragHandler,
                      public engine::IDragHandler,
                      public engine::IEndDragHandler,
                      public engine::IDropHandler {
public:
    // The sink is borrowed, so the vector must outlive this component. Several recorders can share
    // one vector, which then holds their events in order of delivery.
    explicit EventRecorder(std::vector<std::string>* sink) : m_sink(sink) {}
    void OnPointerEnter(engine::PointerEventData&) override { Add("Enter"); }
    void OnPointerExit(engine::PointerEventData&) override { Add("Exit"); }
    void OnPointerDown(engine::PointerEventData&) override { Add("Down"); }
    void OnPointerUp(engine::PointerEventData&) override { Add("Up"); }
    // The click count becomes part of the text: an object named "Ok" receiving a click with count
    // 2 records "Ok.Click2".
    void OnPointerClick(engine::PointerEventData& e) override { Add("Click" + std::to_string(e.clickCount)); }
    void OnBeginDrag(engine::PointerEventData&) override { Add("BeginDrag"); }
    void OnDrag(engine::PointerEventData&) override { Add("Drag"); }
    void OnEndDrag(engine::PointerEventData&) override { Add("EndDrag"); }
    void OnDrop(engine::PointerEventData&) override { Add("Drop"); }

private:
    // The name is read when the event arrives, so renaming the object changes later entries but
    // not earlier ones.
    void Add(const std::string& what) { m_sink->push_back(gameObject()->Name() + "." + what); }
    std::vector<std::string>* m_sink;
};

class UiFixture : public ::testing::Test {
protected:
    UiFixture() {
        auto clock = std::make_unique<engine::ManualClock>(10.0);
        // Taken before the move below, because the engine owns the clock afterwards and the local
        // pointer is then null.
        m_clock = clock.get();
        m_engine = std::make_unique<engine::Engine>(std::move(clock));
        m_input = std::make_unique<engine::InputSystem>(*m_engine);
        engine::RegisterUiComponents(m_engine->Registry());
        engine::GameObject* es = m_engine->CreateGameObject("EventSystem");
        m_events = es->AddComponent<engine::EventSystem>();
        m_canvasObject = m_engine->CreateGameObject("Canvas");
        m_canvas = m_canvasObject->AddComponent<engine::Canvas>();
        m_canvasObject->AddComponent<engine::RectTransform>();
    }
    ~UiFixture() override {
        // The input system was built on a reference to the engine, so it has to go before the
        // engine does. The application defaults come back last, once no engine is left, so the
        // next test starts from them.
        m_input.reset();
        m_engine.reset();
        engine::Application::ResetToDefaults();
    }

    // The clock moves before the frame runs, so the frame already sees the new time. Pass a larger
    // step to let a delay run out in a single frame.
    void Frame(double step = 1.0 / 60.0) {
        m_clock->Advance(step);
        m_engine->RunFrame();
    }

    /// A rectangle of size under parent, centred at center (screen pixels; parent at the canvas).
    engine::GameObject* Rect(const std::string& name, glm::vec2 center, glm::vec2 size,
                             engine::GameObject* parent = nullptr, bool withImage = true) {
        engine::GameObject* go = m_engine->CreateGameObject(name);
        go->transform()->SetParent((parent ? parent : m_canvasObject)->transform(), false);
        auto* rt = go->AddComponent<engine::RectTransform>();
        rt->sizeDelta = size;
        // Anchored at the parent's centre; convert the wanted screen centre to that frame.
        auto parentFrame = engine::ComputeUiFrame(*go->transform()->Parent()->gameObject());
        // On the canvas the parent centre is (640, 360), so a wanted centre of (740, 400) gives an
        // anchored position of (100, 40). The same point serves as fallback when the parent has no
        // frame. Nothing here divides by a scale, so positions are taken one to one as pixels.
        glm::vec2 parentCenter = parentFrame ? parentFrame->ScreenRect().Center() : glm::vec2(640, 360);
        rt->SetAnchoredPosition(center - parentCenter);
        if (withImage) {
            go->AddComponent<engine::Image>();
        }
        return go;
    }

    template <class T>
    T* Control(const std::string& name, glm::vec2 center, glm::vec2 size,
               engine::GameObject* parent = nullptr) {
        // Rect runs with its default image, so the Image is already on the object when T is added.
        return Rect(name, center, size, parent)->AddComponent<T>();
    }

    void MouseTo(glm::vec2 p) {
        m_input->MouseMove(p);
        Frame();
    }
    // All three inputs are queued before any frame runs, and two frames are needed to work them
    // off. On return the click is complete and the clock has moved by two default steps.
    void Click(glm::vec2 p) {
        m_input->MouseMove(p);
        m_input->MouseButtonDown(0);
        m_input->MouseButtonUp(0);
        Frame(); // move and press
        Frame(); // release
    }

    engine::ManualClock* m_clock = nullptr;
    std::unique_ptr<engine::Engine> m_engine;
    std::unique_ptr<engine::InputSystem> m_input;
    engine::EventSystem* m_events = nullptr;
    engine::GameObject* m_canvasObject = nullptr;
    engine::Canvas* m_canvas = nullptr;
};

} // namespace uitest
