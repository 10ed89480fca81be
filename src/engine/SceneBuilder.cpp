/*
 * Builds trees of live objects from JSON documents and copies existing trees, both in two passes
 * while the lifecycle counter is raised. The first pass creates the objects and attaches their
 * components; the second sets the component fields, when references to objects anywhere in the
 * tree can be resolved. Then the counter drops and RefreshTree runs on the finished roots.
 * BuildContext holds the state of a document build (ids, roots, fields still to be set), and
 * CopyMapper does the like for a copy by pairing originals with their copies. Bad entries are
 * logged and skipped while the rest goes on.
 */
#include "engine/SceneBuilder.h"

#include "engine/ComponentRegistry.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Prefab.h"
#include "engine/SceneManager.h"

#include <unordered_map>

namespace engine {

using nlohmann::json;

// The two flag setters write the members directly, so a flag can be set on a half-built tree
// without running the logic of a public setter.
struct SceneBuilder::Access {
    static GameObject* NewObject(Engine& engine, std::string name, Scene* scene) {
        return engine.NewObject(std::move(name), scene, true);
    }
    static void SetActiveSelf(GameObject* go, bool active) { go->m_activeSelf = active; }
    static void SetEnabledFlag(Component* c, bool enabled) { c->m_enabled = enabled; }
    static Component* Attach(GameObject* go, std::unique_ptr<Component> c) {
        return go->Attach(std::move(c), false);
    }
    static int& Suspension(Engine& engine) { return engine.m_lifecycleSuspended; }
};

namespace {

using Access = SceneBuilder::Access;

/// Keeps Awake/OnEnable from running while a tree is half built (fields unset, children missing).
class LifecycleSuspension {
public:
    // A counter and not a flag, because builds may nest: when an inner one ends, the outer one
    // still holds the count above zero. The destructor lowers it on an exception as well.
    explicit LifecycleSuspension(int& counter) : m_counter(counter) { ++m_counter; }
    ~LifecycleSuspension() { --m_counter; }
    // A copy would lower the counter a second time without ever having raised it.
    LifecycleSuspension(const LifecycleSuspension&) = delete;
    LifecycleSuspension& operator=(const LifecycleSuspension&) = delete;

private:
    int& m_counter;
};

// The fields of one attached component, waiting for ApplyFields. The fields pointer leads into the
// source document, which must therefore outlive the build; nothing here is owned except the text
// for log lines.
struct PendingFields {
    Component* component;
    const ComponentType* type;
    const json* fields;
    std::string where;
};

/// A template document that also carries the templates of the file it came from, so that its own
/// template references still resolve when it is instantiated later.
json WithTemplates(const json& object, const json* templates) {
    if (!templates) {
        return object;
    }
    // Works on a full copy, so the resulting template does not depend on how long the source
    // document lives.
    json doc = object;
    // The file's templates go in first and the object's own overwrite them: file entries A and B
    // with an own B give the file's A and the object's B.
    json merged = *templates;
    if (auto it = object.find("templates"); it != object.end() && it->is_object()) {
        for (auto& [key, value] : it->items()) {
            merged[key] = value;
        }
    }
    doc["templates"] = std::move(merged);
    return doc;
}

// State of one document build, and the reader that fields use to resolve references. Whether
// templateRoot is set decides how paths are looked up: from that root for a template, otherwise
// from the list of scene roots. Both are filled in only after the objects exist, so references
// must not be resolved before then.
class BuildContext final : public FieldReader {
public:
    BuildContext(Engine& engine, std::string source, const json* templates)
        : m_engine(engine), m_source(std::move(source)), m_templates(templates) {}

    const std::string& Source() const { return m_source; }
    Engine& GetEngine() { return m_engine; }
    std::vector<GameObject*> roots;
    GameObject* templateRoot = nullptr;
    std::unordered_map<std::string, GameObject*> ids;
    std::vector<PendingFields> pending;

    // Tries the ids first, so an id wins over an object whose path has the same text. Otherwise
    // the path is cut at its first '/': "Canvas/Panel" gives "Canvas" and "Panel", and "Canvas"
    // alone gives an empty rest. Throws FieldError when nothing matches.
    GameObject* ResolveObject(const json& ref) override {
        if (!ref.is_object() || !ref.contains("ref") || !ref["ref"].is_string()) {
            throw FieldError("expected {\"ref\": \"<id or path>\"}, got " + ref.dump());
        }
        const std::string key = ref["ref"].get<std::string>();
        if (auto it = ids.find(key); it != ids.end()) {
            return it->second;
        }
        std::string_view path = key;
        std::string_view first = path.substr(0, path.find('/'));
        std::string_view rest =
            first.size() < path.size() ? path.substr(first.size() + 1) : std::string_view();
        if (templateRoot) {
            if (key == ".") {
                return templateRoot;
            }
            // Paths in a template are first taken as starting below the root; only when that fails
            // may the first segment be the root's own name.
            if (Transform* t = templateRoot->transform()->Find(path); t && !path.empty()) {
                return t->gameObject();
            }
            if (first == templateRoot->Name()) {
                if (Transform* t = templateRoot->transform()->Find(rest)) {
                    return t->gameObject();
                }
            }
        } else {
            // Roots may share a name, so a root without the rest of the path does not end the
            // search.
            for (GameObject* root : roots) {
                if (root->Name() == first) {
                    if (Transform* t = root->transform()->Find(rest)) {
                        return t->gameObject();
                    }
                }
            }
        }
        throw FieldError("no object \"" + key + "\" in " + m_source);
    }

    // Accepts an inline object or a name. A name is looked up in the cache, then among the
    // document's templates, then in the registry, so a document can replace a registry template of
    // the same name. Throws FieldError rather than returning null.
    PrefabPtr ResolveTemplate(const json& ref) override {
        if (!ref.is_object() || !ref.contains("template")) {
            throw FieldError("expected {\"template\": \"<name>\"}, got " + ref.dump());
        }
        const json& t = ref["template"];
        if (t.is_object()) {
            std::string name =
                t.contains("name") && t["name"].is_string() ? t["name"].get<std::string>() : "GameObject";
            // Inline templates are not cached; each read makes a new Prefab that carries the
            // surrounding templates with it.
            return std::make_shared<const Prefab>(std::move(name), WithTemplates(t, m_templates));
        }
        if (!t.is_string()) {
            throw FieldError("expected a template name or object, got " + t.dump());
        }
        const std::string name = t.get<std::string>();
        if (auto it = m_cache.find(name); it != m_cache.end()) {
            return it->second;
        }
        PrefabPtr found;
        if (m_templates && m_templates->contains(name)) {
            const json& doc = (*m_templates)[name];
            if (!doc.is_object()) {
                throw FieldError("template \"" + name + "\" is not an object");
            }
            found = std::make_shared<const Prefab>(name, WithTemplates(doc, m_templates));
        } else {
            found = m_engine.Registry().ResolveTemplate(name);
        }
        if (!found) {
            throw FieldError("unknown template \"" + name + "\"");
        }
        // From here on, fields naming the same template share one Prefab. Failed lookups throw
        // earlier and are not remembered.
        m_cache.emplace(name, found);
        return found;
    }

private:
    Engine& m_engine;
    std::string m_source;
    const json* m_templates;
    std::unordered_map<std::string, PrefabPtr> m_cache;
};

// Reads one value of the transform and passes it to the given setter. The value is parsed before
// the setter runs, so a malformed one leaves the target as it was; a missing key is skipped
// silently.
template <class V>
void ReadTransformValue(const json& transform, const char* key, BuildContext& ctx, const std::string& where,
                        void (Transform::*set)(const V&), Transform* target) {
    auto it = transform.find(key);
    if (it == transform.end()) {
        return;
    }
    try {
        (target->*set)(fields::Traits<V>::Read(*it, ctx));
    } catch (const FieldError& e) {
        log::Error(where + ": transform \"" + key + "\": " + e.what() + " (skipped)");
    }
}

// Returns a pointer into j, valid as long as j is. Null covers both a missing key, which is normal
// and silent, and a value of the wrong type, which is logged.
const json* ObjectArray(const json& j, const char* key, const std::string& where) {
    auto it = j.find(key);
    if (it == j.end()) {
        return nullptr;
    }
    if (!it->is_array()) {
        log::Error(where + ": \"" + key + "\" must be an array (skipped)");
        return nullptr;
    }
    return &*it;
}

// The entry's "name", or "GameObject" when it has none.
std::string ObjectName(const BuildContext& ctx, const json& j) {
    auto it = j.find("name");
    if (it == j.end()) {
        return "GameObject";
    }
    if (!it->is_string()) {
        log::Error(ctx.Source() + ": an object's \"name\" is not a text; using \"GameObject\"");
        return "GameObject";
    }
    return it->get<std::string>();
}

// "tag", "layer", "active" and "id"; a malformed one is skipped with an error line.
void ReadObjectProperties(BuildContext& ctx, const json& j, GameObject* go, const std::string& where) {
    if (auto it = j.find("tag"); it != j.end()) {
        if (it->is_string()) {
            go->SetTag(it->get<std::string>());
        } else {
            log::Error(where + ": \"tag\" must be a text (skipped)");
        }
    }
    if (auto it = j.find("layer"); it != j.end()) {
        // The range is tested on 64 bits before narrowing to int; otherwise 4294967296 could be
        // cut down to 0 and pass as a valid layer.
        if (it->is_number_integer() && it->get<std::int64_t>() >= 0 && it->get<std::int64_t>() < 32) {
            go->SetLayer(it->get<int>());
        } else {
            log::Error(where + ": \"layer\" must be an integer 0..31 (skipped)");
        }
    }
    if (auto it = j.find("active"); it != j.end()) {
        if (it->is_boolean()) {
            Access::SetActiveSelf(go, it->get<bool>());
        } else {
            log::Error(where + ": \"active\" must be true or false (skipped)");
        }
    }
    if (auto it = j.find("id"); it != j.end()) {
        if (!it->is_string()) {
            // Ids share one map for the whole document, so they must be unique across all its
            // objects and not just among siblings.
            log::Error(where + ": \"id\" must be a text (skipped)");
        } else if (!ctx.ids.emplace(it->get<std::string>(), go).second) {
            log::Error(where + ": duplicate id \"" + it->get<std::string>() +
                       "\" (the first object keeps it)");
        }
    }
}

void ReadTransform(BuildContext& ctx, const json& j, GameObject* go, const std::string& where) {
    auto it = j.find("transform");
    if (it == j.end()) {
        return;
    }
    if (!it->is_object()) {
        log::Error(where + ": \"transform\" must be an object (skipped)");
        return;
    }
    Transform* t = go->transform();
    // The order is fixed by these calls and not by the document. When both "rotation" and "euler"
    // are present, the euler angles are set last and win.
    ReadTransformValue<glm::vec3>(*it, "position", ctx, where, &Transform::SetLocalPosition, t);
    ReadTransformValue<glm::quat>(*it, "rotation", ctx, where, &Transform::SetLocalRotation, t);
    ReadTransformValue<glm::vec3>(*it, "euler", ctx, where, &Transform::SetLocalEulerAngles, t);
    ReadTransformValue<glm::vec3>(*it, "scale", ctx, where, &Transform::SetLocalScale, t);
}

// Creates and attaches the component of one "components" entry; its fields are read once every object
// of the document exists, since they may refer to any of them.
void AddComponent(BuildContext& ctx, const json& entry, GameObject* go, const std::string& where) {
    if (!entry.is_object() || !entry.contains("type") || !entry["type"].is_string()) {
        log::Error(where + ": a component entry needs a \"type\" text (skipped)");
        return;
    }
    const std::string type = entry["type"].get<std::string>();
    if (type == "Transform") {
        log::Warning(where + ": \"Transform\" is set through \"transform\", not as a component (ignored)");
        return;
    }
    Engine& engine = ctx.GetEngine();
    std::unique_ptr<Component> component = engine.Registry().Create(type, where + " (component skipped)");
    if (!component) {
        return;
    }
    // Set before attaching, so the component already has its final flag when it joins the object.
    if (auto en = entry.find("enabled"); en != entry.end()) {
        if (en->is_boolean()) {
            Access::SetEnabledFlag(component.get(), en->get<bool>());
        } else {
            log::Error(where + ": component \"" + type + "\": \"enabled\" must be true or false");
        }
    }
    Component* attached = Access::Attach(go, std::move(component));
    const json* fieldValues = nullptr;
    if (auto f = entry.find("fields"); f != entry.end()) {
        if (f->is_object()) {
            fieldValues = &*f;
        } else {
            log::Error(where + ": component \"" + type + "\": \"fields\" must be an object (skipped)");
        }
    }
    // Without a "fields" object the component keeps the values it was created with. The type is
    // looked up here once, and the log prefix is stored because the object's path is no longer at
    // hand when ApplyFields runs.
    if (attached && fieldValues) {
        ctx.pending.push_back(
            {attached, engine.Registry().Find(type), fieldValues, where + ": component \"" + type + "\""});
    }
}

// Creates one object and, by recursion, everything below it; parents come before children and
// siblings keep their array order. The path grows with the depth, so a Panel under Canvas is
// reported as "Canvas/Panel". Returns null only when the entry is not a JSON object.
GameObject* BuildObject(BuildContext& ctx, const json& j, Transform* parent, Scene* scene,
                        const std::string& parentPath) {
    if (!j.is_object()) {
        log::Error(ctx.Source() + ": an object entry is not a JSON object (skipped)");
        return nullptr;
    }
    const std::string name = ObjectName(ctx, j);
    const std::string path = parentPath.empty() ? name : parentPath + "/" + name;
    const std::string where = ctx.Source() + ": object \"" + path + "\"";
    GameObject* go = Access::NewObject(ctx.GetEngine(), name, scene);
    // Parenting comes before the transform is read, so the local values given by the document are
    // the last ones written.
    if (parent) {
        go->transform()->SetParent(parent, false);
    }
    ReadObjectProperties(ctx, j, go, where);
    ReadTransform(ctx, j, go, where);
    if (const json* components = ObjectArray(j, "components", where)) {
        for (const json& entry : *components) {
            AddComponent(ctx, entry, go, where);
        }
    }
    if (const json* children = ObjectArray(j, "children", where)) {
        // The result is ignored on purpose: a malformed child is logged inside the call and its
        // siblings are still built.
        for (const json& child : *children) {
            BuildObject(ctx, child, go->transform(), scene, path);
        }
    }
    return go;
}

// Second pass: runs once all objects of the document exist, with roots or templateRoot set,
// because the field readers call back into ctx to resolve references. The JSON library keeps
// object keys sorted, so fields are set in key order and not as written; no field may count on
// another that sorts after it.
void ApplyFields(BuildContext& ctx) {
    for (const PendingFields& p : ctx.pending) {
        for (const auto& [key, value] : p.fields->items()) {
            // A component without a known type has no fields to match, so each of its keys ends in
            // the warning.
            const FieldInfo* field = p.type ? p.type->FindField(key) : nullptr;
            if (!field) {
                log::Warning(p.where + ": unknown field \"" + key + "\" (ignored)");
                continue;
            }
            try {
                field->read(*p.component, value, ctx);
            } catch (const FieldError& e) {
                // A failure costs one field only. FieldError stands for a value that could not be
                // read or resolved; the second handler takes other standard exceptions raised
                // while the field is being set.
                log::Error(p.where + ": field \"" + key + "\": " + e.what() + " (skipped)");
            } catch (const std::exception& e) {
                log::Error(p.where + ": field \"" + key + "\": setting it failed: " + e.what());
            }
        }
    }
}

// Translates references during a copy. Anything not in the maps comes back unchanged, so a
// reference to an object outside the copied tree still points at that object, and null stays null.
class CopyMapper final : public ObjectMapper {
public:
    std::unordered_map<const GameObject*, GameObject*> objects;
    std::unordered_map<const Component*, Component*> components;
    GameObject* Map(GameObject* original) override {
        auto it = objects.find(original);
        return it == objects.end() ? original : it->second;
    }
    Component* Map(Component* original) override {
        auto it = components.find(original);
        return it == components.end() ? original : it->second;
    }
};

// An original component and its copy, kept until the whole tree exists and the fields can be
// copied.
struct CopyPair {
    const Component* from;
    Component* to;
    const ComponentType* type;
};

// Copies one object and its subtree without component fields, and records each copied object and
// component in mapper. Fields must wait, since they may refer to objects that this recursion has
// not reached yet.
GameObject* CopyObject(Engine& engine, const GameObject& src, Transform* parent, Scene* scene,
                       CopyMapper& mapper, std::vector<CopyPair>& pairs) {
    GameObject* go = Access::NewObject(engine, src.Name(), scene);
    if (parent) {
        go->transform()->SetParent(parent, false);
    }
    go->SetTag(src.Tag());
    go->SetLayer(src.Layer());
    Access::SetActiveSelf(go, src.ActiveSelf());
    go->transform()->SetLocalPosition(src.transform()->LocalPosition());
    go->transform()->SetLocalRotation(src.transform()->LocalRotation());
    go->transform()->SetLocalScale(src.transform()->LocalScale());
    mapper.objects[&src] = go;
    // The transform is entered by hand because the loop below skips it: the new object already has
    // one.
    mapper.components[src.transform()] = go->transform();
    for (Component* c : src.Components()) {
        if (c == src.transform() || c->IsDestroyPending()) {
            continue;
        }
        // typeid on the dereferenced pointer gives the dynamic type, so the registry is asked for
        // the concrete component class and not for the base.
        const ComponentType* type = engine.Registry().Find(std::type_index(typeid(*c)));
        if (!type) {
            log::Error("Instantiate: \"" + src.transform()->Path() + "\": component " + c->TypeName() +
                       " is not registered and cannot be copied (skipped)");
            continue;
        }
        std::unique_ptr<Component> copy = engine.Registry().Create(type->name, "Instantiate");
        if (!copy) {
            continue;
        }
        copy->SetEnabled(c->Enabled());
        Component* attached = Access::Attach(go, std::move(copy));
        if (attached) {
            mapper.components[c] = attached;
            pairs.push_back({c, attached, type});
        }
    }
    for (Transform* child : src.transform()->Children()) {
        CopyObject(engine, *child->gameObject(), go->transform(), scene, mapper, pairs);
    }
    return go;
}

} // namespace

// Builds the roots in array order. A "templates" value that is not an object counts as absent, and
// without an "objects" array the result is empty.
std::vector<GameObject*> SceneBuilder::BuildScene(Engine& engine, Scene& scene, const json& document,
                                                  const std::string& source) {
    const json* templates = nullptr;
    if (auto it = document.find("templates"); it != document.end() && it->is_object()) {
        templates = &*it;
    }
    BuildContext ctx(engine, source, templates);
    {
        // The inner scope matters: the counter has to be down again before RefreshTree is called
        // for the roots.
        LifecycleSuspension suspend(Access::Suspension(engine));
        if (auto it = document.find("objects"); it != document.end() && it->is_array()) {
            for (const json& object : *it) {
                if (GameObject* go = BuildObject(ctx, object, nullptr, &scene, "")) {
                    ctx.roots.push_back(go);
                }
            }
        }
        ApplyFields(ctx);
    }
    // Starts only when all roots are complete with their fields, so a component woken in the first
    // root can already rely on the later ones.
    for (GameObject* root : ctx.roots) {
        engine.RefreshTree(root);
    }
    return ctx.roots;
}

// Returns null for a template that is not an object document or for a parent that is being
// destroyed. Both are checked before anything is created, so a refusal leaves no objects behind.
GameObject* SceneBuilder::Instantiate(Engine& engine, const Prefab& prefab, Transform* parent) {
    const json& doc = prefab.Document();
    if (!doc.is_object()) {
        log::Error("Instantiate: template \"" + prefab.Name() + "\" is not an object document");
        return nullptr;
    }
    if (parent && parent->gameObject()->IsDestroyPending()) {
        log::Error("Instantiate: the parent of template \"" + prefab.Name() + "\" is being destroyed");
        return nullptr;
    }
    const json* templates = nullptr;
    if (auto it = doc.find("templates"); it != doc.end() && it->is_object()) {
        templates = &*it;
    }
    BuildContext ctx(engine, "template \"" + prefab.Name() + "\"", templates);
    GameObject* root = nullptr;
    {
        LifecycleSuspension suspend(Access::Suspension(engine));
        // The document is known to be an object here, so BuildObject does not return null; the
        // lines below rely on that.
        root = BuildObject(ctx, doc, parent, &engine.Scenes().GetActiveScene(), "");
        // Must precede ApplyFields. Otherwise ResolveObject would search ctx.roots, which stays
        // empty for a template, and each path reference would fail.
        ctx.templateRoot = root;
        ApplyFields(ctx);
        // Renaming waits until the fields are set, because reference paths may begin with the
        // root's name from the document. A template named "Coin" becomes "Coin(Clone)"; with an
        // empty template name the document's own name is used.
        root->SetName((prefab.Name().empty() ? root->Name() : prefab.Name()) + "(Clone)");
    }
    engine.RefreshTree(root);
    return root;
}

// Copies the tree first and the component fields second. Returns null, with nothing created, when
// the original is being destroyed or belongs to a different engine.
GameObject* SceneBuilder::Copy(Engine& engine, const GameObject& original, Transform* parent) {
    if (original.IsDestroyPending() || &original.engine() != &engine) {
        log::Error("Instantiate: \"" + original.Name() +
                   "\" is being destroyed or belongs to another engine");
        return nullptr;
    }
    CopyMapper mapper;
    std::vector<CopyPair> pairs;
    GameObject* root = nullptr;
    {
        LifecycleSuspension suspend(Access::Suspension(engine));
        root = CopyObject(engine, original, parent, &engine.Scenes().GetActiveScene(), mapper, pairs);
        if (!parent) {
            // Without a parent the copy stands where the original stands in the world.
            root->transform()->SetLocalPosition(original.transform()->Position());
            root->transform()->SetLocalRotation(original.transform()->Rotation());
        }
        // The mapper is complete by now, so a field that points from one copied object to another
        // gets the copy, whichever of the two was created first. A field that throws is logged and
        // the others are still copied.
        for (const CopyPair& p : pairs) {
            for (const FieldInfo& field : p.type->fields) {
                try {
                    field.copy(*p.from, *p.to, mapper);
                } catch (const std::exception& e) {
                    log::Error("Instantiate: \"" + original.Name() + "\": copying field \"" + field.name +
                               "\" of " + p.type->name + " failed: " + e.what());
                }
            }
        }
        root->SetName(original.Name() + "(Clone)");
    }
    engine.RefreshTree(root);
    return root;
}

GameObject* Engine::Instantiate(const Prefab& prefab, Transform* parent) {
    return SceneBuilder::Instantiate(*this, prefab, parent);
}

GameObject* Engine::Instantiate(const GameObject& original, Transform* parent) {
    return SceneBuilder::Copy(*this, original, parent);
}

} // namespace engine
