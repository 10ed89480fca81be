/*
 * Gives scripts the managers held by the application facade, looked up by name on each call, and
 * passes host data to script callbacks. The two forwarders log in opposite order: OnCallLuaFunc
 * after the call, so a script error skips its warning, and OnJsonCallFunc before it, so the data
 * is logged even if the script fails.
 */
#include "script/LuaHelper.h"

#include "binding/Function.h"
#include "core/Base.h"
#include "core/Facade.h"
#include "core/ManagerName.h"
#include "engine/Log.h"

#include <string>

namespace hall {

namespace {

Manager* Named(const char* name) {
    return AppFacade::Instance().GetManager<Manager>(name);
}

/// Characters of a UTF-8 text (continuation bytes are not counted).
std::size_t CharacterCount(std::string_view text) {
    std::size_t count = 0;
    // Continuation bytes have the form 10xxxxxx, so the mask keeps their top two bits; the two
    // bytes C3 A9 count as one character.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++count;
    return count;
}

} // namespace

Manager* LuaHelper::GetPanelManager() {
    return Named(ManagerName::Panel);
}
Manager* LuaHelper::GetResManager() {
    return Named(ManagerName::Resource);
}
Manager* LuaHelper::GetNetManager() {
    return Named(ManagerName::Network);
}
Manager* LuaHelper::GetSoundManager() {
    return Named(ManagerName::Sound);
}

void LuaHelper::OnCallLuaFunc(std::string_view data, const binding::FunctionRef& func) {
    if (func.Live())
        func.Call(data);
    engine::log::Warning("OnCallLuaFunc length:>>" + std::to_string(data.size()));
}

void LuaHelper::OnJsonCallFunc(std::string_view data, const binding::FunctionRef& func) {
    engine::log::Warning("OnJsonCallback data:>>" + std::string(data) + " lenght:>>" +
                         std::to_string(CharacterCount(data)));
    if (func.Live())
        func.Call(data);
}

} // namespace hall
