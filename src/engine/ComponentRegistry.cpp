/*
 * Turns JSON values into vectors, rotations and colours, and keeps the table of component types
 * that are created by name. Bad values are reported by throwing FieldError with the offending
 * JSON, while Create logs its failures and returns null. The types sit in one deque, and two maps,
 * by name and by C++ type, hold indexes into it, so Add has to keep all three in step.
 */
#include "engine/ComponentRegistry.h"

#include "engine/Log.h"
#include "engine/Transform.h"

#include <algorithm>
#include <cstring>

namespace engine {

namespace fields {

// The caller provides room for n floats in out and at least n letters in names. A throw can leave
// out partly written, so callers here read into locals. Extra keys in an object are ignored, but
// an array must have exactly n entries.
void ReadFloats(const nlohmann::json& j, float* out, int n, const char* names) {
    auto take = [](const nlohmann::json& v) {
        if (!v.is_number()) {
            throw FieldError("expected a number, got " + v.dump());
        }
        float f = static_cast<float>(v.get<double>());
        // Checked after narrowing: 1e39 is a finite double but becomes infinity as a float.
        if (!std::isfinite(f)) {
            throw FieldError("number out of range: " + v.dump());
        }
        return f;
    };
    if (j.is_array()) {
        if (static_cast<int>(j.size()) != n) {
            throw FieldError("expected " + std::to_string(n) + " numbers, got " + j.dump());
        }
        for (int i = 0; i < n; ++i) {
            out[i] = take(j[static_cast<std::size_t>(i)]);
        }
        return;
    }
    if (j.is_object()) {
        for (int i = 0; i < n; ++i) {
            std::string key(1, names[i]);
            if (!j.contains(key)) {
                throw FieldError("missing \"" + key + "\" in " + j.dump());
            }
            out[i] = take(j[key]);
        }
        return;
    }
    throw FieldError("expected an array of " + std::to_string(n) + " numbers, got " + j.dump());
}

glm::quat ReadQuaternion(const nlohmann::json& j) {
    // "euler" wins over any x, y, z, w keys in the same object.
    if (j.is_object() && j.contains("euler")) {
        glm::vec3 degrees(0.0f);
        ReadFloats(j["euler"], &degrees[0], 3, "xyz");
        return EulerRotation(degrees);
    }
    float xyzw[4];
    ReadFloats(j, xyzw, 4, "xyzw");
    glm::quat q(xyzw[3], xyzw[0], xyzw[1], xyzw[2]); // glm takes w first
    // A zero quaternion has no direction, and normalising it would divide by zero.
    if (glm::length(q) == 0.0f) {
        throw FieldError("a rotation cannot be all zeros");
    }
    return glm::normalize(q);
}

Color ReadColor(const nlohmann::json& j) {
    if (j.is_string()) {
        const std::string text = j.get<std::string>();
        // The length and digit checks come first, so stoi below only ever sees two hex digits.
        if ((text.size() == 7 || text.size() == 9) && text[0] == '#' &&
            std::all_of(text.begin() + 1, text.end(),
                        [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); })) {
            // Takes the two digits at the given position and scales 0..255 to 0..1: in "#FF8000",
            // channel(3) reads "80", which is 128 / 255, about 0.502.
            auto channel = [&](std::size_t at) {
                return static_cast<float>(std::stoi(text.substr(at, 2), nullptr, 16)) / 255.0f;
            };
            return Color{channel(1), channel(3), channel(5), text.size() == 9 ? channel(7) : 1.0f};
        }
        throw FieldError("expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", got " + j.dump());
    }
    if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
        // Alpha starts at 1, so three-part colours come out opaque.
        float c[4] = {0, 0, 0, 1};
        ReadFloats(j, c, static_cast<int>(j.size()), "rgba");
        return Color{c[0], c[1], c[2], c[3]};
    }
    if (j.is_object()) {
        float c[4] = {0, 0, 0, 1};
        // Asks for "a" only when it is present, as ReadFloats throws on a missing key.
        ReadFloats(j, c, j.contains("a") ? 4 : 3, "rgba");
        return Color{c[0], c[1], c[2], c[3]};
    }
    throw FieldError("expected a colour [r, g, b(, a)], got " + j.dump());
}

} // namespace fields

const FieldInfo* ComponentType::FindField(std::string_view fieldName) const {
    for (const auto& f : fields) {
        if (f.name == fieldName) {
            return &f;
        }
    }
    return nullptr;
}

// Re-registering a name reuses its slot, so its index and earlier pointers to the entry stay valid
// while the contents change. A new name goes at the end of the deque, which does not move existing
// elements.
ComponentType& ComponentRegistry::Add(std::string name, std::type_index type,
                                      std::function<std::unique_ptr<Component>()> create) {
    if (auto it = m_byName.find(name); it != m_byName.end()) {
        ComponentType& existing = m_types[it->second];
        if (existing.type != type) {
            log::Warning("Component type \"" + name +
                         "\" registered again for another C++ type; the new one wins");
            // Without this, the old C++ type would still lead to an entry that now describes
            // another one.
            m_byType.erase(existing.type);
        }
        existing.type = type;
        existing.create = std::move(create);
        // The builder returned by Register adds the fields again from scratch.
        existing.fields.clear();
        m_byType[type] = it->second;
        return existing;
    }
    // Taken before the push, so it is the new entry's position.
    std::size_t index = m_types.size();
    m_types.push_back(ComponentType{name, type, std::move(create), {}});
    m_byName.emplace(std::move(name), index);
    m_byType[type] = index;
    return m_types.back();
}

const ComponentType* ComponentRegistry::Find(std::string_view name) const {
    auto it = m_byName.find(std::string(name));
    return it == m_byName.end() ? nullptr : &m_types[it->second];
}

// Matches the exact type, not a base class. If one C++ type is registered under two names, the
// later registration is found.
const ComponentType* ComponentRegistry::Find(std::type_index type) const {
    auto it = m_byType.find(type);
    return it == m_byType.end() ? nullptr : &m_types[it->second];
}

// An exception from the factory is logged and ends in null, so the caller has only null to check
// for.
std::unique_ptr<Component> ComponentRegistry::Create(std::string_view name, std::string_view context) const {
    std::string where = context.empty() ? std::string() : std::string(context) + ": ";
    const ComponentType* type = Find(name);
    if (!type) {
        log::Error(where + "unknown component type \"" + std::string(name) + "\"");
        return nullptr;
    }
    try {
        std::unique_ptr<Component> component = type->create();
        if (!component) {
            log::Error(where + "the factory of \"" + type->name + "\" made nothing");
            return nullptr;
        }
        // Makes TypeName() return the registered name instead of the C++ one.
        component->m_typeName = type->name;
        return component;
    } catch (const std::exception& e) {
        log::Exception(where + "creating \"" + type->name + "\" failed: " + e.what());
    } catch (...) {
        log::Exception(where + "creating \"" + type->name + "\" failed with an unknown exception");
    }
    return nullptr;
}

std::vector<std::string> ComponentRegistry::Names() const {
    std::vector<std::string> names;
    names.reserve(m_types.size());
    for (const auto& t : m_types) {
        names.push_back(t.name);
    }
    // Makes the order independent of the order of registration.
    std::sort(names.begin(), names.end());
    return names;
}

void ComponentRegistry::SetTemplateResolver(std::function<PrefabPtr(std::string_view)> resolver) {
    m_templateResolver = std::move(resolver);
}

PrefabPtr ComponentRegistry::ResolveTemplate(std::string_view name) const {
    // Null until a resolver has been set.
    return m_templateResolver ? m_templateResolver(name) : nullptr;
}

} // namespace engine
