/*
 * Stores keyframes and works out a curve's value at any time by cubic Hermite interpolation.
 * Everything rests on the keys being sorted by time with no two at the same time: AddKey keeps
 * that rule for keys set from code, and FromJson sorts and checks its keys itself. Evaluate first
 * maps the time into the key range with WrapTime, then finds the two keys around it. An infinite
 * tangent marks a stepped segment, which holds its left value.
 */
#include "engine/animation/AnimationCurve.h"

#include "engine/Log.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

namespace engine {

namespace {

// Infinite tangents pass because they mark stepped segments; a NaN tangent does not.
bool KeyUsable(const Keyframe& k) {
    return std::isfinite(k.time) && std::isfinite(k.value) && !std::isnan(k.inTangent) &&
           !std::isnan(k.outTangent);
}

float ReadTangent(const nlohmann::json& j) {
    if (j.is_number()) {
        return j.get<float>();
    }
    if (j.is_string()) {
        // JSON has no infinity; stepped keys are written as text.
        const std::string s = j.get<std::string>();
        if (s == "Infinity" || s == "inf") {
            return std::numeric_limits<float>::infinity();
        }
        if (s == "-Infinity" || s == "-inf") {
            return -std::numeric_limits<float>::infinity();
        }
    }
    throw FieldError("expected a tangent number, \"Infinity\" or \"-Infinity\", got " + j.dump());
}

float ReadFinite(const nlohmann::json& j, const char* what) {
    if (!j.is_number() || !std::isfinite(j.get<float>())) {
        throw FieldError(std::string("expected a finite ") + what + ", got " + j.dump());
    }
    return j.get<float>();
}

// For keys (1, 2) and (3, 6) this gives 4 / 2 = 2. Keys at equal times give 0 instead of a
// division by zero.
float Slope(const Keyframe& a, const Keyframe& b) {
    float dt = b.time - a.time;
    return dt > 0 ? (b.value - a.value) / dt : 0.0f;
}

} // namespace

WrapMode ReadWrapMode(const nlohmann::json& j) {
    // Only the listed numbers are cast. Another integer such as 3 reaches the throw at the end,
    // and so does 1.0, which JSON holds as a float.
    if (j.is_number_integer()) {
        int v = j.get<int>();
        if (v == 0 || v == 1 || v == 2 || v == 4 || v == 8) {
            return static_cast<WrapMode>(v);
        }
    } else if (j.is_string()) {
        const std::string s = j.get<std::string>();
        if (s == "Default")
            return WrapMode::Default;
        if (s == "Once" || s == "Clamp")
            return WrapMode::Once;
        if (s == "Loop")
            return WrapMode::Loop;
        if (s == "PingPong")
            return WrapMode::PingPong;
        if (s == "ClampForever")
            return WrapMode::ClampForever;
    }
    throw FieldError("expected a wrap mode (Default, Once, Clamp, Loop, PingPong, ClampForever), got " +
                     j.dump());
}

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) {
    for (const Keyframe& k : keys) {
        // AddKey returns -1 both for an unusable key and for a time already taken. Only the first
        // is logged; of keys at equal times the first is kept and later ones are dropped silently.
        if (AddKey(k) < 0 && !KeyUsable(k)) {
            log::Error("AnimationCurve: dropped a key with a non-finite time or value");
        }
    }
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
    if (t0 == t1) {
        return AnimationCurve({{t0, v0, 0, 0}});
    }
    // From (0, 0) to (2, 10) the slope is 5, and with it on the inner side of both keys the cubic
    // becomes a straight line. This expects t0 < t1, as the tangents are placed for that order.
    float slope = (v1 - v0) / (t1 - t0);
    return AnimationCurve({{t0, v0, 0, slope}, {t1, v1, slope, 0}});
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
    if (t0 == t1) {
        return AnimationCurve({{t0, v0, 0, 0}});
    }
    // Flat tangents at both ends give the slow start and finish: from (0, 0) to (1, 10) the value
    // at 0.25 is 1.5625, and at 0.5 it is 5.
    return AnimationCurve({{t0, v0, 0, 0}, {t1, v1, 0, 0}});
}

AnimationCurve AnimationCurve::Constant(float t0, float t1, float value) {
    if (t0 == t1) {
        return AnimationCurve({{t0, value, 0, 0}});
    }
    return AnimationCurve({{t0, value, 0, 0}, {t1, value, 0, 0}});
}

int AnimationCurve::AddKey(const Keyframe& key) {
    if (!KeyUsable(key)) {
        return -1;
    }
    // lower_bound gives the first key at or after the new time, so a single comparison finds a
    // duplicate. With keys at 0, 1 and 2, a key at 1.5 is placed at index 2, and one at 1 is
    // refused with -1.
    auto at = std::lower_bound(m_keys.begin(), m_keys.end(), key.time,
                               [](const Keyframe& k, float t) { return k.time < t; });
    if (at != m_keys.end() && at->time == key.time) {
        return -1;
    }
    const auto index = at - m_keys.begin();
    m_keys.insert(at, key);
    return static_cast<int>(index);
}

// The tangents are flat, not taken from the neighbours as FromJson does for keys without tangents.
int AnimationCurve::AddKey(float time, float value) {
    return AddKey(Keyframe{time, value, 0, 0});
}

int AnimationCurve::MoveKey(int index, const Keyframe& key) {
    if (index < 0 || index >= Length() || !KeyUsable(key)) {
        return -1;
    }
    Keyframe old = m_keys[static_cast<std::size_t>(index)];
    // The old key is taken out first so that the new one may keep its time. The index can change:
    // with keys at 0, 1 and 2, moving index 0 to time 1.5 returns 1.
    m_keys.erase(m_keys.begin() + index);
    int placed = AddKey(key);
    if (placed < 0) {
        AddKey(old); // another key holds that time: keep the curve as it was
    }
    return placed;
}

void AnimationCurve::RemoveKey(int index) {
    if (index >= 0 && index < Length()) {
        m_keys.erase(m_keys.begin() + index);
    }
}

// Measured from the first key, unlike a clip's length, which counts from 0: keys at 1 and 3 give 2
// here, but a clip length of 3.
float AnimationCurve::Duration() const {
    return m_keys.empty() ? 0.0f : m_keys.back().time - m_keys.front().time;
}

// Needs at least one key, which Evaluate makes sure of. A time inside the range, both ends
// included, is returned as it is, so the exact end of a loop gives the last key and not the first.
float AnimationCurve::WrapTime(float time) const {
    const float start = m_keys.front().time;
    const float end = m_keys.back().time;
    const float span = end - start;
    if (span <= 0 || (time >= start && time <= end)) {
        return std::clamp(time, start, end);
    }
    WrapMode mode = time < start ? m_preWrap : m_postWrap;
    float offset = time - start;
    switch (mode) {
    case WrapMode::Loop: {
        // fmod keeps the sign of the offset, so times before the start need one span added. With
        // keys from 1 to 3, time 0.5 has offset -0.5, becomes 1.5 and maps to 2.5.
        float local = std::fmod(offset, span);
        if (local < 0) {
            local += span;
        }
        return start + local;
    }
    case WrapMode::PingPong: {
        // One cycle is there and back, two spans long, and its second half is mirrored. With keys
        // from 1 to 3, time 4 has offset 3, which folds to 4 - 3 = 1 and maps to 2.
        float local = std::fmod(offset, 2 * span);
        if (local < 0) {
            local += 2 * span;
        }
        return start + (local <= span ? local : 2 * span - local);
    }
    // The modes without a case of their own hold the value of the nearer end key.
    default:
        return std::clamp(time, start, end);
    }
}

float AnimationCurve::Evaluate(float time) const {
    if (m_keys.empty()) {
        return 0.0f;
    }
    // NaN has to be caught before WrapTime, as it has no place in the key order.
    if (m_keys.size() == 1 || std::isnan(time)) {
        return m_keys.front().value;
    }
    const float t = WrapTime(time);
    // This is the first key after t, so k0.time <= t < k1.time below and dt is above 0. At the
    // exact time of the last key there is none, and that key's value is returned.
    auto right = std::upper_bound(m_keys.begin(), m_keys.end(), t,
                                  [](float v, const Keyframe& k) { return v < k.time; });
    if (right == m_keys.begin()) {
        return m_keys.front().value;
    }
    if (right == m_keys.end()) {
        return m_keys.back().value;
    }
    const Keyframe& k0 = *(right - 1);
    const Keyframe& k1 = *right;
    const float dt = k1.time - k0.time;
    // One infinite tangent on either side of the segment is enough; the value then jumps at the
    // time of the next key.
    if (!std::isfinite(k0.outTangent) || !std::isfinite(k1.inTangent)) {
        return k0.value; // stepped segment
    }
    // s runs from 0 to 1 across the segment, so the tangents, which are per unit of time, are
    // scaled by dt. For keys (0, 0) and (2, 10) with tangents of 5, t = 0.5 gives s = 0.25 and
    // 1.40625 + 1.5625 - 0.46875 = 2.5.
    const float s = (t - k0.time) / dt;
    const float s2 = s * s;
    const float s3 = s2 * s;
    const float h00 = 2 * s3 - 3 * s2 + 1;
    const float h10 = s3 - 2 * s2 + s;
    const float h01 = -2 * s3 + 3 * s2;
    const float h11 = s3 - s2;
    const float v = h00 * k0.value + h10 * dt * k0.outTangent + h01 * k1.value + h11 * dt * k1.inTangent;
    // Huge tangents can overflow; a curve never hands out a non-finite value.
    return std::isfinite(v) ? v : k0.value;
}

AnimationCurve AnimationCurve::FromJson(const nlohmann::json& j) {
    // A bare array is read as the keys themselves and leaves both wrap modes at their defaults.
    const nlohmann::json* keys = &j;
    AnimationCurve curve;
    if (j.is_object()) {
        if (!j.contains("keys")) {
            throw FieldError("a curve object needs \"keys\"");
        }
        keys = &j.at("keys");
        if (j.contains("preWrapMode")) {
            curve.m_preWrap = ReadWrapMode(j.at("preWrapMode"));
        }
        if (j.contains("postWrapMode")) {
            curve.m_postWrap = ReadWrapMode(j.at("postWrapMode"));
        }
    }
    if (!keys->is_array()) {
        throw FieldError("expected an array of curve keys, got " + keys->dump());
    }
    std::vector<std::pair<Keyframe, bool>> read; // key, tangents given
    for (const auto& k : *keys) {
        Keyframe key;
        bool tangents = false;
        if (k.is_array() && (k.size() == 2 || k.size() == 4)) {
            key.time = ReadFinite(k[0], "key time");
            key.value = ReadFinite(k[1], "key value");
            if (k.size() == 4) {
                key.inTangent = ReadTangent(k[2]);
                key.outTangent = ReadTangent(k[3]);
                tangents = true;
            }
        } else if (k.is_object() && k.contains("time") && k.contains("value")) {
            key.time = ReadFinite(k.at("time"), "key time");
            key.value = ReadFinite(k.at("value"), "key value");
            // Giving one tangent counts as giving both: the other becomes 0 and is not worked out
            // from the neighbours.
            if (k.contains("inTangent") || k.contains("outTangent")) {
                key.inTangent = k.contains("inTangent") ? ReadTangent(k.at("inTangent")) : 0.0f;
                key.outTangent = k.contains("outTangent") ? ReadTangent(k.at("outTangent")) : 0.0f;
                tangents = true;
            }
        } else {
            throw FieldError("a curve key is [time, value], [time, value, in, out] or an object, got " +
                             k.dump());
        }
        read.emplace_back(key, tangents);
    }
    // Sorting comes before the two loops below: the first finds duplicates by comparing neighbours
    // only, and the second needs the true neighbours for its slopes.
    std::stable_sort(read.begin(), read.end(),
                     [](const auto& a, const auto& b) { return a.first.time < b.first.time; });
    for (std::size_t i = 0; i < read.size(); ++i) {
        if (i > 0 && read[i].first.time == read[i - 1].first.time) {
            throw FieldError("two curve keys at time " + std::to_string(read[i].first.time));
        }
    }
    for (std::size_t i = 0; i < read.size(); ++i) {
        auto& [key, given] = read[i];
        if (!given) {
            // Missing tangents follow the straight lines to the neighbours. For (0, 0), (1, 2) and
            // (3, 2) the middle key gets 2 in and 0 out; an end key uses its one slope for both
            // sides, and a lone key gets 0.
            float in = i > 0 ? Slope(read[i - 1].first, key) : 0.0f;
            float out = i + 1 < read.size() ? Slope(key, read[i + 1].first) : in;
            key.inTangent = i > 0 ? in : out;
            key.outTangent = out;
        }
        // Appended without AddKey, since order, distinct times and finite values have been settled
        // above.
        curve.m_keys.push_back(key);
    }
    return curve;
}

} // namespace engine
