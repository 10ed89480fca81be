// Script registration of NativeHandle (global module): the placeholders and their log lines.

#include "binding/Binding.h"
#include "device/NativeHandle.h"
#include "script/device/DeviceScript.h"

namespace hall {

namespace {

using B = binding::ClassBuilder<NativeHandle>;

const binding::Member kMembers[] = {
    B::Static<&NativeHandle::SettingAvaterFormMobile>("SettingAvaterFormMobile"),
    B::Static<&NativeHandle::SettingCheckEmulator>("SettingCheckEmulator"),
    B::Static<&NativeHandle::killProcess>("killProcess"),
    B::Static<&NativeHandle::WebView_LoadUrl>("WebView_LoadUrl"),
    B::Static<&NativeHandle::WebView_LoadData>("WebView_LoadData"),
};

} // namespace

void OpenNativeHandle(binding::State& state) {
    state.Register(B::Describe("", "NativeHandle", kMembers));
}

} // namespace hall
