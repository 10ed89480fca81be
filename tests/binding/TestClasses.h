#pragma once
// Host classes used by the binding tests, with their Lua registration in TestClasses.cpp.

#include "binding/Binding.h"
#include "engine/Object.h"

#include <cstdint>
#include <glm/vec3.hpp>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace bindingtest {

/// A small byte buffer, owned by Lua when created with New.
class Buffer {
public:
    Buffer() = default;
    explicit Buffer(std::string initial) : m_bytes(initial.begin(), initial.end()) {}
    virtual ~Buffer() { ++s_destroyed; }

    void WriteInt(int value) {
        for (int i = 0; i < 4; ++i)
            m_bytes.push_back(static_cast<std::uint8_t>(static_cast<unsigned>(value) >> (8 * i)));
    }
    int ReadInt() {
        if (m_read + 4 > m_bytes.size())
            throw std::out_of_range("end of data");
        unsigned v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<unsigned>(m_bytes[m_read++]) << (8 * i);
        return static_cast<int>(v);
    }
    int Length() const { return static_cast<int>(m_bytes.size()); }
    std::vector<std::uint8_t> ToBytes() const { return m_bytes; }

    // Overloads chosen by count and type.
    std::string Write(int) { return "int"; }
    std::string Write(const std::string&) { return "string"; }
    std::string Write(int, int) { return "int,int"; }
    std::string Write(Buffer&) { return "buffer"; }

    Buffer* Self() { return this; }
    static std::unique_ptr<Buffer> Create(int size);
    static int s_destroyed;
    /// A writable static, reached through derived classes too.
    static inline int s_defaultCapacity = 16;

    std::string tag;

private:
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_read = 0;
};

/// A buffer subclass: reaches Buffer's members and compares equal with itself seen as a Buffer.
class TaggedBuffer : public Buffer {
public:
    std::string Kind() const { return "tagged"; }
};

enum class Mode { Normal = 0, Fast = 1, Slow = 2 };

/// An engine object, borrowed by Lua: its userdata reports it destroyed once it is freed.
class Node : public engine::Object {
public:
    explicit Node(std::string name = "node") { SetName(std::move(name)); }
    std::string GetName() const { return Name(); }
    void Rename(const std::string& name) { SetName(name); }
    Node* Parent() const { return m_parent; }
    void SetParent(Node* parent) { m_parent = parent; }
    Mode mode = Mode::Normal;
    glm::vec3 position{0, 0, 0};

private:
    Node* m_parent = nullptr;
};

class Widget : public Node {
public:
    using Node::Node;
    int Clicks() const { return m_clicks; }
    void Click() { ++m_clicks; }
    /// Returns the widget as its base, to check that one userdata serves both views.
    Node* AsNode() { return this; }

private:
    int m_clicks = 0;
};

/// A shared object.
class Counter {
public:
    int value = 0;
    void Add(int n) { value += n; }
};

/// A shared object that keeps where the runtime holds its userdata (binding::HasScriptSlot).
struct Tally {
    int value = 0;
    engine::ScriptSlot scriptSlot;
};

/// Process-wide settings exposed as static properties of a class table.
struct Settings {
    static std::string AppName;
    static int Version();
};

/// Host calls that take callbacks and containers.
struct Host {
    static int Apply(const std::function<int(int)>& f, int v) { return f ? f(v) : -1; }
    static bool Test(const std::function<bool(int)>& f, int v) { return f ? f(v) : false; }
    static void Store(std::function<void(std::string)> f) { s_stored = std::move(f); }
    static std::function<int(int, int)> Adder() {
        return [](int a, int b) { return a + b; };
    }
    static int Sum(const std::vector<int>& values) {
        int sum = 0;
        for (int v : values)
            sum += v;
        return sum;
    }
    static std::map<std::string, int> Counts(const std::vector<std::string>& words) {
        std::map<std::string, int> counts;
        for (const auto& w : words)
            ++counts[w];
        return counts;
    }
    static std::string Echo(const std::string& s) { return s; }
    static glm::vec3 Scale(glm::vec3 v, float k) { return v * k; }
    static void Fail(const std::string& message) { throw std::runtime_error(message); }
    static std::tuple<int, std::string> Pair() { return {7, "seven"}; }
    static std::shared_ptr<Counter> SharedCounter();
    static std::function<void(std::string)> s_stored;
};

/// Registers every test class with the state (the tests' wrap_ code).
void OpenTestClasses(binding::State& state);

} // namespace bindingtest
