# Every dependency comes from a Debian 12 package (./dev.sh deps installs them) and is linked
# through an imported target only.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(CURL REQUIRED)
find_package(SQLite3 REQUIRED)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
find_package(nlohmann_json REQUIRED)
find_package(tomlplusplus REQUIRED)
find_package(CLI11 REQUIRED)
find_package(glm REQUIRED)

pkg_check_modules(LUAJIT REQUIRED IMPORTED_TARGET luajit)
pkg_check_modules(NETTLE REQUIRED IMPORTED_TARGET nettle)
# Ed25519 of the signed version lists.
pkg_check_modules(HOGWEED REQUIRED IMPORTED_TARGET hogweed)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
# SDL2 (window, audio output, clipboard) and the drawing stack (Cairo, Pango, GObject) are opened on
# first use (src/engine/platform/LazyLibrary.h), never linked: together they bring about seventy
# libraries that a headless start would otherwise map and relocate. Only their headers are used here.
pkg_check_modules(SDL2 REQUIRED sdl2)
pkg_check_modules(PANGOCAIRO REQUIRED pangocairo cairo)
foreach(lib SDL2 PANGOCAIRO)
  string(TOLOWER "${lib}" name)
  if(NOT TARGET hall::${name}_headers)
    add_library(hall::${name}_headers INTERFACE IMPORTED)
    set_target_properties(hall::${name}_headers PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${${lib}_INCLUDE_DIRS}")
  endif()
endforeach()

# Standalone Asio is header only.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
if(NOT TARGET hall::asio)
  add_library(hall::asio INTERFACE IMPORTED)
  set_target_properties(hall::asio PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${ASIO_INCLUDE_DIR}"
                                              INTERFACE_COMPILE_DEFINITIONS "ASIO_STANDALONE")
endif()

# The Lua C modules are built for the Lua 5.1 ABI. Their pkg-config files pull in PUC Lua, which must
# never be linked next to LuaJIT, so the static archives are found directly and LuaJIT's headers are
# put first.
find_path(LUA51_MODULES_INCLUDE_DIR lua-cjson.h PATH_SUFFIXES lua5.1 REQUIRED)
find_library(LUA51_LPEG_LIB liblua5.1-lpeg.a REQUIRED)
find_library(LUA51_SOCKET_LIB liblua5.1-socket.a REQUIRED)
find_library(LUA51_CJSON_LIB liblua5.1-cjson.a REQUIRED)
if(NOT TARGET hall::luamodules)
  add_library(hall::luamodules INTERFACE IMPORTED)
  set_target_properties(hall::luamodules PROPERTIES
    INTERFACE_LINK_LIBRARIES "${LUA51_LPEG_LIB};${LUA51_SOCKET_LIB};${LUA51_CJSON_LIB};PkgConfig::LUAJIT")
endif()

if(HALL_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(HALL_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
