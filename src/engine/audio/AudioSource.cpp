/*
 * Plays clips through the voices of a mixer that belongs to the current audio system. Each source
 * has one main voice, restarted by Play, and a list of one-shot voices that overlap freely. The
 * source keeps its own settings and pushes them to its voices after each change, so they also hold
 * for voices started later. It refers to the system weakly: when that system is gone, its voices
 * count as ended and calls on them do nothing. A set of sources that have played lets a clip be
 * stopped wherever it is in use.
 */
#include "engine/audio/AudioSource.h"

#include "engine/Application.h"
#include "engine/ComponentRegistry.h"
#include "engine/Log.h"
#include "engine/SafePath.h"
#include "engine/audio/AudioSystem.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <set>

namespace engine {

namespace {

// Every source with voices, so that a clip can be stopped wherever it plays. Main thread only.
std::set<AudioSource*>& LiveSources() {
    static std::set<AudioSource*> sources;
    return sources;
}

// Needed before std::clamp, which would let NaN through unchanged.
float Finite(float v, float fallback) {
    return std::isfinite(v) ? v : fallback;
}

} // namespace

AudioSource::~AudioSource() {
    // Without this, StopEverywhere would follow a pointer to a destroyed source.
    LiveSources().erase(this);
    if (Mixer* mixer = LiveMixer()) {
        mixer->Stop(m_voice);
        for (auto& [id, scale] : m_oneShots)
            mixer->Stop(id);
    }
}

void AudioSource::Awake() {
    if (playOnAwake && m_clip)
        Play();
}

void AudioSource::OnDisable() {
    Stop();
}

void AudioSource::OnDestroy() {
    Stop();
}

Mixer* AudioSource::LiveMixer() const {
    auto system = m_system.lock();
    return system ? &system->GetMixer() : nullptr; // the system outlives this call: it is held by Current
}

VoiceParams AudioSource::Params(float scale) const {
    VoiceParams p;
    // The product is clamped, not the scale: volume 0.8 with scale 2 gives 1.6 and plays at 1.
    // Muting leaves the stored volume alone, so unmuting brings it back.
    p.volume = m_mute ? 0.0f : std::clamp(m_volume * scale, 0.0f, 1.0f);
    p.pitch = m_pitch;
    p.loop = m_loop;
    p.paused = m_paused;
    p.priority = m_priority;
    return p;
}

void AudioSource::Sync() {
    Mixer* mixer = LiveMixer();
    if (!mixer)
        return;
    mixer->Update(m_voice, Params(1));
    for (auto& [id, scale] : m_oneShots) {
        VoiceParams p = Params(scale);
        // One-shots end by themselves even when the source loops; a copied loop flag would keep
        // them alive.
        p.loop = false;
        mixer->Update(id, p);
    }
}

void AudioSource::PruneOneShots() const {
    Mixer* mixer = LiveMixer();
    // Drops the voices that have ended, or all of them when their system is gone. Called from the
    // const isPlaying too, as it only tidies the list.
    std::erase_if(m_oneShots, [&](const auto& v) { return !mixer || !mixer->State(v.first).active; });
}

void AudioSource::SetClip(std::shared_ptr<AudioClip> clip) {
    // Setting the same clip again leaves its playback running.
    if (clip == m_clip)
        return;
    // Only the main voice stops; one-shots play on, since they do not depend on this clip. The
    // start position is reset because it was meant for the previous clip.
    if (Mixer* mixer = LiveMixer())
        mixer->Stop(m_voice);
    m_voice = 0;
    m_paused = false;
    m_startFrame = 0;
    m_clip = std::move(clip);
}

void AudioSource::SetVolume(float volume) {
    // A volume that is not finite becomes 0, whereas such a pitch becomes 1, normal speed.
    m_volume = std::clamp(Finite(volume, 0), 0.0f, 1.0f);
    Sync();
}
void AudioSource::SetPitch(float pitch) {
    m_pitch = std::clamp(Finite(pitch, 1), -3.0f, 3.0f);
    Sync();
}
void AudioSource::SetLoop(bool loop) {
    m_loop = loop;
    Sync();
}
void AudioSource::SetMute(bool mute) {
    m_mute = mute;
    Sync();
}
void AudioSource::SetPriority(int priority) {
    m_priority = std::clamp(priority, 0, 256);
    Sync();
}

void AudioSource::Play() {
    auto system = AudioSystem::Current();
    // The old voice is stopped through the system that started it, so this must come before
    // `m_system` is replaced.
    if (Mixer* old = LiveMixer())
        old->Stop(m_voice);
    m_voice = 0;
    // Cleared before Params is built below, or the new voice would start paused.
    m_paused = false;
    m_system = system;
    if (!m_clip)
        return;
    if (!IsActiveAndEnabled()) {
        log::Warning("Can not play a disabled audio source");
        return;
    }
    // The start frame, left by SetTime while nothing played, serves for one start only; the next
    // Play begins at 0 again.
    m_voice = system->GetMixer().Start(m_clip, Params(1), m_startFrame);
    m_startFrame = 0;
    LiveSources().insert(this);
}

void AudioSource::Pause() {
    // Sync passes the flag to the main voice and to the one-shots running at this moment.
    m_paused = true;
    Sync();
}

void AudioSource::UnPause() {
    m_paused = false;
    Sync();
}

void AudioSource::Stop() {
    if (Mixer* mixer = LiveMixer()) {
        mixer->Stop(m_voice);
        for (auto& [id, scale] : m_oneShots)
            mixer->Stop(id);
    }
    m_voice = 0;
    m_oneShots.clear();
    m_paused = false;
    m_startFrame = 0;
}

void AudioSource::PlayOneShot(std::shared_ptr<AudioClip> clip, float volumeScale) {
    if (!clip)
        return;
    if (!IsActiveAndEnabled()) {
        log::Warning("Can not play a disabled audio source");
        return;
    }
    auto system = AudioSystem::Current();
    if (m_system.lock() != system) {
        Stop(); // voices of an older system are gone with it
        m_system = system;
    }
    PruneOneShots();
    VoiceParams p = Params(Finite(volumeScale, 0));
    p.loop = false;
    // A one-shot is heard even on a paused source, though a later Sync passes the source's pause
    // state on to it.
    p.paused = false;
    // An id of 0 means that no voice was started. The scale is stored with the id so that Sync can
    // combine it with later volume changes.
    if (VoiceId id = system->GetMixer().Start(std::move(clip), p))
        m_oneShots.emplace_back(id, Finite(volumeScale, 0));
    LiveSources().insert(this);
}

bool AudioSource::isPlaying() const {
    Mixer* mixer = LiveMixer();
    if (!mixer)
        return false;
    const VoiceState main = mixer->State(m_voice);
    // A paused main voice does not settle the answer, as a one-shot may still be sounding.
    if (main.active && !main.paused)
        return true;
    PruneOneShots();
    return std::any_of(m_oneShots.begin(), m_oneShots.end(), [&](const auto& v) {
        const VoiceState s = mixer->State(v.first);
        return s.active && !s.paused;
    });
}

int AudioSource::timeSamples() const {
    Mixer* mixer = LiveMixer();
    // Without a main voice this is the position the next Play starts from. A voice that has run
    // out reports 0.
    if (m_voice == 0 || !mixer)
        return static_cast<int>(m_startFrame);
    const VoiceState s = mixer->State(m_voice);
    return s.active ? static_cast<int>(s.position) : 0;
}

float AudioSource::time() const {
    if (!m_clip || m_clip->Frequency() <= 0)
        return 0;
    // Position 22050 in a 44100 Hz clip is 0.5 seconds.
    return static_cast<float>(timeSamples()) / static_cast<float>(m_clip->Frequency());
}

void AudioSource::SetTime(float seconds) {
    if (!m_clip)
        return;
    // 1.5 seconds at 44100 Hz is frame 66150; negative and non-finite times become 0.
    const double frame = std::max(0.0, static_cast<double>(Finite(seconds, 0)) * m_clip->Frequency());
    Mixer* mixer = LiveMixer();
    if (mixer && mixer->State(m_voice).active)
        mixer->Seek(m_voice, frame);
    else
        m_startFrame = std::min(frame, static_cast<double>(m_clip->Samples()));
}

int AudioSource::StopEverywhere(const AudioClip* clip) {
    int stopped = 0;
    for (AudioSource* source : LiveSources()) {
        if (source->m_clip.get() == clip && source->isPlaying()) {
            // Ends the source's one-shots as well and counts the source once. Stop leaves the set
            // alone, so the loop may go on.
            source->Stop();
            ++stopped;
        }
    }
    // One-shots of the clip on other sources, and voices of sources already gone.
    stopped += AudioSystem::Current()->GetMixer().StopClip(clip);
    return stopped;
}

void AudioListener::SetPause(bool paused) {
    // The listener functions keep no state of their own; they act on the current system's mixer
    // and so on the whole mix.
    AudioSystem::Current()->GetMixer().SetPaused(paused);
}
bool AudioListener::Pause() {
    return AudioSystem::Current()->GetMixer().Paused();
}
void AudioListener::SetVolume(float volume) {
    AudioSystem::Current()->GetMixer().SetMasterVolume(volume);
}
float AudioListener::Volume() {
    return AudioSystem::Current()->GetMixer().MasterVolume();
}

std::shared_ptr<AudioClip> LoadBuiltinAudioClip(std::string_view path) {
    const std::filesystem::path base = std::filesystem::path(Application::DataPath()) / "Resources";
    for (const char* ext : {".wav", ".ogg"}) {
        const std::string name = std::string(path) + ext;
        // The path may come from outside, so it must resolve to a place within the resource folder
        // before a file is opened.
        std::optional<std::filesystem::path> file = ResolveInside(base, name);
        if (!file) {
            log::Warning("audio: refused resource path " + std::string(path));
            return nullptr;
        }
        std::ifstream in(*file, std::ios::binary);
        // A file that cannot be opened leads on to the next extension. One that opens but does not
        // decode ends the search, so a broken .wav is not replaced by an .ogg of the same name.
        if (!in)
            continue;
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
        try {
            // Named like the engine names resource clips: the last segment of the path.
            const std::size_t slash = path.rfind('/');
            // The path "music/theme" gives a clip named "theme"; a path without a slash is used
            // whole.
            return AudioClip::Decode(
                bytes, std::string(slash == std::string_view::npos ? path : path.substr(slash + 1)));
        } catch (const std::exception& e) {
            log::Warning("audio: cannot decode " + file->string() + ": " + e.what());
            return nullptr;
        }
    }
    return nullptr;
}

void UnloadAudioClip(const std::shared_ptr<AudioClip>& clip) {
    if (clip)
        AudioSource::StopEverywhere(clip.get());
}

void RegisterAudioComponents(ComponentRegistry& registry) {
    // The properties are bound to the setters rather than to the fields, so values set through
    // them are limited and reach running voices.
    registry.Register<AudioSource>("AudioSource")
        .Field("playOnAwake", &AudioSource::playOnAwake)
        .Property<float>("volume", &AudioSource::volume, &AudioSource::SetVolume)
        .Property<float>("pitch", &AudioSource::pitch, &AudioSource::SetPitch)
        .Property<bool>("loop", &AudioSource::loop, &AudioSource::SetLoop)
        .Property<bool>("mute", &AudioSource::mute, &AudioSource::SetMute)
        .Property<int>("priority", &AudioSource::priority, &AudioSource::SetPriority);
    registry.Register<AudioListener>("AudioListener");
}

} // namespace engine
