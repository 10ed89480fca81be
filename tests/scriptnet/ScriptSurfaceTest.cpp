// Every Util and NetworkManager member this host provides is reachable by scripts under its name.

#include "NetworkWebFixture.h"

namespace scriptnettest {
namespace {

// Checks the names and kinds of the members, not what they do; nearly nothing is called here. Lua
// tells upper from lower case, so the spelling in these lists is what scripts must write, odd or
// not. A name changed in the binding alone fails here, and one changed in both places would still
// break the scripts that use it.
TEST_F(NetworkWebTest, UtilAndNetworkManagerMembersAreRegistered) {
    // Util's members of the utility library; the presentation forwarders, ResetTime and the two
    // script-bound behaviour members are added to the same table by their own libraries.
    const char* util[] = {"New",
                          "Int",
                          "Float",
                          "Long",
                          "Random",
                          "Uid",
                          "GetTime",
                          "SetSceneName",
                          "SetUpdateGameResourceState",
                          "Child",
                          "Peer",
                          "GetIsDelovep",
                          "SetIsDelovep",
                          "EncryptDES",
                          "TTextureFormat",
                          "DecryptDES",
                          "ToHex",
                          "UnHex",
                          "GetMd5String",
                          "IsNumeric",
                          "HashToMD5Hex",
                          "md5",
                          "md5file",
                          "ClearChild",
                          "GetKey",
                          "GetInt",
                          "HasKey",
                          "SetInt",
                          "GetString",
                          "SetString",
                          "RemoveData",
                          "ClearMemory",
                          "IsNumber",
                          "SetLoadSceneAssetName",
                          "GetRelativePath",
                          "GetRelativePath_",
                          "GetFileText",
                          "AppContentPath",
                          "AppContentPath_",
                          "LuaPath",
                          "LuaPath_",
                          "SearchLuaPath",
                          "SearchLuaPath_",
                          "AddLuaPath",
                          "AddLuaPath_",
                          "RemoveLuaPath",
                          "Log",
                          "LogWarning",
                          "LogError",
                          "CheckRuntimeFile",
                          "InitFish",
                          "CallMethod",
                          "CheckEnvironment",
                          "SaveFile",
                          "SaveImage",
                          "SaveImagePng",
                          "SaveImageJpg",
                          "LoadImage",
                          "BytesToTexture2D",
                          "Base64StringToTexture2D",
                          "BytesToSprite",
                          "Base64StringToSprite",
                          "Texture2DToSprite",
                          "RefreshRectHeight"};
    // Lua's type() gives "nil" for a name that reads as nil, so a lost member fails the comparison
    // with "function" without having to be called.
    for (const char* name : util) {
        // The trace adds the member's name to a failure message, since the loop runs the same line
        // for the whole list. The checks are expectations and not assertions, so one run reports
        // every name that is missing, not just the first.
        SCOPED_TRACE(name);
        EXPECT_EQ(Text(std::string("type(LuaFramework.Util.") + name + ")"), "function");
    }
    // These are read as values, without a call, so they stand apart from the functions above.
    const char* utilProperties[] = {"DataPath", "NetAvailable", "IsWifi",          "isLogin",
                                    "isMain",   "isFight",      "isApplePlatform", "isAndroidPlatform",
                                    "isEditor"};
    for (const char* name : utilProperties) {
        SCOPED_TRACE(name);
        // The check is on the type and not on the value: a flag that is false has the type
        // "boolean" and passes, while an unregistered name gives "nil" and fails.
        EXPECT_NE(Text(std::string("type(LuaFramework.Util.") + name + ")"), "nil");
        // Writing must raise a script error. ErrorOf gives the error's text, and an empty text
        // would mean that the assignment went through.
        EXPECT_NE(ErrorOf(std::string("LuaFramework.Util.") + name + " = 1"), "") << "read-only";
    }

    // Looked up on the class and not on the instance in net. Scripts call them with a colon on the
    // instance, as in net:GameQuit().
    const char* network[] = {"getSocketClient",
                             "OnInit",
                             "Unload",
                             "CallMethod",
                             "AddEvent",
                             "SendConnect",
                             "IsDisconnect",
                             "Disconnect",
                             "SendMessage",
                             "encoder",
                             "decoder",
                             "S2CIntToIp",
                             "C2SIntToIp",
                             "GetData",
                             "GetLoadHeaderFile",
                             "AppInitIAPManager",
                             "UpLoadHeaderFile",
                             "DownloadFileAsync",
                             "UploadFileAsync",
                             "UploadDataAsync",
                             "SetGameQuality",
                             "GetMd5String",
                             "GameQuit",
                             "OnChangTable",
                             "GameGC",
                             "IsChangTable",
                             "JiHeBtnOnClick",
                             "IsSendActiv",
                             "OnCheckDownLoad",
                             "OnDownLoad",
                             "OnDownAsset",
                             "ExitDown",
                             "Android_LoadUrl",
                             "Android_LoadHtmlData",
                             "CallPhoto",
                             "CallCamera",
                             "CheckEmulator",
                             "killProcess",
                             "GetIphoneADID",
                             "RegCallIOSNotify",
                             "CallIOSPay",
                             "ServerBuyOk",
                             "openOtherApps",
                             "RquestInfo"};
    for (const char* name : network) {
        SCOPED_TRACE(name);
        // For a name such as GameQuit the chunk reads type(LuaFramework.NetworkManager.GameQuit).
        // Nothing is called, so killProcess requests no quit here and no device call is made.
        EXPECT_EQ(Text(std::string("type(LuaFramework.NetworkManager.") + name + ")"), "function");
    }
    // Unlike the methods, these are slots that a script fills with its own functions, so they are
    // read and written on the instance in net.
    const char* callbacks[] = {"UploadFileCompleted", "UploadProgressChanged", "DownloadDataCompleted",
                               "DownloadFileCompleted", "DownloadProgressChanged"};
    for (const char* name : callbacks) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Text(std::string("type(net.") + name + ")"), "nil"); // unset by default
        // Takes each slot through its whole life: unset, set to a function, read back, cleared.
        // Reading back matters because a slot that accepted the value but did not give it back
        // would pass a check of the assignment alone.
        Run(std::string("net.") + name + " = function() end");
        EXPECT_EQ(Text(std::string("type(net.") + name + ")"), "function");
        // Assigning nil is how a script takes its callback away again, so the slot must accept nil
        // as well as a function and afterwards read as it did at the start.
        Run(std::string("net.") + name + " = nil");
        EXPECT_EQ(Text(std::string("type(net.") + name + ")"), "nil");
    }
}

} // namespace
} // namespace scriptnettest
