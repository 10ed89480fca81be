/*
 * Holds the data of a clip, reads it from JSON, and delivers fired events to the components of an
 * object. Events are kept sorted by time and curves are kept unique by path, type and property,
 * both through the same calls whether the data comes from code or from JSON. Bad values are
 * treated differently by source: the setters log an error and keep what they had, while the JSON
 * reader throws FieldError and yields no clip.
 */
#include "engine/animation/AnimationClip.h"

#include "engine/GameObject.h"
#include "engine/Log.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <nlohmann/json.hpp>
#include <zlib.h>

namespace engine {

// The hash is zlib's CRC-32 of the bytes, so it depends on upper and lower case. Values with the
// top bit set come out negative: "123456789" gives 0xCBF43926, which is -873187034 as an int.
int AnimatorStringToHash(std::string_view name) {
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(name.data()), static_cast<uInt>(name.size()));
    return static_cast<int>(static_cast<std::uint32_t>(crc));
}

float AnimationClip::Length() const {
    if (m_length >= 0) {
        return m_length;
    }
    // Keys are sorted by time, so the last key of each curve is its end. Curves ending at 0.5 and
    // 1.2 give 1.2; a clip without keys gives 0, and events do not lengthen it.
    float end = 0;
    for (const CurveBinding& b : m_curves) {
        if (!b.curve.Keys().empty()) {
            end = std::max(end, b.curve.Keys().back().time);
        }
    }
    return end;
}

// Zero is accepted and counts as an explicit length. As negative values are refused, a clip cannot
// go back through here to taking its length from its curves.
void AnimationClip::SetLength(float seconds) {
    if (!std::isfinite(seconds) || seconds < 0) {
        log::Error("AnimationClip \"" + m_name + "\": length must be a finite number >= 0");
        return;
    }
    m_length = seconds;
}

void AnimationClip::SetFrameRate(float fps) {
    if (!std::isfinite(fps) || fps <= 0) {
        log::Error("AnimationClip \"" + m_name + "\": frame rate must be > 0");
        return;
    }
    m_frameRate = fps;
}

bool AnimationClip::AddEvent(const AnimationEvent& event) {
    if (!std::isfinite(event.time)) {
        log::Error("AnimationClip \"" + m_name + "\": an event time must be finite");
        return false;
    }
    if (event.functionName.empty()) {
        log::Error("AnimationClip \"" + m_name + "\": an event needs a function name");
        return false;
    }
    // upper_bound finds the place after events of equal time, which keeps them in the order they
    // were added: with events at 0.2 and 0.5, a new one at 0.5 goes to index 2.
    auto at = std::upper_bound(m_events.begin(), m_events.end(), event.time,
                               [](float t, const AnimationEvent& e) { return t < e.time; });
    m_events.insert(at, event);
    return true;
}

// The list is taken by value, so a caller may pass this clip's own Events() although they are
// cleared first. A refused event is left out and the rest are still added.
void AnimationClip::SetEvents(std::vector<AnimationEvent> events) {
    m_events.clear();
    for (const AnimationEvent& e : events) {
        AddEvent(e);
    }
}

// Binding the same path, type and property again replaces the curve in place, so one property
// never has two curves in a clip.
void AnimationClip::SetCurve(std::string path, std::string type, std::string property, AnimationCurve curve) {
    for (CurveBinding& b : m_curves) {
        if (b.path == path && b.type == type && b.property == property) {
            b.curve = std::move(curve);
            return;
        }
    }
    m_curves.push_back({std::move(path), std::move(type), std::move(property), std::move(curve)});
}

namespace {

// The fallback is for an absent field only; a field that is present but null or of another type
// throws.
std::string TextField(const nlohmann::json& j, const char* name, std::string fallback = {}) {
    if (!j.contains(name)) {
        return fallback;
    }
    if (!j.at(name).is_string()) {
        throw FieldError(std::string("\"") + name + "\" must be a text");
    }
    return j.at(name).get<std::string>();
}

float NumberField(const nlohmann::json& j, const char* name, float fallback) {
    if (!j.contains(name)) {
        return fallback;
    }
    const auto& v = j.at(name);
    if (!v.is_number() || !std::isfinite(v.get<float>())) {
        throw FieldError(std::string("\"") + name + "\" must be a finite number");
    }
    return v.get<float>();
}

} // namespace

std::shared_ptr<AnimationClip> AnimationClip::FromJson(const nlohmann::json& j) {
    if (!j.is_object()) {
        throw FieldError("expected an animation clip object, got " + j.dump());
    }
    auto clip = std::make_shared<AnimationClip>(TextField(j, "name"));
    if (j.contains("length")) {
        float length = NumberField(j, "length", 0);
        if (length < 0) {
            throw FieldError("clip \"" + clip->m_name + "\": length must be >= 0");
        }
        // Set directly because the range was checked above with a throw. Without the field
        // m_length stays negative, and Length() works from the curves.
        clip->m_length = length;
    }
    if (j.contains("frameRate")) {
        float fps = NumberField(j, "frameRate", 60);
        if (fps <= 0) {
            throw FieldError("clip \"" + clip->m_name + "\": frameRate must be > 0");
        }
        clip->m_frameRate = fps;
    }
    if (j.contains("wrapMode")) {
        clip->m_wrapMode = ReadWrapMode(j.at("wrapMode"));
    }
    if (j.contains("curves")) {
        if (!j.at("curves").is_array()) {
            throw FieldError("clip \"" + clip->m_name + "\": \"curves\" must be an array");
        }
        for (const auto& c : j.at("curves")) {
            if (!c.is_object() || !c.contains("property") || !c.contains("curve")) {
                throw FieldError("clip \"" + clip->m_name + "\": a curve needs \"property\" and \"curve\"");
            }
            // If two entries name the same property, the later one wins.
            clip->SetCurve(TextField(c, "path"), TextField(c, "type", "Transform"), TextField(c, "property"),
                           AnimationCurve::FromJson(c.at("curve")));
        }
    }
    if (j.contains("events")) {
        if (!j.at("events").is_array()) {
            throw FieldError("clip \"" + clip->m_name + "\": \"events\" must be an array");
        }
        for (const auto& e : j.at("events")) {
            if (!e.is_object()) {
                throw FieldError("clip \"" + clip->m_name + "\": an event must be an object");
            }
            AnimationEvent event;
            event.time = NumberField(e, "time", 0);
            event.functionName = TextField(e, "functionName");
            event.stringParameter = TextField(e, "stringParameter");
            event.floatParameter = NumberField(e, "floatParameter", 0);
            event.intParameter = static_cast<int>(NumberField(e, "intParameter", 0));
            if (event.functionName.empty()) {
                throw FieldError("clip \"" + clip->m_name + "\": an event needs a \"functionName\"");
            }
            // Time and function name have been checked by now, so AddEvent does not refuse the
            // event; it puts it in time order, and the JSON may list events in any order.
            clip->AddEvent(event);
        }
    }
    return clip;
}

bool SendAnimationEvent(GameObject& target, const AnimationEvent& event) {
    bool handled = false;
    Handle<GameObject> guard(&target);
    for (Component* c : target.Components()) {
        // A receiver may destroy the object, so the guard is tested before each component.
        if (!guard) {
            break;
        }
        auto* receiver = dynamic_cast<IAnimationEventReceiver*>(c);
        if (!receiver || c->IsDestroyPending()) {
            continue;
        }
        try {
            // The call stands before the "||" on purpose: the other way round, the first receiver
            // to handle the event would keep it from the rest.
            handled = receiver->ReceiveAnimationEvent(event) || handled;
        } catch (const std::exception& e) {
            // A receiver that throws still counts as having handled the event, so the caller does
            // not also warn that there is no receiver.
            handled = true;
            log::Exception("Animation event \"" + event.functionName + "\" on \"" + target.Name() +
                           "\" failed: " + e.what());
        } catch (...) {
            handled = true;
            log::Exception("Animation event \"" + event.functionName + "\" on \"" + target.Name() +
                           "\" failed with an unknown error");
        }
    }
    return handled;
}

// Each read builds a clip of its own, even from equal JSON, whereas Copy shares the one clip.
AnimationClipPtr fields::Traits<AnimationClipPtr>::Read(const nlohmann::json& j, FieldReader&) {
    return j.is_null() ? nullptr : AnimationClip::FromJson(j);
}

} // namespace engine
