#pragma once
// The record a worker thread hands back to the main thread.

#include <any>
#include <string>

namespace hall {

struct NotiData {
    std::string evName;
    std::any evParam;
};

} // namespace hall
