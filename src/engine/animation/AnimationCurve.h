#pragma once
// Keyframed curves: cubic Hermite segments between keys, with wrap modes before the first and after
// the last key. Scene data writes a curve as {"keys": [...], "preWrapMode": "...", "postWrapMode": "..."}
// or as the bare key array; a key is [time, value], [time, value, inTangent, outTangent] or an object
// with those names. Keys given without tangents get the slopes of their neighbours (straight lines).

#include "engine/FieldTypes.h"

#include <nlohmann/json_fwd.hpp>
#include <string_view>
#include <vector>

namespace engine {

/// How a curve or clip behaves past its ends. Values as the scripts see them.
enum class WrapMode { Default = 0, Once = 1, Clamp = 1, Loop = 2, PingPong = 4, ClampForever = 8 };

/// Reads "Default", "Once", "Clamp", "Loop", "PingPong" or "ClampForever" (or the number); throws
/// FieldError otherwise.
WrapMode ReadWrapMode(const nlohmann::json& j);

/// One key of a curve. An infinite tangent makes the segment on that side a step.
struct Keyframe {
    float time = 0;
    float value = 0;
    float inTangent = 0;
    float outTangent = 0;
};

/// A curve over keys kept sorted by time (at most one key per time).
class AnimationCurve {
public:
    AnimationCurve() = default;
    /// Keys with non-finite times or values, or NaN tangents, are dropped with an error line.
    explicit AnimationCurve(std::vector<Keyframe> keys);

    static AnimationCurve Linear(float timeStart, float valueStart, float timeEnd, float valueEnd);
    static AnimationCurve EaseInOut(float timeStart, float valueStart, float timeEnd, float valueEnd);
    static AnimationCurve Constant(float timeStart, float timeEnd, float value);

    /// The value at time; 0 without keys. Always finite.
    float Evaluate(float time) const;

    /// Index of the new key, or -1 when a key already has that time or the key is not finite.
    int AddKey(const Keyframe& key);
    int AddKey(float time, float value);
    /// Replaces key index (re-sorting); returns its new index, or -1 when refused.
    int MoveKey(int index, const Keyframe& key);
    void RemoveKey(int index);
    const std::vector<Keyframe>& Keys() const { return m_keys; }
    int Length() const { return static_cast<int>(m_keys.size()); }
    /// Time span of the keys (0 without keys).
    float Duration() const;

    WrapMode PreWrapMode() const { return m_preWrap; }
    WrapMode PostWrapMode() const { return m_postWrap; }
    void SetPreWrapMode(WrapMode mode) { m_preWrap = mode; }
    void SetPostWrapMode(WrapMode mode) { m_postWrap = mode; }

    /// Parses the scene-data form described above; throws FieldError on a malformed curve.
    static AnimationCurve FromJson(const nlohmann::json& j);

private:
    float WrapTime(float time) const;

    std::vector<Keyframe> m_keys;
    WrapMode m_preWrap = WrapMode::Clamp;
    WrapMode m_postWrap = WrapMode::Clamp;
};

namespace fields {
template <>
struct Traits<AnimationCurve> {
    static constexpr FieldKind kind = FieldKind::Json;
    static AnimationCurve Read(const nlohmann::json& j, FieldReader&) { return AnimationCurve::FromJson(j); }
    static AnimationCurve Copy(const AnimationCurve& v, ObjectMapper&) { return v; }
};
} // namespace fields

} // namespace engine
