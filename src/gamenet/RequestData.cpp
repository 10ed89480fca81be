#include "gamenet/RequestData.h"

#include "gamenet/ServerNetShared.h"

namespace hall {

RequestData* RequestBatch::Next() {
    if (m_next == m_end) {
        return nullptr;
    }
    RequestData& item = *m_next++;
    ++m_taken;
    if (!m_shared.MessageOne()) {
        // The first message after start reaches the scripts as 10001, whatever it was.
        item.wMainCmdID = ServerNetShared::kFirstMessageMainCmd;
        m_shared.SetMessageOne(true);
    }
    return &item;
}

} // namespace hall
