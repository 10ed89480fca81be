#include "engine/platform/LazyLibrary.h"

#include <dlfcn.h>
#include <utility>

namespace engine::platform {

LazyLibrary::LazyLibrary(std::string soname) : m_soname(std::move(soname)) {}

void LazyLibrary::Open() {
    // Local binding: the library's symbols are reached through its handle only, so none of them can
    // stand in for a symbol of the program or of another library.
    m_handle = ::dlopen(m_soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* why = ::dlerror();
        m_error = "cannot load " + m_soname + ": " + (why ? why : "unknown error");
    }
}

void* LazyLibrary::Symbol(const char* name) {
    std::call_once(m_once, [this] { Open(); });
    if (!m_handle)
        throw LibraryError(m_error);
    // dlerror is per thread; cleared first, so a null symbol value is told apart from a missing one.
    ::dlerror();
    void* address = ::dlsym(m_handle, name);
    if (const char* why = ::dlerror())
        throw LibraryError(m_soname + " has no function " + name + ": " + why);
    if (!address)
        throw LibraryError(m_soname + " has no function " + name);
    return address;
}

LazyLibrary& Sdl2Library() {
    static LazyLibrary library("libSDL2-2.0.so.0");
    return library;
}

LazyLibrary& CairoLibrary() {
    static LazyLibrary library("libcairo.so.2");
    return library;
}

LazyLibrary& PangoLibrary() {
    static LazyLibrary library("libpango-1.0.so.0");
    return library;
}

LazyLibrary& PangoCairoLibrary() {
    static LazyLibrary library("libpangocairo-1.0.so.0");
    return library;
}

LazyLibrary& GObjectLibrary() {
    static LazyLibrary library("libgobject-2.0.so.0");
    return library;
}

} // namespace engine::platform
