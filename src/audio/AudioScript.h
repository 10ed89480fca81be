#pragma once
// Script registration of the audio classes: LuaFramework.MusicManager and Engine.AudioSource /
// Engine.AudioListener (the clip class comes with the asset types).

namespace binding {
class State;
}

namespace hall {

/// The one opener the application lists for this library.
void OpenMusicManager(binding::State& state);

} // namespace hall
