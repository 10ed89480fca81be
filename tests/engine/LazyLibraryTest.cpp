// Libraries opened on first use: the Debian sonames the engine names open on this system and their
// functions are called through the tables; a missing library or function fails with an error naming it.

#include "engine/platform/LazyLibrary.h"

#include <SDL.h>
#include <cairo.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>
#include <string>

namespace {

using engine::platform::LazyLibrary;
using engine::platform::LibraryError;

std::string ErrorOf(LazyLibrary& library, const char* symbol) {
    try {
        library.Symbol(symbol);
    } catch (const LibraryError& e) {
        return e.what();
    }
    return "";
}

// One function of each library the engine opens, resolved from the library the engine names for it.
struct VersionCalls {
    LazyLibrary& sdl = engine::platform::Sdl2Library();
    LazyLibrary& cairo = engine::platform::CairoLibrary();
    LazyLibrary& pango = engine::platform::PangoLibrary();
    LazyLibrary& pangoCairo = engine::platform::PangoCairoLibrary();
    LazyLibrary& gobject = engine::platform::GObjectLibrary();
    HALL_LAZY_FUNCTION(sdl, SDL_GetVersion);
    HALL_LAZY_FUNCTION(cairo, cairo_version);
    HALL_LAZY_FUNCTION(pango, pango_version);
    HALL_LAZY_FUNCTION(pangoCairo, pango_cairo_font_map_get_default);
    HALL_LAZY_FUNCTION(gobject, g_type_name);
};

TEST(LazyLibrary, TheEnginesLibrariesOpenAndTheirFunctionsRun) {
    const VersionCalls& calls = engine::platform::Resolved<VersionCalls>();
    SDL_version version{};
    calls.SDL_GetVersion(&version);
    EXPECT_EQ(version.major, SDL_MAJOR_VERSION); // the soname's major version is the headers'
    EXPECT_EQ(calls.cairo_version() / 10000, CAIRO_VERSION_MAJOR);
    EXPECT_EQ(calls.pango_version() / 10000, PANGO_VERSION_MAJOR);
    EXPECT_NE(calls.pango_cairo_font_map_get_default(), nullptr);
    EXPECT_EQ(std::string(calls.g_type_name(G_TYPE_INT)), "gint");
    EXPECT_EQ(&calls, &engine::platform::Resolved<VersionCalls>()); // resolved once
}

TEST(LazyLibrary, AMissingLibraryIsNamedOnEveryCall) {
    LazyLibrary missing("libhall-not-installed.so.9");
    const std::string first = ErrorOf(missing, "anything");
    EXPECT_NE(first.find("cannot load libhall-not-installed.so.9"), std::string::npos) << first;
    EXPECT_EQ(ErrorOf(missing, "other"), first);
}

TEST(LazyLibrary, AMissingFunctionNamesTheLibraryAndTheFunction) {
    LazyLibrary sdl("libSDL2-2.0.so.0");
    const std::string error = ErrorOf(sdl, "SDL_NoSuchFunction");
    EXPECT_NE(error.find("libSDL2-2.0.so.0 has no function SDL_NoSuchFunction"), std::string::npos) << error;
    EXPECT_NE(sdl.Symbol("SDL_GetVersion"), nullptr); // the library itself is fine
}

} // namespace
