#pragma once
// Shaders by name, and the global shader values that every material sees (process-wide, like the
// other engine settings). Headless nothing compiles a shader: the name and the values are the state
// that a renderer or a test reads.

#include "engine/Color.h"
#include "engine/Object.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class Shader : public Object {
public:
    /// Geometry queue, the default of every shader.
    static constexpr int kDefaultRenderQueue = 2000;

    explicit Shader(std::string name, int renderQueue = kDefaultRenderQueue);

    /// The one shader of that name (made on first use; the same object afterwards). Empty name: null.
    static std::shared_ptr<Shader> Find(std::string_view name);

    int RenderQueue() const { return m_renderQueue; }

    // Global values. Non-finite values are refused (error line, old value kept).
    static void SetGlobalFloat(std::string_view name, float value);
    static void SetGlobalVector(std::string_view name, const glm::vec4& value);
    static void SetGlobalColor(std::string_view name, const Color& value);
    static void SetGlobalMatrix(std::string_view name, const glm::mat4& value);
    static void SetGlobalTexture(std::string_view name, std::shared_ptr<Object> texture);
    static std::optional<float> GetGlobalFloat(std::string_view name);
    static std::optional<glm::vec4> GetGlobalVector(std::string_view name);
    static std::optional<glm::mat4> GetGlobalMatrix(std::string_view name);
    static std::shared_ptr<Object> GetGlobalTexture(std::string_view name);
    /// How many times the global of that name was written (any kind); 0 when never.
    static std::uint64_t GlobalWriteCount(std::string_view name);
    /// Forgets every global value (tests, a new session).
    static void ResetGlobals();

private:
    int m_renderQueue;
};

} // namespace engine
