#pragma once
// Names of the 32 object layers. Layers 0, 1, 2, 4 and 5 carry the engine's built-in names; a host
// may name the others. A mask has bit n set for layer n.

#include <string>
#include <string_view>

namespace engine {

inline constexpr int kLayerCount = 32;

/// The layer of a name, or -1 when no layer has it.
int NameToLayer(std::string_view name);
/// The name of a layer; empty for an unnamed one or a number outside 0..31.
std::string LayerToName(int layer);
/// Names a layer (an empty name clears it). False for a number outside 0..31 or a built-in layer.
bool SetLayerName(int layer, std::string name);
/// Only the built-in names again.
void ResetLayerNames();

} // namespace engine
