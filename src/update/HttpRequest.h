#pragma once
// HttpRequest: the start-up request to the connectivity check address.

#include "core/Base.h"
#include "engine/Routine.h"

namespace hall {

/// The manager "HttpRequest". At creation it sends one GET to AppConst::CheckWebUrl (when that setting
/// is not empty; it is empty by default), waits for the answer and one more frame, and ends. The answer
/// is not examined.
class HttpRequest : public Manager {
public:
    /// True once the start-up request has ended (answered, failed, or skipped).
    bool Finished() const { return m_finished; }

protected:
    void Awake() override;

private:
    static engine::Routine CheckWeb(HttpRequest* self);
    bool m_finished = false;
};

} // namespace hall
