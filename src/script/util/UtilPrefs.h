#pragma once
// Util's stored settings: the engine's key/value store under keys of the current user, so that each
// user of the device keeps separate values.

#include <string>
#include <string_view>

namespace hall {

class UtilPrefs {
public:
    /// AppConst::AppPrefix() + AppConst::UserId + "_" + key.
    static std::string GetKey(std::string_view key);
    static int GetInt(std::string_view key);
    static std::string GetString(std::string_view key);
    static bool HasKey(std::string_view key);
    /// Delete the key, then store the value.
    static void SetInt(std::string_view key, int value);
    static void SetString(std::string_view key, std::string_view value);
    static void RemoveData(std::string_view key);
};

} // namespace hall
