/*
 * Keeps one process-wide table of layer names behind a mutex. Lookups return copies or indices,
 * never references into the table, so a caller holds nothing that a later rename could change.
 */
#include "engine/Layers.h"

#include <array>
#include <mutex>

namespace engine {

namespace {

struct LayerNames {
    std::mutex mutex;
    std::array<std::string, kLayerCount> names;
};

// Must list the same indices that SetBuiltIns fills; 3 is in neither, so a host may name it.
bool IsBuiltIn(int layer) {
    return layer == 0 || layer == 1 || layer == 2 || layer == 4 || layer == 5;
}

void SetBuiltIns(std::array<std::string, kLayerCount>& names) {
    names.fill({});
    names[0] = "Default";
    names[1] = "TransparentFX";
    names[2] = "Ignore Raycast";
    names[4] = "Water";
    names[5] = "UI";
}

LayerNames& Names() {
    // Allocated once and never freed, so the table stays usable while other statics are being
    // destroyed at exit.
    static LayerNames* names = [] {
        auto* n = new LayerNames;
        SetBuiltIns(n->names);
        return n;
    }();
    return *names;
}

} // namespace

int NameToLayer(std::string_view name) {
    // Unnamed slots hold empty strings, so an empty name would otherwise match the first of them.
    if (name.empty())
        return -1;
    LayerNames& n = Names();
    std::lock_guard lock(n.mutex);
    for (int i = 0; i < kLayerCount; ++i)
        if (n.names[static_cast<std::size_t>(i)] == name)
            return i;
    return -1;
}

std::string LayerToName(int layer) {
    if (layer < 0 || layer >= kLayerCount)
        return {};
    LayerNames& n = Names();
    std::lock_guard lock(n.mutex);
    return n.names[static_cast<std::size_t>(layer)];
}

bool SetLayerName(int layer, std::string name) {
    if (layer < 0 || layer >= kLayerCount || IsBuiltIn(layer))
        return false;
    LayerNames& n = Names();
    std::lock_guard lock(n.mutex);
    n.names[static_cast<std::size_t>(layer)] = std::move(name);
    return true;
}

void ResetLayerNames() {
    LayerNames& n = Names();
    std::lock_guard lock(n.mutex);
    SetBuiltIns(n.names);
}

} // namespace engine
