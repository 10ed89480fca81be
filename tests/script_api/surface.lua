-- The script-visible API the hall scripts rely on: every class in its module, its functions, its
-- properties with their kinds, its constants and its base class, and the order in which the modules
-- are registered. check_surface.lua walks it inside a host registered as hallhost registers it.
--
-- Per class: module ("" is the global module), name, base (qualified, or nil), functions,
-- properties (read/write), readonly (read-only properties), constants, component (derives from a
-- scene component: instances compare with __eq), instance (a Lua expression giving an instance, for
-- checking instance properties through a live object; HostSurface.AddComponent(typeName) adds a
-- component of a scene-file type name to a new scene object).
-- Names are the names scripts use, misspellings included.

local S = {}

-- Modules of the classes in the order of their first registration. The engine's types come first:
-- the global module's Base derives from Engine.Component, and a base is registered before the
-- classes derived from it. The adapters (below) follow every class.
S.moduleOrder = { "Engine", "", "GameFramework", "LuaFramework" }

S.classes = {
  -- Global module
  { module = "", name = "Package", instance = "Package.New(7)",
    functions = { "New" },
    properties = { "wMainCmdID", "wSubCmdID", "buffer", "wSize", "socketID" } },
  { module = "", name = "EventTriggerListener", component = true, instance = "HostSurface.AddComponent('EventTriggerListener')",
    functions = { "Get", "OnPointerClick", "OnPointerDown", "OnPointerEnter", "OnPointerExit", "OnPointerUp",
                  "OnSelect", "OnUpdateSelected" },
    properties = { "onClick", "onDown", "onEnter", "onExit", "onUp", "onSelect", "onUpdateSelect" } },
  { module = "", name = "AnimationStateNotify", component = true, instance = "HostSurface.AddComponent('AnimationStateNotify')",
    functions = { "Die" }, properties = { "CallBack" } },
  { module = "", name = "InputChangeNotify", component = true, instance = "HostSurface.AddComponent('InputChangeNotify')",
    functions = { "RegChangeNotify", "onChange" } },
  { module = "", name = "GBPai", component = true, instance = "HostSurface.AddComponent('GBPai')",
    functions = { "SetTexture", "DoFlash", "HideFlash" },
    properties = { "paiRenderer", "paiShader", "effectObject", "flashAnim" } },
  { module = "", name = "AnimationCurveManager", component = true, instance = "HostSurface.AddComponent('AnimationCurveManager')",
    functions = { "GetAnimationCurve", "Traverse" }, properties = { "curveInfoList" } },
  { module = "", name = "SDKTool", component = true, instance = "HostSurface.AddComponent('SDKTool')",
    functions = { "InitSDK", "InitSdk", "OnButton_OpenPrivacyUrl", "onShowRewardedAd", "isRewardedAdReady",
                  "onShowInterstitial", "isInterstitialReady", "onShowBannerAds", "onHideBannerAds", "IsOpenWZ",
                  "LevelStartEventLog", "LevelEndEventLog", "EventLog" },
    properties = { "PackageName" }, readonly = { "Instance" } },
  { module = "", name = "View", base = "Base", component = true, functions = { "OnMessage" } },
  { module = "", name = "Base", component = true },
  { module = "", name = "Manager", base = "Base", component = true },
  -- LuaDebugTool and LuaValueInfo join with the host collections; uncomment them then (and add 2
  -- classes, 3 functions and 4 properties to the counts of ScriptSurfaceTest).
  -- { module = "", name = "LuaDebugTool", functions = { "New", "getUserDataInfo" } },
  -- { module = "", name = "LuaValueInfo", instance = "LuaValueInfo.New()",
  --   functions = { "New" }, properties = { "name", "valueType", "valueStr", "isValue" } },
  -- Presentation classes of the global module whose behaviour is the host's own.
  { module = "", name = "EnhancelScrollView", component = true, instance = "HostSurface.AddComponent('EnhancelScrollView')",
    functions = { "GetInstance", "UpdateEnhanceScrollView", "SortDepth", "SetHorizontalTargetItemIndex",
                  "OnBtnRightClick", "OnBtnLeftClick" },
    properties = { "scaleCurve", "positionCurve", "moveCurve", "posCurveFactor", "yPositionValue",
                   "scrollViewItems", "dFactor", "horizontalValue", "horizontalTargetValue", "duration" } },
  { module = "", name = "EnhanceItem", component = true, instance = "HostSurface.AddComponent('EnhanceItem')",
    functions = { "UpdateScrollViewItems", "SetSelectColor" },
    properties = { "scrollViewItemIndex", "mTextures", "resDef", "isActivity" } },
  { module = "", name = "HollowOutMask", component = true, instance = "HostSurface.AddComponent('HollowOutMask')",
    functions = { "SetTarget" }, properties = { "_target" } },

  -- GameFramework
  { module = "GameFramework", name = "GameDataManage", instance = "GameFramework.GameDataManage.New()",
    functions = { "New" },
    properties = { "MessgeTime", "UserID", "UserPWD", "HeradUrl", "Address", "IsNewHand", "IsPlayAnima",
                   "gameIsOnline" } },
  { module = "GameFramework", name = "GlobeScen", functions = { "New" }, properties = { "LoadName" } },

  -- LuaFramework
  { module = "LuaFramework", name = "LuaManager", base = "Manager", component = true,
    functions = { "InitStart", "DoFile", "CallFunction", "LuaGC", "Close" } },
  { module = "LuaFramework", name = "LuaHelper",
    functions = { "GetType", "GetPanelManager", "GetResManager", "GetNetManager", "GetSoundManager",
                  "OnCallLuaFunc", "OnJsonCallFunc" } },
  { module = "LuaFramework", name = "LuaBehaviour", base = "View", component = true,
    instance = "HostSurface.AddComponent('LuaBehaviour')",
    functions = { "AddTriggerEvent", "AnimationOnStateEnter", "AnimationOnStateExit", "AnimationOnStateMove",
                  "AnimationOnPlyerOver", "AddClick", "AddValueChangeEvent", "AddEndEditEvent",
                  "AddScrollbarEvent", "AddToggleEvent", "AddSliderEvent", "AddScrollRectValueChangeEvent",
                  "AddTriggerClickEvent", "AddTriggerDownEvent", "AddTriggerEnterEvent", "AddTriggerExitEvent",
                  "AddTriggerUpEvent", "AddTriggerSelectEvent", "AddTriggerUpdateSelectEvent",
                  "RemoveTriggerEvent", "RemoveClick", "ClearClick", "CallMethod", "OnBeginDrag", "OnDrag",
                  "OnEndDrag", "OnDrop", "OnPointerClick", "OnRayCast", "OnLoadSceneFinish",
                  "OnLoadScenePercent", "SetCopyString", "OpenTouchScreenKeyboard", "AddAnimatorEvent",
                  "RemoveAnimatorEvent", "SetSpineGreAnimation", "SetSpineGreAnimationTimeScale" },
    properties = { "initialize", "instance", "luaUpdateFunction", "triggerObjName", "luaObjName" } },
  { module = "LuaFramework", name = "GameManager", base = "LuaFramework.LuaBehaviour", component = true,
    functions = { "CheckExtractResource", "OnUpdateResource", "OnCheckUpdateFileLists", "OnUpdateFileLists",
                  "OnResourceInited", "GameQuit", "SetActiovPlay", "SetSignPlay", "GameScenIntEnd", "GetIPv6",
                  "getIPType", "AddEvent" },
    properties = { "instance", "LinkResourceServerCount" } },
  { module = "LuaFramework", name = "ByteBuffer", instance = "LuaFramework.ByteBuffer.New()",
    functions = { "New", "Close", "WriteByte", "WriteInt", "WriteUInt16", "WriteUInt32", "WriteShort",
                  "WriteLong", "WriteFloat", "WriteDouble", "WriteBytes", "WriteString", "ReadByte",
                  "ReadUInt32s", "ReadInts", "ReadInt32s", "ReadInt64s", "ReadInt", "ReadInt32", "ReadUInt16",
                  "ReadUInt32", "ReadInt64", "ReadUInt64", "ReadShort", "ReadLong", "ReadFloat", "ReadFloat32",
                  "ReadDouble", "ReadString", "ReadBytes", "ToBytes", "Flush" } },
  { module = "LuaFramework", name = "NetworkManager", base = "Manager", component = true,
    functions = { "getSocketClient", "OnInit", "Unload", "CallMethod", "AddEvent", "SendConnect",
                  "IsDisconnect", "Disconnect", "SendMessage", "encoder", "decoder", "S2CIntToIp", "C2SIntToIp",
                  "GetData",
                  "GetLoadHeaderFile", "AppInitIAPManager", "UpLoadHeaderFile", "DownloadFileAsync",
                  "UploadFileAsync", "UploadDataAsync", "SetGameQuality", "GetMd5String", "GameQuit",
                  "OnChangTable", "GameGC", "IsChangTable", "JiHeBtnOnClick", "IsSendActiv", "OnCheckDownLoad",
                  "OnDownLoad", "OnDownAsset", "ExitDown", "Android_LoadUrl", "Android_LoadHtmlData", "CallPhoto",
                  "CallCamera", "CheckEmulator", "killProcess", "GetIphoneADID", "RegCallIOSNotify", "CallIOSPay",
                  "ServerBuyOk", "openOtherApps", "RquestInfo" },
    properties = { "instance", "UploadFileCompleted", "UploadProgressChanged", "DownloadDataCompleted",
                   "DownloadFileCompleted", "DownloadProgressChanged" } },
  { module = "LuaFramework", name = "TimerManager", base = "Manager", component = true,
    functions = { "StartTimer", "StopTimer", "AddTimerEvent", "RemoveTimerEvent", "StopTimerEvent",
                  "ResumeTimerEvent" },
    properties = { "Interval" } },
  { module = "LuaFramework", name = "ThreadManager", base = "Manager", component = true,
    functions = { "AddEvent" } },
  { module = "LuaFramework", name = "PanelManager", base = "Manager", component = true,
    functions = { "CreatePanel", "ClosePanel" } },
  { module = "LuaFramework", name = "ResourceManager", base = "Manager", component = true,
    functions = { "Initialize", "LoadTemplate", "LoadAsset_texture", "LoadAsset_Text", "LoadAsset_Audio",
                  "LoadAsset", "Loading", "UnloadAssetBundle" },
    properties = { "m_AllManifest", "luaLoadingProgressFunc", "luaLoadingFinishFunc" } },
  { module = "LuaFramework", name = "MusicManager", base = "Manager", component = true,
    functions = { "SetValue", "SetPlaySM", "GetgameQuality", "GetSoundVolume", "GetMusicVolume", "GetIsPlaySV",
                  "GetIsPlayMV", "isPlaying", "LoadAudioClip", "UnLoadAudioClip", "CanPlayBackSound",
                  "PlayBacksound", "PlayAssetBackground", "CanPlaySoundEffect", "Play", "PlayAssetAudio",
                  "PlayAssetAudioLoop", "SetPitch", "MusicPause" },
    properties = { "soundVolume", "musicVolume", "gameQuality", "isPlaySV", "isPlayMV" } },
  { module = "LuaFramework", name = "Util",
    functions = { "New", "Int", "Float", "Long", "Random", "Uid", "GetTime", "SetSceneName",
                  "SetUpdateGameResourceState", "AddTargetDis", "Child", "Peer", "GetIsDelovep", "SetIsDelovep",
                  "EncryptDES", "TTextureFormat", "DecryptDES", "ToHex", "UnHex", "GetMd5String", "IsNumeric",
                  "HashToMD5Hex", "md5", "md5file", "ClearChild", "GetKey", "GetInt", "HasKey", "SetInt",
                  "GetString", "SetString", "RemoveData", "ClearMemory", "IsNumber", "SetLoadSceneAssetName",
                  "GetRelativePath", "GetRelativePath_", "GetFileText", "AppContentPath", "AppContentPath_",
                  "LuaPath", "LuaPath_", "SearchLuaPath", "SearchLuaPath_", "AddLuaPath", "AddLuaPath_",
                  "Set3DNumber", "DoSmallShake", "RemoveLuaPath", "Log", "LogWarning", "LogError",
                  "CheckRuntimeFile", "InitFish", "CallMethod", "AddCustomString", "GetCustomString",
                  "SetUIUIItem", "CheckEnvironment", "AddLuaBehaviourUpdate", "SetLuaBehaviourLuaObjName",
                  "SetGoodsFlyTo", "ResetTime", "SetRenderImager", "SaveFile", "SaveImage", "SaveImagePng",
                  "SaveImageJpg", "LoadImage", "BytesToTexture2D", "Base64StringToTexture2D", "BytesToSprite",
                  "Base64StringToSprite", "Texture2DToSprite", "RefreshRectHeight" },
    readonly = { "DataPath", "NetAvailable", "IsWifi", "isLogin", "isMain", "isFight", "isApplePlatform",
                 "isAndroidPlatform", "isEditor" } },
  { module = "LuaFramework", name = "AppConst",
    functions = { "New", "InitProductParams", "SwitchResourceURL", "SwitchResourceDownURL", "GetResourceDownURL",
                  "GetResourceURLOver" },
    properties = { "resPathEncipherment", "m_key", "UseApplicationPause", "UseSocketTimeoutDetect",
                   "UseDependence", "UpdateMode", "AppName", "UserId", "SocketPort", "SocketAddress", "Port", "Ip",
                   "isDelovep", "isShowLog", "isSaveLog", "FramworkVersion", "CheckWebUrl", "m_kUpdateURL_list",
                   "UpdateURLReqCount", "_urllist", "portlist", "m_TrueWebUrl_current", "RelDownURLReqCount",
                   "ProductID", "AppBundleID", "Ushare_SocialKey", "Ushare_WeChatAppID", "Ushare_WeChatAppSecret",
                   "OutLogPath", "AccountLogPath", "down_extract_file", "down_file", "down_percent",
                   "IsInHotupdateState", "Version", "UpdateDirectory" },
    readonly = { "LuaTempDir", "ExtName", "AssetDir", "AppPrefix", "m_kUrlConfigInServer",
                 "m_kProductConfigInServer", "m_kportConfigInServer", "NormalWebUrl", "StandbyWebUrl", "WebUrl",
                 "WebUrlRoot", "TrueWebUrl", "m_kProductResRootUrl", "m_kDownLoadUrl", "FrameworkRoot" },
    constants = { "DebugMode", "ExampleMode", "LuaByteMode", "LuaBundleMode", "TimerInterval", "GameFrameRate",
                  "UsePbc", "UseLpeg", "UsePbLua", "UseCJson", "UseSproto", "UseLuaSocket", "LuaEncode" } },
}

-- Script-function adapters: tables reached by name, each callable with a function and offering New.
S.adapters = {
  "System.Action", "System.Action_int", "System.Action_bool", "System.Action_string",
  "System.Action_AsyncOperation", "System.Action_NotiData", "System.Predicate_int", "System.Comparison_int",
  "System.Func_int_int", "System.Func_bool", "System.Func_string_bool", "EventTriggerListener.VoidDelegate",
}

return S
