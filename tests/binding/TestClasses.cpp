/*
 * Supplies parts of the C++ classes that the binding tests call from scripts, and binds them. Each
 * class has a constant table of members made with its builder; OpenTestClasses wraps the tables in
 * descriptions with name, module, base and ownership and registers them with the runtime it is
 * given. The tables are constant, so the function can serve several runtimes in one test. The
 * static variables and the shared counter, by contrast, live as long as the process and are common
 * to those runtimes.
 */
#include "TestClasses.h"

namespace bindingtest {

// Not reset between tests, so they compare it with a value read beforehand.
int Buffer::s_destroyed = 0;
std::string Settings::AppName = "hall";
std::function<void(std::string)> Host::s_stored;

// Writes 0 up to size - 1, so Create(2) writes 0 and 1, and a size of zero or less gives a buffer
// with nothing written. The unique_ptr hands ownership to the caller.
std::unique_ptr<Buffer> Buffer::Create(int size) {
    auto b = std::make_unique<Buffer>();
    for (int i = 0; i < size; ++i)
        b->WriteInt(i);
    return b;
}

int Settings::Version() {
    return 3;
}

std::shared_ptr<Counter> Host::SharedCounter() {
    // Created on the first call and held here for good, so this reference is left when scripts let
    // go, and the value carries over from test to test.
    static std::shared_ptr<Counter> counter = std::make_shared<Counter>();
    return counter;
}

namespace {

using BufferB = binding::ClassBuilder<Buffer>;
// Write is overloaded, so a cast picks each signature. Length is given as a getter alone, tag and
// s_defaultCapacity as variables.
const binding::Member kBufferMembers[] = {
    BufferB::Constructor<>(),
    BufferB::Constructor<std::string>(),
    BufferB::Method<&Buffer::WriteInt>("WriteInt"),
    BufferB::Method<&Buffer::ReadInt>("ReadInt"),
    BufferB::Method<&Buffer::ToBytes>("ToBytes"),
    BufferB::Method<static_cast<std::string (Buffer::*)(int)>(&Buffer::Write)>("Write"),
    BufferB::Method<static_cast<std::string (Buffer::*)(const std::string&)>(&Buffer::Write)>("Write"),
    BufferB::Method<static_cast<std::string (Buffer::*)(int, int)>(&Buffer::Write)>("Write"),
    BufferB::Method<static_cast<std::string (Buffer::*)(Buffer&)>(&Buffer::Write)>("Write"),
    BufferB::Method<&Buffer::Self>("Self"),
    BufferB::Static<&Buffer::Create>("Create"),
    BufferB::Property<&Buffer::Length>("Length"),
    BufferB::Property<&Buffer::tag>("tag"),
    BufferB::Constant("MaxSize", 8192),
    BufferB::Property<&Buffer::s_defaultCapacity>("DefaultCapacity"),
};

using TaggedB = binding::ClassBuilder<TaggedBuffer>;
const binding::Member kTaggedMembers[] = {
    TaggedB::Constructor<>(),
    TaggedB::Method<&TaggedBuffer::Kind>("Kind"),
};

using NodeB = binding::ClassBuilder<Node>;
const binding::Member kNodeMembers[] = {
    NodeB::Property<&Node::GetName>("name"),
    NodeB::Method<&Node::Rename>("Rename"),
    NodeB::Property<&Node::Parent, &Node::SetParent>("parent"),
    NodeB::Property<&Node::mode>("mode"),
    NodeB::Property<&Node::position>("position"),
};

using WidgetB = binding::ClassBuilder<Widget>;
// Holds Widget's own members; name, parent and the rest come through the base named at
// registration.
const binding::Member kWidgetMembers[] = {
    WidgetB::Property<&Widget::Clicks>("clicks"),
    WidgetB::Method<&Widget::Click>("Click"),
    WidgetB::Method<&Widget::AsNode>("AsNode"),
};

using TallyB = binding::ClassBuilder<Tally>;
const binding::Member kTallyMembers[] = {
    TallyB::Constructor<>(),
    TallyB::Property<&Tally::value>("value"),
};

using CounterB = binding::ClassBuilder<Counter>;
const binding::Member kCounterMembers[] = {
    CounterB::Constructor<>(),
    CounterB::Property<&Counter::value>("value"),
    CounterB::Method<&Counter::Add>("Add"),
};

using SettingsB = binding::ClassBuilder<Settings>;
const binding::Member kSettingsMembers[] = {
    SettingsB::Property<&Settings::AppName>("AppName"),
    SettingsB::Property<&Settings::Version>("Version"),
    SettingsB::Constant("DebugMode", false),
};

using HostB = binding::ClassBuilder<Host>;
const binding::Member kHostMembers[] = {
    HostB::Static<&Host::Apply>("Apply"),
    HostB::Static<&Host::Test>("Test"),
    HostB::Static<&Host::Store>("Store"),
    HostB::Static<&Host::Adder>("Adder"),
    HostB::Static<&Host::Sum>("Sum"),
    HostB::Static<&Host::Counts>("Counts"),
    HostB::Static<&Host::Echo>("Echo"),
    HostB::Static<&Host::Scale>("Scale"),
    HostB::Static<&Host::Fail>("Fail"),
    HostB::Static<&Host::Pair>("Pair"),
    HostB::Static<&Host::SharedCounter>("SharedCounter"),
};

} // namespace

void OpenTestClasses(binding::State& state) {
    // Buffer and Node go in ahead of the classes that name them as base.
    state.Register(BufferB::Describe("LuaFramework", "Buffer", kBufferMembers));
    state.Register(TaggedB::Describe<Buffer>("LuaFramework", "TaggedBuffer", kTaggedMembers));
    state.Register(NodeB::Describe("", "Node", kNodeMembers));
    state.Register(WidgetB::Describe<Node>("GameFramework.UI", "Widget", kWidgetMembers));
    // With shared ownership a script's userdata holds a shared_ptr reference to the object, given
    // up when it is collected.
    state.Register(CounterB::Describe("", "Counter", kCounterMembers, binding::Ownership::Shared));
    state.Register(TallyB::Describe("", "Tally", kTallyMembers, binding::Ownership::Shared));
    state.Register(SettingsB::Describe("LuaFramework", "Settings", kSettingsMembers));
    state.Register(HostB::Describe("", "Host", kHostMembers));
    binding::RegisterEnum<Mode>(state, "", "Mode",
                                {{"Normal", Mode::Normal}, {"Fast", Mode::Fast}, {"Slow", Mode::Slow}});
}

} // namespace bindingtest
