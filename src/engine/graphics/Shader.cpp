/*
 * Keeps two process-wide tables behind one mutex: shaders by name, and global values by name. Find
 * creates a shader on the first request for it. The numeric setters refuse non-finite input and
 * hand the rest to Store; the getters go through Load, which yields a value only if the stored
 * type is the one asked for. A name holds a single value, so setting it with another type replaces
 * the old one.
 */
#include "engine/graphics/Shader.h"

#include "engine/Log.h"

#include <cmath>
#include <map>
#include <mutex>
#include <variant>

namespace engine {

namespace {

using GlobalValue = std::variant<float, glm::vec4, glm::mat4, std::shared_ptr<Object>>;

struct Global {
    GlobalValue value;
    // Goes up once per Store, whatever the type. Refused values never get that far and are not
    // counted.
    std::uint64_t writes = 0;
};

struct Registry {
    std::mutex mutex;
    // The transparent comparator std::less<> lets find() take a string_view without building a
    // std::string.
    std::map<std::string, std::shared_ptr<Shader>, std::less<>> shaders;
    std::map<std::string, Global, std::less<>> globals;
};

Registry& Shared() {
    // Built on first use, which the language makes thread-safe, so it does not depend on static
    // initialisation order.
    static Registry registry;
    return registry;
}

bool Finite(const float* v, int n) {
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(v[i])) {
            return false;
        }
    }
    return true;
}

void Store(std::string_view name, GlobalValue value) {
    Registry& r = Shared();
    std::lock_guard lock(r.mutex);
    auto it = r.globals.find(name);
    if (it == r.globals.end()) {
        it = r.globals.emplace(std::string(name), Global{}).first;
    }
    it->second.value = std::move(value);
    ++it->second.writes;
}

template <class V>
std::optional<V> Load(std::string_view name) {
    Registry& r = Shared();
    std::lock_guard lock(r.mutex);
    auto it = r.globals.find(name);
    if (it == r.globals.end()) {
        return std::nullopt;
    }
    // get_if returns null on a type mismatch, so a global set as a float reads as absent through
    // GetGlobalVector.
    if (const V* v = std::get_if<V>(&it->second.value)) {
        return *v;
    }
    return std::nullopt;
}

void RefuseNonFinite(std::string_view name) {
    log::Error("Shader: global \"" + std::string(name) + "\" refused a non-finite value");
}

} // namespace

Shader::Shader(std::string name, int renderQueue) : m_renderQueue(renderQueue) {
    SetName(std::move(name));
}

std::shared_ptr<Shader> Shader::Find(std::string_view name) {
    if (name.empty()) {
        return nullptr;
    }
    Registry& r = Shared();
    std::lock_guard lock(r.mutex);
    auto it = r.shaders.find(name);
    if (it == r.shaders.end()) {
        it = r.shaders.emplace(std::string(name), std::make_shared<Shader>(std::string(name))).first;
    }
    return it->second;
}

void Shader::SetGlobalFloat(std::string_view name, float value) {
    if (!std::isfinite(value)) {
        return RefuseNonFinite(name);
    }
    Store(name, value);
}

void Shader::SetGlobalVector(std::string_view name, const glm::vec4& value) {
    if (!Finite(&value[0], 4)) {
        return RefuseNonFinite(name);
    }
    Store(name, value);
}

void Shader::SetGlobalColor(std::string_view name, const Color& value) {
    // Stored as a vec4, so a colour shares the finite check and is read back with GetGlobalVector.
    SetGlobalVector(name, glm::vec4(value.r, value.g, value.b, value.a));
}

void Shader::SetGlobalMatrix(std::string_view name, const glm::mat4& value) {
    // A glm::mat4 is four columns of four floats in a row, so all 16 can be read from the first
    // element.
    if (!Finite(&value[0][0], 16)) {
        return RefuseNonFinite(name);
    }
    Store(name, value);
}

void Shader::SetGlobalTexture(std::string_view name, std::shared_ptr<Object> texture) {
    // A null texture is stored and counted as a write, though the getter then returns null just as
    // for an unknown name.
    Store(name, std::move(texture));
}

std::optional<float> Shader::GetGlobalFloat(std::string_view name) {
    return Load<float>(name);
}
std::optional<glm::vec4> Shader::GetGlobalVector(std::string_view name) {
    return Load<glm::vec4>(name);
}
std::optional<glm::mat4> Shader::GetGlobalMatrix(std::string_view name) {
    return Load<glm::mat4>(name);
}
std::shared_ptr<Object> Shader::GetGlobalTexture(std::string_view name) {
    return Load<std::shared_ptr<Object>>(name).value_or(nullptr);
}

std::uint64_t Shader::GlobalWriteCount(std::string_view name) {
    Registry& r = Shared();
    std::lock_guard lock(r.mutex);
    auto it = r.globals.find(name);
    return it == r.globals.end() ? 0 : it->second.writes;
}

void Shader::ResetGlobals() {
    Registry& r = Shared();
    std::lock_guard lock(r.mutex);
    // The write counts go with the values, while the shaders stay registered.
    r.globals.clear();
}

} // namespace engine
