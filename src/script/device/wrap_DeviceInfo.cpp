// Script registration of DeviceInfo (global module).

#include "binding/Binding.h"
#include "device/DeviceInfo.h"
#include "script/device/DeviceScript.h"

#include <string>

namespace hall {

namespace {

using B = binding::ClassBuilder<DeviceInfo>;

// Fixes the type handed to the binding as a std::string returned by value. Nothing is cached here,
// so each script call asks DeviceInfo again.
std::string GetIP() {
    return DeviceInfo::getIP();
}

const binding::Member kMembers[] = {
    B::Static<&GetIP>("getIP"),
};

} // namespace

void OpenDeviceInfo(binding::State& state) {
    state.Register(B::Describe("", "DeviceInfo", kMembers));
}

} // namespace hall
