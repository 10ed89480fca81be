#pragma once
// RequestData: one received game-server message waiting for the main thread; RequestBatch: the
// messages one drain of the request queue hands to the script host together.

#include "gamenet/ReceivedBody.h"

#include <cstddef>
#include <cstdint>
#include <deque>

namespace hall {

class ServerNetShared;

/// One received message waiting for the main thread.
struct RequestData {
    std::uint16_t wMainCmdID = 0;
    std::uint16_t wSubCmdID = 0;
    ReceivedBody byData;    ///< body after inflating
    std::uint16_t wSize = 0; ///< body length truncated to 16 bits
    std::int32_t idx = 0;    ///< connection index
};

/// The messages of one drain, taken one at a time and in order. Taking a message applies the
/// manager's first-message rule then, not when the batch is made, so a script that clears
/// MessageOne while handling a message sees the rule applied to the next one. Main thread only.
class RequestBatch {
public:
    RequestBatch(std::deque<RequestData>& items, ServerNetShared& shared)
        : m_next(items.begin()), m_end(items.end()), m_shared(shared) {}

    /// The next message (its body may be moved out), or null after the last.
    RequestData* Next();
    /// How many messages were taken so far.
    std::size_t Taken() const { return m_taken; }
    bool Done() const { return m_next == m_end; }

private:
    std::deque<RequestData>::iterator m_next;
    std::deque<RequestData>::iterator m_end;
    ServerNetShared& m_shared;
    std::size_t m_taken = 0;
};

} // namespace hall
