/*
 * Gives each object a process-wide number and a shared record whose pointer is cleared on
 * destruction, emptying handles.
 */
#include "engine/Object.h"

#include <atomic>

namespace engine {

namespace {
std::atomic<std::uint64_t> g_nextInstanceId{1};
}

Object::Object()
    : m_instanceId(g_nextInstanceId.fetch_add(1, std::memory_order_relaxed)),
      m_life(std::make_shared<ObjectLife>()) {
    m_life->object = this;
}

Object::~Object() {
    m_life->object = nullptr;
}

} // namespace engine
