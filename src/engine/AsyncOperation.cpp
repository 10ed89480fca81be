/*
 * Moves an operation to its final state once, as success or failure, and then runs the callbacks
 * waiting for it. After that, later Complete or Fail calls do nothing.
 */
#include "engine/AsyncOperation.h"

#include "engine/Log.h"

namespace engine {

void AsyncOperation::OnCompleted(std::function<void(AsyncOperation&)> callback) {
    if (!callback) {
        return;
    }
    if (m_done) {
        callback(*this);
        return;
    }
    m_completed.push_back(std::move(callback));
}

void AsyncOperation::Complete() {
    if (m_done) {
        return;
    }
    m_progress = 1.0f;
    m_done = true;
    NotifyCompleted();
}

void AsyncOperation::Fail(std::string error) {
    if (m_done) {
        return;
    }
    // Progress stays where it was; error and flags are set before callbacks can read them.
    m_failed = true;
    m_error = std::move(error);
    m_done = true;
    NotifyCompleted();
}

void AsyncOperation::NotifyCompleted() {
    // Emptied first, so callbacks may register more: m_done is already set, and those run at once.
    auto callbacks = std::move(m_completed);
    m_completed.clear();
    for (auto& cb : callbacks) {
        try {
            cb(*this);
        } catch (const std::exception& e) {
            log::Exception(std::string("Completion callback failed: ") + e.what());
        } catch (...) {
            log::Exception("Completion callback failed with an unknown exception");
        }
    }
}

} // namespace engine
