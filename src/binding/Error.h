#pragma once
// Errors that cross the boundary between host code and scripts.

#include "binding/Lua.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace binding {

/// A Lua error seen by host code: the script's message and the traceback where it was raised.
class ScriptError : public std::runtime_error {
public:
    ScriptError(std::string message, std::string traceback)
        : std::runtime_error(message), m_message(std::move(message)), m_traceback(std::move(traceback)) {}

    const std::string& Message() const { return m_message; }
    const std::string& Traceback() const { return m_traceback; }

private:
    std::string m_message;
    std::string m_traceback;
};

/// A script file that is not there: raised as a script error, told apart by callers for which an
/// optional module may be missing.
class ScriptNotFoundError : public ScriptError {
public:
    using ScriptError::ScriptError;
};

/// Use of a function reference that was released or whose runtime was closed.
class ReferenceError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

/// Bad argument of a bound function. Index 0 means self; the message part is the text in parentheses.
class ArgError : public std::runtime_error {
public:
    ArgError(int index, std::string detail)
        : std::runtime_error(detail), m_index(index), m_detail(std::move(detail)) {}
    int Index() const { return m_index; }
    const std::string& Detail() const { return m_detail; }

private:
    int m_index;
    std::string m_detail;
};

/// A binding-level failure with a complete script-visible message (read-only property, no overload...).
class BindingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Lua type name of the value at idx, with "no value" for a missing argument.
const char* TypeNameAt(lua_State* L, int idx);

/// "number expected, got nil".
std::string Expected(lua_State* L, int idx, const char* expected);

/// Message handler for protected calls: stores the traceback for ScriptFailure and keeps the message.
int TracebackHandler(lua_State* L);

/// Builds the ScriptError for a failed protected call whose error value is on top (and pops it).
ScriptError TakeScriptError(lua_State* L, int status);

/// Where errors that no host caller receives go: those of Beat handlers and script coroutines, which
/// the runtime catches itself. Unset, they are written to the engine error log. Main thread only.
using ScriptErrorSink = std::function<void(const ScriptError& error, std::string_view where)>;
void SetScriptErrorSink(ScriptErrorSink sink);
/// Hands the error to the sink (or the error log).
void SinkScriptError(const ScriptError& error, std::string_view where);

/// Protected call with the traceback handler; throws ScriptError on failure. Leaves nresults values.
void ProtectedCall(lua_State* L, int nargs, int nresults);

} // namespace binding
