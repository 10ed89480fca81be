#include "ApiDump.h"

#include "HostOptions.h"
#include "HostStartup.h"
#include "binding/State.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "script/LuaManager.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace hall {

namespace {

std::string TypeName(const binding::State& state, int tag) {
    switch (tag) {
    case binding::kTagNumber:
        return "number";
    case binding::kTagBoolean:
        return "boolean";
    case binding::kTagString:
        return "string";
    case binding::kTagTable:
        return "table";
    case binding::kTagFunction:
        return "function";
    default:
        break;
    }
    if (tag >= binding::kTagObjectBase) {
        if (const binding::ClassInfo* cls = state.FindClass(tag - binding::kTagObjectBase))
            return cls->qualified;
        if (const binding::EnumInfo* e = state.FindEnum(tag - binding::kTagObjectBase))
            return e->qualified;
        return "userdata";
    }
    return "any";
}

const char* KindName(binding::MemberSurface surface) {
    switch (surface) {
    case binding::MemberSurface::Function:
        return "function";
    case binding::MemberSurface::Constructor:
        return "constructor";
    case binding::MemberSurface::Property:
        return "property";
    case binding::MemberSurface::ReadOnlyProperty:
        return "readonly";
    case binding::MemberSurface::Constant:
        return "constant";
    }
    return "function";
}

nlohmann::json DescribeMember(const binding::State& state, const binding::MemberInfo& m) {
    nlohmann::json j{{"name", m.name}, {"kind", KindName(m.surface)}, {"static", m.isStatic}};
    if (m.surface == binding::MemberSurface::Function || m.surface == binding::MemberSurface::Constructor) {
        nlohmann::json overloads = nlohmann::json::array();
        for (const binding::OverloadInfo& o : m.overloads) {
            nlohmann::json params = nlohmann::json::array(), results = nlohmann::json::array();
            for (int tag : o.params)
                params.push_back(TypeName(state, tag));
            for (int tag : o.results)
                results.push_back(TypeName(state, tag));
            overloads.push_back(
                {{"params", params}, {"results", results}, {"min", o.minArgs}, {"max", o.maxArgs}});
        }
        j["overloads"] = overloads;
        return j;
    }
    j["type"] = TypeName(state, m.valueTag);
    if (m.surface == binding::MemberSurface::Constant) {
        switch (m.constant.type) {
        case binding::ConstantValue::Boolean:
            j["value"] = m.constant.boolean;
            break;
        case binding::ConstantValue::Number:
            j["value"] = m.constant.number;
            break;
        case binding::ConstantValue::Text:
            j["value"] = m.text;
            break;
        case binding::ConstantValue::Nil:
            j["value"] = nullptr;
            break;
        }
    }
    return j;
}

} // namespace

nlohmann::json DescribeScriptApi(const binding::State& state) {
    nlohmann::json classes = nlohmann::json::array();
    nlohmann::json modules = nlohmann::json::array();
    for (const binding::ClassInfo* cls : state.Classes()) {
        if (std::find(modules.begin(), modules.end(), cls->module) == modules.end())
            modules.push_back(cls->module);
        nlohmann::json members = nlohmann::json::array();
        for (const binding::MemberInfo& m : cls->members)
            members.push_back(DescribeMember(state, m));
        classes.push_back({{"module", cls->module},
                           {"name", cls->name},
                           {"qualified", cls->qualified},
                           {"base", cls->base ? nlohmann::json(cls->base->qualified) : nlohmann::json()},
                           {"component", cls->hooks.engineObject},
                           {"members", members}});
    }
    nlohmann::json enums = nlohmann::json::array();
    for (const binding::EnumInfo* e : state.Enums()) {
        nlohmann::json values = nlohmann::json::array();
        for (const auto& [name, value] : e->values)
            values.push_back({name, value});
        enums.push_back({{"qualified", e->qualified}, {"values", values}});
    }
    return {{"modules", modules}, {"classes", classes}, {"enums", enums}};
}

nlohmann::json DescribeHostScriptApi() {
    engine::Engine engine;
    engine::GameObject* host = engine.CreateGameObject("GameManager");
    auto* lua = host->AddComponent<LuaManager>(HostScriptModules());
    if (!lua->lua() || !lua->lua()->IsOpen())
        throw std::runtime_error("the Lua runtime did not open");
    nlohmann::json api = DescribeScriptApi(*lua->lua());
    engine.Shutdown();
    return api;
}

int WriteApiDump(const std::filesystem::path& file) {
    nlohmann::json api;
    try {
        api = DescribeHostScriptApi();
    } catch (const std::exception& e) {
        engine::log::Error(std::string("hallhost: --api-dump: ") + e.what());
        return kExitFailure;
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << api.dump(1) << "\n";
    out.close();
    if (!out) {
        engine::log::Error("hallhost: --api-dump: cannot write " + file.string());
        return kExitFailure;
    }
    return kExitClean;
}

} // namespace hall
