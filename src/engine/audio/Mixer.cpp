/*
 * Sums a fixed table of voices into stereo float frames, resampling each by linear interpolation.
 * Start puts a clip in a slot and returns an id; Update, Seek, Stop and State look that id up
 * again, so an outdated one has no effect. Mix and Advance move the voices on and only mark those
 * that ran out as finished; such a slot keeps its clip until a releasing call such as Reclaim, or
 * a new Start, takes it. The table is used under one mutex, while pause and master volume are
 * atomics.
 */
#include "engine/audio/Mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

namespace {

// NaN and both infinities become lo, so an infinite volume is silent rather than full.
float Sane(float v, float lo, float hi) {
    if (!std::isfinite(v))
        return lo;
    return std::clamp(v, lo, hi);
}

} // namespace

Mixer::Mixer(int outputRate) : m_rate(outputRate > 0 ? outputRate : 48000) {}

VoiceId Mixer::MakeId(std::size_t slot, std::uint32_t generation) {
    // The low byte is slot + 1, so no valid id is 0, and the generation sits above it: slot 2 with
    // generation 5 gives 5 * 256 + 3 = 1283.
    return (static_cast<VoiceId>(generation) << 8) | static_cast<VoiceId>(slot + 1);
}

Mixer::Voice* Mixer::Find(VoiceId id) {
    return const_cast<Voice*>(static_cast<const Mixer*>(this)->Find(id));
}

const Mixer::Voice* Mixer::Find(VoiceId id) const {
    const std::size_t slot = static_cast<std::size_t>(id & 0xff);
    if (slot == 0 || slot > kMaxVoices)
        return nullptr;
    const Voice& v = m_voices[slot - 1];
    // Reusing a slot changes its generation, so an id from the previous voice fails here instead
    // of reaching the new one.
    if (!v.active || v.generation != static_cast<std::uint32_t>(id >> 8))
        return nullptr;
    return &v;
}

void Mixer::Release(Voice& v) {
    v.active = false;
    v.finished = false;
    v.data = nullptr;
    v.clip.reset();
}

VoiceId Mixer::Start(std::shared_ptr<const AudioClip> clip, const VoiceParams& params, double startFrame) {
    if (!clip || clip->Samples() == 0 || clip->Channels() <= 0 || clip->Frequency() <= 0)
        return 0;
    std::shared_ptr<const AudioClip> displaced; // freed after the lock is released
    std::lock_guard lock(m_mutex);
    Voice* slot = nullptr;
    for (Voice& v : m_voices) {
        if (!v.active || v.finished) {
            slot = &v;
            break;
        }
    }
    if (!slot) {
        Voice* weakest = &m_voices[0];
        for (Voice& v : m_voices) {
            if (v.params.priority > weakest->params.priority)
                weakest = &v;
        }
        // Lower numbers matter more, and a tie keeps the running voice: with every slot at 128, a
        // newcomer at 128 gets 0 while one at 100 takes the first slot.
        if (weakest->params.priority <= params.priority)
            return 0;
        slot = weakest;
    }
    displaced = std::move(slot->clip);
    slot->data = clip->Data().data();
    slot->frames = clip->Samples();
    slot->channels = clip->Channels();
    // Clip frames per output frame at pitch 1: 44100 Hz into 48000 Hz gives 0.91875.
    slot->ratio = static_cast<double>(clip->Frequency()) / m_rate;
    slot->clip = std::move(clip);
    slot->params = params;
    slot->params.volume = Sane(params.volume, 0, 1);
    slot->params.pitch = Sane(params.pitch, 0, 3);
    // Staying at or below the last frame keeps the first read in MixVoice inside the clip.
    slot->position = std::isfinite(startFrame) ? std::clamp(startFrame, 0.0, double(slot->frames - 1)) : 0;
    slot->active = true;
    slot->finished = false;
    ++slot->generation;
    if ((slot->generation & 0xffffff) == 0)
        slot->generation = 1; // ids keep 24 bits of generation; 0 would read as "no voice"
    return MakeId(static_cast<std::size_t>(slot - m_voices.data()), slot->generation);
}

void Mixer::Update(VoiceId id, const VoiceParams& params) {
    std::lock_guard lock(m_mutex);
    if (Voice* v = Find(id)) {
        v->params = params;
        v->params.volume = Sane(params.volume, 0, 1);
        v->params.pitch = Sane(params.pitch, 0, 3);
    }
}

void Mixer::Seek(VoiceId id, double frame) {
    std::lock_guard lock(m_mutex);
    if (Voice* v = Find(id); v && !v->finished)
        v->position = std::isfinite(frame) ? std::clamp(frame, 0.0, double(v->frames - 1)) : 0;
}

void Mixer::Stop(VoiceId id) {
    // Declared before the lock, so it is destroyed after it and a last reference frees the clip
    // with the mutex released.
    std::shared_ptr<const AudioClip> dropped;
    std::lock_guard lock(m_mutex);
    if (Voice* v = Find(id)) {
        dropped = std::move(v->clip);
        Release(*v);
    }
}

int Mixer::StopClip(const AudioClip* clip) {
    int stopped = 0;
    ReleaseWhere([&](const Voice& v) {
        const bool match = v.clip.get() == clip;
        stopped += match;
        return match;
    });
    return stopped;
}

void Mixer::StopAll() {
    ReleaseWhere([](const Voice&) { return true; });
}

VoiceState Mixer::State(VoiceId id) const {
    std::lock_guard lock(m_mutex);
    const Voice* v = Find(id);
    if (!v)
        return {};
    // A finished voice reports its full length until it is released; afterwards the lookup fails
    // and the position reads 0.
    return {!v->finished, v->params.paused, v->finished ? double(v->frames) : v->position};
}

void Mixer::Reclaim() {
    ReleaseWhere([](const Voice& v) { return v.finished; });
}

std::size_t Mixer::ActiveVoices() const {
    std::lock_guard lock(m_mutex);
    return static_cast<std::size_t>(std::count_if(m_voices.begin(), m_voices.end(),
                                                  [](const Voice& v) { return v.active && !v.finished; }));
}

void Mixer::SetPaused(bool paused) {
    m_paused.store(paused);
}

void Mixer::SetMasterVolume(float volume) {
    m_master.store(Sane(volume, 0, 1));
}

bool Mixer::MixVoice(Voice& v, float* out, std::size_t frames) {
    const double step = v.ratio * v.params.pitch;
    const float gain = v.params.volume;
    const float* data = v.data;
    const std::size_t n = v.frames;
    const int ch = v.channels;
    const int right = ch > 1 ? 1 : 0; // mono feeds both sides; channels past two are left out
    double pos = v.position;
    for (std::size_t i = 0; i < frames; ++i) {
        const std::size_t a = static_cast<std::size_t>(pos);
        // The sample after the last one is the first again when looping, so a wrap is seamless.
        const std::size_t b = a + 1 < n ? a + 1 : (v.params.loop ? 0 : a);
        // Position 2.25 blends 0.75 of frame 2 with 0.25 of frame 3. Without looping the last
        // frame blends with itself, so nothing past the end is read.
        const float t = static_cast<float>(pos - static_cast<double>(a));
        const float* fa = data + a * ch;
        const float* fb = data + b * ch;
        out[2 * i] += gain * (fa[0] + (fb[0] - fa[0]) * t);
        out[2 * i + 1] += gain * (fa[right] + (fb[right] - fa[right]) * t);
        pos += step;
        if (pos >= static_cast<double>(n)) {
            if (!v.params.loop) {
                v.position = static_cast<double>(n);
                return false;
            }
            // The remainder rather than one subtraction, because a step can be longer than a very
            // short clip.
            pos = std::fmod(pos, static_cast<double>(n));
        }
    }
    v.position = pos;
    return true;
}

bool Mixer::AdvanceVoice(Voice& v, std::size_t frames) {
    const double n = static_cast<double>(v.frames);
    // Covers the whole block in one step and wraps as MixVoice does, so voices keep their timing
    // without sound.
    double pos = v.position + v.ratio * v.params.pitch * static_cast<double>(frames);
    if (pos >= n) {
        if (!v.params.loop) {
            v.position = n;
            return false;
        }
        pos = std::fmod(pos, n);
    }
    v.position = pos;
    return true;
}

void Mixer::Mix(float* out, std::size_t frames) {
    // Voices add into the buffer, so it must be cleared first; this also makes the early return on
    // pause silent.
    std::memset(out, 0, frames * kChannels * sizeof(float));
    // Counted before the pause check, so the total grows during a global pause too.
    m_mixedFrames.fetch_add(frames, std::memory_order_relaxed);
    if (m_paused.load())
        return;
    std::lock_guard lock(m_mutex);
    for (Voice& v : m_voices) {
        if (v.active && !v.finished && !v.params.paused && !MixVoice(v, out, frames))
            v.finished = true;
    }
    const float master = m_master.load();
    if (master != 1.0f) {
        for (std::size_t i = 0; i < frames * kChannels; ++i)
            out[i] *= master;
    }
}

void Mixer::Advance(std::size_t frames) {
    if (m_paused.load())
        return;
    std::lock_guard lock(m_mutex);
    for (Voice& v : m_voices) {
        if (v.active && !v.finished && !v.params.paused && !AdvanceVoice(v, frames))
            v.finished = true;
    }
}

} // namespace engine
