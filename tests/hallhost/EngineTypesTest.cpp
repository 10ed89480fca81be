// The engine and base-library types scripts see in the host: every kind of the list is reachable,
// offers its constructor where it has one, and one or two members have their real effect.

#include "../script/ScriptHostFixture.h"
#include "HostStartup.h"
#include "device/DeviceCalls.h"
#include "engine/ComponentRegistry.h"
#include "engine/SceneManager.h"
#include "engine/ScreenOrientation.h"
#include "engine/assets/AssetOperation.h"
#include "engine/assets/Texture2D.h"
#include "engine/graphics/RenderSettings.h"
#include "engine/input/InputSystem.h"
#include "engine/input/KeyCode.h"
#include "engine/physics/Physics.h"
#include "engine/ui/Graphic.h"
#include "support/Files.h"
#include "support/WaitFor.h"
#include "support/WavFiles.h"

#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace scripttest {
namespace {

// Runs Lua chunks against a script host with the real host modules loaded. Run and Frames are made
// public because the `before` and `after` callbacks of a Case are lambdas outside the class and
// reach the fixture only through a reference.
class EngineTypes : public ScriptHostTest {
public:
    using ScriptHostTest::Frames;
    using ScriptHostTest::Run;

protected:
    void SetUp() override {
        // Fills the component registry before any chunk runs, since scripts add components by
        // name, as in AddComponent('BoxCollider').
        hall::RegisterHostComponents(engine.Registry(), hall::MakeHostStartupPlan());
        appDir = root / "app";
        // Points the application at a directory under the test's root, so resource and scene loads
        // in the chunks read the files written below. The chunks also compare Application.dataPath
        // with this same path.
        engine::Application::SetDataPath(appDir.string());
        // An ofstream does not create directories, so this one has to exist before the scene file
        // is opened.
        std::filesystem::create_directories(appDir / "scenes");
        // A scene with a single tagged object. The tag lets a test prove that the file's content
        // was built, not just that the scene's name changed.
        std::ofstream(appDir / "scenes" / "Second.json")
            << R"({"name": "Second", "objects": [{"name": "SecondRoot", "tag": "Respawn"}]})";
        // The audio case expects this clip to last 0.1 s, give or take 0.001, so the sample count
        // cannot change without that check. Writing it also creates the Resources directory, which
        // the plain ofstream for notes.txt below relies on.
        testsupport::WriteFile(appDir / "Resources/Sound/beep.wav", testsupport::WavBytes(0.5f, 4800));
        std::ofstream(appDir / "Resources" / "notes.txt") << "hello resources";
        // Encodes a 4 x 2 picture with the engine's own encoder. Width and height differ so that a
        // load that swaps them fails the texture case.
        const std::vector<std::uint8_t> png = engine::Texture2D(4, 2).EncodeToPNG();
        testsupport::WriteFile(appDir / "Resources/ui/dot.png", std::string(png.begin(), png.end()));
        // Many numbers in the chunks rest on this size. The screen's centre is (640, 360), so a
        // centred 100 x 100 panel covers x 590 to 690 and y 310 to 410: (650, 370) lies inside at
        // local (10, 10), and (10, 10) lies outside. In viewport terms (320, 540) is (0.25, 0.75).
        engine::Screen::SetResolution(1280, 720);
        input = std::make_unique<engine::InputSystem>(engine);
        engine::DontDestroyOnLoad(host); // as the host keeps its manager object across scene loads
        // This mode is set for the whole process, not for one engine, so TearDown puts Background
        // back.
        engine::SetAssetDecodeMode(engine::AssetDecodeMode::NextPoll);
        // Added last, when the registry, the files and the screen size are in place, so that the
        // scripts start in a finished setup.
        manager = host->AddComponent<hall::LuaManager>(hall::HostScriptModules());
        // A fatal failure in SetUp keeps the test body from running, so a host without a usable
        // Lua state gives this one message and the chunks are not tried.
        ASSERT_TRUE(manager->lua() && manager->lua()->IsOpen()) << "the host's classes did not register";
    }
    void TearDown() override {
        engine::SetAssetDecodeMode(engine::AssetDecodeMode::Background);
        // The input system was built on the base class's engine, so it is released here while that
        // engine still exists.
        input.reset();
        // Chunks change fog and screen orientation, and these settings are global. Each is put
        // back to its default, so that a test's result does not depend on which one ran before it.
        engine::RenderSettings::Reset();
        engine::Physics::ResetSettings();
        engine::ResetScreenOrientation();
        engine::Application::ResetToDefaults();
    }

    std::filesystem::path appDir;
    std::unique_ptr<engine::InputSystem> input;
};

/// One kind of the list: the types it names, and a chunk that uses them (it raises on a wrong result).
struct Case {
    // Shown as the trace of each failed check, which is how a failure in the long table is found.
    const char* kind;
    // A name without a dot is looked up in the Engine module; one with a dot is taken as a full
    // path, such as System.Enum.
    std::vector<const char*> types;
    // Passes when it runs to its end without raising. Its asserts are the checks, so a chunk
    // without asserts only shows that the calls are accepted.
    const char* lua;
    std::function<void(EngineTypes&)> before = nullptr; ///< host-side preparation (injected input, frames)
    std::function<void(EngineTypes&)> after = nullptr;  ///< host-side checks of what the chunk did
};

// Builds the table anew on each call and touches no engine while doing so, which lets the list
// test below use it without a fixture. The chunks run in table order in one Lua state: a global
// such as FRAMES or `clicks` stays visible to later chunks, while locals end with their chunk.
// Objects also pile up in the scene, so a chunk that finds things by name needs names of its own.
std::vector<Case> Cases() {
    // Worked numbers from the physics chunk: a box of size 2 centred at z = 10 has its near face
    // at 9, which is the ray's hit distance. The character starts at z = 3, is told to move 20 and
    // stops near 8.5, half a unit before that face. GetMask('Default', 'UI') sets bits 0 and 5, so
    // 1 + 32 = 33; 'Water' is bit 4, so 16, and the unknown name beside it adds nothing.
    return {
        {"scene objects and components",
         {"Object", "GameObject", "Component"},
         R"(local go = Engine.GameObject.New('Probe')
            assert(Engine.GameObject.Find('Probe') == go)
            go.tag = 'Player'; go.layer = 5
            assert(Engine.GameObject.FindWithTag('Player') == go and go.layer == 5)
            go:SetActive(false); assert(go.activeSelf == false); go:SetActive(true)
            local box = go:AddComponent(typeof(Engine.BoxCollider))
            assert(go:GetComponent('BoxCollider') == box and box.gameObject == go)
            assert(go:GetComponent(typeof(Engine.BoxCollider)) == box and box.tag == 'Player')
            assert(go:GetInstanceID() > 0 and go.name == 'Probe')
            local child = Engine.GameObject.New('ProbeChild'); child.transform:SetParent(go.transform)
            local inner = child:AddComponent('SphereCollider')
            assert(inner:GetComponentInParent('BoxCollider') == box and inner:GetComponentInParent('Camera') == nil)
            assert(#go:GetComponents('BoxCollider') == 1 and #box:GetComponentsInChildren('SphereCollider') == 1)
            assert(box:CompareTag('Player') and not inner:CompareTag('Player')))"},
        {"transforms",
         {"Transform", "RectTransform", "RectTransformUtility", "Quaternion"},
         R"(local parent, child = Engine.GameObject.New('P'), Engine.GameObject.New('C')
            child.transform:SetParent(parent.transform)
            parent.transform.position = Engine.Vector3.New(1, 2, 3)
            assert(parent.transform.childCount == 1 and child.transform.position.y == 2)
            local canvas = Engine.GameObject.New('Canvas')
            canvas:AddComponent('Canvas'); canvas:AddComponent('RectTransform')
            local panel = Engine.GameObject.New('Panel')
            local rect = panel:AddComponent('RectTransform')
            panel.transform:SetParent(canvas.transform)
            rect.sizeDelta = Engine.Vector2.New(100, 100)
            local U = Engine.RectTransformUtility
            assert(U.RectangleContainsScreenPoint(rect, Engine.Vector2.New(640, 360)))
            assert(not U.RectangleContainsScreenPoint(rect, Engine.Vector2.New(10, 10)))
            local ok, p = U.ScreenPointToLocalPointInRectangle(rect, Engine.Vector2.New(650, 370))
            assert(ok and math.abs(p.x - 10) < 1e-3 and math.abs(p.y - 10) < 1e-3)
            local r = rect.rect
            assert(r.x == -50 and r.y == -50 and r.width == 100 and tostring(r):find('width:100.00'))
            rect.offsetMin = Engine.Vector2.New(-60, -50)
            assert(rect.rect.width == 110 and rect.offsetMax.x == 50)
            local function near(a, b) return math.abs(a - b) < 1e-4 end
            local t = parent.transform
            t.rotation = Engine.Quaternion.Euler(0, 90, 0)
            assert(near(t.forward.x, 1) and near(t.forward.z, 0) and near(t.eulerAngles.y, 90))
            assert(near(t.rotation.eulerAngles.y, 90) and tostring(Engine.Quaternion.identity) == '(0.0, 0.0, 0.0, 1.0)')
            local turned = Engine.Quaternion.AngleAxis(90, Engine.Vector3.up) * Engine.Vector3.forward
            assert(near(turned.x, 1) and near(turned.z, 0))
            local both = Engine.Quaternion.Euler(0, 90, 0) * Engine.Quaternion.Euler(0, 90, 0)
            local back = both * Engine.Vector3.forward
            assert(near(back.x, 0) and near(back.z, -1))
            t:LookAt(Engine.Vector3.New(1, 2, 13))
            assert(near(t.forward.z, 1) and near(t.up.y, 1))
            local p = t:TransformPoint(Engine.Vector3.New(0, 0, 1))
            assert(near(p.x, 1) and near(p.y, 2) and near(p.z, 4))
            assert(near(t:InverseTransformPoint(p).z, 1) and child.transform:IsChildOf(t))
            local second = Engine.GameObject.New('C2'); second.transform:SetParent(t)
            second.transform:SetAsFirstSibling()
            assert(second.transform:GetSiblingIndex() == 0 and t:GetChild(0) == second.transform)
            assert(child.transform.root == t and child.transform.localRotation.w == 1))"},
        {"cameras, materials and shaders",
         {"Camera", "Material", "Shader", "Ray"},
         R"(local go = Engine.GameObject.New('Cam'); go.tag = 'MainCamera'
            local cam = go:AddComponent('Camera')
            assert(Engine.Camera.main == cam)
            local ray = cam:ScreenPointToRay(Engine.Vector3.New(640, 360, 0))
            assert(math.abs(ray.direction.z) > 0.99)
            local v = cam:ScreenToViewportPoint(Engine.Vector3.New(320, 540, 4))
            assert(v.x == 0.25 and v.y == 0.75 and v.z == 4)
            assert(cam:ViewportToScreenPoint(v).x == 320 and cam:ViewportPointToRay(v).direction.z > 0)
            local m = Engine.Material.New(Engine.Shader.Find('Unlit/Texture'))
            m:SetFloat('_Cut', 0.25); assert(m:GetFloat('_Cut') == 0.25))"},
        {"textures, render textures and sprites",
         {"Texture2D", "RenderTexture", "Sprite"},
         R"(local rt = Engine.RenderTexture.New(64, 32, 0)
            assert(rt.width == 64 and rt.height == 32)
            local tex = Engine.Resources.Load('ui/dot', 'Texture2D')
            assert(tex.width == 4 and tex.height == 2)
            local sprite = Engine.Resources.Load('ui/dot', typeof(Engine.Sprite))
            assert(sprite.texture.width == 4 and sprite.pixelsPerUnit > 0)
            local img = Engine.Texture2D.New(4, 2)
            img:SetPixel(1, 0, Engine.Color.New(1, 0, 0, 1)); img:Apply()
            local c = img:GetPixel(1, 0)
            assert(c.r == 1 and c.g == 0 and c.a == 1 and img:GetPixel(1, 1).a == 0)
            local copy = Engine.Texture2D.New(1, 1)
            assert(copy:LoadImage(img:EncodeToPNG()) and copy.width == 4 and copy:GetPixel(1, 0).r == 1)
            assert(not copy:LoadImage('not an image') and copy.width == 4)
            local part = Engine.Sprite.Create(img, Engine.Rect.New(1, 0, 2, 1), Engine.Vector2.New(0.5, 0))
            local r = part.rect
            assert(r.x == 1 and r.y == 0 and r.width == 2 and r.height == 1 and part.pivot.y == 0)
            local same = LuaFramework.Util.Texture2DToSprite(1, 0, 2, 1, img).rect
            assert(same.x == r.x and same.y == r.y))"},
        {"renderers",
         {"Renderer", "MeshRenderer", "SkinnedMeshRenderer", "SpriteRenderer"},
         R"(local go = Engine.GameObject.New('R')
            local r = go:AddComponent('SpriteRenderer')
            r.sortingOrder = 3; assert(r.sortingOrder == 3 and go:GetComponent('SpriteRenderer') == r)
            assert(Engine.MeshRenderer and Engine.SkinnedMeshRenderer and Engine.Renderer))"},
        {"lights and render settings",
         {"LightType", "RenderSettings", "FogMode"},
         R"(local RS = Engine.RenderSettings
            RS.fog = true; RS.fogMode = Engine.FogMode.Linear
            RS.fogStartDistance = 0; RS.fogEndDistance = 100
            assert(math.abs(RS.FogFactor(25) - 0.25) < 1e-5)
            assert(Engine.LightType.Directional == 1))"},
        {"physics",
         {"Physics", "RaycastHit", "Collider", "BoxCollider", "SphereCollider", "CapsuleCollider",
          "MeshCollider", "Rigidbody", "Bounds", "CharacterController", "CollisionFlags", "LayerMask"},
         R"(local go = Engine.GameObject.New('Wall')
            go.transform.position = Engine.Vector3.New(0, 0, 10)
            local box = go:AddComponent('BoxCollider')
            box.size = Engine.Vector3.New(2, 2, 2)
            local hit, info = Engine.Physics.Raycast(Engine.Vector3.zero, Engine.Vector3.forward, 100)
            assert(hit and info.collider == box and info.gameObject == go)
            assert(math.abs(info.distance - 9) < 1e-3 and math.abs(info.point.z - 9) < 1e-3)
            assert(not Engine.Physics.Raycast(Engine.Vector3.zero, Engine.Vector3.up, 100))
            local LM = Engine.LayerMask
            assert(LM.NameToLayer('UI') == 5 and LM.LayerToName(4) == 'Water' and LM.NameToLayer('nope') == -1)
            assert(LM.GetMask('Default', 'UI') == 33 and LM.GetMask({ 'Water', 'nope' }) == 16)
            go.layer = LM.NameToLayer('Water')
            assert(not Engine.Physics.Raycast(Engine.Vector3.zero, Engine.Vector3.forward, 100, LM.GetMask('UI')))
            assert(Engine.Physics.Raycast(Engine.Vector3.zero, Engine.Vector3.forward, 100, LM.GetMask('Water')))
            go.layer = 0
            assert(box.bounds:Contains(Engine.Vector3.New(0, 0, 10)))
            local body = Engine.GameObject.New('Body'):AddComponent('Rigidbody')
            body.velocity = Engine.Vector3.New(1, 0, 0); assert(body.velocity.x == 1)
            local hero = Engine.GameObject.New('Hero'):AddComponent('CharacterController')
            hero.transform.position = Engine.Vector3.New(0, 0, 3)
            local flags = hero:Move(Engine.Vector3.New(0, 0, 20))
            assert(bit.band(flags, Engine.CollisionFlags.Sides) ~= 0, flags)
            assert(math.abs(hero.transform.position.z - 8.5) < 0.05, hero.transform.position.z)
            for _, kind in ipairs({ 'SphereCollider', 'CapsuleCollider', 'MeshCollider' }) do
              assert(Engine.GameObject.New(kind):AddComponent(kind).isTrigger == false)
            end)"},
        {"animation",
         {"Animation", "AnimationClip", "AnimationState", "Animator", "AnimatorStateInfo", "AnimatorClipInfo",
          "AnimatorTransitionInfo", "AnimatorUpdateMode", "AnimatorCullingMode", "AnimationCurve", "Keyframe",
          "WrapMode", "AnimationEvent"},
         R"(local curve = Engine.AnimationCurve.New({ Engine.Keyframe.New(0, 0), Engine.Keyframe.New(1, 10) })
            assert(curve.length == 2 and curve:Evaluate(1) == 10)
            local clip = Engine.AnimationClip.New('spin'); clip.length = 2
            local anim = Engine.GameObject.New('A'):AddComponent('Animation')
            anim:AddClip(clip, 'spin'); assert(anim:Play('spin') and anim:IsPlaying('spin'))
            local state = anim:GetState('spin'); state.time = 0.5
            assert(state.length == 2 and math.abs(state.normalizedTime - 0.25) < 1e-5)
            local animator = Engine.GameObject.New('B'):AddComponent('Animator')
            animator.updateMode = Engine.AnimatorUpdateMode.UnscaledTime
            assert(animator.updateMode == Engine.AnimatorUpdateMode.UnscaledTime)
            assert(not animator:IsInTransition(0) and animator:GetAnimatorTransitionInfo(0).normalizedTime == 0)
            assert(Engine.AnimatorClipInfo and Engine.AnimatorStateInfo and Engine.WrapMode.Loop == 2))"},
        {"audio",
         {"AudioSource", "AudioClip", "AudioListener"},
         R"(local clip = Engine.Resources.Load('Sound/beep', 'AudioClip')
            assert(clip and math.abs(clip.length - 0.1) < 1e-3)
            local src = Engine.GameObject.New('S'):AddComponent('AudioSource')
            src.clip = clip; src:Play(); assert(src.isPlaying))"},
        {"input and key codes",
         {"Input", "KeyCode", "Touch", "TouchPhase"},
         R"(assert(Engine.Input.GetKey(Engine.KeyCode.Space) and Engine.Input.GetKey('space'))
            assert(not Engine.Input.GetKey(Engine.KeyCode.Escape))
            assert(Engine.Input.touchCount == 0 and Engine.TouchPhase.Ended == 3))",
         [](EngineTypes& t) {
             // The key is injected on the host side because the chunk can only read input, not
             // create it. It is pressed and not released here, so GetKey must report it as held.
             engine::InputSystem::Current()->KeyDown(engine::KeyCode::Space);
             // Lets a frame pass between the key event and the chunk, so that the script sees the
             // state a frame works with.
             t.Frames(1);
         }},
        {"screen and orientation",
         {"Screen", "ScreenOrientation"},
         R"(assert(Engine.Screen.width == 1280 and Engine.Screen.height == 720)
            assert(Engine.Screen.orientation == Engine.ScreenOrientation.LandscapeLeft)
            Engine.Screen.autorotateToLandscapeLeft = false
            assert(Engine.Screen.orientation == Engine.ScreenOrientation.LandscapeRight)
            assert(not Engine.Screen.autorotateToLandscapeLeft and Engine.Screen.autorotateToPortrait)
            Engine.Screen.orientation = Engine.ScreenOrientation.Portrait
            assert(Engine.Screen.orientation == Engine.ScreenOrientation.Portrait))"},
        {"time",
         {"Time"},
         R"(assert(math.abs(Engine.Time.deltaTime - 0.02) < 1e-6, Engine.Time.deltaTime)
            assert(Engine.Time.frameCount == FRAMES + 3)
            Engine.Time.timeScale = 0.5; assert(Engine.Time.timeScale == 0.5))",
         [](EngineTypes& t) {
             // Earlier cases have already run frames, so the absolute count is not fixed. The
             // starting value is kept in a global and the chunk compares against FRAMES + 3.
             t.Run("FRAMES = Engine.Time.frameCount");
             // Must match the 3 in the chunk. The chunk also expects a deltaTime of 0.02 from the
             // last of these frames.
             t.Frames(3);
         }},
        {"application and system information",
         {"Application", "RuntimePlatform", "SystemInfo", "QualitySettings", "NetworkReachability"},
         R"(assert(Engine.Application.platform == Engine.RuntimePlatform.LinuxPlayer)
            assert(Engine.Application.dataPath == APP_DIR)
            Engine.Application.targetFrameRate = 30; assert(Engine.Application.targetFrameRate == 30)
            assert(Engine.SystemInfo.processorCount >= 1 and #Engine.SystemInfo.deviceUniqueIdentifier == 32)
            assert(Engine.Application.internetReachability == Engine.NetworkReachability.ReachableViaCarrierDataNetwork)
            assert(Engine.Application.version == LuaFramework.AppConst.FramworkVersion)
            assert(Engine.Application.productName == LuaFramework.AppConst.AppName)
            Engine.Application.OpenURL('https://example.invalid/help'))",
         [](EngineTypes&) {
             // Replaces the device layer with a recording one. Its reachability is set to the
             // carrier value so that the chunk can check that this setting comes through to the
             // script's enum.
             auto device = std::make_shared<hall::HeadlessDeviceCalls>();
             device->reachability = hall::NetworkReachability::ViaCarrierDataNetwork;
             // Installed before the chunk runs; the `after` step takes it out again.
             hall::SetDeviceCalls(device);
         },
         [](EngineTypes&) {
             // The cast to a reference throws if another implementation is installed, so the check
             // below cannot read the wrong object.
             auto& device = dynamic_cast<hall::HeadlessDeviceCalls&>(hall::DeviceCalls());
             // Compares the whole list, so OpenURL must have been recorded exactly once and the
             // chunk's other queries must have recorded nothing.
             EXPECT_EQ(device.calls, std::vector<std::string>{"OpenURL"});
             // Removes the recording device so that later cases do not run against it. This stays
             // the last statement because `device` above refers to the object being released.
             hall::SetDeviceCalls(nullptr);
         }},
        {"resources, asset bundles and asynchronous operations",
         {"Resources", "AssetBundle", "AsyncOperation", "AssetBundleRequest", "AssetBundleCreateRequest"},
         R"(local text = Engine.Resources.Load('notes')
            assert(text and text.text == 'hello resources')
            assert(Engine.Resources.Load('missing') == nil)
            assert(Engine.Resources.Load('notes', typeof(Engine.TextAsset)).text == 'hello resources')
            assert(not pcall(Engine.Resources.Load, 'notes', typeof(Engine.BoxCollider)))
            assert(not pcall(Engine.AssetBundle.LoadFromMemory, 'not a zip'))
            local op = Engine.AssetBundle.LoadFromMemoryAsync('not a zip')
            assert(op.isDone and op.failed and op.assetBundle == nil))"},
        {"scene management",
         {"SceneManager", "Scene", "SceneLoadOperation"},
         R"(assert(Engine.SceneManager.LoadScene('Second'))
            assert(not Engine.SceneManager.LoadScene('../outside')))",
         nullptr},
        {"web fetches, forms and requests",
         {"WWW", "WWWForm", "WebRequest"},
         R"(local form = Engine.WWWForm.New(); form:AddField('a', 1); assert(form.fieldCount == 1)
            local req = Engine.WebRequest.Get('file://' .. APP_DIR .. '/Resources/notes.txt')
            assert(req.method == 'GET' and not req.isDone)
            fetched = req:SendWebRequest()
            www = Engine.WWW.New('file://' .. APP_DIR .. '/Resources/notes.txt'))"},
        {"UI",
         {"Canvas",        "CanvasScaler", "Text",      "Image",       "RawImage",   "Button",
          "Toggle",        "ToggleGroup",  "Slider",    "Scrollbar",   "Dropdown",   "InputField",
          "ScrollRect",    "Selectable",   "Graphic",   "SpriteState", "Transition", "UIEvent",
          "UIEvent_float", "TextAnchor",   "FontStyle", "ImageType",   "FillMethod"},
         R"(local go = Engine.GameObject.New('Ui'); go:AddComponent('RectTransform')
            local canvas = go:AddComponent('Canvas')
            local scaler = go:AddComponent('CanvasScaler')
            scaler.uiScaleMode = Engine.ScaleMode.ScaleWithScreenSize
            scaler.referenceResolution = Engine.Vector2.New(640, 360)
            assert(Engine.CanvasScaler and Engine.Text and Engine.Image and Engine.RawImage)
            local slider = Engine.GameObject.New('Sl'):AddComponent('Slider')
            local seen = nil
            slider.onValueChanged:AddListener(function(v) seen = v end)
            slider.value = 0.75; assert(seen == 0.75)
            local button = Engine.GameObject.New('Bt'):AddComponent('Button')
            clicks = 0
            local id = button.onClick:AddListener(function() clicks = clicks + 1 end)
            button.onClick:Invoke(); button.onClick:RemoveListener(id); button.onClick:Invoke()
            assert(clicks == 1)
            local group = Engine.GameObject.New('G'):AddComponent('ToggleGroup')
            local toggle = Engine.GameObject.New('T'):AddComponent('Toggle')
            toggle.group = group; toggle.isOn = true; assert(group:AnyTogglesOn())
            local label = Engine.GameObject.New('Tx'):AddComponent('Text')
            label.color = Engine.Color.New(1, 0.5, 0)
            local tint = label.color; tint.a = 0.25; label.color = tint
            assert(label.color.a == 0.25 and label.color.g == 0.5 and tostring(label.color):find('RGBA'))
            label.alignment = Engine.TextAnchor.LowerRight; label.fontStyle = Engine.FontStyle.Italic
            assert(label.alignment == Engine.TextAnchor.LowerRight and not pcall(function() label.alignment = 9 end))
            local image = button.gameObject:AddComponent('Image')
            local states = Engine.SpriteState.New()
            states.disabledSprite = Engine.Resources.Load('ui/dot', 'Sprite')
            button.targetGraphic = image; button.spriteState = states
            button.transition = Engine.Transition.SpriteSwap
            button.interactable = false
            assert(image.sprite == states.disabledSprite and image.sprite ~= nil)
            image.type = Engine.ImageType.Filled; image.fillMethod = Engine.FillMethod.Vertical
            image.fillOrigin = 1; image.fillClockwise = false
            scalerCanvas = canvas)",
         nullptr,
         [](EngineTypes&) {
             // The script's writes land on the engine's components, which the renderer draws.
             const auto* label = engine::GameObject::Find("Tx")->GetComponent<engine::Text>();
             // The objects are found by the names the chunk gave them. The chunk checks the
             // alignment through Lua only; reading the C++ field here shows that the binding wrote
             // to the component and not to a copy on the script side.
             EXPECT_EQ(label->alignment, engine::TextAnchor::LowerRight);
             EXPECT_EQ(label->fontStyle, engine::FontStyle::Italic);
             // The chunk reads the colour, changes `a` on its own copy and assigns the copy back.
             // The value 0.25 therefore shows that the assignment, not the change to the copy,
             // reached the component.
             EXPECT_FLOAT_EQ(label->color.a, 0.25f);
             // The chunk adds the Image to the button's own object, so it is found under the
             // button's name.
             const auto* image = engine::GameObject::Find("Bt")->GetComponent<engine::Image>();
             EXPECT_EQ(image->type, engine::ImageType::Filled);
             EXPECT_EQ(image->fillMethod, engine::FillMethod::Vertical);
             // The chunk sets the fill values without asserting them, so these lines are their
             // only check.
             EXPECT_EQ(image->fillOrigin, 1);
             EXPECT_FALSE(image->fillClockwise);
         }},
        {"UI event system",
         {"EventSystem", "PointerEventData", "BaseEventData", "EventTrigger", "EventTriggerEntry",
          "EventTriggerType", "RaycastResult"},
         R"(local es = Engine.GameObject.New('ES'):AddComponent('EventSystem')
            assert(Engine.EventSystem.current == es)
            local target = Engine.GameObject.New('Target')
            es.currentSelectedGameObject = target; assert(es.currentSelectedGameObject == target)
            local trigger = target:AddComponent('EventTrigger')
            local entry = trigger:GetOrAddEntry(Engine.EventTriggerType.PointerClick)
            entry:AddListener(function() end)
            assert(entry.listenerCount == 1 and #trigger.triggers == 1))"},
        {"skeletal animation",
         {"Skeletal.SkeletalAnimationGraphic", "Skeletal.AnimationState", "Skeletal.TrackEntry"},
         R"(local g = Engine.GameObject.New('Spine'):AddComponent('SkeletalAnimationGraphic')
            local entry = g.AnimationState:SetAnimation(0, 'idle', true)
            assert(entry.Animation == 'idle' and entry.Loop)
            assert(g.AnimationState:GetCurrent(0).TrackIndex == 0)
            g.AnimationState:ClearTrack(0); assert(g.AnimationState:GetCurrent(0) == nil))"},
        {"base library",
         {"System.Object", "System.String", "System.Type", "System.Delegate", "System.Enum"},
         R"(assert(System.String.Format('{0}-{1}', 'a', 2) == 'a-2')
            assert(System.String.IsNullOrEmpty(nil) and not System.String.IsNullOrEmpty('x'))
            assert(typeof(Engine.BoxCollider).FullName == 'Engine.BoxCollider')
            assert(typeof(Engine.BoxCollider).Name == 'BoxCollider')
            local n = 0
            System.Delegate.Combine(function() n = n + 1 end, function() n = n + 10 end)()
            assert(n == 11)
            assert(System.Enum.GetName(Engine.KeyCode, Engine.KeyCode.Space) == 'Space')
            assert(System.Object.ReferenceEquals(Engine, Engine)))"},
    };
}

// Takes each kind in three steps: all its types must be reachable, then the chunk runs between its
// host-side steps. The checks are not fatal, so one broken kind does not hide the results of the
// kinds after it.
TEST_F(EngineTypes, EveryKindIsReachableAndWorks) {
    // Hands the path to the chunks as a Lua global. It is pasted between single quotes without
    // escaping, so the path must hold no quote or backslash.
    Run("APP_DIR = " + std::string("'") + appDir.string() + "'");
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.kind);
        for (const char* type : c.types) {
            // 'Camera' becomes 'Engine.Camera', while 'Skeletal.TrackEntry' already has a dot and
            // stays as it is. The list test at the end builds its names by the same rule, and the
            // two must stay in step.
            const std::string path = std::string(type).find('.') == std::string::npos
                                         ? std::string("Engine.") + type
                                         : std::string(type);
            // Walks down from _G one part at a time: for 'Engine.Camera' it reads _G.Engine and
            // then its Camera. The function wrapper turns the loop into an expression that yields
            // true or false, so a type that is missing from its module gives a named failure.
            EXPECT_TRUE(Bool("(function() local v = _G; for p in ('" + path +
                             "'):gmatch('[^.]+') do v = v[p] end return v ~= nil end)()"))
                << path << " is missing";
        }
        // An empty std::function tests as false, so cases that leave the step out, or pass nullptr
        // for it, skip it.
        if (c.before)
            c.before(*this);
        // ErrorOf gives the text of the error a chunk raised and an empty string when it raised
        // none, so a failure prints the Lua message.
        EXPECT_EQ(ErrorOf(c.lua), "");
        // Runs even if the chunk failed, because the check above does not end the test. That
        // matters for the device case, whose `after` step also removes the replaced device.
        if (c.after)
            c.after(*this);
    }
}

TEST_F(EngineTypes, ASceneLoadedByNameReplacesTheActiveScene) {
    // Only the request is asserted here: LoadScene returns a true value for a scene it accepts.
    // What the active scene is gets checked after a frame has passed.
    Run("assert(Engine.SceneManager.LoadScene('Second'))");
    Frames(1);
    EXPECT_EQ(Text("Engine.SceneManager.GetActiveScene().name"), "Second");
    // The tag appears only in the scene file, so finding SecondRoot by it shows that the file's
    // objects were created with their settings.
    EXPECT_TRUE(Bool("Engine.GameObject.FindWithTag('Respawn').name == 'SecondRoot'"));
    // `op` is left global on purpose, because the next calls are separate chunks and could not see
    // a local.
    Run("op = Engine.SceneManager.LoadSceneAsync('Second')");
    // Stops after ten frames, so a load that does not finish fails in the check below and does not
    // hang the test.
    for (int i = 0; i < 10 && !Bool("op.isDone"); ++i)
        Frames(1);
    // All three are checked together because being done does not mean success: a failed operation
    // can be done as well, as the asset bundle case shows.
    EXPECT_TRUE(Bool("op.isDone and op.progress == 1 and not op.failed"));
}

TEST_F(EngineTypes, AWebFetchCompletesBetweenFrames) {
    // Starts one fetch of a file that exists and one of a file that does not, both by file URL, so
    // the test needs no server. Both results are globals that the later chunks poll.
    Run("req = Engine.WebRequest.Get('file://" + appDir.string() +
        "/Resources/notes.txt'):SendWebRequest()"
        " www = Engine.WWW.New('file://" +
        appDir.string() + "/Resources/missing.txt')");
    // The transfers run on the network thread; each frame delivers what has finished.
    ASSERT_TRUE(testsupport::WaitFor([&] {
        Frames(1);
        return Bool("req.isDone") && Bool("www.isDone");
    }));
    // Must equal the text SetUp wrote to notes.txt, with nothing added, so a stray line end would
    // fail here.
    EXPECT_EQ(Text("req.text"), "hello resources");
    EXPECT_TRUE(Bool("req.error == nil"));
    // A failed fetch still ends: isDone turns true, the error is set, and the text is an empty
    // string and not nil, so scripts can read it without a check.
    EXPECT_TRUE(Bool("www.isDone and www.error ~= nil and www.text == ''"));
}

// Each chunk here must raise, and the message must name what went wrong, since that text is what a
// script author sees.
TEST_F(EngineTypes, WrongUseIsAClearError) {
    struct Bad {
        const char* code;
        // A fragment to look for in the error, not the whole message, so the wording around it may
        // change.
        const char* message;
    };
    // Several entries sit right at a limit. In a 2 x 2 texture x runs from 0 to 1, so GetPixel(2,
    // 0) is one past the end. A rectangle at x = 1 with width 2 ends at 3, outside the width of 2.
    // Format('{1}', 'a') asks for a second argument when only {0} has one. The doubled backslashes
    // leave the escapes for Lua, which turns them into a real line break in the header value.
    const Bad cases[] = {
        {"Engine.Input.GetKey(99999)", "GetKey"},
        {"Engine.GameObject.New('x'):AddComponent('NoSuchThing')", "NoSuchThing"},
        {"Engine.Time.timeScale = -1", "timeScale"},
        {"Engine.Screen.width = 5", "width"},
        {"Engine.Input.GetTouch(0)", "out of range"},
        {"System.String.Format('{1}', 'a')", "{1}"},
        {"Engine.Quaternion.AngleAxis(10, Engine.Vector3.zero)", "AngleAxis"},
        {"Engine.Texture2D.New(2, 2):GetPixel(2, 0)", "outside the 2 x 2"},
        {"Engine.Sprite.Create(Engine.Texture2D.New(2, 2), Engine.Rect.New(1, 1, 2, 1), Engine.Vector2.zero)",
         "not inside"},
        {"Engine.GameObject.New('q').transform.rotation = { x = 0, y = 0, z = 0 }", "'w'"},
        {"Engine.WebRequest.Get('http://127.0.0.1:1/'):SetRequestHeader('X', 'a\\r\\nY: b')", "line break"},
        {"local e = Engine.GameObject.New('t'):AddComponent('Animation') "
         "e:AddClip(Engine.AnimationClip.New(), 's')"
         " local st = e:GetState('s') e:RemoveClip('s') return st.time",
         "no longer exists"},
    };
    for (const Bad& bad : cases) {
        SCOPED_TRACE(bad.code);
        const std::string error = ErrorOf(bad.code);
        // If the chunk raises nothing, the error is empty, the fragment is not found and the check
        // fails, so missing errors are caught as well as unclear ones.
        EXPECT_NE(error.find(bad.message), std::string::npos) << error;
    }
}

/// A concrete component class with a derived one, as script-visible classes (the engine has none).
struct Gauge : engine::Component {};
// Carries no members: only the inheritance matters, and it is stated again to the script side when
// the class is described with Gauge as its base.
struct BigGauge : Gauge {};

// Builds a small tree with a known order of components, then checks lookups by exact class, by
// base class and by unknown names, on the object itself, its children and its parents.
TEST_F(EngineTypes, LookupsByABaseClassFindDerivedComponentsInOrder) {
    // Each class is registered twice over: here so that AddComponent can create it by name, and
    // below with the Lua state so that scripts know the type and its base.
    engine.Registry().Register<Gauge>("Gauge");
    engine.Registry().Register<BigGauge>("BigGauge");
    binding::State& lua = *manager->lua();
    // Gauge goes in before BigGauge, because the second description names Gauge as its base.
    lua.Register(binding::ClassBuilder<Gauge>::Describe<engine::Component>("Engine", "Gauge", {}));
    lua.Register(binding::ClassBuilder<BigGauge>::Describe<Gauge>("Engine", "BigGauge", {}));
    // The order of the calls is part of the test: the sphere comes before the box, and the derived
    // `big` before the plain `gauge`. With its transform, Q holds 5 components, the child 4 and
    // the leaf 2. The variables are global so that the separate lookup chunks below can compare
    // against them.
    Run(R"(Q = Engine.GameObject.New('Q')
           sphere = Q:AddComponent('SphereCollider'); box = Q:AddComponent('BoxCollider')
           big = Q:AddComponent('BigGauge'); gauge = Q:AddComponent('Gauge')
           child = Engine.GameObject.New('QChild'); child.transform:SetParent(Q.transform)
           image = child:AddComponent('Image'); button = child:AddComponent('Button')
           text = child:AddComponent('Text')
           leaf = Engine.GameObject.New('QLeaf'); leaf.transform:SetParent(child.transform)
           sprite = leaf:AddComponent('SpriteRenderer'))");
    // Both members are Lua source. `expected` can be a number, nil or the name of a global set
    // above, in which case the very same component must come back, not just one of the same class.
    struct Lookup {
        const char* expression;
        const char* expected;
    };
    // Expected counts follow from the tree. 'Component' on Q gives 5, and with children 5 + 4 + 2
    // = 11, so searches in children include the starting object. Parent searches start at the
    // object too: from the sprite on the leaf, 'Selectable' is found one level up as `button`. A
    // call on a component searches its whole object, so box:GetComponents finds both colliders.
    // Classes that are no components, and unknown names, give nil or an empty list, not an error.
    const Lookup lookups[] = {
        // base asked, the first derived one in the order they were added found
        {"Q:GetComponent('Collider')", "sphere"},
        {"Q:GetComponent(typeof(Engine.Collider))", "sphere"},
        {"Q:GetComponent('Component')", "Q.transform"},
        {"child:GetComponent('Graphic')", "image"},
        {"child:GetComponent(typeof(Engine.Graphic))", "image"},
        {"child:GetComponent('Selectable')", "button"},
        {"leaf:GetComponent(typeof(Engine.Renderer))", "sprite"},
        {"button:GetComponent('Graphic')", "image"},
        {"text:GetComponent(typeof(Engine.Selectable))", "button"},
        // exact names still find their own type, past an earlier sibling class
        {"Q:GetComponent('BoxCollider')", "box"},
        {"Q:GetComponent(typeof(Engine.BoxCollider))", "box"},
        {"child:GetComponent('Text')", "text"},
        // a derived component added before one of the exact type comes first
        {"Q:GetComponent('Gauge')", "big"},
        {"Q:GetComponent(typeof(Engine.Gauge))", "big"},
        {"Q:GetComponent('BigGauge')", "big"},
        {"#Q:GetComponents('Gauge')", "2"},
        {"#Q:GetComponents('BigGauge')", "1"},
        // the lists, children and parents by a base
        {"#Q:GetComponents('Collider')", "2"},
        {"#box:GetComponents(typeof(Engine.Collider))", "2"},
        {"#Q:GetComponents('Component')", "5"},
        {"#Q:GetComponentsInChildren('Graphic')", "2"},
        {"#box:GetComponentsInChildren(typeof(Engine.Graphic))", "2"},
        {"#Q:GetComponentsInChildren('Component')", "11"},
        {"Q:GetComponentInChildren('Renderer')", "sprite"},
        {"box:GetComponentInChildren(typeof(Engine.Selectable))", "button"},
        {"sprite:GetComponentInParent('Selectable')", "button"},
        {"leaf:GetComponentInParent(typeof(Engine.Collider))", "sphere"},
        {"leaf:GetComponentInParent('Graphic')", "image"},
        // a class with no such component here, classes that are no components, unknown names
        {"child:GetComponent('Collider')", "nil"},
        {"leaf:GetComponentInChildren('Selectable')", "nil"},
        {"Q:GetComponent('GameObject')", "nil"},
        {"Q:GetComponent('String')", "nil"},
        {"Q:GetComponent('NoSuchThing')", "nil"},
        {"Q:GetComponent(typeof('Engine.NoSuchThing'))", "nil"},
        {"sprite:GetComponentInParent('NoSuchThing')", "nil"},
        {"Q:GetComponentInChildren('NoSuchThing')", "nil"},
        {"#Q:GetComponents('NoSuchThing')", "0"},
        {"#Q:GetComponentsInChildren(typeof('Engine.NoSuchThing'))", "0"},
    };
    for (const Lookup& l : lookups) {
        SCOPED_TRACE(l.expression);
        // The result goes into a local first, so it can be both compared and printed: on a
        // mismatch the assert's message is what was found, and that text appears as the failure.
        // An error raised by the lookup itself is caught in the same way.
        EXPECT_EQ(ErrorOf("local found = " + std::string(l.expression) + "\n assert(found == " + l.expected +
                          ", tostring(found))"),
                  "");
    }
}

// A plain TEST, since it compares only names and needs no engine or Lua state. It keeps the data
// file and the table above in step, so that a type cannot be added to one and forgotten in the
// other.
TEST(EngineTypeList, TheSurfaceListNamesEveryTypeTheHostRegisters) {
    // The data file the surface check walks: one type per line, each in its module.
    std::ifstream in(std::filesystem::path(HALL_TEST_DIR) / "engine-types.txt");
    // Fatal on purpose: without the file the set would stay empty and each tested type would be
    // reported as not listed, hiding the real cause.
    ASSERT_TRUE(in) << "tests/hallhost/engine-types.txt is missing";
    // A set makes the order of lines and repeated names irrelevant.
    std::set<std::string> listed;
    std::string line;
    // Blank lines and lines starting with # are skipped. Other lines are kept exactly as read, so
    // a trailing space makes a name differ.
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#')
            listed.insert(line);
    // Gathered from the `types` lists only. Engine.Vector3, for example, is used inside the chunks
    // but named in no list, so it does not count as tested here.
    std::set<std::string> tested;
    for (const Case& c : Cases())
        for (const char* type : c.types)
            tested.insert(std::string(type).find('.') == std::string::npos ? std::string("Engine.") + type
                                                                           : std::string(type));
    // The comparison runs in both directions with checks that are not fatal, so one run reports
    // the complete difference. This direction finds types missing from the file.
    for (const std::string& name : tested)
        EXPECT_TRUE(listed.count(name)) << name << " is tested but not listed";
    // The other direction finds entries of the file that no case covers; adding a line there means
    // adding the type to a case.
    for (const std::string& name : listed)
        EXPECT_TRUE(tested.count(name)) << name << " is listed but not tested";
}

} // namespace
} // namespace scripttest
