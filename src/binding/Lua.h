#pragma once
// The one place that includes the Lua C API. The include directory comes from LuaJIT's pkg-config
// entry (luajit-2.1), which must precede any PUC Lua 5.1 header folder on the include path.

#include <lua.hpp>
