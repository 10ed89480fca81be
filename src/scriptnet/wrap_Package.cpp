// Script registration of Package (global module).

#include "binding/Class.h"
#include "scriptnet/Package.h"
#include "scriptnet/ScriptNetModules.h"

namespace hall {

namespace {

using B = binding::ClassBuilder<Package>;

const binding::Member kMembers[] = {
    B::Constructor<std::uint16_t>(),
    B::Constructor<std::uint16_t, std::uint16_t, std::shared_ptr<ByteBuffer>, std::uint32_t, std::uint16_t>(),
    B::Property<&Package::wMainCmdID>("wMainCmdID"),
    B::Property<&Package::wSubCmdID>("wSubCmdID"),
    B::Property<&BufferOf, &SetBuffer>("buffer"),
    B::Property<&Package::wSize>("wSize"),
    B::Property<&Package::socketID>("socketID"),
};

} // namespace

void OpenPackage(binding::State& state) {
    // Shared: the queue, the script and the host may each hold the same package.
    state.Register(B::Describe("", "Package", kMembers, binding::Ownership::Shared));
}

} // namespace hall
