// Script registration of NetworkManager (LuaFramework.NetworkManager): the socket members, the web
// transfers, the device calls and the forwarders to the running game; and of the two classes the
// socket values need: SocketClient (what getSocketClient returns) and Encrypt (the cipher state that
// encoder and decoder take; Encrypt.New() makes a fresh one).

#include "binding/Class.h"
#include "gamenet/Encrypt.h"
#include "script/RawCall.h"
#include "scriptnet/NetworkManager.h"
#include "scriptnet/ScriptNetModules.h"

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace hall {

namespace {

using B = binding::ClassBuilder<NetworkManager>;
using Bytes = std::vector<std::uint8_t>;
using HeadTable = std::map<std::string, std::map<std::string, double>>;

/// manager:CallMethod(func, ...) -> a table of the results, or nil when Network has no such function.
int CallMethodFromScript(lua_State* L) {
    // A raw entry gets the bare Lua stack, so it does by hand what B::Method does for typed
    // functions: find the call site, check self and convert the arguments. All of that happens
    // inside the lambda given to Guarded, and its locals are destroyed when the lambda ends.
    const binding::CallSite* site = binding::detail::Site(L);
    return binding::detail::Guarded(L, site, [L, site]() -> int {
        binding::State& state = *site->state;
        NetworkManager* self = binding::detail::Self<NetworkManager>(L, site);
        // Copied into a string of its own, so the name does not depend on the Lua value staying on
        // the stack while the method runs.
        const std::string func(binding::Stack<std::string_view>::Get(L, 2, state));
        // Index 1 is the manager and 2 the function name, so the free arguments start at 3:
        // manager:CallMethod("f", 7, 8) passes on 7 and 8.
        const binding::Values args = scriptwrap::ArgsFrom(L, 3, state);
        scriptwrap::PushResults(L, state, self->CallMethod(func, args));
        // One value whatever the method returned, since several results travel inside a single
        // table and a missing function gives nil.
        return 1;
    });
}

// Registered with B::Static and so without a manager parameter: scripts call it on the class with
// a dot. The package is held by a shared pointer that is moved on, so handing it over adds no
// extra reference.
void AddEvent(int _event, std::shared_ptr<Package> data) {
    NetworkManager::AddEvent(_event, std::move(data));
}

// The unnamed manager parameter lets scripts write manager:encoder(...) although the C++ function
// is static; Decoder, the two address conversions, GetData and GetMd5String use the same form. The
// cipher state is taken by reference, so a change made to it while encoding stays in the script's
// Encrypt object for the next call.
Bytes Encoder(NetworkManager&, std::uint16_t wMainCmdID, std::uint16_t wSubCmdID, const Bytes& src,
              Encrypt& encrypt) {
    return NetworkManager::encoder(wMainCmdID, wSubCmdID, src, encrypt);
}

/// manager:decoder(bytes, length, encrypt) -> head, body. The head is a table of the packet head's
/// records: head.CmdInfo.{cbVersion, cbCheckCode, wPacketSize, dwReserved} and
/// head.CommandInfo.{wMainCmdID, wSubCmdID}.
std::tuple<HeadTable, Bytes> Decoder(NetworkManager&, const Bytes& bytes, int length, Encrypt& encrypt) {
    auto [head, body] = NetworkManager::decoder(bytes, length, encrypt);
    // The head is a C++ struct that scripts cannot index, so it is copied field by field into
    // nested maps. The values become double, the usual Lua number type. The keys are what scripts
    // read, as in head.CommandInfo.wMainCmdID, so renaming one breaks them.
    HeadTable table;
    table["CmdInfo"] = {{"cbVersion", head.CmdInfo.cbVersion},
                        {"cbCheckCode", head.CmdInfo.cbCheckCode},
                        {"wPacketSize", head.CmdInfo.wPacketSize},
                        {"dwReserved", head.CmdInfo.dwReserved}};
    table["CommandInfo"] = {{"wMainCmdID", head.CommandInfo.wMainCmdID},
                            {"wSubCmdID", head.CommandInfo.wSubCmdID}};
    // The body is a structured binding, which would be copied here without the explicit move. The
    // pair order of the tuple is the order in which a script receives its two results.
    return {std::move(table), std::move(body)};
}

std::string S2CIntToIp(NetworkManager&, std::uint32_t ipCode) {
    return NetworkManager::S2CIntToIp(ipCode);
}
std::string C2SIntToIp(NetworkManager&, std::uint32_t ipCode) {
    return NetworkManager::C2SIntToIp(ipCode);
}
std::vector<std::string> GetData(NetworkManager&, const std::vector<binding::Value>& data,
                                 ByteBuffer& buffer) {
    return NetworkManager::GetData(data, buffer);
}

/// manager:<name>(...) for the device calls that take free arguments: the back end gets their texts.
template <const char* Name>
int DeviceCallFromScript(lua_State* L) {
    const binding::CallSite* site = binding::detail::Site(L);
    return binding::detail::Guarded(L, site, [L, site]() -> int {
        NetworkManager* self = binding::detail::Self<NetworkManager>(L, site);
        std::vector<std::string> args;
        // Starts at 2 because index 1 is the manager. Strings and numbers pass as text, anything
        // else as the name of its type: ("a", 5, true, nil) becomes "a", "5", "boolean", "nil". A
        // nil keeps its place, so the later arguments do not shift.
        for (int i = 2; i <= lua_gettop(L); ++i) {
            std::size_t size = 0;
            const char* text = lua_type(L, i) == LUA_TSTRING || lua_type(L, i) == LUA_TNUMBER
                                   ? lua_tolstring(L, i, &size)
                                   : nullptr;
            // Built with the explicit size, so a string that contains zero bytes is kept whole.
            args.push_back(text ? std::string(text, size) : std::string(luaL_typename(L, i)));
        }
        self->DeviceCall(Name, args);
        // The script gets no result from these calls.
        return 0;
    });
}

// A string literal cannot be a template argument, but a named array with static storage can, hence
// these constants. Each one is the text DeviceCall receives, while the name scripts use is a
// separate literal in kMembers; renaming one does not change the other.
constexpr char kServerBuyOk[] = "ServerBuyOk";
constexpr char kOpenOtherApps[] = "openOtherApps";
constexpr char kRquestInfo[] = "RquestInfo";

/// Members kept for the scripts that call them; they do nothing.
int DoNothing(lua_State*) {
    // Zero results and no look at the arguments, so a script that assigns the result gets nil.
    return 0;
}

// The reference is taken by value and moved on, so the manager receives the callback itself. An
// empty one is not rejected here, unlike in ServerNet's PushMsgFilter.
void CheckEmulator(NetworkManager& self, binding::FunctionRef callback) {
    self.CheckEmulator(std::move(callback));
}

std::string GetMd5String(NetworkManager&, const std::string& str) {
    return NetworkManager::GetMd5String(str);
}

// The kind of entry must fit the function's signature: Method for a member function or a free
// function whose first parameter is the manager, Static for one without it, Raw for one that works
// on the Lua stack itself.
const binding::Member kMembers[] = {
    B::Property<&NetworkManager::instance, &NetworkManager::SetInstance>("instance"),
    B::Method<&NetworkManager::getSocketClient>("getSocketClient"),
    B::Method<&NetworkManager::OnInit>("OnInit"),
    B::Method<&NetworkManager::Unload>("Unload"),
    B::Raw("CallMethod", &CallMethodFromScript),
    B::Static<&AddEvent>("AddEvent"),
    B::Method<&NetworkManager::SendConnect>("SendConnect"),
    B::Method<&NetworkManager::IsDisconnect>("IsDisconnect"),
    B::Method<&NetworkManager::Disconnect>("Disconnect"),
    B::Method<&NetworkManager::SendMessage>("SendMessage"),
    B::Method<&Encoder>("encoder"),
    B::Method<&Decoder>("decoder"),
    B::Method<&S2CIntToIp>("S2CIntToIp"),
    B::Method<&C2SIntToIp>("C2SIntToIp"),
    B::Method<&GetData>("GetData"),
    // Web transfers.
    B::Property<&NetworkManager::DownloadProgressChanged>("DownloadProgressChanged"),
    B::Property<&NetworkManager::DownloadFileCompleted>("DownloadFileCompleted"),
    B::Property<&NetworkManager::DownloadDataCompleted>("DownloadDataCompleted"),
    B::Property<&NetworkManager::UploadProgressChanged>("UploadProgressChanged"),
    B::Property<&NetworkManager::UploadFileCompleted>("UploadFileCompleted"),
    B::Method<&NetworkManager::GetLoadHeaderFile>("GetLoadHeaderFile"),
    B::Method<&NetworkManager::UpLoadHeaderFile>("UpLoadHeaderFile"),
    B::Method<&NetworkManager::UploadFileAsync>("UploadFileAsync"),
    B::Method<&NetworkManager::DownloadFileAsync>("DownloadFileAsync"),
    B::Method<&NetworkManager::UploadDataAsync>("UploadDataAsync"),
    B::Method<&NetworkManager::OnDownAsset>("OnDownAsset"),
    B::Method<&NetworkManager::ExitDown>("ExitDown"),
    B::Method<&NetworkManager::OnCheckDownLoad>("OnCheckDownLoad"),
    B::Method<&NetworkManager::OnDownLoad>("OnDownLoad"),
    // Device calls.
    B::Method<&NetworkManager::CallPhoto>("CallPhoto"),
    B::Method<&NetworkManager::CallCamera>("CallCamera"),
    B::Method<&CheckEmulator>("CheckEmulator"),
    B::Method<&NetworkManager::OnCheckEmulatorCallBack>("OnCheckEmulatorCallBack"),
    B::Method<&NetworkManager::killProcess>("killProcess"),
    B::Method<&NetworkManager::GetIphoneADID>("GetIphoneADID"),
    B::Method<&NetworkManager::RegCallIOSNotify>("RegCallIOSNotify"),
    B::Method<&NetworkManager::CallIOSPay>("CallIOSPay"),
    B::Method<&NetworkManager::SetGameQuality>("SetGameQuality"),
    B::Method<&GetMd5String>("GetMd5String"),
    B::Method<&NetworkManager::AppInitIAPManager>("AppInitIAPManager"),
    B::Method<&NetworkManager::Android_LoadUrl>("Android_LoadUrl"),
    B::Method<&NetworkManager::Android_LoadHtmlData>("Android_LoadHtmlData"),
    B::Raw("ServerBuyOk", &DeviceCallFromScript<kServerBuyOk>),
    B::Raw("openOtherApps", &DeviceCallFromScript<kOpenOtherApps>),
    B::Raw("RquestInfo", &DeviceCallFromScript<kRquestInfo>),
    B::Raw("GameGC", &DoNothing),
    B::Raw("OnAvaterCallBack", &DoNothing),
    // Forwarders to the running game.
    B::Method<&NetworkManager::GameQuit>("GameQuit"),
    B::Method<&NetworkManager::OnChangTable>("OnChangTable"),
    B::Method<&NetworkManager::IsChangTable>("IsChangTable"),
    B::Method<&NetworkManager::JiHeBtnOnClick>("JiHeBtnOnClick"),
    B::Method<&NetworkManager::IsSendActiv>("IsSendActiv"),
};

using SocketClientB = binding::ClassBuilder<SocketClient>;
// No constructor is listed, so scripts obtain a client from getSocketClient and can read its ID
// but not set it.
const binding::Member kSocketClientMembers[] = {
    SocketClientB::ReadOnly<&SocketClient::socketID>("socketID"),
};

using EncryptB = binding::ClassBuilder<Encrypt>;
std::shared_ptr<Encrypt> NewEncrypt() {
    // Asks for the cipher profile at each call and makes a separate object, so two connections
    // that each call New() do not share one cipher state.
    return std::make_shared<Encrypt>(NetworkManager::GetCipherProfile());
}
// New is the sole entry: to scripts an Encrypt is a handle to pass to encoder and decoder, with
// nothing to read or set.
const binding::Member kEncryptMembers[] = {
    EncryptB::Static<&NewEncrypt>("New"),
};

} // namespace

// The two helper classes are registered before the manager whose members return or take them. Both
// are Shared, which matches the shared pointer NewEncrypt returns.
void OpenNetworkManager(binding::State& state) {
    state.Register(SocketClientB::Describe("LuaFramework", "SocketClient", kSocketClientMembers,
                                           binding::Ownership::Shared));
    state.Register(
        EncryptB::Describe("LuaFramework", "Encrypt", kEncryptMembers, binding::Ownership::Shared));
    // Unlike the two classes above, this one names Manager as a further type and gives no
    // ownership argument.
    state.Register(B::Describe<Manager>("LuaFramework", "NetworkManager", kMembers));
}

} // namespace hall
