#pragma once
// GameDataManage: a few values the host and the scripts share. The host only initialises them.

#include <cstdint>
#include <optional>
#include <string>

namespace hall {

class GameDataManage {
public:
    static inline std::int32_t MessgeTime = 10;
    static inline std::int32_t UserID = 0;
    static inline std::optional<std::string> UserPWD;  ///< none at first
    static inline std::optional<std::string> HeradUrl; ///< none at first
    static inline std::string Address;
    static inline bool IsNewHand = true;
    static inline bool IsPlayAnima = true;
    static inline bool gameIsOnline = false;
};

} // namespace hall
