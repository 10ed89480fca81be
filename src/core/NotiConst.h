#pragma once
// Facade message names used by the core and the hot update.

namespace hall::NotiConst {

inline constexpr const char* START_UP = "StartUp";
inline constexpr const char* DISPATCH_MESSAGE = "DispatchMessage";
inline constexpr const char* UPDATE_START = "UpdateStart";
inline constexpr const char* UPDATE_MESSAGE = "UpdateMessage";
inline constexpr const char* UPDATE_EXTRACT = "UpdateExtract";
inline constexpr const char* UPDATE_DOWNLOAD = "UpdateDownload";
inline constexpr const char* UPDATE_PROGRESS = "UpdateProgress";
inline constexpr const char* UPDATE_FAILD = "UpdateFaild";
inline constexpr const char* UPDATE_FINISH = "UpdateFinish";

} // namespace hall::NotiConst
