#pragma once
// Script registration of the device services bridge: SDKTool, DeviceInfo and NativeHandle in the
// global module.

namespace binding {
class State;
}

namespace hall {

/// SDKTool (after the engine types: its base is Engine.Component), DeviceInfo and NativeHandle.
void OpenDeviceClasses(binding::State& state);

void OpenSDKTool(binding::State& state);
/// DeviceInfo.getIP: a lookup failure or time-out is a script error.
void OpenDeviceInfo(binding::State& state);
void OpenNativeHandle(binding::State& state);

} // namespace hall
