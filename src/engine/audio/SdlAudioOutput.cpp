#include "engine/Log.h"
#include "engine/audio/AudioOutput.h"
#include "engine/platform/LazyLibrary.h"

#include <SDL.h>
#include <cstdlib>
#include <filesystem>

namespace engine {

namespace {

// Whether a device can be there at all: sound hardware, a sound server's socket, or a driver chosen
// by the user. Without any, SDL's probing only fills standard error with the sound library's
// complaints before failing.
bool MayHaveDevice() {
    std::error_code ec;
    if (std::getenv("SDL_AUDIODRIVER") || std::getenv("PULSE_SERVER") ||
        std::filesystem::exists("/dev/snd", ec))
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime)
        return false;
    const std::filesystem::path dir(runtime);
    return std::filesystem::exists(dir / "pulse" / "native", ec) ||
           std::filesystem::exists(dir / "pipewire-0", ec);
}

// SDL is opened when a device output is: a run without sound hardware never maps it.
struct AudioCalls {
    platform::LazyLibrary& library = platform::Sdl2Library();
    HALL_LAZY_FUNCTION(library, SDL_CloseAudioDevice);
    HALL_LAZY_FUNCTION(library, SDL_GetCurrentAudioDriver);
    HALL_LAZY_FUNCTION(library, SDL_GetError);
    HALL_LAZY_FUNCTION(library, SDL_InitSubSystem);
    HALL_LAZY_FUNCTION(library, SDL_OpenAudioDevice);
    HALL_LAZY_FUNCTION(library, SDL_PauseAudioDevice);
    HALL_LAZY_FUNCTION(library, SDL_QuitSubSystem);
};

} // namespace

SdlAudioOutput::~SdlAudioOutput() {
    Close();
}

void SdlAudioOutput::Callback(void* userdata, unsigned char* stream, int len) {
    // SDL's audio thread: the mixer allocates nothing and takes only its own short lock.
    auto* mixer = static_cast<Mixer*>(userdata);
    mixer->Mix(reinterpret_cast<float*>(stream),
               static_cast<std::size_t>(len) / (sizeof(float) * Mixer::kChannels));
}

bool SdlAudioOutput::Open(Mixer& mixer) {
    if (!MayHaveDevice()) {
        log::Info("audio: no audio device, running silent");
        return false;
    }
    const AudioCalls* calls = nullptr;
    try {
        calls = &platform::Resolved<AudioCalls>();
    } catch (const platform::LibraryError& e) {
        log::Info(std::string("audio: ") + e.what() + ", running silent");
        return false;
    }
    const AudioCalls& sdl = *calls;
    // Only the audio subsystem: the window owns the video one and inits it on its own.
    if (sdl.SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log::Info(std::string("audio: no audio driver (") + sdl.SDL_GetError() + "), running silent");
        return false;
    }
    m_subsystem = true;
    SDL_AudioSpec want{};
    want.freq = mixer.OutputRate();
    want.format = AUDIO_F32SYS;
    want.channels = Mixer::kChannels;
    want.samples = 1024;
    want.callback = &SdlAudioOutput::Callback;
    want.userdata = &mixer;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the device needs, so the mixer keeps its format.
    m_device = sdl.SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (m_device == 0) {
        log::Info(std::string("audio: no output device (") + sdl.SDL_GetError() + "), running silent");
        Close();
        return false;
    }
    m_name = std::string("device (") +
             (sdl.SDL_GetCurrentAudioDriver() ? sdl.SDL_GetCurrentAudioDriver() : "?") + ")";
    sdl.SDL_PauseAudioDevice(m_device, 0);
    return true;
}

void SdlAudioOutput::Close() {
    if (m_device == 0 && !m_subsystem)
        return; // never opened: SDL may not even be loaded
    const AudioCalls& sdl = platform::Resolved<AudioCalls>();
    if (m_device != 0) {
        sdl.SDL_CloseAudioDevice(m_device); // waits for a running callback to return
        m_device = 0;
    }
    if (m_subsystem) {
        sdl.SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_subsystem = false;
    }
}

std::string SdlAudioOutput::Describe() const {
    return m_name.empty() ? "device" : m_name;
}

} // namespace engine
