/*
 * Exposes the timer manager and its entries to scripts under the LuaFramework module. One table
 * lists the fields of TimerInfo, the other the methods of TimerManager, and OpenTimerManager
 * registers both classes.
 */
#include "binding/Binding.h"
#include "script/timers/TimerManager.h"
#include "script/timers/wrap_Timers.h"

namespace hall {

namespace {

using InfoB = binding::ClassBuilder<TimerInfo>;
// Neither a constructor nor the target is listed. The C++ field delete_ appears as "delete", the
// same mark that RemoveTimerEvent sets.
const binding::Member kInfoMembers[] = {
    InfoB::Property<&TimerInfo::tick>("tick"),
    InfoB::Property<&TimerInfo::stop>("stop"),
    InfoB::Property<&TimerInfo::delete_>("delete"),
    InfoB::Property<&TimerInfo::className>("className"),
};

using B = binding::ClassBuilder<TimerManager>;
// Interval goes through the getter and setter, so assigning it only stores the number; StartTimer
// is what applies a new pace. Run is not listed.
const binding::Member kMembers[] = {
    B::Property<&TimerManager::Interval, &TimerManager::SetInterval>("Interval"),
    B::Method<&TimerManager::StartTimer>("StartTimer"),
    B::Method<&TimerManager::StopTimer>("StopTimer"),
    B::Method<&TimerManager::AddTimerEvent>("AddTimerEvent"),
    B::Method<&TimerManager::RemoveTimerEvent>("RemoveTimerEvent"),
    B::Method<&TimerManager::StopTimerEvent>("StopTimerEvent"),
    B::Method<&TimerManager::ResumeTimerEvent>("ResumeTimerEvent"),
};

} // namespace

// Manager has to be registered before this call to become the base, as it is looked up only here.
void OpenTimerManager(binding::State& state) {
    // Timers are shared between the scripts and the manager's list.
    state.Register(InfoB::Describe("LuaFramework", "TimerInfo", kInfoMembers, binding::Ownership::Shared));
    // Manager as the base when the host registered it (Base's members through the manager).
    if (state.FindClass(binding::TypeId<Manager>()))
        state.Register(B::Describe<Manager>("LuaFramework", "TimerManager", kMembers));
    else
        state.Register(B::Describe("LuaFramework", "TimerManager", kMembers));
}

} // namespace hall
