#pragma once
// Shared libraries that only some runs need (the window, audio output and drawing stacks bring about
// seventy more libraries between them) are opened on first use instead of being linked: a headless
// start then maps and relocates only what it runs. The headers stay the libraries' own (types,
// constants); the calls go through a table of function pointers resolved once:
//
//     struct WindowCalls {
//         platform::LazyLibrary& sdl = platform::Sdl2Library();
//         HALL_LAZY_FUNCTION(sdl, SDL_CreateWindow);
//     };
//     const WindowCalls& sdl = platform::Resolved<WindowCalls>();  // throws LibraryError
//     sdl.SDL_CreateWindow(...);

#include <mutex>
#include <stdexcept>
#include <string>

namespace engine::platform {

/// A library or one of its functions could not be loaded; the message names the library and the
/// symbol, with the loader's reason.
class LibraryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// One shared library, opened by its soname on the first look-up, once, from any thread. It stays
/// loaded for the life of the process (the display and font libraries keep process-wide state).
class LazyLibrary {
public:
    explicit LazyLibrary(std::string soname);
    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;

    const std::string& Soname() const { return m_soname; }

    /// The address of a symbol of the library; throws LibraryError when the library cannot be opened
    /// (the same error on every call: it is opened once) or does not define the symbol.
    void* Symbol(const char* name);

    /// Symbol() as the function pointer type the library's header declares.
    template <class Function>
    Function Resolve(const char* name) {
        return reinterpret_cast<Function>(Symbol(name));
    }

private:
    void Open();

    const std::string m_soname;
    std::once_flag m_once;
    void* m_handle = nullptr;
    std::string m_error;
};

/// The table of functions `Table` declares (HALL_LAZY_FUNCTION members), resolved on the first call
/// from any thread. A failed resolution throws LibraryError and is tried again by the next call.
template <class Table>
const Table& Resolved() {
    static const Table table;
    return table;
}

// The libraries opened this way, by their Debian sonames.
LazyLibrary& Sdl2Library();
LazyLibrary& CairoLibrary();
LazyLibrary& PangoLibrary();
LazyLibrary& PangoCairoLibrary();
LazyLibrary& GObjectLibrary();

} // namespace engine::platform

/// A member of a function table: a pointer typed from the library's declaration of NAME, resolved
/// from LIBRARY (a LazyLibrary member declared before it) when the table is built.
#define HALL_LAZY_FUNCTION(library, name) decltype(&::name) name = (library).Resolve<decltype(&::name)>(#name)
