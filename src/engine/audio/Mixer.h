#pragma once
// The mixer: a fixed table of voices (a clip, a play position, volume, pitch, loop) summed into
// interleaved float stereo. Mix() runs on the output's thread (the device callback); everything else
// on the main thread. One mutex guards the table and is held only for the length of one call: Mix()
// allocates nothing, frees nothing and calls nothing outside the mixer, so the callback never waits on
// script work. Clip references are dropped only on the main thread (Reclaim, Stop), never by Mix().

#include "engine/assets/AudioClip.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace engine {

/// A voice in a mixer: slot index and generation; 0 is "no voice". Stale ids read as stopped.
using VoiceId = std::uint64_t;

/// What a source asks of one voice.
struct VoiceParams {
    float volume = 1;
    float pitch = 1;
    bool loop = false;
    bool paused = false;
    int priority = 128; // 0 is the most important, 256 the least
};

/// A voice as the main thread sees it.
struct VoiceState {
    bool active = false; // started and neither stopped nor run to its end
    bool paused = false;
    double position = 0; // clip frames
};

class Mixer {
public:
    static constexpr std::size_t kMaxVoices = 64;
    static constexpr int kChannels = 2;

    explicit Mixer(int outputRate = 48000);
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    int OutputRate() const { return m_rate; }

    /// Starts a clip at `startFrame`. When every slot is taken, the least important voice gives way
    /// to a more important one; otherwise 0 is returned and nothing plays.
    VoiceId Start(std::shared_ptr<const AudioClip> clip, const VoiceParams& params, double startFrame = 0);
    void Update(VoiceId id, const VoiceParams& params);
    void Seek(VoiceId id, double frame);
    /// Ends the voice and drops its clip reference.
    void Stop(VoiceId id);
    /// Stops every voice that plays this clip (before the clip is unloaded); returns how many.
    int StopClip(const AudioClip* clip);
    void StopAll();
    VoiceState State(VoiceId id) const;
    /// Drops the clip references of voices that ran to their end. Main thread, once per frame.
    void Reclaim();
    std::size_t ActiveVoices() const;

    /// Global pause: silence, and no voice moves on.
    void SetPaused(bool paused);
    bool Paused() const { return m_paused.load(); }
    /// Master volume applied to the sum (the listener's volume).
    void SetMasterVolume(float volume);
    float MasterVolume() const { return m_master.load(); }

    /// Writes `frames` stereo frames (2 * frames floats) of the sum of the voices and moves them on.
    /// Output thread; no allocation.
    void Mix(float* out, std::size_t frames);
    /// Moves every voice on by `frames` output frames without producing sound (the silent output).
    void Advance(std::size_t frames);
    /// Output frames produced by Mix so far.
    std::uint64_t MixedFrames() const { return m_mixedFrames.load(); }

private:
    struct Voice {
        std::shared_ptr<const AudioClip> clip; // written on the main thread only
        const float* data = nullptr;
        std::size_t frames = 0;
        int channels = 0;
        double ratio = 1; // clip rate / output rate
        double position = 0;
        VoiceParams params;
        std::uint32_t generation = 0;
        bool active = false;
        bool finished = false; // ran to its end inside Mix/Advance; reclaimed on the main thread
    };

    Voice* Find(VoiceId id);
    const Voice* Find(VoiceId id) const;
    static VoiceId MakeId(std::size_t slot, std::uint32_t generation);
    void Release(Voice& v);
    /// Releases the active voices that match; their clips are dropped after the lock is let go, so
    /// freeing a large clip never keeps the output thread waiting.
    template <class Pred>
    void ReleaseWhere(Pred match) {
        std::array<std::shared_ptr<const AudioClip>, kMaxVoices> dropped;
        std::lock_guard lock(m_mutex);
        for (std::size_t i = 0; i < kMaxVoices; ++i) {
            Voice& v = m_voices[i];
            if (v.active && match(v)) {
                dropped[i] = std::move(v.clip);
                Release(v);
            }
        }
    }
    /// Adds one voice into `out`; false once it has run to its end.
    static bool MixVoice(Voice& v, float* out, std::size_t frames);
    static bool AdvanceVoice(Voice& v, std::size_t frames);

    const int m_rate;
    mutable std::mutex m_mutex;
    std::array<Voice, kMaxVoices> m_voices;
    std::atomic<bool> m_paused{false};
    std::atomic<float> m_master{1.0f};
    std::atomic<std::uint64_t> m_mixedFrames{0};
};

} // namespace engine
