#pragma once
// An object template: the JSON description of a scene object tree, as stored in scene files and asset
// bundles. Instantiating it builds live objects (see the scene code).

#include "engine/Object.h"

#include <nlohmann/json.hpp>
#include <string>

namespace engine {

class Prefab : public Object {
public:
    Prefab(std::string name, nlohmann::json document) : m_document(std::move(document)) {
        SetName(std::move(name));
    }
    const nlohmann::json& Document() const { return m_document; }

private:
    nlohmann::json m_document;
};

} // namespace engine
