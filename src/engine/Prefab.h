#pragma once
// An object template: the JSON description of a scene object tree, as stored in scene files and asset
// bundles. Instantiating it builds live objects (see the scene code).

#include "engine/Object.h"

#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>

namespace engine {

class Prefab : public Object {
public:
    Prefab(std::string name, nlohmann::json document);
    ~Prefab() override;
    const nlohmann::json& Document() const { return *m_document; }

private:
    // Behind a pointer so that holders of templates need not parse the JSON header.
    std::unique_ptr<const nlohmann::json> m_document;
};

using PrefabPtr = std::shared_ptr<const Prefab>;

} // namespace engine
