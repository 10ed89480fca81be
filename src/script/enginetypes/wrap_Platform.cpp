// Script registration of the static engine services (module "Engine"): Time, Screen and its
// orientation, Application with the platform ids and reachability, QualitySettings and SystemInfo.

#include "binding/Binding.h"
#include "core/AppConst.h"
#include "device/DeviceCalls.h"
#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/ScreenOrientation.h"
#include "engine/SystemInfo.h"
#include "engine/Time.h"
#include "script/enginetypes/EngineTypeOpeners.h"

#include <stdexcept>
#include <string>

namespace hall::enginetypes {

namespace {

// Static classes have no script-side state: one empty type each.
struct TimeClass {};
// Each static class has its own tag type because ClassBuilder is instantiated on it; sharing one
// tag would give two script classes the same C++ type.
struct ScreenClass {};
struct ApplicationClass {};
struct QualityClass {};
struct SystemInfoClass {};

// --- Time ---
const engine::TimeState& Now() {
    // The plain getters below read the time state through this on every call, so a script sees the
    // values of that moment and nothing is kept here between reads.
    return engine::Time::Get();
}
double DeltaTime() {
    return Now().deltaTime;
}
double UnscaledDeltaTime() {
    return Now().unscaledDeltaTime;
}
// Scripts see this as `time`, the field it reads. The member realtimeSinceStartup does not go
// through Now() but is bound straight to engine::Time.
double TimeSinceStart() {
    return Now().time;
}
double UnscaledTime() {
    return Now().unscaledTime;
}
double FixedTime() {
    return Now().fixedTime;
}
double TimeScale() {
    return Now().timeScale;
}
double FixedDeltaTime() {
    return Now().fixedDeltaTime;
}
double MaximumDeltaTime() {
    return Now().maximumDeltaTime;
}
double FrameCount() {
    // The count reaches scripts as a double, which holds whole numbers exactly up to 2^53
    // (9007199254740992), so consecutive frames stay distinct up to there.
    return static_cast<double>(Now().frameCount);
}
bool InFixedTimeStep() {
    return Now().inFixedStep;
}
// The three setters below fetch the engine through this on each call instead of keeping a pointer,
// since Current() can be null. A script that sets a time value with no engine running gets an
// error rather than a null dereference.
engine::Engine& RunningEngine() {
    engine::Engine* e = engine::Engine::Current();
    if (!e)
        throw std::runtime_error("no engine is running");
    return *e;
}
void SetTimeScale(double scale) {
    // The finiteness test is needed besides the comparison: NaN compares false with everything, so
    // `scale < 0` alone would let it through. Zero is accepted (0 and 0.5 pass, -0.5 throws),
    // unlike the two step lengths below.
    if (!std::isfinite(scale) || scale < 0)
        throw std::invalid_argument("Time.timeScale must be a finite number >= 0");
    // Reached only with a valid value, so a bad argument is reported as such even when no engine
    // is running.
    RunningEngine().SetTimeScale(scale);
}
void SetFixedDeltaTime(double seconds) {
    // Zero is refused here as well as negatives, because a fixed step of no length cannot move
    // time forward: 0.02 passes, 0 throws.
    if (!std::isfinite(seconds) || seconds <= 0)
        throw std::invalid_argument("Time.fixedDeltaTime must be a finite number > 0");
    RunningEngine().SetFixedDeltaTime(seconds);
}
void SetMaximumDeltaTime(double seconds) {
    // The same rule as for the fixed step: the cap on a frame's delta must leave some time to
    // advance, so 0 throws along with negatives, NaN and the infinities.
    if (!std::isfinite(seconds) || seconds <= 0)
        throw std::invalid_argument("Time.maximumDeltaTime must be a finite number > 0");
    RunningEngine().SetMaximumDeltaTime(seconds);
}

using TimeB = binding::ClassBuilder<TimeClass>;
// Only timeScale, fixedDeltaTime and maximumDeltaTime can be written, each through its checking
// setter above. A new writable entry needs a setter with the same checks, as the table itself
// validates nothing.
const binding::Member kTimeMembers[] = {
    TimeB::ReadOnly<&DeltaTime>("deltaTime"),
    TimeB::ReadOnly<&UnscaledDeltaTime>("unscaledDeltaTime"),
    TimeB::ReadOnly<&TimeSinceStart>("time"),
    TimeB::ReadOnly<&UnscaledTime>("unscaledTime"),
    TimeB::ReadOnly<&FixedTime>("fixedTime"),
    TimeB::ReadOnly<&FrameCount>("frameCount"),
    TimeB::ReadOnly<&engine::Time::RealtimeSinceStartup>("realtimeSinceStartup"),
    TimeB::ReadOnly<&InFixedTimeStep>("inFixedTimeStep"),
    TimeB::Property<&TimeScale, &SetTimeScale>("timeScale"),
    TimeB::Property<&FixedDeltaTime, &SetFixedDeltaTime>("fixedDeltaTime"),
    TimeB::Property<&MaximumDeltaTime, &SetMaximumDeltaTime>("maximumDeltaTime"),
};

// --- Screen ---
void SetResolution(int width, int height, std::optional<bool> /*fullScreen: a headless screen has no mode*/) {
    // Both sides are checked before the engine is touched, so a rejected call leaves the
    // resolution as it was; 1 by 1 is the smallest size accepted. The third argument is optional,
    // so scripts may pass two or three, and its value has no effect.
    if (width <= 0 || height <= 0)
        throw std::invalid_argument("Screen.SetResolution: width and height must be > 0");
    engine::Screen::SetResolution(width, height);
}
engine::ScreenOrientation Orientation() {
    return engine::CurrentScreenOrientation();
}
void SetOrientation(engine::ScreenOrientation orientation) {
    engine::SetScreenOrientation(orientation);
}
// A property getter has no room for an extra argument, so the orientation is a template argument.
// Each instantiation is a separate function whose address can be bound: Autorotate<Portrait>
// answers for autorotateToPortrait alone.
template <engine::ScreenOrientation O>
bool Autorotate() {
    return engine::AutorotateAllowed(O);
}
// The writing half of the pair. It changes the permission for the one orientation O and does not
// itself turn the screen.
template <engine::ScreenOrientation O>
void SetAutorotate(bool allowed) {
    engine::SetAutorotateAllowed(O, allowed);
}
using engine::ScreenOrientation;

using ScreenB = binding::ClassBuilder<ScreenClass>;
// Each autorotate property must name the same orientation in its getter and its setter; with a
// mismatch a script would write one flag and read back another. Unknown and AutoRotation get no
// such property, as they are not positions to turn to.
const binding::Member kScreenMembers[] = {
    ScreenB::ReadOnly<&engine::Screen::Width>("width"),
    ScreenB::ReadOnly<&engine::Screen::Height>("height"),
    ScreenB::Property<&engine::Screen::SleepTimeout, &engine::Screen::SetSleepTimeout>("sleepTimeout"),
    ScreenB::Property<&Orientation, &SetOrientation>("orientation"),
    ScreenB::Property<&Autorotate<ScreenOrientation::Portrait>, &SetAutorotate<ScreenOrientation::Portrait>>(
        "autorotateToPortrait"),
    ScreenB::Property<&Autorotate<ScreenOrientation::PortraitUpsideDown>,
                      &SetAutorotate<ScreenOrientation::PortraitUpsideDown>>(
        "autorotateToPortraitUpsideDown"),
    ScreenB::Property<&Autorotate<ScreenOrientation::LandscapeLeft>,
                      &SetAutorotate<ScreenOrientation::LandscapeLeft>>("autorotateToLandscapeLeft"),
    ScreenB::Property<&Autorotate<ScreenOrientation::LandscapeRight>,
                      &SetAutorotate<ScreenOrientation::LandscapeRight>>("autorotateToLandscapeRight"),
    ScreenB::Static<&SetResolution>("SetResolution"),
};

// --- Application ---
engine::RuntimePlatform Platform() {
    return engine::Application::Platform();
}
// The device layer is asked on each read and no answer is kept here, so a script that waits for a
// connection can read the property repeatedly.
NetworkReachability InternetReachability() {
    return DeviceCalls().Reachability();
}
/// The product's version, name and bundle id, as the host's settings give them.
std::string Version() {
    return AppConst::Version();
}
// Returned by value, as are the version and the identifier: scripts get text of their own and
// cannot change the host's setting through it.
std::string ProductName() {
    return AppConst::AppName;
}
std::string Identifier() {
    return AppConst::AppBundleID;
}
/// Hands the address to the device, which opens it outside the host.
void OpenURL(const std::string& url) {
    // An empty address throws here, so the device is not called for it. Any other text is passed
    // on unchanged as the single argument of the call.
    if (url.empty())
        throw std::invalid_argument("Application.OpenURL: the address is empty");
    DeviceCalls().Call("OpenURL", {url});
}
using AppB = binding::ClassBuilder<ApplicationClass>;
// targetFrameRate is the one writable member. Quit and OpenURL are bound as functions because they
// act, while the rest are values that scripts read without calling.
const binding::Member kApplicationMembers[] = {
    AppB::ReadOnly<&Platform>("platform"),
    AppB::ReadOnly<&engine::Application::IsEditor>("isEditor"),
    AppB::ReadOnly<&engine::Application::IsMobilePlatform>("isMobilePlatform"),
    AppB::ReadOnly<&engine::Application::IsFocused>("isFocused"),
    AppB::ReadOnly<&engine::Application::DataPath>("dataPath"),
    AppB::ReadOnly<&engine::Application::StreamingAssetsPath>("streamingAssetsPath"),
    AppB::ReadOnly<&engine::Application::PersistentDataPath>("persistentDataPath"),
    AppB::ReadOnly<&engine::Application::TemporaryCachePath>("temporaryCachePath"),
    AppB::Property<&engine::Application::TargetFrameRate, &engine::Application::SetTargetFrameRate>(
        "targetFrameRate"),
    AppB::Static<&engine::Application::Quit>("Quit"),
    AppB::ReadOnly<&InternetReachability>("internetReachability"),
    AppB::ReadOnly<&Version>("version"),
    AppB::ReadOnly<&ProductName>("productName"),
    AppB::ReadOnly<&Identifier>("identifier"),
    AppB::Static<&OpenURL>("OpenURL"),
};

using QualityB = binding::ClassBuilder<QualityClass>;
// The level is read and set through two functions, not a property, so scripts write
// GetQualityLevel() and SetQualityLevel(...) with parentheses.
const binding::Member kQualityMembers[] = {
    QualityB::Static<&engine::QualitySettings::GetQualityLevel>("GetQualityLevel"),
    QualityB::Static<&engine::QualitySettings::SetQualityLevel>("SetQualityLevel"),
};

using SystemB = binding::ClassBuilder<SystemInfoClass>;
// The entries are bound straight to engine::SystemInfo with no wrapper, since they need no check
// or conversion here. All are read-only.
const binding::Member kSystemMembers[] = {
    SystemB::ReadOnly<&engine::SystemInfo::OperatingSystem>("operatingSystem"),
    SystemB::ReadOnly<&engine::SystemInfo::DeviceModel>("deviceModel"),
    SystemB::ReadOnly<&engine::SystemInfo::DeviceName>("deviceName"),
    SystemB::ReadOnly<&engine::SystemInfo::DeviceUniqueIdentifier>("deviceUniqueIdentifier"),
    SystemB::ReadOnly<&engine::SystemInfo::ProcessorCount>("processorCount"),
    SystemB::ReadOnly<&engine::SystemInfo::SystemMemorySize>("systemMemorySize"),
};

} // namespace

// Registers the enums first and then the classes whose members use them: `platform` gives a
// RuntimePlatform, `orientation` takes and gives a ScreenOrientation, and `internetReachability`
// gives a NetworkReachability.
void OpenPlatformTypes(binding::State& state) {
    using engine::RuntimePlatform;
    binding::RegisterEnum<RuntimePlatform>(state, kModule, "RuntimePlatform",
                                           {{"OSXEditor", RuntimePlatform::OSXEditor},
                                            {"WindowsPlayer", RuntimePlatform::WindowsPlayer},
                                            {"WindowsEditor", RuntimePlatform::WindowsEditor},
                                            {"IPhonePlayer", RuntimePlatform::IPhonePlayer},
                                            {"Android", RuntimePlatform::Android},
                                            {"LinuxPlayer", RuntimePlatform::LinuxPlayer}});
    binding::RegisterEnum<ScreenOrientation>(state, kModule, "ScreenOrientation",
                                             {{"Unknown", ScreenOrientation::Unknown},
                                              {"Portrait", ScreenOrientation::Portrait},
                                              {"PortraitUpsideDown", ScreenOrientation::PortraitUpsideDown},
                                              {"LandscapeLeft", ScreenOrientation::LandscapeLeft},
                                              {"LandscapeRight", ScreenOrientation::LandscapeRight},
                                              {"AutoRotation", ScreenOrientation::AutoRotation}});
    // The script names differ from the C++ ones here: ReachableViaCarrierDataNetwork stands for
    // ViaCarrierDataNetwork. Scripts depend on the strings, so a renamed C++ enumerator must keep
    // its string.
    binding::RegisterEnum<NetworkReachability>(
        state, kModule, "NetworkReachability",
        {{"NotReachable", NetworkReachability::NotReachable},
         {"ReachableViaCarrierDataNetwork", NetworkReachability::ViaCarrierDataNetwork},
         {"ReachableViaLocalAreaNetwork", NetworkReachability::ViaLocalAreaNetwork}});
    // Each call joins a tag type, a script name and a member table. A table is built by the same
    // ClassBuilder alias that describes it, so the two must be changed together.
    state.Register(TimeB::Describe(kModule, "Time", kTimeMembers));
    state.Register(ScreenB::Describe(kModule, "Screen", kScreenMembers));
    state.Register(AppB::Describe(kModule, "Application", kApplicationMembers));
    state.Register(QualityB::Describe(kModule, "QualitySettings", kQualityMembers));
    state.Register(SystemB::Describe(kModule, "SystemInfo", kSystemMembers));
}

} // namespace hall::enginetypes
