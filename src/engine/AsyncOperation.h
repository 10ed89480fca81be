#pragma once
// An operation that finishes over several frames (scene loads; other subsystems derive their own).
// Main thread only. A routine can wait for one: `co_await op;` where op is a shared_ptr to it.

#include "engine/Routine.h"

#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class AsyncOperation {
public:
    virtual ~AsyncOperation() = default;

    /// 0..1; stays at 0.9 while activation is held back.
    float Progress() const { return m_progress; }
    bool IsDone() const { return m_done; }
    bool Failed() const { return m_failed; }
    const std::string& Error() const { return m_error; }
    bool AllowSceneActivation() const { return m_allowActivation; }
    void SetAllowSceneActivation(bool allow) { m_allowActivation = allow; }
    /// Called once when the operation is done (at once when it already is).
    void OnCompleted(std::function<void(AsyncOperation&)> callback);

protected:
    void SetProgress(float progress) { m_progress = progress; }
    void Complete();
    void Fail(std::string error);

private:
    void NotifyCompleted();

    float m_progress = 0;
    bool m_done = false;
    bool m_failed = false;
    bool m_allowActivation = true;
    std::string m_error;
    std::vector<std::function<void(AsyncOperation&)>> m_completed;
};

template <class Op>
requires std::derived_from<Op, AsyncOperation> WaitUntil operator co_await(std::shared_ptr<Op> op) {
    return WaitUntil{[op = std::move(op)] { return !op || op->IsDone(); }};
}

} // namespace engine
