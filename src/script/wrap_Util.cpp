// Script registration of Util (LuaFramework.Util): one table of every member this library provides.
// The logic lives in core/Util (paths, digests) and script/util/ (the rest); what is here only adapts
// script values.

#include "binding/Class.h"
#include "core/Util.h"
#include "script/RawCall.h"
#include "script/ScriptCall.h"
#include "script/ScriptModules.h"
#include "script/util/LuaPaths.h"
#include "script/util/UtilImages.h"
#include "script/util/UtilNumbers.h"
#include "script/util/UtilPrefs.h"
#include "script/util/UtilScene.h"
#include "script/util/UtilState.h"
#include "script/util/UtilText.h"

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>

namespace hall {

namespace {

using B = binding::ClassBuilder<Util>;

/// Util.CallMethod(module, func, ...) -> a table of the results, or nil (no such function, or a script
/// error inside it, which is logged with its traceback).
int CallMethodFromScript(lua_State* L) {
    // Argument positions start at 1 here because the member is registered with `false` and takes
    // no self. LuaManager's CallFunction, which does take one, finds its name at index 2 instead.
    const binding::CallSite* site = binding::detail::Site(L);
    // Argument reading sits inside the lambda along with the call, so a failed conversion is
    // handled by Guarded in the same way as a failure in the call itself. Code added outside the
    // lambda would lose that.
    return binding::detail::Guarded(L, site, [L, site]() -> int {
        binding::State& state = *site->state;
        const std::string module(binding::Stack<std::string_view>::Get(L, 1, state));
        const std::string func(binding::Stack<std::string_view>::Get(L, 2, state));
        const binding::Values args = scriptwrap::ArgsFrom(L, 3, state);
        // PushResults leaves a single value, the results table or nil, however many results the
        // function gave. That is why the count returned to Lua is fixed at 1.
        scriptwrap::PushResults(L, state, CallMethod(module, func, args));
        return 1;
    });
}

// Turns a script value into the variant that the UtilNumbers conversions take. Nil is a legal
// input and travels as std::monostate, so the conversion decides what it yields; tables, functions
// and objects are refused here with an exception.
ConvertInput InputOf(const binding::Value& o) {
    switch (o.GetType()) {
    case binding::Value::Type::Nil:
        return std::monostate();
    case binding::Value::Type::Boolean:
        return o.AsBool();
    case binding::Value::Type::Number:
        return o.AsNumber();
    case binding::Value::Type::String:
        return o.StringRef();
    default:
        throw std::invalid_argument("a number, text, boolean or nil expected");
    }
}

// Takes the raw binding::Value rather than a typed parameter, so that one script function accepts
// numbers, text, booleans and nil alike. Long and Float work the same way and differ only in the
// conversion they pick.
std::int32_t Int(const binding::Value& o) {
    return UtilNumbers::Int(InputOf(o));
}
// A value arriving as a script number is already a double, so whole numbers above 9007199254740992
// may have lost their last digits before this runs. Text is handed on unrounded.
std::int64_t Long(const binding::Value& o) {
    return UtilNumbers::Long(InputOf(o));
}
float Float(const binding::Value& o) {
    return UtilNumbers::Float(InputOf(o));
}

// Decides which form of Random is used, and guarantees that the cast to int there stays in range.
// For example 3 passes, 2.5 fails because its floor is 2, and 2147483648 fails the bound.
bool IsIntegral(lua_State* L, int idx) {
    // lua_type is used rather than lua_isnumber, which would also accept numeric text such as "5".
    if (lua_type(L, idx) != LUA_TNUMBER)
        return false;
    const double n = lua_tonumber(L, idx);
    // NaN fails the first test because it never equals itself; the infinities pass it and are
    // stopped by the bound. The bound is symmetric, so -2147483648 also counts as not integral.
    return std::floor(n) == n && std::abs(n) <= 2147483647.0;
}

/// Util.Random(min, max): the integer form when both are whole numbers, else the float form.
int RandomFromScript(lua_State* L) {
    // The count must be exactly two and both must be real numbers, so the casts below never see
    // converted text or a missing argument. luaL_error does not return; the `return` only
    // satisfies the function's signature.
    if (lua_gettop(L) != 2 || lua_type(L, 1) != LUA_TNUMBER || lua_type(L, 2) != LUA_TNUMBER)
        return luaL_error(L, "Util.Random: two numbers expected (min, max)");
    // Lua has one number type here, so 1.0 and 1 look the same: Random(0, 1) takes the integer
    // form, while Random(0, 1.5) takes the float form for both bounds. A script that wants
    // fractions must pass at least one bound that is not whole.
    if (IsIntegral(L, 1) && IsIntegral(L, 2)) {
        // The cast type selects the overload of UtilNumbers::Random, so changing a cast would
        // change the kind of result, not just its precision.
        lua_pushnumber(L, UtilNumbers::Random(static_cast<int>(lua_tonumber(L, 1)),
                                              static_cast<int>(lua_tonumber(L, 2))));
    } else {
        lua_pushnumber(L, UtilNumbers::Random(static_cast<float>(lua_tonumber(L, 1)),
                                              static_cast<float>(lua_tonumber(L, 2))));
    }
    return 1;
}

// The optional parameter lets a missing value be told from an empty text. The missing one throws
// with the parameter's name, while an empty string is a value and goes on to UtilText::UnHex.
std::string UnHex(const std::optional<std::string>& hex) {
    if (!hex)
        throw std::invalid_argument("value cannot be null (parameter 'hex')");
    return UtilText::UnHex(*hex);
}

// Child and Peer each accept an object or a transform. The four adapters have distinct names
// because the member table takes a function's address as a template argument, and an overloaded
// name would be ambiguous there; the table then registers both of a pair under one script name.
engine::GameObject* ChildOfObject(engine::GameObject* go, const std::string& subnode) {
    return UtilScene::Child(go, subnode);
}
engine::GameObject* ChildOfTransform(engine::Transform* go, const std::string& subnode) {
    return UtilScene::Child(go, subnode);
}
engine::GameObject* PeerOfObject(engine::GameObject* go, const std::string& subnode) {
    return UtilScene::Peer(go, subnode);
}
engine::GameObject* PeerOfTransform(engine::Transform* go, const std::string& subnode) {
    return UtilScene::Peer(go, subnode);
}

// The three save adapters give the binding a plain function with a fixed parameter list: folder,
// file name, then texture. They add no checks, so a null texture reaches UtilImages as it is.
void SaveImage(const std::string& folderName, const std::string& fileName, engine::Texture2D* texture) {
    UtilImages::SaveImage(folderName, fileName, texture);
}
void SaveImagePng(const std::string& folderName, const std::string& fileName, engine::Texture2D* texture) {
    UtilImages::SaveImagePng(folderName, fileName, texture);
}
void SaveImageJpg(const std::string& folderName, const std::string& fileName, engine::Texture2D* texture) {
    UtilImages::SaveImageJpg(folderName, fileName, texture);
}

/// Util.LoadImage(folderName, fileName[, bytes]) -> found, bytes (nil when not found). The third
/// argument is the out slot scripts pass; it is not read.
std::tuple<bool, std::optional<std::string>> LoadImage(const std::string& folderName,
                                                       const std::string& fileName, const binding::Value&) {
    std::optional<std::string> bytes = UtilImages::LoadImage(folderName, fileName);
    // Reflects whether the optional holds a value, not whether it holds bytes: a present but empty
    // string still gives true. The two results therefore agree, with true beside a text and false
    // beside nil.
    const bool found = bytes.has_value();
    return {found, std::move(bytes)};
}

// The four conversions below return a shared_ptr, so ownership travels with the result. Child and
// Peer return raw pointers to objects that the scene helpers found, and pass on no ownership.
std::shared_ptr<engine::Texture2D> BytesToTexture2D(int width, int height, const std::string& bytes) {
    return UtilImages::BytesToTexture2D(width, height, bytes);
}
std::shared_ptr<engine::Texture2D> Base64StringToTexture2D(int width, int height, const std::string& base64) {
    return UtilImages::Base64StringToTexture2D(width, height, base64);
}
std::shared_ptr<engine::Sprite> BytesToSprite(int width, int height, const std::string& bytes) {
    return UtilImages::BytesToSprite(width, height, bytes);
}
std::shared_ptr<engine::Sprite> Base64StringToSprite(int width, int height, const std::string& base64) {
    return UtilImages::Base64StringToSprite(width, height, base64);
}

/// Util.InitFish(go): kept for the scripts that call it; does nothing.
int DoNothing(lua_State*) {
    // Zero is the number of results, so the caller gets nothing back. The arguments are never
    // looked at, and any call is accepted.
    return 0;
}

// Raw entries work on the Lua stack themselves, and those passing `false` read their first
// argument at index 1. Static entries have their arguments converted from the C++ signature, so
// changing a listed function's parameters changes what scripts must pass. ReadOnly entries are
// read as fields, without a call.
const binding::Member kMembers[] = {
    B::Constructor<>(),
    // Paths and digests.
    B::ReadOnly<&Util::DataPath>("DataPath"),
    B::Static<&Util::AppContentPath>("AppContentPath"),
    B::Static<&Util::AppContentPath_>("AppContentPath_"),
    B::Static<&Util::GetRelativePath>("GetRelativePath"),
    B::Static<&Util::GetRelativePath_>("GetRelativePath_"),
    B::Static<&Util::GetFileText>("GetFileText"),
    B::Static<&Util::SaveFile>("SaveFile"),
    B::Static<&Util::CheckEnvironment>("CheckEnvironment"),
    B::Static<&Util::CheckRuntimeFile>("CheckRuntimeFile"),
    B::Static<&Util::md5file>("md5file"),
    B::Static<&Util::md5>("md5"),
    B::Static<&Util::HashToMD5Hex>("HashToMD5Hex"),
    B::Static<&Util::GetMd5String>("GetMd5String"),
    B::Raw("CallMethod", &CallMethodFromScript, false),
    // Conversions and numbers.
    B::Static<&Int>("Int"),
    B::Static<&Long>("Long"),
    B::Static<&Float>("Float"),
    B::Raw("Random", &RandomFromScript, false),
    B::Static<&UtilNumbers::Uid>("Uid"),
    B::Static<&UtilNumbers::GetTime>("GetTime"),
    B::Static<&UtilNumbers::IsNumeric>("IsNumeric"),
    B::Static<&UtilNumbers::IsNumber>("IsNumber"),
    B::Static<&UtilNumbers::TTextureFormat>("TTextureFormat"),
    // Stored settings.
    B::Static<&UtilPrefs::GetKey>("GetKey"),
    B::Static<&UtilPrefs::GetInt>("GetInt"),
    B::Static<&UtilPrefs::GetString>("GetString"),
    B::Static<&UtilPrefs::HasKey>("HasKey"),
    B::Static<&UtilPrefs::SetInt>("SetInt"),
    B::Static<&UtilPrefs::SetString>("SetString"),
    B::Static<&UtilPrefs::RemoveData>("RemoveData"),
    // Text codecs.
    B::Static<&UtilText::ToHex>("ToHex"),
    B::Static<&UnHex>("UnHex"),
    B::Static<&UtilText::EncryptDES>("EncryptDES"),
    B::Static<&UtilText::DecryptDES>("DecryptDES"),
    // Scene helpers.
    B::Static<&ChildOfObject>("Child"),
    B::Static<&ChildOfTransform>("Child"),
    B::Static<&PeerOfObject>("Peer"),
    B::Static<&PeerOfTransform>("Peer"),
    B::Static<&UtilScene::ClearChild>("ClearChild"),
    B::Static<&UtilScene::RefreshRectHeight>("RefreshRectHeight"),
    // Script file lookup.
    B::Static<&LuaPaths::AddLuaPath>("AddLuaPath"),
    B::Static<&LuaPaths::RemoveLuaPath>("RemoveLuaPath"),
    B::Static<&LuaPaths::SearchLuaPath>("SearchLuaPath"),
    B::Static<&LuaPaths::LuaPath>("LuaPath"),
    B::Static<&LuaPaths::AddLuaPath_>("AddLuaPath_"),
    B::Static<&LuaPaths::SearchLuaPath_>("SearchLuaPath_"),
    B::Static<&LuaPaths::LuaPath_>("LuaPath_"),
    // Images and textures.
    B::Static<&SaveImage>("SaveImage"),
    B::Static<&SaveImagePng>("SaveImagePng"),
    B::Static<&SaveImageJpg>("SaveImageJpg"),
    B::Static<&LoadImage>("LoadImage"),
    B::Static<&BytesToTexture2D>("BytesToTexture2D"),
    B::Static<&Base64StringToTexture2D>("Base64StringToTexture2D"),
    B::Static<&BytesToSprite>("BytesToSprite"),
    B::Static<&Base64StringToSprite>("Base64StringToSprite"),
    B::Static<&UtilImages::Texture2DToSprite>("Texture2DToSprite"),
    // Environment and state.
    B::ReadOnly<&UtilState::NetAvailable>("NetAvailable"),
    B::ReadOnly<&UtilState::IsWifi>("IsWifi"),
    B::ReadOnly<&UtilState::isLogin>("isLogin"),
    B::ReadOnly<&UtilState::isMain>("isMain"),
    B::ReadOnly<&UtilState::isFight>("isFight"),
    B::ReadOnly<&UtilState::isApplePlatform>("isApplePlatform"),
    B::ReadOnly<&UtilState::isAndroidPlatform>("isAndroidPlatform"),
    B::ReadOnly<&UtilState::isEditor>("isEditor"),
    B::Static<&UtilState::GetIsDelovep>("GetIsDelovep"),
    B::Static<&UtilState::SetIsDelovep>("SetIsDelovep"),
    B::Static<&UtilState::SetSceneName>("SetSceneName"),
    B::Static<&UtilState::SetUpdateGameResourceState>("SetUpdateGameResourceState"),
    B::Static<&UtilState::ClearMemory>("ClearMemory"),
    B::Static<&UtilState::Log>("Log"),
    B::Static<&UtilState::LogWarning>("LogWarning"),
    B::Static<&UtilState::LogError>("LogError"),
    B::Static<&UtilState::SetLoadSceneAssetName>("SetLoadSceneAssetName"),
    B::Raw("InitFish", &DoNothing, false),
};

} // namespace

// Describe is given no base type, unlike the managers, which name Manager as theirs. The two texts
// place the class in the LuaFramework table, which is the path LuaHelper.GetType walks for
// "LuaFramework.Util".
void OpenUtil(binding::State& state) {
    state.Register(B::Describe("LuaFramework", "Util", kMembers));
}

} // namespace hall
