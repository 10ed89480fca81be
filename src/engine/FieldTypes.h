#pragma once
// What a header needs to make its own type a component field: the fields::Traits template to
// specialise and the reader and mapper its Read and Copy take (see ComponentRegistry.h). Only the
// JSON declarations come with it; define the specialisation's Read out of line where it looks into
// the value.

#include "engine/Prefab.h"

#include <nlohmann/json_fwd.hpp>
#include <stdexcept>

namespace engine {

class Component;
class GameObject;

/// A field value of the wrong shape or an unresolvable reference; the loader logs it with the file,
/// object, component and field, and leaves the field as it was.
class FieldError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Resolves references while fields are read from a scene file or template.
class FieldReader {
public:
    virtual ~FieldReader() = default;
    /// {"ref": "<id or path>"} -> the object of the same file; throws FieldError when absent.
    virtual GameObject* ResolveObject(const nlohmann::json& ref) = 0;
    /// {"template": "<name>"} or {"template": {object}} -> the template; throws FieldError when absent.
    virtual PrefabPtr ResolveTemplate(const nlohmann::json& ref) = 0;
};

/// While a live tree is copied: an original inside the copied tree maps to its copy, others to themselves.
class ObjectMapper {
public:
    virtual ~ObjectMapper() = default;
    virtual GameObject* Map(GameObject* original) = 0;
    virtual Component* Map(Component* original) = 0;
};

enum class FieldKind {
    Bool,
    Int,
    Float,
    Text,
    Vector2,
    Vector3,
    Vector4,
    Quaternion,
    Colour,
    Json,
    ObjectRef,
    ComponentRef,
    TemplateRef,
    Array
};

namespace fields {

template <class V, class = void>
struct Traits; // no specialisation: the type cannot be a field

} // namespace fields

} // namespace engine
