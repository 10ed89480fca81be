// LuaBehaviour's binding operations on the controls of a small UI scene (fixtures/ui.json), driven
// from Lua, with clicks injected through the input and event systems.

#include "BehaviourFixture.h"
#include "device/Clipboard.h"
#include "engine/input/TouchScreenKeyboard.h"
#include "engine/ui/SkeletalAnimation.h"

namespace behaviourtest {
namespace {

// Pointer positions handed to Click. They must stay inside the controls as laid out in
// fixtures/ui.json, otherwise the clicks land elsewhere and the tests see no notes.
constexpr glm::vec2 kOkButton{640, 360};
constexpr glm::vec2 kToggle{240, 560};

class BindingTest : public BehaviourFixture {
protected:
    // Loads the scene and runs one frame before looking anything up. The C++ member behaviour and
    // the Lua global b are the same component, so a test can bind from a script and inspect the
    // result in C++. The scripts below rely on the globals panel, b and child defined here.
    void SetUp() override {
        LoadScene("ui");
        Frame();
        panel = Find("Canvas/Panel");
        ASSERT_TRUE(panel);
        behaviour = panel->GetComponent<hall::LuaBehaviour>();
        ASSERT_TRUE(behaviour);
        Run(R"(
            panel = Engine.GameObject.Find('Canvas/Panel')
            b = panel:GetComponent('LuaBehaviour')
            function child(name) return panel.transform:Find(name).gameObject end
        )");
    }

    engine::GameObject* panel = nullptr;
    hall::LuaBehaviour* behaviour = nullptr;
};

TEST_F(BindingTest, SeveralFunctionsOnOneButtonRunInBindingOrderOnAnInjectedClick) {
    Run(R"(
        b:AddClick(child('OkButton'), Noter('first'))
        b:AddClick(child('OkButton'), Noter('second'))
    )");
    Click(kOkButton);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"first(OkButton)", "second(OkButton)"}));
    // Both bindings are recorded, although they sit on the same button.
    EXPECT_EQ(behaviour->OnEvents.size(), 2u);
}

TEST_F(BindingTest, APointerSlotHoldsOnlyTheLastDelegate) {
    // Unlike AddClick, which adds to a list, a pointer slot is overwritten by the second call, so
    // down1 never runs.
    Run(R"(
        b:AddTriggerDownEvent(child('OkButton'), Noter('down1'))
        b:AddTriggerDownEvent(child('OkButton'), Noter('down2'))
    )");
    Click(kOkButton);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"down2(OkButton)"}));
}

TEST_F(BindingTest, RemoveTriggerEventClearsTheSixSlotsButKeepsOnClick) {
    Run(R"(
        local ok = child('OkButton')
        b:AddTriggerClickEvent(ok, Noter('click'))
        b:AddTriggerDownEvent(ok, Noter('down'))
        b:AddTriggerUpEvent(ok, Noter('up'))
        b:AddTriggerEnterEvent(ok, Noter('enter'))
        b:RemoveTriggerEvent(ok)
    )");
    // The click moves onto the button, presses and releases, so the enter, down and up slots would
    // each leave a note if they were still set.
    Click(kOkButton);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"click(OkButton)"}));
}

TEST_F(BindingTest, ScriptsReachTheListenerAsAComponentAndSetSlotsThroughTheAdapter) {
    // The delegate adapter turns a script function into a value that the slot accepts. The
    // comparison of GetChild(0) with child shows that two script references to one object are
    // equal.
    Run(R"(
        local listener = EventTriggerListener.Get(child('OkButton'))
        note('listener on ' .. listener.gameObject.name)
        listener.onClick = EventTriggerListener.VoidDelegate(Noter('adapter'))
        note(tostring(panel.transform:GetChild(0).gameObject == child('OkButton')))
    )");
    Click(kOkButton);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"listener on OkButton", "true", "adapter(OkButton)"}));
}

TEST_F(BindingTest, ControlEventsPassTheirValues) {
    // The controls are changed by script, not by clicks, so the notes come from the property
    // setters raising their change events. The input field passes its object as well as the text;
    // the other three pass the value alone.
    Run(R"(
        local toggle, slider, bar, input = child('Toggle'), child('Slider'), child('Scrollbar'), child('Input')
        b:AddToggleEvent(toggle, Noter('toggle'))
        b:AddSliderEvent(slider, Noter('slider'))
        b:AddScrollbarEvent(bar, Noter('bar'))
        b:AddValueChangeEvent(input, Noter('changed'))
        toggle:GetComponent('Toggle').isOn = false
        slider:GetComponent('Slider').value = 0.5
        bar:GetComponent('Scrollbar').value = 0.25
        input:GetComponent('InputField').text = 'abc'
    )");
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"toggle(false)", "slider(0.5)", "bar(0.25)", "changed(Input,abc)"}));
    EXPECT_EQ(behaviour->OnEvents.size(), 4u);
}

TEST_F(BindingTest, ANullObjectOrAMissingControlBindsAndRecordsNothing) {
    // The three calls with nil each log the null message, which gives the count of 3. The other
    // four get an existing object that lacks the wanted control, and each logs a warning that
    // names it.
    Run(R"(
        local f, ok = Noter('never'), child('OkButton')
        b:AddClick(nil, f)
        b:AddTriggerDownEvent(nil, f)
        b:AddAnimatorEvent(nil, 'Run', 0.5, f)
        b:AddToggleEvent(ok, f)
        b:AddSliderEvent(ok, f)
        b:AddValueChangeEvent(ok, f)
        b:AddClick(child('Label'), f)
    )");
    EXPECT_EQ(log.Count("go == null "), 3u);
    for (const char* control : {"has no toggle", "has no slider", "has no input field", "has no button"})
        EXPECT_TRUE(log.Contains(control, engine::LogType::Warning)) << control;
    EXPECT_TRUE(behaviour->OnEvents.empty());
    // Even on the real button nothing may have been bound along the way.
    Click(kOkButton);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(BindingTest, CheckEventsKeysByNameAndCountAndRefusesTheSameFunction) {
    Run("function fA() end function fB() end function fC() end");
    engine::GameObject* ok = Find("Canvas/Panel/OkButton");
    binding::FunctionRef fA = lua->GetFunction("fA");
    EXPECT_TRUE(behaviour->CheckEvents(ok, fA));
    // A second lookup of fA gives a new reference to the same function; it must be recognised as a
    // duplicate, refused and reported as an error.
    EXPECT_FALSE(behaviour->CheckEvents(ok, lua->GetFunction("fA")));
    EXPECT_TRUE(log.Contains("绑定事件重复=OkButton", engine::LogType::Error));
    EXPECT_TRUE(behaviour->CheckEvents(ok, lua->GetFunction("fB")));
    EXPECT_FALSE(behaviour->CheckEvents(nullptr, lua->GetFunction("fC")));
    std::vector<std::string> keys;
    for (const auto& entry : behaviour->buttons)
        keys.push_back(entry.first);
    // The number in a key is the count of entries already held: fA was added to an empty map as
    // OkButton0, fB next to one entry as OkButton1. The refused calls used up no number.
    EXPECT_EQ(keys, (std::vector<std::string>{"OkButton0", "OkButton1"}));

    // RemoveClick looks up the bare name: entries made by CheckEvents stay.
    behaviour->RemoveClick(ok);
    EXPECT_EQ(behaviour->buttons.size(), 2u);
    binding::FunctionRef bare = lua->GetFunction("fC");
    // Puts an entry under the bare name by hand, so that RemoveClick has something to find.
    behaviour->buttons["OkButton"] = bare;
    behaviour->RemoveClick(ok);
    EXPECT_EQ(behaviour->buttons.count("OkButton"), 0u);
    // Removing the entry releases the function itself, so this copy of the reference is dead too,
    // while fA under its numbered key is untouched.
    EXPECT_FALSE(bare.Live());
    EXPECT_TRUE(fA.Live());
}

TEST_F(BindingTest, DestructionReleasesTheBoundFunctionsSoAClickCallsNothing) {
    Run("Moments('Binder')");
    hall::LuaBehaviour::initialize = true;
    engine::GameObject* binder = m_engine->CreateGameObject("Binder");
    hall::LuaBehaviour* other = binder->AddComponent<hall::LuaBehaviour>();
    // The new component binds to a button that belongs to the panel. The button therefore outlives
    // the component that owns the bindings.
    Run(R"(
        local binder = Engine.GameObject.Find('Binder'):GetComponent('LuaBehaviour')
        binder:AddClick(child('OkButton'), Noter('clicked'))
        binder:AddTriggerClickEvent(child('OkButton'), Noter('slot'))
    )");
    // Clicks once while the bindings are live, then drops the notes so that later checks see only
    // what destruction causes.
    Click(kOkButton);
    ClearCalls();
    ASSERT_EQ(other->OnEvents.size(), 2u);
    // Destruction takes effect during the next frame, which is when OnDestroy runs and the bound
    // functions are released.
    engine::Destroy(binder);
    Frame();
    EXPECT_TRUE(log.Contains("~Binder was destroy!", engine::LogType::Log));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Binder.OnDestroy()"}));
    ClearCalls();
    // The button still receives this click. Its former handlers must stay silent and must not
    // raise an error for calling a released function.
    Click(kOkButton);
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(log.Count(engine::LogType::Error), 0u);
}

TEST_F(BindingTest, ClearClickKeepsThePlacesAndIsHarmlessTwice) {
    Run("b:AddClick(child('OkButton'), Noter('clicked')) b:AddSliderEvent(child('Slider'), Noter('slid'))");
    // A copy taken before clearing shows that ClearClick releases the function for every holder,
    // not just for the list.
    binding::FunctionRef held = behaviour->OnEvents.at(0);
    behaviour->ClearClick();
    behaviour->ClearClick();
    // Entries are emptied in place, so the size stays 2 and a second ClearClick meets references
    // that are already empty.
    ASSERT_EQ(behaviour->OnEvents.size(), 2u);
    EXPECT_TRUE(behaviour->OnEvents[0].Empty());
    EXPECT_TRUE(behaviour->OnEvents[1].Empty());
    EXPECT_FALSE(held.Live());
    Click(kOkButton);
    Run("child('Slider'):GetComponent('Slider').value = 0.75");
    EXPECT_TRUE(Calls().empty());
}

TEST_F(BindingTest, APointerClickOnTheObjectReachesItsScriptWithTheEventData) {
    Run(R"(
        Moments('Toggle')
        function Toggle.OnPointerClick(data) note('click ' .. describe(data) .. ' ' .. data.pointerPress.name) end
    )");
    hall::LuaBehaviour::initialize = true;
    Find("Canvas/Panel/Toggle")->AddComponent<hall::LuaBehaviour>();
    // Drops the notes made while the component was being added.
    ClearCalls();
    Click(kToggle);
    std::vector<std::string> calls = Calls();
    // Searches for the one note instead of comparing the whole list, since the other moments of
    // the script may add notes of their own.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "click pointer-1 Toggle"), calls.end())
        << testing::PrintToString(calls);
}

TEST_F(BindingTest, DeviceAndAnimationHelpers) {
    engine::GameObject* spine = m_engine->CreateGameObject("Spine");
    auto* graphic = spine->AddComponent<engine::SkeletalAnimationGraphic>();
    // The last SetSpineGreAnimation call aims at a button without a skeletal graphic, which must
    // end in a warning and nothing more. AddTriggerEvent stores the given name in triggerObjName.
    Run(R"(
        b:SetCopyString('copied text')
        b:OpenTouchScreenKeyboard()
        local spine = Engine.GameObject.Find('Spine')
        b:SetSpineGreAnimation(spine, 1, 'run', true)
        b:SetSpineGreAnimationTimeScale(spine, 2)
        b:SetSpineGreAnimation(child('OkButton'), 0, 'run', false)
        b:AddTriggerEvent('Fish')
    )");
    EXPECT_EQ(hall::ClipboardPlugin::Instance()->GetText(), "copied text");
    EXPECT_TRUE(engine::TouchScreenKeyboard::IsVisible());
    // Track 1 matches the index passed by the script, so the check also proves that the track
    // argument is honoured.
    const engine::SkeletalTrackEntry* entry = graphic->AnimationState().GetCurrent(1);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->animation, "run");
    EXPECT_TRUE(entry->loop);
    EXPECT_FLOAT_EQ(graphic->AnimationState().timeScale, 2.0f);
    EXPECT_TRUE(log.Contains("has no skeletal-animation graphic", engine::LogType::Warning));
    EXPECT_EQ(behaviour->triggerObjName, "Fish");
}

} // namespace
} // namespace behaviourtest
