/*
 * Forwards each platform and path query straight to the engine's application object and caches
 * nothing, so every call asks the engine again.
 */
#include "core/Platform.h"

namespace hall {

RuntimePlatform CurrentPlatform() {
    return engine::Application::Platform();
}

bool IsMobilePlatform() {
    return engine::Application::IsMobilePlatform();
}

bool IsEditor() {
    return engine::Application::IsEditor();
}

std::string EngineDataPath() {
    return engine::Application::DataPath();
}

std::string PersistentDataPath() {
    return engine::Application::PersistentDataPath();
}

} // namespace hall
