#include "update/HttpRequest.h"

#include "core/AppConst.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/web/WebService.h"

#include <memory>

namespace hall {

void HttpRequest::Awake() {
    StartRoutine(CheckWeb(this));
}

engine::Routine HttpRequest::CheckWeb(HttpRequest* self) {
    const std::string url = AppConst::CheckWebUrl;
    if (url.empty()) {
        // Off by default: no request leaves the machine unless a connectivity address is configured.
        self->m_finished = true;
        co_return;
    }
    std::shared_ptr<engine::WebRequest> request = self->engine().Web().Get(url);
    // A named awaiter: g++ 12 mishandles a lambda temporary inside a co_await expression.
    engine::WaitUntil answered{[request] { return request->IsDone(); }};
    co_await answered;
    co_await engine::EndOfFrame{};
    self->m_finished = true;
}

} // namespace hall
