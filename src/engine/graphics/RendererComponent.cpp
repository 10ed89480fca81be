/*
 * Manages a renderer's material slots and makes private copies only when they are asked for. The
 * materials and their ownership flags sit in two parallel vectors that must stay the same length.
 * The shared setters mark slots as not owned; material() and materials() fill such slots, and null
 * ones, with a copy or a new Material and mark them owned, so later calls return the same objects.
 */
#include "engine/graphics/RendererComponent.h"

namespace engine {

void RendererComponent::SetSharedMaterials(std::vector<MaterialPtr> materials) {
    m_materials = std::move(materials);
    m_owned.assign(m_materials.size(), false);
}

void RendererComponent::SetSharedMaterial(MaterialPtr material) {
    if (m_materials.empty()) {
        m_materials.push_back(std::move(material));
        m_owned.assign(1, false);
    } else {
        m_materials[0] = std::move(material);
        m_owned[0] = false;
    }
}

MaterialPtr RendererComponent::material() {
    if (m_materials.empty()) {
        m_materials.push_back(nullptr);
        m_owned.assign(1, false);
    }
    if (!m_owned[0] || !m_materials[0]) {
        m_materials[0] =
            m_materials[0] ? std::make_shared<Material>(*m_materials[0]) : std::make_shared<Material>();
        m_owned[0] = true;
    }
    return m_materials[0];
}

void RendererComponent::SetMaterial(MaterialPtr material) {
    SetSharedMaterial(std::move(material));
    // Slot 0 exists after the call above. A null is left unowned, and material() would then put a
    // default one there.
    m_owned[0] = m_materials[0] != nullptr;
}

std::vector<MaterialPtr> RendererComponent::materials() {
    for (std::size_t i = 0; i < m_materials.size(); ++i) {
        if (!m_owned[i] || !m_materials[i]) {
            m_materials[i] =
                m_materials[i] ? std::make_shared<Material>(*m_materials[i]) : std::make_shared<Material>();
            m_owned[i] = true;
        }
    }
    return m_materials;
}

void RendererComponent::SetMaterials(std::vector<MaterialPtr> materials) {
    m_materials = std::move(materials);
    m_owned.assign(m_materials.size(), true);
    for (std::size_t i = 0; i < m_materials.size(); ++i) {
        m_owned[i] = m_materials[i] != nullptr;
    }
}

} // namespace engine
