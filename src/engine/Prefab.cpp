/*
 * Moves the JSON document into constant heap storage and names the object through its base.
 */
#include "engine/Prefab.h"

#include <nlohmann/json.hpp>

namespace engine {

Prefab::Prefab(std::string name, nlohmann::json document)
    : m_document(std::make_unique<const nlohmann::json>(std::move(document))) {
    SetName(std::move(name));
}

Prefab::~Prefab() = default;

} // namespace engine
