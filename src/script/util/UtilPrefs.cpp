/*
 * Reads and writes the engine's key/value store under names that GetKey builds from the
 * application prefix, the user id and the caller's key. The user id is read on each call, so
 * changing it switches every later access to another set of values.
 */
#include "script/util/UtilPrefs.h"

#include "core/AppConst.h"
#include "engine/PlayerPrefs.h"

namespace hall {

std::string UtilPrefs::GetKey(std::string_view key) {
    return AppConst::AppPrefix() + AppConst::UserId + "_" + std::string(key);
}

int UtilPrefs::GetInt(std::string_view key) {
    // A missing key reads as 0, just like a stored 0; HasKey tells the two apart.
    return engine::PlayerPrefs::GetInt(GetKey(key), 0);
}

std::string UtilPrefs::GetString(std::string_view key) {
    return engine::PlayerPrefs::GetString(GetKey(key), "");
}

bool UtilPrefs::HasKey(std::string_view key) {
    return engine::PlayerPrefs::HasKey(GetKey(key));
}

void UtilPrefs::SetInt(std::string_view key, int value) {
    const std::string name = GetKey(key);
    engine::PlayerPrefs::DeleteKey(name);
    engine::PlayerPrefs::SetInt(name, value);
}

void UtilPrefs::SetString(std::string_view key, std::string_view value) {
    const std::string name = GetKey(key);
    engine::PlayerPrefs::DeleteKey(name);
    engine::PlayerPrefs::SetString(name, value);
}

void UtilPrefs::RemoveData(std::string_view key) {
    engine::PlayerPrefs::DeleteKey(GetKey(key));
}

} // namespace hall
