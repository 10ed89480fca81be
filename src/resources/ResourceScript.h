#pragma once
// Script registration of the bundle manager and of the asset classes its receivers hand to scripts,
// of the panel manager and of the scene-loading name.

namespace binding {
class State;
}

namespace hall {

/// Registers LuaFramework.ResourceManager (Manager must be registered first) and, before it, the asset
/// classes of OpenAssetTypes. The one opener the application lists for this library.
void OpenResourceManager(binding::State& state);

/// The asset classes scripts receive from loads: Engine.Object with Engine.Prefab, Engine.Texture2D,
/// Engine.Sprite, Engine.TextAsset, Engine.AudioClip and Engine.AssetBundleManifest. A class that an
/// earlier module already registered is left as it is, so the engine's own registration wins when it
/// runs first.
void OpenAssetTypes(binding::State& state);

/// LuaFramework.PanelManager (Manager must be registered first).
void OpenPanelManager(binding::State& state);

/// GameFramework.GlobeScen with its constructor and the static LoadName.
void OpenGlobeScen(binding::State& state);

} // namespace hall
