#pragma once
// System.Type: a registered class as a value ("Engine.BoxCollider"), made by typeof(Class) or
// System.Type.GetType(name). Engine lookups by type (GetComponent, AddComponent, Resources.Load) go
// by its short name, which is the component registry's and the asset kind's name.

#include <string>

namespace hall::enginetypes {

struct ScriptType {
    std::string name;     ///< "BoxCollider"
    std::string fullName; ///< "Engine.BoxCollider"

    static ScriptType Named(std::string fullName) {
        const std::size_t dot = fullName.rfind('.');
        std::string shortName = dot == std::string::npos ? fullName : fullName.substr(dot + 1);
        return {std::move(shortName), std::move(fullName)};
    }
};

} // namespace hall::enginetypes
