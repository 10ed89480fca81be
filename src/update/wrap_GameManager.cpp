/*
 * Exposes GameManager to scripts through one member table that a single call registers. Members
 * whose signatures suit the binding are bound directly; the rest pass through small adapters that
 * turn output parameters into return values, script values into host values, and script functions
 * into C++ callbacks. The adapters hold no state of their own, so the work and its results stay
 * with GameManager.
 */
#include "update/wrap_GameManager.h"

#include "binding/Binding.h"
#include "binding/Function.h"
#include "update/GameManager.h"

#include <any>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace hall {

namespace {

/// getIPType(serverIp, serverPorts[, out, out]) returns newServerIp, address family (2 or 23).
std::tuple<std::string, int> GetIPType(GameManager& self, std::string serverIp, std::string serverPorts) {
    // These starting values, an empty address and InterNetwork, are what the script receives if
    // the call leaves its output parameters untouched.
    std::string newServerIp;
    AddressFamily family = AddressFamily::InterNetwork;
    self.getIPType(serverIp, serverPorts, newServerIp, family);
    return {newServerIp, static_cast<int>(family)};
}
// Takes the longer script call that passes placeholders for the two outputs; their values are
// ignored and the results come back as return values.
std::tuple<std::string, int> GetIPTypeWithOuts(GameManager& self, std::string serverIp,
                                               std::string serverPorts, binding::Value, binding::Value) {
    return GetIPType(self, std::move(serverIp), std::move(serverPorts));
}

/// Plain values become host values (texts, numbers, booleans); anything else travels as the script value.
void AddEvent(std::string name, binding::Value data) {
    std::any body;
    switch (data.GetType()) {
    // Nil leaves `body` empty, so a receiver must check for a value before casting it.
    case binding::Value::Type::Nil:
        break;
    case binding::Value::Type::Boolean:
        body = data.Truthy();
        break;
    case binding::Value::Type::Number:
        body = data.AsNumber();
        break;
    case binding::Value::Type::String:
        body = data.AsString();
        break;
    default:
        // The std::any then holds a binding::Value itself, so a receiver has to cast to that type
        // for tables, functions and the like.
        body = data;
        break;
    }
    GameManager::AddEvent(std::move(name), std::move(body));
}

void OnUpdateResource(GameManager& self) {
    self.OnUpdateResource();
}
// A missing or nil file name reaches the manager as an empty text.
void OnUpdateFailed(GameManager& self, std::optional<std::string> file) {
    self.OnUpdateFailed(file.value_or(""));
}

/// func(list) with the download list as {Key = url, Value = local path} pairs; nothing is downloaded.
void OnCheckUpdateFileLists(GameManager& self, std::vector<std::string> filelist, binding::FunctionRef func) {
    std::function<void(const GameManager::DownloadList&)> done;
    // Without a live function `done` stays an empty std::function, which is passed on as it is.
    // The lambda captures `func` by value, so it can run after this adapter has returned;
    // CallIfLive covers a function that is gone by then.
    if (func.Live())
        done = [func](const GameManager::DownloadList& list) {
            std::vector<std::map<std::string, std::string>> pairs;
            for (const GameManager::DownloadPair& pair : list)
                pairs.push_back({{"Key", pair.url}, {"Value", pair.local}});
            func.CallIfLive(pairs);
        };
    self.OnCheckUpdateFileLists(filelist, done);
}

/// Downloads what filelist needs; func(false) at the start, func(true) at the end.
void OnUpdateFileLists(GameManager& self, std::vector<std::string> filelist, binding::FunctionRef func) {
    std::function<void(bool)> done;
    // The same callback serves both the start and the end, so the script has to look at the flag
    // to tell them apart.
    if (func.Live())
        done = [func](bool finished) { func.CallIfLive(finished); };
    self.OnUpdateFileLists(filelist, done);
}

using B = binding::ClassBuilder<GameManager>;
// The quoted names are what scripts use, so changing one breaks its callers even though the C++
// still compiles. getIPType appears twice, once for each parameter list, and
// LinkResourceServerCount is given a getter only.
const binding::Member kMembers[] = {
    B::Property<&GameManager::instance, &GameManager::SetInstance>("instance"),
    B::Method<&GameManager::GameQuit>("GameQuit"),
    B::Method<&GameManager::SetActiovPlay>("SetActiovPlay"),
    B::Method<&GameManager::SetSignPlay>("SetSignPlay"),
    B::Method<&GameManager::GameScenIntEnd>("GameScenIntEnd"),
    B::Static<&GameManager::GetIPv6>("GetIPv6"),
    B::Method<&GetIPType>("getIPType"),
    B::Method<&GetIPTypeWithOuts>("getIPType"),
    B::Static<&AddEvent>("AddEvent"),
    B::Property<&GameManager::LinkResourceServerCount>("LinkResourceServerCount"),
    B::Method<&GameManager::CheckExtractResource>("CheckExtractResource"),
    B::Method<&OnUpdateResource>("OnUpdateResource"),
    B::Method<&OnCheckUpdateFileLists>("OnCheckUpdateFileLists"),
    B::Method<&OnUpdateFileLists>("OnUpdateFileLists"),
    B::Method<&GameManager::OnResourceInited>("OnResourceInited"),
    B::Method<&OnUpdateFailed>("OnUpdateFailed"),
    B::Method<&GameManager::BeginDownload>("BeginDownload"),
    B::Method<&GameManager::IsDownOK>("IsDownOK"),
};

} // namespace

void OpenGameManager(binding::State& state) {
    state.Register(B::Describe<LuaBehaviour>("LuaFramework", "GameManager", kMembers));
}

} // namespace hall
