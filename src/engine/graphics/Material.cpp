/*
 * Keeps the values a shader is drawn with in separate name-keyed maps for floats, colours, vectors
 * and texture slots. Setters of numbers check that they are finite, then write through Slot, which
 * creates a missing entry. Getters only look up and fall back to a fixed default, so reading adds
 * nothing. One name may sit in several maps at once, as each kind is kept apart. FromJson fills a
 * new material through these same setters, and the field Traits call it.
 */
#include "engine/graphics/Material.h"

#include "engine/ComponentRegistry.h"
#include "engine/Log.h"
#include "engine/assets/Texture2D.h"
#include "engine/graphics/RenderTexture.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace engine {

namespace {

// Reads n consecutive floats, so a glm vector is passed by the address of its first component.
bool Finite(const float* v, int n) {
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(v[i])) {
            return false;
        }
    }
    return true;
}

void Refuse(const Material& m, std::string_view name) {
    log::Error("Material \"" + m.Name() + "\": property \"" + std::string(name) +
               "\" refused a non-finite value");
}

// Finds or creates the entry to write to. The maps compare with std::less<>, so the lookup uses
// the string_view itself and a std::string is built only for a new name. A new entry starts from
// its type's defaults: a texture slot has no texture, offset 0 and scale 1.
template <class Map>
auto& Slot(Map& map, std::string_view name) {
    auto it = map.find(name);
    if (it == map.end()) {
        it = map.emplace(std::string(name), typename Map::mapped_type{}).first;
    }
    return it->second;
}

} // namespace

Material::Material(std::shared_ptr<Shader> shader) : m_shader(std::move(shader)) {
    SetName(m_shader ? m_shader->Name() : std::string("Material"));
}

// Shader and textures are copied as pointers, so both materials use the same objects, while later
// setter calls on one leave the other unchanged.
Material::Material(const Material& other)
    : Object(), m_shader(other.m_shader), m_renderQueue(other.m_renderQueue), m_floats(other.m_floats),
      m_colors(other.m_colors), m_vectors(other.m_vectors), m_textures(other.m_textures) {
    SetName(other.Name());
}

// Any negative m_renderQueue counts as unset. The shader is asked on each call, so SetShader can
// change the result until a queue is set here.
int Material::RenderQueue() const {
    if (m_renderQueue >= 0) {
        return m_renderQueue;
    }
    return m_shader ? m_shader->RenderQueue() : Shader::kDefaultRenderQueue;
}

void Material::SetFloat(std::string_view name, float value) {
    if (!std::isfinite(value)) {
        return Refuse(*this, name);
    }
    Slot(m_floats, name) = value;
}

float Material::GetFloat(std::string_view name) const {
    auto it = m_floats.find(name);
    return it == m_floats.end() ? 0.0f : it->second;
}

void Material::SetColor(std::string_view name, const Color& value) {
    const float v[] = {value.r, value.g, value.b, value.a};
    if (!Finite(v, 4)) {
        return Refuse(*this, name);
    }
    Slot(m_colors, name) = value;
}

Color Material::GetColor(std::string_view name) const {
    auto it = m_colors.find(name);
    return it == m_colors.end() ? Color{1, 1, 1, 1} : it->second;
}

void Material::SetVector(std::string_view name, const glm::vec4& value) {
    if (!Finite(&value[0], 4)) {
        return Refuse(*this, name);
    }
    Slot(m_vectors, name) = value;
}

glm::vec4 Material::GetVector(std::string_view name) const {
    auto it = m_vectors.find(name);
    return it == m_vectors.end() ? glm::vec4(0.0f) : it->second;
}

// True also for a texture name whose slot holds no texture, for instance when only its offset was
// set.
bool Material::HasProperty(std::string_view name) const {
    return m_floats.contains(name) || m_colors.contains(name) || m_vectors.contains(name) ||
           m_textures.contains(name);
}

void Material::SetTexture(std::string_view name, std::shared_ptr<Object> texture) {
    Slot(m_textures, name).texture = std::move(texture);
}

std::shared_ptr<Object> Material::GetTexture(std::string_view name) const {
    auto it = m_textures.find(name);
    return it == m_textures.end() ? nullptr : it->second.texture;
}

// Null both when the name is unset and when the slot holds another kind of object, such as a
// RenderTexture.
std::shared_ptr<Texture2D> Material::GetTexture2D(std::string_view name) const {
    return std::dynamic_pointer_cast<Texture2D>(GetTexture(name));
}

std::shared_ptr<RenderTexture> Material::GetRenderTexture(std::string_view name) const {
    return std::dynamic_pointer_cast<RenderTexture>(GetTexture(name));
}

// Works before a texture is assigned: SetTexture later replaces only the pointer and keeps this
// offset.
void Material::SetTextureOffset(std::string_view name, const glm::vec2& offset) {
    if (!Finite(&offset[0], 2)) {
        return Refuse(*this, name);
    }
    Slot(m_textures, name).offset = offset;
}

glm::vec2 Material::GetTextureOffset(std::string_view name) const {
    auto it = m_textures.find(name);
    return it == m_textures.end() ? glm::vec2(0.0f) : it->second.offset;
}

void Material::SetTextureScale(std::string_view name, const glm::vec2& scale) {
    if (!Finite(&scale[0], 2)) {
        return Refuse(*this, name);
    }
    Slot(m_textures, name).scale = scale;
}

glm::vec2 Material::GetTextureScale(std::string_view name) const {
    auto it = m_textures.find(name);
    return it == m_textures.end() ? glm::vec2(1.0f) : it->second.scale;
}

// The material is local until returned, so a FieldError halfway discards it whole. A value the
// setters find non-finite does not throw: it is logged and the property keeps its default.
std::shared_ptr<Material> Material::FromJson(const nlohmann::json& j) {
    if (j.is_string()) {
        return std::make_shared<Material>(Shader::Find(j.get<std::string>()));
    }
    if (!j.is_object()) {
        throw FieldError("expected a material object or a shader name, got " + j.dump());
    }
    auto material = std::make_shared<Material>(j.contains("shader") && j["shader"].is_string()
                                                   ? Shader::Find(j["shader"].get<std::string>())
                                                   : nullptr);
    // Must follow construction, which has already named the material after its shader, or
    // "Material" without one.
    if (j.contains("name") && j["name"].is_string()) {
        material->SetName(j["name"].get<std::string>());
    }
    if (j.contains("renderQueue")) {
        if (!j["renderQueue"].is_number_integer()) {
            throw FieldError("renderQueue: expected an integer");
        }
        material->SetRenderQueue(j["renderQueue"].get<int>());
    }
    auto each = [&j](const char* key, auto&& apply) {
        if (!j.contains(key)) {
            return;
        }
        if (!j[key].is_object()) {
            throw FieldError(std::string(key) + ": expected an object of named values");
        }
        for (auto it = j[key].begin(); it != j[key].end(); ++it) {
            apply(it.key(), it.value());
        }
    };
    each("floats", [&](const std::string& name, const nlohmann::json& v) {
        if (!v.is_number()) {
            throw FieldError("floats." + name + ": expected a number");
        }
        material->SetFloat(name, v.get<float>());
    });
    each("colors", [&](const std::string& name, const nlohmann::json& v) {
        material->SetColor(name, fields::ReadColor(v));
    });
    each("vectors", [&](const std::string& name, const nlohmann::json& v) {
        glm::vec4 value(0.0f);
        fields::ReadFloats(v, &value[0], 4, "xyzw");
        material->SetVector(name, value);
    });
    each("offsets", [&](const std::string& name, const nlohmann::json& v) {
        glm::vec2 value(0.0f);
        fields::ReadFloats(v, &value[0], 2, "xy");
        material->SetTextureOffset(name, value);
    });
    each("scales", [&](const std::string& name, const nlohmann::json& v) {
        // Starts at 1, the unset scale, so a component that ReadFloats did not write would leave
        // that axis unscaled.
        glm::vec2 value(1.0f);
        fields::ReadFloats(v, &value[0], 2, "xy");
        material->SetTextureScale(name, value);
    });
    return material;
}

MaterialPtr fields::Traits<MaterialPtr>::Read(const nlohmann::json& j, FieldReader&) {
    return j.is_null() ? nullptr : Material::FromJson(j);
}

} // namespace engine
