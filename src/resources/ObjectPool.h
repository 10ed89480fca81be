#pragma once
// A pool of plain elements with get and release hooks. The pool makes no elements: the owner puts
// them in through Release and keeps countAll.

#include "engine/Log.h"

#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace hall {

/// Get on a pool with no idle element.
class PoolEmptyError : public std::runtime_error {
public:
    PoolEmptyError() : std::runtime_error("ObjectPool.Get: the pool holds no idle element") {}
};

template <class T>
class ObjectPool {
public:
    using Action = std::function<void(T&)>;

    ObjectPool(Action actionOnGet, Action actionOnRelease)
        : m_ActionOnGet(std::move(actionOnGet)), m_ActionOnRelease(std::move(actionOnRelease)) {}

    /// Read and written by the owner; the pool never changes it.
    int countAll = 0;
    int countInactive() const { return static_cast<int>(m_Stack.size()); }
    int countActive() const { return countAll - countInactive(); }

    /// The element released last. Throws PoolEmptyError when none is idle.
    T Get() {
        if (m_Stack.empty())
            throw PoolEmptyError();
        T element = std::move(m_Stack.back());
        m_Stack.pop_back();
        if (m_ActionOnGet)
            m_ActionOnGet(element);
        return element;
    }

    /// Makes the element idle again. Releasing the element that is already on top is reported, and
    /// the element is pushed all the same.
    void Release(T element) {
        if (!m_Stack.empty() && m_Stack.back() == element)
            engine::log::Error("Internal error. Trying to destroy object that is already released to pool.");
        if (m_ActionOnRelease)
            m_ActionOnRelease(element);
        m_Stack.push_back(std::move(element));
    }

private:
    std::vector<T> m_Stack;
    Action m_ActionOnGet;
    Action m_ActionOnRelease;
};

} // namespace hall
