#pragma once
// A material: a shader and the values it is drawn with (floats, colours, vectors, textures with
// offset and scale per texture property) and a render queue. Renderers share materials by pointer;
// RendererComponent::material() gives a renderer its own copy.

#include "engine/FieldTypes.h"
#include "engine/Object.h"
#include "engine/graphics/Shader.h"

#include <glm/glm.hpp>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class RenderTexture;
class Texture2D;

class Material : public Object {
public:
    static constexpr const char* kMainTex = "_MainTex";
    static constexpr const char* kColor = "_Color";

    explicit Material(std::shared_ptr<Shader> shader = nullptr);
    /// A copy with its own values (and a new identity); the name is kept.
    Material(const Material& other);
    Material& operator=(const Material&) = delete;

    const std::shared_ptr<Shader>& GetShader() const { return m_shader; }
    void SetShader(std::shared_ptr<Shader> shader) { m_shader = std::move(shader); }

    /// The queue set on the material, else the shader's (2000 without a shader).
    int RenderQueue() const;
    /// -1 returns to the shader's queue.
    void SetRenderQueue(int queue) { m_renderQueue = queue; }

    // Values: a non-finite value is refused (error line, old value kept).
    void SetFloat(std::string_view name, float value);
    float GetFloat(std::string_view name) const; // 0 when unset
    void SetColor(std::string_view name, const Color& value);
    Color GetColor(std::string_view name) const; // opaque white when unset
    void SetVector(std::string_view name, const glm::vec4& value);
    glm::vec4 GetVector(std::string_view name) const; // zero when unset
    bool HasProperty(std::string_view name) const;

    /// Textures are Texture2D or RenderTexture objects (null clears the slot).
    void SetTexture(std::string_view name, std::shared_ptr<Object> texture);
    std::shared_ptr<Object> GetTexture(std::string_view name) const;
    std::shared_ptr<Texture2D> GetTexture2D(std::string_view name) const;
    std::shared_ptr<RenderTexture> GetRenderTexture(std::string_view name) const;
    void SetTextureOffset(std::string_view name, const glm::vec2& offset);
    glm::vec2 GetTextureOffset(std::string_view name) const; // (0, 0) when unset
    void SetTextureScale(std::string_view name, const glm::vec2& scale);
    glm::vec2 GetTextureScale(std::string_view name) const; // (1, 1) when unset

    std::shared_ptr<Object> MainTexture() const { return GetTexture(kMainTex); }
    void SetMainTexture(std::shared_ptr<Object> texture) { SetTexture(kMainTex, std::move(texture)); }
    Color GetMainColor() const { return GetColor(kColor); }
    void SetMainColor(const Color& c) { SetColor(kColor, c); }

    /// Scene data: {"shader": "Name", "renderQueue": n, "floats": {..}, "colors": {..},
    /// "vectors": {..}, "offsets": {..}, "scales": {..}}. Throws FieldError when malformed.
    static std::shared_ptr<Material> FromJson(const nlohmann::json& j);

private:
    struct TextureSlot {
        std::shared_ptr<Object> texture;
        glm::vec2 offset{0.0f};
        glm::vec2 scale{1.0f};
    };

    std::shared_ptr<Shader> m_shader;
    int m_renderQueue = -1;
    std::map<std::string, float, std::less<>> m_floats;
    std::map<std::string, Color, std::less<>> m_colors;
    std::map<std::string, glm::vec4, std::less<>> m_vectors;
    std::map<std::string, TextureSlot, std::less<>> m_textures;
};

using MaterialPtr = std::shared_ptr<Material>;

namespace fields {
template <>
struct Traits<MaterialPtr> {
    static constexpr FieldKind kind = FieldKind::Json;
    /// null for a JSON null, else Material::FromJson.
    static MaterialPtr Read(const nlohmann::json& j, FieldReader&);
    /// Copies share the material, as copies of an authored object do.
    static MaterialPtr Copy(const MaterialPtr& v, ObjectMapper&) { return v; }
};
} // namespace fields

} // namespace engine
