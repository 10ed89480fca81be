#pragma once
// The core's view of the engine's application data: platform and paths.

#include "engine/Application.h"

#include <string>

namespace hall {

using engine::RuntimePlatform;

RuntimePlatform CurrentPlatform();
bool IsMobilePlatform();
bool IsEditor();
/// The engine data path (the app folder).
std::string EngineDataPath();
/// The persistent data root (writable; parent of Util::DataPath).
std::string PersistentDataPath();

} // namespace hall
