/*
 * Checks how a queue filled by Push hands its items to a handler, one at a time through Drain or a
 * round at a time through DrainBatches. The cases cover handlers that push or throw, a limit on
 * one drain, and producer threads that push while the test thread drains.
 */
#include "engine/MainThreadQueue.h"

#include "EngineTestSupport.h"

#include <deque>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

namespace {

TEST(MainThreadQueue, ItemsAddedDuringDeliveryGoOutInTheSameDrain) {
    engine::MainThreadQueue<int> queue;
    queue.Push(1);
    queue.Push(2);
    std::vector<int> delivered;
    std::size_t count = queue.Drain([&](int item) {
        delivered.push_back(item);
        // The bound ends the chain: 1 and 2 push 11 and 12, which are not below 3 and push
        // nothing, so four items go out.
        if (item < 3) {
            queue.Push(item + 10); // the handler may push: no lock is held while it runs
        }
    });
    EXPECT_EQ(delivered, (std::vector<int>{1, 2, 11, 12}));
    EXPECT_EQ(count, 4u);
    EXPECT_TRUE(queue.Empty());
}

TEST(MainThreadQueue, AThrowingHandlerIsLoggedAndTheRestIsDelivered) {
    enginetest::LogCapture logs;
    engine::MainThreadQueue<int> queue;
    for (int i = 0; i < 3; ++i) {
        queue.Push(i);
    }
    std::vector<int> delivered;
    queue.Drain([&](int item) {
        if (item == 1) {
            throw std::runtime_error("bad item");
        }
        delivered.push_back(item);
    });
    EXPECT_EQ(delivered, (std::vector<int>{0, 2}));
    EXPECT_TRUE(logs.Contains("bad item", engine::LogType::Exception));
}

TEST(MainThreadQueue, AHandlerThatAlwaysRequeuesCannotStallTheDrain) {
    enginetest::LogCapture logs;
    engine::MainThreadQueue<int> queue;
    queue.Push(0);
    // With 5 as the limit, 0 to 4 are delivered, each pushing its successor, and 5 stays queued.
    std::size_t count = queue.Drain([&](int item) { queue.Push(item + 1); }, 5);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(queue.Size(), 1u);
}

TEST(MainThreadQueue, BatchesHoldEachRoundInOrderAndAThrowingBatchDoesNotStopLaterRounds) {
    enginetest::LogCapture logs;
    engine::MainThreadQueue<int> queue;
    for (int i = 1; i <= 3; ++i) {
        queue.Push(i);
    }
    std::vector<std::vector<int>> rounds;
    const std::size_t count = queue.DrainBatches([&](std::deque<int>& batch) {
        // Copied before anything else, so the round that throws is recorded too.
        rounds.emplace_back(batch.begin(), batch.end());
        if (rounds.size() == 1) {
            queue.Push(10); // pushed during delivery: the next round of the same drain
            queue.Push(11);
        } else if (rounds.size() == 2) {
            queue.Push(20);
            throw std::runtime_error("bad batch");
        }
    });
    EXPECT_EQ(rounds, (std::vector<std::vector<int>>{{1, 2, 3}, {10, 11}, {20}}));
    // 3 + 2 + 1: the two items of the throwing batch count as well.
    EXPECT_EQ(count, 6u);
    EXPECT_TRUE(queue.Empty());
    EXPECT_TRUE(logs.Contains("bad batch", engine::LogType::Exception));
}

TEST(MainThreadQueue, ItemsFromOtherThreadsArriveInTheirOrder) {
    engine::MainThreadQueue<std::pair<int, int>> queue;
    constexpr int kThreads = 4, kItems = 500;
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the threads run.
        producers.emplace_back([&queue, t] {
            for (int i = 0; i < kItems; ++i) {
                queue.Push({t, i});
            }
        });
    }
    std::vector<int> next(kThreads, 0);
    int total = 0;
    bool ordered = true;
    auto deliver = [&](std::pair<int, int> item) {
        // Order is checked per producer only, since items of different threads may interleave.
        // These variables belong to the draining thread alone and need no lock.
        ordered = ordered && item.second == next[item.first];
        next[item.first] = item.second + 1;
        ++total;
    };
    while (total < kThreads * kItems) {
        queue.Drain(deliver);
        std::this_thread::yield();
    }
    for (auto& p : producers) {
        p.join();
    }
    // Another drain after the join would push total above 2000 if an item were delivered twice.
    queue.Drain(deliver);
    EXPECT_TRUE(ordered);
    EXPECT_EQ(total, kThreads * kItems);
}

} // namespace
