/*
 * Teaches the field system to read shaders and render targets from scene data and to copy them.
 * Each Traits specialisation turns JSON into a shared pointer in Read and hands on the same
 * pointer in Copy. Read gives a null pointer for a JSON null and throws FieldError for a value of
 * the wrong shape.
 */
#pragma once
// Scene-data forms of shaders and render targets: a shader by its name ("Unlit/Texture"), a render
// target as {"width": w, "height": h, "depth": d} (a new target per field; copies share it).

#include "engine/ComponentRegistry.h"
#include "engine/graphics/RenderTexture.h"
#include "engine/graphics/Shader.h"

namespace engine::fields {

template <>
struct Traits<std::shared_ptr<Shader>> {
    static constexpr FieldKind kind = FieldKind::Text;
    static std::shared_ptr<Shader> Read(const nlohmann::json& j, FieldReader&) {
        if (j.is_null()) {
            return nullptr;
        }
        if (!j.is_string()) {
            throw FieldError("expected a shader name, got " + j.dump());
        }
        return Shader::Find(j.get<std::string>());
    }
    static std::shared_ptr<Shader> Copy(const std::shared_ptr<Shader>& v, ObjectMapper&) { return v; }
};

template <>
struct Traits<std::shared_ptr<RenderTexture>> {
    static constexpr FieldKind kind = FieldKind::Json;
    static std::shared_ptr<RenderTexture> Read(const nlohmann::json& j, FieldReader&) {
        if (j.is_null()) {
            return nullptr;
        }
        // The object test must come first, since value() throws the JSON library's own error on
        // anything else. A missing key falls back to a null JSON value, so it fails the integer
        // test just as 1.5 or "256" does.
        if (!j.is_object() || !j.value("width", nlohmann::json()).is_number_integer() ||
            !j.value("height", nlohmann::json()).is_number_integer()) {
            throw FieldError("expected {\"width\": w, \"height\": h}, got " + j.dump());
        }
        auto texture = std::make_shared<RenderTexture>(j["width"].get<int>(), j["height"].get<int>(),
                                                       j.value("depth", 0));
        if (j.contains("name") && j["name"].is_string()) {
            texture->SetName(j["name"].get<std::string>());
        }
        return texture;
    }
    static std::shared_ptr<RenderTexture> Copy(const std::shared_ptr<RenderTexture>& v, ObjectMapper&) {
        return v;
    }
};

} // namespace engine::fields
