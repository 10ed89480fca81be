#pragma once
// The registry of component types: type name -> factory and fields. Scene files and templates create
// components by type name and set their fields from JSON; Instantiate(GameObject) copies components
// field by field. Other libraries register their types from an explicit function, for example
//
//   void RegisterCoreComponents(engine::ComponentRegistry& registry) {
//       registry.Register<GlobalGenerator>("GlobalGenerator").Field("sdk", &GlobalGenerator::sdk);
//   }
//
// which the application calls once after creating the engine. (No static-initialiser registration:
// the linker drops unreferenced objects of static libraries.)
//
// Field types: bool, integers and enums, float, double, std::string, glm::vec2/3/4, glm::quat, Color,
// nlohmann::json (taken as it is), Handle<GameObject>, Handle<T> for a component type T (the component
// of that type on the referenced object), PrefabPtr (a template), and std::vector of any of these.

#include "engine/Color.h"
#include "engine/Component.h"
#include "engine/FieldTypes.h"
#include "engine/GameObject.h"
#include "engine/Object.h"
#include "engine/Prefab.h"

#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace engine {

namespace fields {

template <class V>
struct Traits<V, std::enable_if_t<std::is_same_v<V, bool>>> {
    static constexpr FieldKind kind = FieldKind::Bool;
    static V Read(const nlohmann::json& j, FieldReader&) {
        if (!j.is_boolean()) {
            throw FieldError("expected true or false, got " + j.dump());
        }
        return j.get<bool>();
    }
    static V Copy(const V& v, ObjectMapper&) { return v; }
};

template <class V>
struct Traits<V, std::enable_if_t<(std::is_integral_v<V> && !std::is_same_v<V, bool>) || std::is_enum_v<V>>> {
    static constexpr FieldKind kind = FieldKind::Int;
    static V Read(const nlohmann::json& j, FieldReader&) {
        using Int = typename std::conditional_t<std::is_enum_v<V>, std::underlying_type<V>,
                                                std::type_identity<V>>::type;
        if (j.is_number_integer()) {
            if constexpr (std::is_signed_v<Int>) {
                std::int64_t value = j.get<std::int64_t>();
                if (j.is_number_unsigned() && j.get<std::uint64_t>() > std::uint64_t(INT64_MAX)) {
                    throw FieldError("integer out of range: " + j.dump());
                }
                if (value < std::int64_t(std::numeric_limits<Int>::min()) ||
                    value > std::int64_t(std::numeric_limits<Int>::max())) {
                    throw FieldError("integer out of range: " + j.dump());
                }
                return static_cast<V>(static_cast<Int>(value));
            } else {
                if (!j.is_number_unsigned() || j.get<std::uint64_t>() > std::numeric_limits<Int>::max()) {
                    throw FieldError("integer out of range: " + j.dump());
                }
                return static_cast<V>(static_cast<Int>(j.get<std::uint64_t>()));
            }
        }
        throw FieldError("expected an integer, got " + j.dump());
    }
    static V Copy(const V& v, ObjectMapper&) { return v; }
};

template <class V>
struct Traits<V, std::enable_if_t<std::is_floating_point_v<V>>> {
    static constexpr FieldKind kind = FieldKind::Float;
    static V Read(const nlohmann::json& j, FieldReader&) {
        if (!j.is_number()) {
            throw FieldError("expected a number, got " + j.dump());
        }
        double value = j.get<double>();
        if (!std::isfinite(static_cast<V>(value))) {
            throw FieldError("number out of range: " + j.dump());
        }
        return static_cast<V>(value);
    }
    static V Copy(const V& v, ObjectMapper&) { return v; }
};

template <>
struct Traits<std::string> {
    static constexpr FieldKind kind = FieldKind::Text;
    static std::string Read(const nlohmann::json& j, FieldReader&) {
        if (!j.is_string()) {
            throw FieldError("expected a text, got " + j.dump());
        }
        return j.get<std::string>();
    }
    static std::string Copy(const std::string& v, ObjectMapper&) { return v; }
};

template <>
struct Traits<nlohmann::json> {
    static constexpr FieldKind kind = FieldKind::Json;
    static nlohmann::json Read(const nlohmann::json& j, FieldReader&) { return j; }
    static nlohmann::json Copy(const nlohmann::json& v, ObjectMapper&) { return v; }
};

/// Reads [x, y, ...] or {"x":..,"y":..,...} with exactly n finite numbers.
void ReadFloats(const nlohmann::json& j, float* out, int n, const char* names);

template <glm::length_t N>
struct Traits<glm::vec<N, float, glm::defaultp>> {
    using V = glm::vec<N, float, glm::defaultp>;
    static constexpr FieldKind kind = N == 2   ? FieldKind::Vector2
                                      : N == 3 ? FieldKind::Vector3
                                               : FieldKind::Vector4;
    static V Read(const nlohmann::json& j, FieldReader&) {
        V v(0.0f);
        ReadFloats(j, &v[0], N, "xyzw");
        return v;
    }
    static V Copy(const V& v, ObjectMapper&) { return v; }
};

/// [x, y, z, w] or {"x":..,"y":..,"z":..,"w":..} or {"euler": [degrees x, y, z]}; normalised.
glm::quat ReadQuaternion(const nlohmann::json& j);

template <>
struct Traits<glm::quat> {
    static constexpr FieldKind kind = FieldKind::Quaternion;
    static glm::quat Read(const nlohmann::json& j, FieldReader&) { return ReadQuaternion(j); }
    static glm::quat Copy(const glm::quat& v, ObjectMapper&) { return v; }
};

/// [r, g, b] or [r, g, b, a] in 0..1, or "#RRGGBB" / "#RRGGBBAA".
Color ReadColor(const nlohmann::json& j);

template <>
struct Traits<Color> {
    static constexpr FieldKind kind = FieldKind::Colour;
    static Color Read(const nlohmann::json& j, FieldReader&) { return ReadColor(j); }
    static Color Copy(const Color& v, ObjectMapper&) { return v; }
};

template <class T>
struct Traits<Handle<T>> {
    static_assert(std::is_same_v<T, GameObject> || std::is_base_of_v<Component, T>,
                  "object references are to scene objects or components");
    static constexpr FieldKind kind =
        std::is_same_v<T, GameObject> ? FieldKind::ObjectRef : FieldKind::ComponentRef;
    static Handle<T> Read(const nlohmann::json& j, FieldReader& reader) {
        if (j.is_null()) {
            return {};
        }
        GameObject* target = reader.ResolveObject(j);
        if constexpr (std::is_same_v<T, GameObject>) {
            return Handle<T>(target);
        } else {
            T* component = target ? target->GetComponent<T>() : nullptr;
            if (!component) {
                throw FieldError("the referenced object \"" + (target ? target->Name() : std::string()) +
                                 "\" has no component of the field's type");
            }
            return Handle<T>(component);
        }
    }
    static Handle<T> Copy(const Handle<T>& v, ObjectMapper& mapper) {
        if constexpr (std::is_same_v<T, GameObject>) {
            return Handle<T>(mapper.Map(v.Get()));
        } else {
            return Handle<T>(static_cast<T*>(mapper.Map(static_cast<Component*>(v.Get()))));
        }
    }
};

template <>
struct Traits<PrefabPtr> {
    static constexpr FieldKind kind = FieldKind::TemplateRef;
    static PrefabPtr Read(const nlohmann::json& j, FieldReader& reader) {
        return j.is_null() ? nullptr : reader.ResolveTemplate(j);
    }
    static PrefabPtr Copy(const PrefabPtr& v, ObjectMapper&) { return v; }
};

template <class E>
struct Traits<std::vector<E>> {
    static constexpr FieldKind kind = FieldKind::Array;
    static constexpr FieldKind elementKind = Traits<E>::kind;
    static std::vector<E> Read(const nlohmann::json& j, FieldReader& reader) {
        if (!j.is_array()) {
            throw FieldError("expected an array, got " + j.dump());
        }
        std::vector<E> out;
        out.reserve(j.size());
        for (std::size_t i = 0; i < j.size(); ++i) {
            try {
                out.push_back(Traits<E>::Read(j[i], reader));
            } catch (const FieldError& e) {
                throw FieldError("element " + std::to_string(i) + ": " + e.what());
            }
        }
        return out;
    }
    static std::vector<E> Copy(const std::vector<E>& v, ObjectMapper& mapper) {
        std::vector<E> out;
        out.reserve(v.size());
        for (const E& e : v) {
            out.push_back(Traits<E>::Copy(e, mapper));
        }
        return out;
    }
};

} // namespace fields

/// One settable field of a component type.
struct FieldInfo {
    std::string name;
    FieldKind kind;
    FieldKind elementKind; // for arrays; equals kind otherwise
    std::function<void(Component&, const nlohmann::json&, FieldReader&)> read;
    std::function<void(const Component& from, Component& to, ObjectMapper&)> copy;
};

/// A registered component type.
struct ComponentType {
    std::string name;
    std::type_index type = typeid(void);
    std::function<std::unique_ptr<Component>()> create;
    std::vector<FieldInfo> fields;
    const FieldInfo* FindField(std::string_view fieldName) const;
};

/// Adds fields to a type being registered; returned by ComponentRegistry::Register.
template <class T>
class ComponentTypeBuilder {
public:
    explicit ComponentTypeBuilder(ComponentType& type) : m_type(type) {}

    /// A data member set directly.
    template <class V, class Owner>
    ComponentTypeBuilder& Field(std::string name, V Owner::*member) {
        static_assert(std::is_base_of_v<Owner, T>);
        using Tr = fields::Traits<V>;
        Add(
            std::move(name), Tr::kind, ElementKind<V>(),
            [member](Component& c, const nlohmann::json& j, FieldReader& r) {
                static_cast<T&>(c).*member = Tr::Read(j, r);
            },
            [member](const Component& from, Component& to, ObjectMapper& m) {
                static_cast<T&>(to).*member = Tr::Copy(static_cast<const T&>(from).*member, m);
            });
        return *this;
    }

    /// A value behind a getter and a setter (for fields whose change has effects).
    template <class V, class Get, class Set>
    ComponentTypeBuilder& Property(std::string name, Get get, Set set) {
        using Tr = fields::Traits<V>;
        Add(
            std::move(name), Tr::kind, ElementKind<V>(),
            [set](Component& c, const nlohmann::json& j, FieldReader& r) {
                std::invoke(set, static_cast<T&>(c), Tr::Read(j, r));
            },
            [get, set](const Component& from, Component& to, ObjectMapper& m) {
                std::invoke(set, static_cast<T&>(to),
                            Tr::Copy(V(std::invoke(get, static_cast<const T&>(from))), m));
            });
        return *this;
    }

private:
    template <class V>
    static FieldKind ElementKind() {
        if constexpr (fields::Traits<V>::kind == FieldKind::Array) {
            return fields::Traits<V>::elementKind;
        } else {
            return fields::Traits<V>::kind;
        }
    }
    void Add(std::string name, FieldKind kind, FieldKind elementKind,
             std::function<void(Component&, const nlohmann::json&, FieldReader&)> read,
             std::function<void(const Component&, Component&, ObjectMapper&)> copy) {
        std::erase_if(m_type.fields, [&](const FieldInfo& f) { return f.name == name; });
        m_type.fields.push_back({std::move(name), kind, elementKind, std::move(read), std::move(copy)});
    }
    ComponentType& m_type;
};

class ComponentRegistry {
public:
    ComponentRegistry() = default;
    ComponentRegistry(const ComponentRegistry&) = delete;
    ComponentRegistry& operator=(const ComponentRegistry&) = delete;

    /// Registers (or re-registers, replacing the entry) a default-constructible component type.
    template <class T>
    ComponentTypeBuilder<T> Register(std::string name) {
        return Register<T>(std::move(name), [] { return std::make_unique<T>(); });
    }
    template <class T>
    ComponentTypeBuilder<T> Register(std::string name, std::function<std::unique_ptr<T>()> factory) {
        static_assert(std::is_base_of_v<Component, T>);
        ComponentType& type =
            Add(std::move(name), typeid(T), [factory] { return std::unique_ptr<Component>(factory()); });
        return ComponentTypeBuilder<T>(type);
    }

    const ComponentType* Find(std::string_view name) const;
    const ComponentType* Find(std::type_index type) const;
    template <class T>
    const ComponentType* Find() const {
        return Find(std::type_index(typeid(T)));
    }
    /// A new component of the named type, or null when the name is unknown or the factory failed
    /// (both logged with the given context, e.g. the file and object).
    std::unique_ptr<Component> Create(std::string_view name, std::string_view context = {}) const;
    std::vector<std::string> Names() const;

    /// Looks up templates that a file names but does not hold (the asset bundles provide them).
    void SetTemplateResolver(std::function<PrefabPtr(std::string_view name)> resolver);
    PrefabPtr ResolveTemplate(std::string_view name) const;

private:
    ComponentType& Add(std::string name, std::type_index type,
                       std::function<std::unique_ptr<Component>()> create);

    std::deque<ComponentType> m_types; // stable addresses for builders and lookups
    std::unordered_map<std::string, std::size_t> m_byName;
    std::unordered_map<std::type_index, std::size_t> m_byType;
    std::function<PrefabPtr(std::string_view)> m_templateResolver;
};

} // namespace engine
