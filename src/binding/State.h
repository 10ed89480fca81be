#pragma once
// The Lua runtime state: creation, native libraries, search path, running text chunks, calls by
// dotted global name, registered classes, and Close, after which nothing touches Lua again.

#include "binding/ClassInfo.h"
#include "binding/Lua.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace binding {

class Value;
class FunctionRef;
struct RefCore;

/// Liveness of a runtime, shared with every reference into it; L reads null once the state closed.
/// References dropped on another thread queue their registry slot here for the main thread.
struct StateLife {
    std::atomic<lua_State*> L{nullptr};
    State* state = nullptr;
    std::thread::id thread;
    bool ignoreAfterClose = false;
    int handlerRef = LUA_NOREF; ///< the traceback message handler

    std::mutex pendingMutex;
    std::vector<int> pending;
    std::atomic<bool> hasPending{false};

    /// Registry slots of released references, kept occupied (holding false) for reuse: taking and
    /// giving back one is two table writes instead of the free-list walk of luaL_ref/luaL_unref.
    /// Owner thread only; reserved up front so giving a slot back never allocates.
    static constexpr std::size_t kSlotPool = 4096;
    std::vector<int> freeSlots;

    /// Stores the value on top of the stack (pops it) in a registry slot; LUA_REFNIL for nil.
    int TakeSlot(lua_State* L);
    /// Empties a slot taken by TakeSlot (or luaL_ref) on the owner thread, keeping it for reuse.
    void GiveSlot(lua_State* L, int slot);

    /// Calls of script delegates made on other threads, waiting for the owner thread (State::RunPosted).
    std::mutex postedMutex;
    std::vector<std::function<void()>> posted;
    /// Queues a task for the owner thread; false (task not kept) once the runtime is closed.
    bool Post(std::function<void()>& task);

    lua_State* Get() const { return L.load(std::memory_order_acquire); }
    bool OnOwnerThread() const { return std::this_thread::get_id() == thread; }
};

/// What operations on a closed state do.
enum class AfterClose {
    Refuse, ///< throw ReferenceError
    Ignore, ///< silent no-op (the script host's choice)
};

/// A native library opener and the module name it is registered under.
struct Library {
    const char* name;
    lua_CFunction open;
};

/// A script source found by a module reader: the chunk text and the name shown in messages.
struct ScriptSource {
    std::string text;
    std::string chunkName;
};

/// Resolves a module name ("Logic/Network", "Main.lua") to its source; nullopt when not found.
using ModuleReader = std::function<std::optional<ScriptSource>(std::string_view moduleName)>;

/// A registered enumeration: script name and valid values in declaration order.
struct EnumInfo {
    std::string qualified;
    std::vector<std::pair<std::string, long long>> values;
};

/// One Lua runtime. Main thread only; every call into Lua is a protected call.
class State {
public:
    struct Options {
        AfterClose afterClose = AfterClose::Refuse;
        bool standardLibraries = true;
    };

    State();
    explicit State(Options options);
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    /// The raw state; null after Close.
    lua_State* L() const { return m_L; }
    bool IsOpen() const { return m_L != nullptr; }
    const std::shared_ptr<StateLife>& Life() const { return m_life; }

    /// Disposes the runtime. Every reference into it turns inert; Lua-owned objects are freed.
    void Close();

    // --- libraries and modules ---
    /// Invokes each opener with its name (as require would) and stores its result in package.loaded.
    void OpenLibraries(std::span<const Library> libraries);
    /// Makes each library available to require without a search (package.preload).
    void Preload(std::span<const Library> libraries);
    /// Preloads a module whose require fails with "<name> is not available in this build".
    void PreloadMissing(const char* name);

    // --- search path ---
    /// Replaces package.path with "<dir>/?.lua" per directory; package.cpath stays empty.
    void SetSearchPaths(const std::vector<std::string>& directories);
    void AddSearchPath(const std::string& directory);
    void RemoveSearchPath(const std::string& directory);
    const std::vector<std::string>& SearchPaths() const { return m_searchPaths; }
    /// A host reader consulted before the search path (script bundles).
    void SetModuleReader(ModuleReader reader) { m_reader = std::move(reader); }
    /// Finds a module's source through the reader, then the search path.
    std::optional<ScriptSource> FindModule(std::string_view moduleName) const;

    /// Replaces load, loadstring, loadfile, dofile and the require searcher with text-only versions.
    void RefuseByteCode();

    /// Runs the binding layer's base script (waiting helpers, frame events). Once.
    void Start();
    bool Started() const { return m_started; }

    // --- running code ---
    /// Runs a text chunk and returns its results. Byte code is refused.
    std::vector<Value> DoString(std::string_view code, std::string_view chunkName = "=chunk");
    /// Runs a script module ("Logic/Network" or "Main.lua") found by FindModule.
    std::vector<Value> DoFile(std::string_view moduleName);
    /// A full collection cycle.
    void Collect();
    /// Runs the delegate calls posted from other threads (StateLife::Post), in order; the per-frame
    /// beat calls it. Returns how many ran.
    std::size_t RunPosted();

    // --- calls by dotted global name ---
    /// The function at a dotted global name ("Network.OnSocket"); an empty reference when any piece
    /// is missing or the value is not a function.
    FunctionRef GetFunction(std::string_view dottedName);
    /// Pushes the function at a dotted name and returns true, or pushes nothing and returns false.
    bool PushFunction(std::string_view dottedName);
    /// Calls the function at a dotted name; nullopt when it does not exist (nothing runs).
    std::optional<std::vector<Value>> CallFunction(std::string_view dottedName, std::span<const Value> args);
    /// Forgets cached name lookups; called after any script file ran.
    void InvalidateNames();

    // --- classes ---
    /// Registers a class from its descriptor; its base must be registered first. Registering a
    /// class again (same type and script name) adds the new members to it, also as inherited
    /// members of classes derived from it.
    const ClassInfo& Register(const ClassDesc& desc);
    /// Every registered class, in registration order, with its recorded members.
    std::vector<const ClassInfo*> Classes() const;
    /// Every registered enumeration, in registration order.
    std::vector<const EnumInfo*> Enums() const;
    /// Registers an enumeration as a table of constants.
    void RegisterEnum(int typeId, const char* module, const char* name,
                      std::span<const std::pair<const char*, long long>> values);
    const ClassInfo* FindClass(int typeId) const {
        return typeId < static_cast<int>(m_classesById.size()) ? m_classesById[typeId] : nullptr;
    }
    const ClassInfo* FindClass(const std::type_info& type) const;
    /// The class of a qualified name ("Engine.Collider") or, failing that, of a short name
    /// ("Collider": the first class registered under it); null when none is registered.
    const ClassInfo* FindClassNamed(std::string_view name) const;
    const EnumInfo* FindEnum(int typeId) const;
    /// Pushes the module table at a dotted path, creating missing pieces ("" is the globals table).
    void PushModule(std::string_view dottedPath);

    // --- internals shared with the binding code ---
    int ObjectCacheRef() const { return m_objectCacheRef; }
    int EngineCacheRef() const { return m_engineCacheRef; }
    /// Weak table of userdata by the slot their object names (engine objects through their liveness
    /// record, shared objects that embed an engine::ScriptSlot).
    int ObjectSlotsRef() const { return m_objectSlotsRef; }
    int TakeObjectSlot() {
        if (m_freeObjectSlots.empty())
            return m_nextObjectSlot++;
        const int slot = m_freeObjectSlots.back();
        m_freeObjectSlots.pop_back();
        return slot;
    }
    void GiveObjectSlot(int slot) { m_freeObjectSlots.push_back(slot); }
    /// The box at stack index 1 of the innermost running method, checked there as a box; null when
    /// none is known. Set and restored by SelfScope, so it never outlives the call that holds it.
    Box* RunningSelf() const { return m_runningSelf; }
    /// Throws ReferenceError or returns false when the state is closed (per AfterClose).
    bool CheckOpen(const char* operation) const;
    /// Unreferences registry slots released on other threads.
    void DrainPendingReleases() {
        if (m_life->hasPending.load(std::memory_order_relaxed))
            DrainPendingSlow();
    }
    /// Throws std::logic_error when called from a thread other than the one that created the state.
    void CheckThread() const;
    int HandlerRef() const { return m_life->handlerRef; }

private:
    struct NameEntry {
        int parentRef = LUA_NOREF; ///< table holding the function, or LUA_NOREF for a cached miss
        int keyRef = LUA_NOREF;    ///< interned last key
    };
    struct StringHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };

    void Open();
    void DrainPendingSlow();
    const ClassInfo& MergeRegistration(ClassInfo& info, const ClassDesc& desc, const std::string& qualified);
    bool PushCachedFunction(std::string_view dottedName);
    bool ResolveName(std::string_view dottedName, NameEntry& entry);
    void RunChunk(std::string_view code, std::string_view chunkName, std::vector<Value>* results);
    void InstallRequireHooks();

    Options m_options;
    lua_State* m_L = nullptr;
    std::shared_ptr<StateLife> m_life;
    bool m_started = false;
    std::vector<std::string> m_searchPaths;
    ModuleReader m_reader;

    int m_objectCacheRef = LUA_NOREF;
    int m_engineCacheRef = LUA_NOREF;
    int m_objectSlotsRef = LUA_NOREF;
    Box* m_runningSelf = nullptr;
    friend class SelfScope;
    int m_nextObjectSlot = 1;
    std::vector<int> m_freeObjectSlots;
    int m_factoryRef = LUA_NOREF;
    std::vector<std::unique_ptr<ClassInfo>> m_classes;
    std::vector<const ClassInfo*> m_classesById;
    std::unordered_map<std::type_index, const ClassInfo*> m_classesByType;
    std::unordered_map<std::string, const ClassInfo*, StringHash, std::equal_to<>> m_classesByQualified;
    std::unordered_map<std::string, const ClassInfo*, StringHash, std::equal_to<>> m_classesByShortName;
    std::unordered_map<int, EnumInfo> m_enums;
    std::vector<int> m_enumOrder;
    std::unordered_map<std::string, NameEntry, StringHash, std::equal_to<>> m_names;
    /// The last name looked up (a key of m_names; nodes keep their address): the same event is
    /// usually raised many times in a row, and comparing beats hashing.
    const std::string* m_lastName = nullptr;
    const NameEntry* m_lastEntry = nullptr;
    int m_sharedMetaRef = LUA_NOREF;
};

/// Names `box`, the checked box at stack index 1 of a running method (or null), as the state's
/// running self while the method runs; the enclosing method's comes back after it. The method's
/// own stack slot keeps the box alive meanwhile.
class SelfScope {
public:
    SelfScope(State& state, Box* box) : m_state(state), m_previous(state.m_runningSelf) {
        state.m_runningSelf = box;
    }
    ~SelfScope() { m_state.m_runningSelf = m_previous; }
    SelfScope(const SelfScope&) = delete;
    SelfScope& operator=(const SelfScope&) = delete;

private:
    State& m_state;
    Box* m_previous;
};

} // namespace binding
