#pragma once
// Renderer components: what draws an object, with which materials, in which sorting layer and order
// (scripts know the base as Engine.Renderer; the frame drawer of engine/render is another class).
// sharedMaterials are shared with whoever else holds them; material()/materials() give this renderer
// its own copies, made on first use and released with the renderer (or when replaced).

#include "engine/Component.h"
#include "engine/graphics/Material.h"

#include <string>
#include <vector>

namespace engine {

class RendererComponent : public Component {
public:
    std::string sortingLayerName = "Default";
    int sortingOrder = 0;

    const std::vector<MaterialPtr>& SharedMaterials() const { return m_materials; }
    void SetSharedMaterials(std::vector<MaterialPtr> materials);
    /// The first material (null when none).
    MaterialPtr SharedMaterial() const { return m_materials.empty() ? nullptr : m_materials[0]; }
    void SetSharedMaterial(MaterialPtr material);

    /// The renderer's own copy of its first material (a new default material when it has none).
    MaterialPtr material();
    /// Sets the first material as this renderer's own (not copied again by material()).
    void SetMaterial(MaterialPtr material);
    /// Own copies of every material.
    std::vector<MaterialPtr> materials();
    void SetMaterials(std::vector<MaterialPtr> materials);
    /// Whether slot i holds a copy made for (or given to) this renderer.
    bool OwnsMaterial(std::size_t index) const { return index < m_owned.size() && m_owned[index]; }

    /// Drawn at all: enabled on an active object.
    bool Visible() const { return IsActiveAndEnabled(); }

protected:
    bool ReceivesFrameCalls() const override { return false; }

private:
    std::vector<MaterialPtr> m_materials;
    std::vector<bool> m_owned;
};

class MeshRenderer final : public RendererComponent {};

} // namespace engine
