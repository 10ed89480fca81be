#pragma once
// Registry names of the managers on the manager host object.

namespace hall::ManagerName {

inline constexpr const char* Lua = "LuaManager";
inline constexpr const char* Game = "GameManager";
inline constexpr const char* Timer = "TimeManager"; // the class is TimerManager; the key is "TimeManager"
inline constexpr const char* Sound = "MusicManager";
inline constexpr const char* Panel = "PanelManager";
inline constexpr const char* Network = "NetworkManager";
inline constexpr const char* Resource = "ResourceManager";
inline constexpr const char* Thread = "ThreadManager";
inline constexpr const char* ObjectPool = "ObjectPoolManager";
inline constexpr const char* ServerNet = "ServerNet";
inline constexpr const char* AudioListener = "AudioListener";
inline constexpr const char* Fps = "Fps";
inline constexpr const char* HttpRequest = "HttpRequest";

} // namespace hall::ManagerName
