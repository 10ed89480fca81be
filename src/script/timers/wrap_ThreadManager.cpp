/*
 * Lets scripts queue worker jobs and get the reports back as tables. A script fills a
 * ScriptThreadEvent, which it knows as ThreadEvent; AddEvent copies it into the worker's own
 * ThreadEvent and wraps the script function in a callback bound for the main thread. On a report,
 * that callback turns the NotiData into script values through ToValue.
 */
#include "binding/Binding.h"
#include "script/timers/ThreadManager.h"
#include "script/timers/wrap_Timers.h"

#include <any>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace hall {

namespace {

/// The scripts' form of a job: a kind and text parameters.
struct ScriptThreadEvent {
    std::string Key;
    std::vector<std::string> evParams;
};

// any_cast matches the exact stored type and converts nothing, so each type needs its own test. An
// empty any, or an unlisted type such as float, ends as a default Value.
binding::Value ToValue(const std::any& value) {
    if (const auto* s = std::any_cast<std::string>(&value))
        return binding::Value(*s);
    if (const auto* i = std::any_cast<int>(&value))
        return binding::Value(*i);
    if (const auto* l = std::any_cast<std::int64_t>(&value))
        return binding::Value(static_cast<long long>(*l));
    if (const auto* d = std::any_cast<double>(&value))
        return binding::Value(*d);
    if (const auto* b = std::any_cast<bool>(&value))
        return binding::Value(*b);
    return binding::Value();
}

/// ThreadManager:AddEvent(ev, func): `func` receives {evName = ..., evParam = ...} on the main thread.
void AddEvent(ThreadManager& self, ScriptThreadEvent* ev, binding::FunctionRef func) {
    if (!ev)
        throw std::invalid_argument("the job is nil");
    ThreadEvent job{ev->Key, {}};
    // Each text is copied into an any holding a std::string, so the job does not depend on the
    // script's object after this call.
    for (const std::string& param : ev->evParams)
        job.evParams.emplace_back(param);
    // Stays empty when the script gives no function, which clears the callback of earlier jobs as
    // well.
    ThreadSyncEvent callback;
    if (!func.Empty())
        callback = [func](const NotiData& data) {
            std::map<std::string, binding::Value> report{{"evName", binding::Value(data.evName)},
                                                         {"evParam", ToValue(data.evParam)}};
            func.CallIfLive(report);
        };
    self.AddEvent(std::move(job), std::move(callback), CallbackThread::Main);
}

using EventB = binding::ClassBuilder<ScriptThreadEvent>;
// The constructor takes no arguments: a script creates an empty job and then sets Key and
// evParams.
const binding::Member kEventMembers[] = {
    EventB::Constructor<>(),
    EventB::Property<&ScriptThreadEvent::Key>("Key"),
    EventB::Property<&ScriptThreadEvent::evParams>("evParams"),
};

using ManagerB = binding::ClassBuilder<ThreadManager>;
const binding::Member kManagerMembers[] = {
    ManagerB::Method<&AddEvent>("AddEvent"),
};

} // namespace

// The lookup of Manager happens once, here, so a host that wants it as the base must register it
// before this call.
void OpenThreadManager(binding::State& state) {
    state.Register(EventB::Describe("LuaFramework", "ThreadEvent", kEventMembers));
    // Manager as the base when the host registered it (Base's members through the manager).
    if (state.FindClass(binding::TypeId<Manager>()))
        state.Register(ManagerB::Describe<Manager>("LuaFramework", "ThreadManager", kManagerMembers));
    else
        state.Register(ManagerB::Describe("LuaFramework", "ThreadManager", kManagerMembers));
}

} // namespace hall
