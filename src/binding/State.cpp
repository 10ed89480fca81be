/*
 * Runs one Lua runtime from creation to shutdown: Open builds the lua_State and its registry
 * tables, and Close marks the shared StateLife as closed before freeing them. Entry points such as
 * DoString and CallFunction pass CheckOpen first, which also enforces the owner thread. Script
 * text goes through RunChunk into lua_pcall with the traceback handler, and results come back as
 * Value objects. Calls by dotted name use a cache of parent table and key, dropped after a chunk
 * runs because scripts may replace those tables. Slots released on other threads and posted tasks
 * wait in StateLife until the owner thread drains them.
 */
#include "binding/State.h"

#include "binding/Collections.h"
#include "binding/Error.h"
#include "binding/Object.h"
#include "binding/SafeLoad.h"
#include "binding/StackGuard.h"
#include "binding/Value.h"

#include "engine/Log.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace binding {

namespace {

/// An error raised outside any protected call has nowhere to go: say what it was before the process
/// ends, instead of an abort without a word.
int OnPanic(lua_State* L) {
    // lua_tostring gives null for a table or nil, which must not reach the std::string
    // concatenation below, so the type is tested first.
    const char* message = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "(an error value that is not text)";
    engine::log::Exception(std::string("Lua panic (error outside a protected call): ") + message);
    // If a panic function returns, Lua ends the process with exit; abort stops right here instead.
    std::abort();
}

} // namespace


namespace {

// Builds the __index/__newindex pair of instances and of class tables. Written in Lua so that the
// common lookups (methods, then properties) run in the JIT instead of crossing into C twice. The
// accessors are tail calls: nothing is left to do after them, and a compiled loop that sets a
// property does not come back into the closure's frame (the accessor's caller is the script).
const char kFactorySource[] = R"lua(
local function instance(methods, getters, setters, fail)
  return function(self, key)
    local m = methods[key]
    if m ~= nil then return m end
    local g = getters[key]
    if g ~= nil then return g(self) end
    return nil
  end, function(self, key, value)
    local s = setters[key]
    if s ~= nil then return s(self, value) end
    fail(self, key)
  end
end
local function class(consts, getters, setters, base, fail)
  return function(t, key)
    local c = consts[key]
    if c ~= nil then return c end
    local g = getters[key]
    if g ~= nil then return g() end
    if base ~= nil then return base[key] end
    return nil
  end, function(t, key, value)
    local s = setters[key]
    if s ~= nil then return s(value) end
    fail(t, key, value)
  end
end
return { instance = instance, class = class }
)lua";

// Creates a table whose values are weak, so an entry does not keep its object alive, and returns
// its registry reference. The stack ends as it began: lua_setmetatable pops the metatable and
// luaL_ref the table.
int NewWeakTable(lua_State* L) {
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

// Runs as the preload function of a module set up by PreloadMissing; upvalue 1 is the module name.
// The error therefore surfaces in the script's own require call.
int MissingModule(lua_State* L) {
    return luaL_error(L, "module '%s' is not available in this build", lua_tostring(L, lua_upvalueindex(1)));
}

// Turns a directory into a package.path pattern: "Scripts//" loses both slashes and gives
// "Scripts/?.lua". FindModule relies on the result ending in exactly "?.lua".
std::string PatternFor(const std::string& directory) {
    std::string dir = directory;
    // The size test keeps a lone "/" from being stripped to nothing.
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir + "/?.lua";
}

/// Looks up key (on top) in the table at tableIdx, replacing the key with the value. Tables with a
/// metatable are read through it, protected, so a strict-globals __index cannot raise here.
void SafeGet(lua_State* L, int tableIdx) {
    // The key is copied because the raw read consumes it, and the slower path below needs it
    // again. tableIdx must be an absolute index, since the pushes here would shift a relative one.
    lua_pushvalue(L, -1);
    lua_rawget(L, tableIdx);
    // lua_getmetatable pushes nothing when there is no metatable, so on this branch the stack is
    // key, value in both cases and removing the key leaves the value, possibly nil.
    if (!lua_isnil(L, -1) || !lua_getmetatable(L, tableIdx)) {
        lua_remove(L, -2);
        return;
    }
    lua_pop(L, 2); // metatable and nil
    // lua_gettable may run an __index metamethod that raises, so it runs inside a C function under
    // lua_pcall.
    lua_pushcfunction(L, [](lua_State* S) -> int {
        lua_gettable(S, 1);
        return 1;
    });
    lua_pushvalue(L, tableIdx);
    lua_pushvalue(L, -3); // key
    // A failed lookup counts as a missing value: the error is dropped and nil takes its place.
    if (lua_pcall(L, 2, 1, 0) != 0) {
        lua_pop(L, 1);
        lua_pushnil(L);
    }
    lua_remove(L, -2); // key
}

} // namespace

// Reuses a pooled slot when there is one. Nil goes to luaL_ref, which returns LUA_REFNIL without
// using a slot, so a pooled slot is not spent on it. Both paths pop the value.
int StateLife::TakeSlot(lua_State* L) {
    if (freeSlots.empty() || lua_isnil(L, -1))
        return luaL_ref(L, LUA_REGISTRYINDEX);
    int slot = freeSlots.back();
    freeSlots.pop_back();
    lua_rawseti(L, LUA_REGISTRYINDEX, slot);
    return slot;
}

// Returns a slot to the pool, or to luaL_unref once the pool holds kSlotPool entries. That limit
// matches the capacity reserved in Open, so the push_back below does not reallocate.
void StateLife::GiveSlot(lua_State* L, int slot) {
    if (slot < 0)
        return; // LUA_REFNIL / LUA_NOREF hold nothing
    if (freeSlots.size() >= kSlotPool) {
        luaL_unref(L, LUA_REGISTRYINDEX, slot);
        return;
    }
    // false, not nil: a nil slot would become a hole that luaL_ref could hand out again.
    lua_pushboolean(L, 0);
    // Overwriting the slot also drops the registry's hold on the old value, so it can be collected
    // while the slot waits for reuse.
    lua_rawseti(L, LUA_REGISTRYINDEX, slot);
    freeSlots.push_back(slot);
}

// The task is moved from only on success; after false the caller still holds it.
bool StateLife::Post(std::function<void()>& task) {
    std::lock_guard lock(postedMutex);
    // Checked under the lock that Close takes after marking the state closed: a task queued here is
    // either cleared by Close or never queued, so none keeps the life record alive by a cycle.
    if (!Get())
        return false;
    posted.push_back(std::move(task));
    return true;
}

State::State() : State(Options{}) {}

State::State(Options options) : m_options(options) {
    Open();
}

State::~State() {
    Close();
}

void State::Open() {
    // Gives null when the state cannot be allocated. Nothing else has been set up yet, so throwing
    // here leaves nothing to undo.
    m_L = luaL_newstate();
    if (!m_L)
        throw std::runtime_error("cannot create a Lua runtime (out of memory)");
    lua_State* L = m_L;
    lua_atpanic(L, &OnPanic);
    if (m_options.standardLibraries)
        luaL_openlibs(L);

    m_life = std::make_shared<StateLife>();
    m_life->state = this;
    m_life->thread = std::this_thread::get_id();
    m_life->ignoreAfterClose = m_options.afterClose == AfterClose::Ignore;
    m_life->freeSlots.reserve(StateLife::kSlotPool);
    lua_pushcfunction(L, &TracebackHandler);
    m_life->handlerRef = luaL_ref(L, LUA_REGISTRYINDEX);
    // Published last, with release order: a thread that reads a non-null L through Get also sees
    // the owner thread id, state pointer and handler reference written above.
    m_life->L.store(L, std::memory_order_release);

    m_objectCacheRef = NewWeakTable(L);
    m_engineCacheRef = NewWeakTable(L);
    m_objectSlotsRef = NewWeakTable(L);
    m_nextObjectSlot = 1;
    m_freeObjectSlots.clear();
    PushSharedMetamethods(L);
    m_sharedMetaRef = luaL_ref(L, LUA_REGISTRYINDEX);
    // The size leaves out the literal's terminating zero byte. The chunk returns the table with
    // the instance and class builders, which m_factoryRef then holds.
    if (luaL_loadbuffer(L, kFactorySource, sizeof(kFactorySource) - 1, "=binding") != 0 ||
        lua_pcall(L, 0, 1, 0) != 0) {
        // Copied before Close, because the text belongs to the Lua state that Close frees. Close
        // is called by hand since a constructor that throws does not run the destructor.
        std::string message = lua_tostring(L, -1);
        Close();
        throw std::logic_error("binding factory failed: " + message);
    }
    m_factoryRef = luaL_ref(L, LUA_REGISTRYINDEX);

    // Only directories the host adds are searched, and never for native modules.
    if (m_options.standardLibraries) {
        lua_getglobal(L, "package");
        lua_pushliteral(L, "");
        lua_setfield(L, -2, "path");
        lua_pushliteral(L, "");
        lua_setfield(L, -2, "cpath");
        lua_pop(L, 1);
        // Comes after package.path and package.cpath are emptied. Both steps depend on the
        // standard libraries being open, hence their place inside this branch.
        InstallRequireHooks();
        RegisterCollections(*this); // every array and map the host hands over becomes one of these
    }
    lua_settop(L, 0);
}

// Safe to repeat: a second call finds m_L null and returns, so the destructor can follow an
// explicit Close.
void State::Close() {
    if (!m_L)
        return;
    lua_State* L = m_L;
    // Mark first: references and objects released while the state closes must not touch it.
    m_life->L.store(nullptr, std::memory_order_release);
    m_L = nullptr;
    // The cached registry references are not released one by one, since the whole registry goes
    // with lua_close. The two last-name pointers point into m_names and would dangle if they were
    // kept.
    m_names.clear();
    m_lastName = nullptr;
    m_lastEntry = nullptr;
    std::vector<std::function<void()>> posted;
    {
        std::lock_guard lock(m_life->postedMutex);
        // Taking this lock after L became null closes the race with Post: a task queued earlier is
        // swapped out here, and a later Post sees the closed state. The tasks are destroyed after
        // the lock is released, so their destructors do not run under it.
        posted.swap(m_life->posted);
    }
    posted.clear(); // their references release into a closed state: nothing touches Lua
    // Runs the __gc finalizers of the remaining userdata, which is why the life record had to read
    // as closed before this point.
    lua_close(L);
    m_started = false;
}

// Takes the whole queue at once and runs it without the lock, so a task may itself call Post.
// Tasks added meanwhile run in the next round of the same call; the loop ends when a round finds
// the queue empty or the state closed.
std::size_t State::RunPosted() {
    std::size_t ran = 0;
    while (m_L) {
        std::vector<std::function<void()>> batch;
        {
            std::lock_guard lock(m_life->postedMutex);
            batch.swap(m_life->posted);
        }
        if (batch.empty())
            break;
        for (auto& task : batch) {
            task();
            ++ran;
        }
    }
    return ran;
}

// An open state used from the wrong thread throws whatever the AfterClose setting is; that setting
// decides only what happens once the state is closed.
bool State::CheckOpen(const char* operation) const {
    if (m_L) {
        CheckThread();
        return true;
    }
    if (m_options.afterClose == AfterClose::Ignore)
        return false;
    throw ReferenceError(std::string(operation) + ": the Lua runtime is closed");
}

void State::CheckThread() const {
    if (std::this_thread::get_id() != m_life->thread)
        throw std::logic_error("the Lua runtime was used from a thread other than its own");
}

// Empties the queue and clears the flag under one lock, so a release queued afterwards waits for
// the next drain. The slots are given back outside the lock.
void State::DrainPendingSlow() {
    std::vector<int> refs;
    {
        std::lock_guard lock(m_life->pendingMutex);
        refs.swap(m_life->pending);
        m_life->hasPending.store(false, std::memory_order_relaxed);
    }
    // After Close the registry is gone, so the collected slot numbers mean nothing and are
    // dropped.
    if (!m_L)
        return;
    for (int ref : refs)
        m_life->GiveSlot(m_L, ref);
}

// --- libraries ---

void State::OpenLibraries(std::span<const Library> libraries) {
    if (!CheckOpen("OpenLibraries"))
        return;
    lua_State* L = m_L;
    StackRestore restore(L);
    for (const Library& lib : libraries) {
        lua_pushcfunction(L, lib.open);
        lua_pushstring(L, lib.name);
        // One argument, the module name, and one result; an opener that returns nothing yields nil
        // here and leaves package.loaded alone.
        ProtectedCall(L, 1, 1);
        if (!lua_isnil(L, -1)) {
            // In Lua 5.1 and LuaJIT the registry field _LOADED is the same table as
            // package.loaded, and it can be reached even if a script has replaced the global
            // package.
            lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
            lua_pushvalue(L, -2);
            lua_setfield(L, -2, lib.name);
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
}

// Expects the package table with its preload field, which exists when the standard libraries were
// opened.
void State::Preload(std::span<const Library> libraries) {
    if (!CheckOpen("Preload"))
        return;
    lua_State* L = m_L;
    BINDING_STACK_GUARD(L, 0);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    for (const Library& lib : libraries) {
        lua_pushcfunction(L, lib.open);
        lua_setfield(L, -2, lib.name);
    }
    lua_pop(L, 2);
}

void State::PreloadMissing(const char* name) {
    if (!CheckOpen("PreloadMissing"))
        return;
    lua_State* L = m_L;
    BINDING_STACK_GUARD(L, 0);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    lua_pushstring(L, name);
    // The name travels as the closure's upvalue, so the single function MissingModule serves any
    // number of modules.
    lua_pushcclosure(L, &MissingModule, 1);
    lua_setfield(L, -2, name);
    lua_pop(L, 2);
}

// --- search path ---

void State::SetSearchPaths(const std::vector<std::string>& directories) {
    // Stored before the open check, so FindModule uses the new list even when the runtime is
    // closed. With "Scripts/" and "Lib" the Lua path becomes "Scripts/?.lua;Lib/?.lua".
    m_searchPaths = directories;
    if (!CheckOpen("SetSearchPaths"))
        return;
    std::string path;
    for (const std::string& dir : m_searchPaths) {
        if (!path.empty())
            path += ';';
        path += PatternFor(dir);
    }
    lua_State* L = m_L;
    BINDING_STACK_GUARD(L, 0);
    lua_getglobal(L, "package");
    if (lua_istable(L, -1)) {
        lua_pushlstring(L, path.data(), path.size());
        lua_setfield(L, -2, "path");
    }
    lua_pop(L, 1);
}

void State::AddSearchPath(const std::string& directory) {
    // Works on a copy because SetSearchPaths assigns its argument to m_searchPaths. A directory
    // already listed, compared as exact text, keeps its position.
    std::vector<std::string> dirs = m_searchPaths;
    for (const std::string& d : dirs)
        if (d == directory)
            return;
    dirs.push_back(directory);
    SetSearchPaths(dirs);
}

void State::RemoveSearchPath(const std::string& directory) {
    std::vector<std::string> dirs;
    for (const std::string& d : m_searchPaths)
        if (d != directory)
            dirs.push_back(d);
    SetSearchPaths(dirs);
}

std::optional<ScriptSource> State::FindModule(std::string_view moduleName) const {
    if (moduleName.empty() || moduleName.find('\\') != std::string_view::npos ||
        moduleName.find('\0') != std::string_view::npos)
        return std::nullopt;
    // The reader gets the name as the caller wrote it, before the suffix and dots are rewritten,
    // and its answer wins over files on disk.
    if (m_reader) {
        if (auto found = m_reader(moduleName))
            return found;
    }
    // "Main.lua" becomes "Main" here. The suffix has to go before dots turn into slashes, or the
    // name would end up as "Main/lua".
    std::string name(moduleName);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".lua") == 0)
        name.resize(name.size() - 4);
    // Module dots are directories, as require has it; this also leaves no ".." segment.
    for (char& c : name)
        if (c == '.')
            c = '/';
    // Dots or slashes at the front would otherwise leave extra separators after the directory.
    while (!name.empty() && name.front() == '/')
        name.erase(name.begin());
    for (const std::string& dir : m_searchPaths) {
        std::string path = PatternFor(dir);
        // The "?" sits five characters from the end, before ".lua". For "Scripts/?.lua", 13 long,
        // that is index 8, and "Logic/Network" gives "Scripts/Logic/Network.lua". Counting from
        // the end leaves a "?" in the directory itself untouched.
        path.replace(path.size() - 5, 1, name);
        std::ifstream in(path, std::ios::binary);
        if (!in)
            continue;
        std::ostringstream text;
        text << in.rdbuf();
        // The leading "@" tells Lua the chunk name is a file name, so messages show the path as it
        // is.
        return ScriptSource{text.str(), "@" + path};
    }
    return std::nullopt;
}

void State::RefuseByteCode() {
    if (!CheckOpen("RefuseByteCode"))
        return;
    InstallTextOnlyLoaders(m_L, this);
}

// --- running code ---

void State::RunChunk(std::string_view code, std::string_view chunkName, std::vector<Value>* results) {
    // Callers check that the state is open. The restore clears the handler and results on return
    // and on a throw alike.
    lua_State* L = m_L;
    StackRestore restore(L);
    DrainPendingReleases();
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_life->handlerRef);
    // The handler's index, used as the message handler for lua_pcall. The chunk sits just above it
    // and its results replace it: with base 1 and three results, they fill 2 to 4 and top - base
    // is 3.
    int base = lua_gettop(L);
    // A string_view need not end in a zero byte, so the name is copied to get a C string.
    std::string name(chunkName);
    int status = LoadTextChunk(L, code.data(), code.size(), name.c_str());
    if (status != 0)
        throw TakeScriptError(L, status);
    status = lua_pcall(L, 0, LUA_MULTRET, base);
    if (status != 0)
        throw TakeScriptError(L, status);
    if (results) {
        int top = lua_gettop(L);
        results->reserve(top - base);
        for (int i = base + 1; i <= top; ++i)
            results->push_back(Value::FromStack(L, i, m_life));
    }
}

std::vector<Value> State::DoString(std::string_view code, std::string_view chunkName) {
    std::vector<Value> results;
    if (!CheckOpen("DoString"))
        return results;
    // A destructor does this so that the cache is also dropped when the chunk throws: it may have
    // changed globals before it failed.
    struct Invalidate {
        State* s;
        ~Invalidate() { s->InvalidateNames(); }
    } invalidate{this};
    RunChunk(code, chunkName, &results);
    return results;
}

std::vector<Value> State::DoFile(std::string_view moduleName) {
    std::vector<Value> results;
    if (!CheckOpen("DoFile"))
        return results;
    // The lookup comes before the invalidation guard: when no source is found, nothing has run and
    // the cached names stay valid.
    std::optional<ScriptSource> source = FindModule(moduleName);
    if (!source)
        throw ScriptNotFoundError("cannot open " + std::string(moduleName), "");
    struct Invalidate {
        State* s;
        ~Invalidate() { s->InvalidateNames(); }
    } invalidate{this};
    RunChunk(source->text, source->chunkName, &results);
    return results;
}

void State::Collect() {
    if (!CheckOpen("Collect"))
        return;
    // Slots released on other threads are emptied first, so the values they held can be collected
    // in this cycle.
    DrainPendingReleases();
    lua_gc(m_L, LUA_GCCOLLECT, 0);
}

// --- calls by dotted name ---

bool State::ResolveName(std::string_view dottedName, NameEntry& entry) {
    lua_State* L = m_L;
    StackRestore restore(L);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    size_t start = 0;
    while (true) {
        size_t dot = dottedName.find('.', start);
        std::string_view piece =
            dottedName.substr(start, dot == std::string_view::npos ? dottedName.npos : dot - start);
        // An empty name, a doubled dot or a trailing dot counts as not found.
        if (piece.empty())
            return false;
        lua_pushlstring(L, piece.data(), piece.size());
        if (dot == std::string_view::npos) {
            // The key is on top with its table below, and luaL_ref pops what it stores, so the key
            // has to be taken first.
            entry.keyRef = luaL_ref(L, LUA_REGISTRYINDEX);
            entry.parentRef = luaL_ref(L, LUA_REGISTRYINDEX);
            return true;
        }
        SafeGet(L, lua_gettop(L) - 1);
        if (!lua_istable(L, -1))
            return false;
        lua_remove(L, -2);
        start = dot + 1;
    }
}

bool State::PushFunction(std::string_view dottedName) {
    if (!CheckOpen("PushFunction"))
        return false;
    return PushCachedFunction(dottedName);
}

// Expects an open state. Compares with the last name, then searches m_names, and only then
// resolves the name through Lua.
bool State::PushCachedFunction(std::string_view dottedName) {
    if (!m_lastName || *m_lastName != dottedName) {
        auto it = m_names.find(dottedName);
        if (it == m_names.end()) {
            NameEntry entry;
            // A miss is cached too, with both references at LUA_NOREF. It is not retried until
            // InvalidateNames, so a parent table created later by other means is not noticed
            // before that.
            if (!ResolveName(dottedName, entry))
                entry = NameEntry{};
            it = m_names.emplace(std::string(dottedName), entry).first;
        }
        m_lastName = &it->first;
        m_lastEntry = &it->second;
    }
    const NameEntry& entry = *m_lastEntry;
    if (entry.parentRef == LUA_NOREF)
        return false;
    lua_State* L = m_L;
    lua_rawgeti(L, LUA_REGISTRYINDEX, entry.parentRef);
    lua_rawgeti(L, LUA_REGISTRYINDEX, entry.keyRef);
    // Re-read the last piece each time: a function reassigned in a table that stays is seen at once.
    lua_rawget(L, -2);
    // The raw read found a function, so it replaces the parent table and is the one value left on
    // the stack.
    if (lua_type(L, -1) == LUA_TFUNCTION) {
        lua_replace(L, -2);
        return true;
    }
    lua_pop(L, 1);
    // Otherwise the key is read again through the parent's metatable, which finds functions
    // supplied by __index. A result that is not a function is popped, leaving the stack as it was.
    lua_rawgeti(L, LUA_REGISTRYINDEX, entry.keyRef);
    SafeGet(L, lua_gettop(L) - 1);
    lua_remove(L, -2);
    if (lua_type(L, -1) == LUA_TFUNCTION)
        return true;
    lua_pop(L, 1);
    return false;
}

FunctionRef State::GetFunction(std::string_view dottedName) {
    if (!PushFunction(dottedName))
        return FunctionRef();
    return FunctionRef(MakeRef(m_L, m_life));
}

// An existing function that returns nothing gives an empty vector, which differs from the nullopt
// of a missing one.
std::optional<std::vector<Value>> State::CallFunction(std::string_view dottedName,
                                                      std::span<const Value> args) {
    if (!CheckOpen("CallFunction"))
        return std::nullopt;
    lua_State* L = m_L;
    StackRestore restore(L);
    DrainPendingReleases();
    lua_rawgeti(L, LUA_REGISTRYINDEX, m_life->handlerRef);
    // The handler is at base, the function at base + 1 and the arguments follow. lua_pcall
    // consumes function and arguments, so the results again start at base + 1.
    int base = lua_gettop(L);
    if (!PushCachedFunction(dottedName))
        return std::nullopt;
    // Must come before the pushes: Lua does not grow the stack by itself when C code pushes
    // values.
    CheckStackRoom(L, args.size(), "call of a script function");
    for (const Value& arg : args)
        arg.Push(L, *this);
    int status = lua_pcall(L, static_cast<int>(args.size()), LUA_MULTRET, base);
    if (status != 0)
        throw TakeScriptError(L, status);
    std::vector<Value> results;
    int top = lua_gettop(L);
    results.reserve(top - base);
    for (int i = base + 1; i <= top; ++i)
        results.push_back(Value::FromStack(L, i, m_life));
    return results;
}

void State::InvalidateNames() {
    // Once the state is closed there is no registry to release into, and only the map is cleared.
    // For cached misses luaL_unref ignores the negative LUA_NOREF.
    if (m_L) {
        for (auto& [name, entry] : m_names) {
            luaL_unref(m_L, LUA_REGISTRYINDEX, entry.parentRef);
            luaL_unref(m_L, LUA_REGISTRYINDEX, entry.keyRef);
        }
    }
    m_names.clear();
    m_lastName = nullptr;
    m_lastEntry = nullptr;
}

// --- modules ---

void State::PushModule(std::string_view dottedPath) {
    lua_State* L = m_L;
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    size_t start = 0;
    while (start < dottedPath.size()) {
        size_t dot = dottedPath.find('.', start);
        std::string_view piece =
            dottedPath.substr(start, dot == std::string_view::npos ? dottedPath.npos : dot - start);
        lua_pushlstring(L, piece.data(), piece.size());
        lua_rawget(L, -2);
        // A value that is not a table is handled like a missing one: a new table takes its place
        // under that name.
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushlstring(L, piece.data(), piece.size());
            lua_pushvalue(L, -2);
            // The stack is parent, new table, key, new table, so -4 is the parent. The pair is
            // popped and the new table stays for the next piece.
            lua_rawset(L, -4);
        }
        lua_remove(L, -2);
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
}

const ClassInfo* State::FindClass(const std::type_info& type) const {
    auto it = m_classesByType.find(std::type_index(type));
    return it == m_classesByType.end() ? nullptr : it->second;
}

const ClassInfo* State::FindClassNamed(std::string_view name) const {
    if (auto it = m_classesByQualified.find(name); it != m_classesByQualified.end())
        return it->second;
    auto it = m_classesByShortName.find(name);
    return it == m_classesByShortName.end() ? nullptr : it->second;
}

const EnumInfo* State::FindEnum(int typeId) const {
    auto it = m_enums.find(typeId);
    return it == m_enums.end() ? nullptr : &it->second;
}

void State::RegisterEnum(int typeId, const char* module, const char* name,
                         std::span<const std::pair<const char*, long long>> values) {
    if (!CheckOpen("RegisterEnum"))
        return;
    EnumInfo info;
    // Module "Engine" and name "Key" give "Engine.Key"; an empty module gives just "Key" and
    // places the table among the globals.
    info.qualified = *module ? std::string(module) + "." + name : std::string(name);
    lua_State* L = m_L;
    BINDING_STACK_GUARD(L, 0);
    PushModule(module);
    lua_createtable(L, 0, static_cast<int>(values.size()));
    for (const auto& [valueName, value] : values) {
        info.values.emplace_back(valueName, value);
        lua_pushnumber(L, static_cast<lua_Number>(value));
        lua_setfield(L, -2, valueName);
    }
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
    // Tested before the assignment below creates the entry. Registering an id again replaces its
    // values but keeps its first position, so Enums lists it once.
    if (!m_enums.contains(typeId))
        m_enumOrder.push_back(typeId);
    m_enums[typeId] = std::move(info);
}

// The pointers are borrowed: the state keeps ownership through m_classes.
std::vector<const ClassInfo*> State::Classes() const {
    std::vector<const ClassInfo*> list;
    list.reserve(m_classes.size());
    for (const auto& c : m_classes)
        list.push_back(c.get());
    return list;
}

std::vector<const EnumInfo*> State::Enums() const {
    std::vector<const EnumInfo*> list;
    for (int id : m_enumOrder)
        list.push_back(&m_enums.at(id));
    return list;
}

} // namespace binding
