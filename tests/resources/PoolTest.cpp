// Object pools: scene-object pools under the pool root (last returned, first handed out; no growth),
// the manager's name checks, and the generic pool of plain elements.

#include "engine/Clock.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Prefab.h"
#include "resources/ObjectPool.h"
#include "resources/ObjectPoolManager.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// The scene pool tests drive a manager component on a headless engine: they create named pools
// from one small prefab, take objects out and give them back, and compare the stack, the active
// flags, the parents and the log. Pools are reached by name through the manager, or directly
// through the shared pointer that CreatePool returns. The generic pool tests need no engine; they
// push plain elements and check the counts, the hooks and the failure on an empty pool.
class PoolTest : public ::testing::Test {
protected:
    PoolTest() {
        host = engine.CreateGameObject("GameManager");
        pools = host->AddComponent<hall::ObjectPoolManager>();
    }
    // The clock moves first, so the frame that follows sees a sixtieth of a second gone by.
    void Frame() {
        clock->Advance(1.0 / 60);
        engine.RunFrame();
    }

    testsupport::LogCapture log;
    // The engine takes ownership of this clock through the unique_ptr on the next line, so the raw
    // pointer serves only to advance it and must not be deleted here. The clock has to be declared
    // before the engine, because members are initialised in declaration order.
    engine::ManualClock* clock = new engine::ManualClock(1.0);
    engine::Engine engine{std::unique_ptr<engine::Clock>(clock)};
    engine::GameObject* host = nullptr;
    hall::ObjectPoolManager* pools = nullptr;
    engine::PrefabPtr coin = std::make_shared<engine::Prefab>(
        "Coin", nlohmann::json::parse(R"({"name": "Coin", "children": [{"name": "Shine"}]})"));
};

TEST_F(PoolTest, ThePoolRootIsMadeOnceUnderTheManager) {
    engine::Transform* root = pools->PoolRootObject();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->gameObject()->Name(), "ObjectPool");
    EXPECT_EQ(root->Parent(), host->transform());
    EXPECT_EQ(pools->PoolRootObject(), root);
}

TEST_F(PoolTest, APoolHandsOutItsObjectsThenNothingAndTheLastReturnedFirst) {
    // Three objects are made up front. The 10 does not let the pool grow: the fourth take below
    // still gives null.
    std::shared_ptr<hall::SceneObjectPool> pool = pools->CreatePool("coins", 3, 10, coin);
    ASSERT_EQ(pool->availableObjStack.size(), 3u);
    for (const auto& idle : pool->availableObjStack) {
        EXPECT_FALSE(idle->ActiveSelf());
        EXPECT_EQ(idle->transform()->Parent(), pools->PoolRootObject());
    }
    std::vector<engine::GameObject*> out;
    for (int i = 0; i < 3; ++i) {
        out.push_back(pools->Get("coins"));
        ASSERT_NE(out.back(), nullptr);
        EXPECT_TRUE(out.back()->ActiveSelf());
    }
    EXPECT_EQ(pools->Get("coins"), nullptr);
    // The single failed take writes both warnings, one about growth and one about the fixed size.
    EXPECT_TRUE(log.Contains("No object available & cannot grow pool: coins", engine::LogType::Warning));
    EXPECT_TRUE(log.Contains("No object available in pool. Consider setting fixedSize to false.: coins",
                             engine::LogType::Warning));

    // Returning 0 and then 2 leaves 2 on top of the stack, so the takes give 2 and then 0. Object
    // 1 stays out throughout.
    pools->Release("coins", out[0]);
    pools->Release("coins", out[2]);
    EXPECT_FALSE(out[2]->ActiveSelf());
    EXPECT_EQ(pools->Get("coins"), out[2]);
    EXPECT_EQ(pools->Get("coins"), out[0]);
}

TEST_F(PoolTest, InitSizeBelowOneMakesNothing) {
    // Both rounds use the same pool name, so the second round also replaces the first round's
    // pool.
    for (int size : {0, -1}) {
        std::shared_ptr<hall::SceneObjectPool> pool = pools->CreatePool("empty", size, 5, coin);
        EXPECT_TRUE(pool->availableObjStack.empty()) << size;
        EXPECT_EQ(pools->Get("empty"), nullptr) << size;
    }
    // The count covers both rounds: neither size put an object under the root.
    EXPECT_EQ(pools->PoolRootObject()->ChildCount(), 0u);
}

TEST_F(PoolTest, UnknownNamesAndTheWrongPoolAreReportedAndTheObjectStaysPut) {
    // The object starts active and without a parent, so a refused release that still moved or hid
    // it would show below.
    engine::GameObject* loose = engine.CreateGameObject("Loose");
    EXPECT_EQ(pools->Get("nothing"), nullptr);
    EXPECT_TRUE(log.Contains("Invalid pool name specified: nothing", engine::LogType::Error));

    pools->Release("nothing", loose);
    EXPECT_TRUE(log.Contains("No pool available with name: nothing", engine::LogType::Warning));
    EXPECT_EQ(loose->transform()->Parent(), nullptr);
    EXPECT_TRUE(loose->ActiveSelf());

    // With an initial size of 0 the stack starts empty, so an entry in it could only come from the
    // refused return.
    std::shared_ptr<hall::SceneObjectPool> pool = pools->CreatePool("coins", 0, 5, coin);
    // The name passed in is checked against the pool's own name, and the message carries the
    // pool's name, not "gems".
    pool->ReturnObjectToPool("gems", loose);
    EXPECT_TRUE(log.Contains("Trying to add object to incorrect pool coins ", engine::LogType::Error));
    EXPECT_TRUE(pool->availableObjStack.empty());
    EXPECT_TRUE(loose->ActiveSelf());
}

TEST_F(PoolTest, AReplacedPoolKeepsItsObjectsAndAnIdleObjectDestroyedMeanwhileIsSkipped) {
    // Holding the first pool here keeps it usable after the manager has dropped it for the second
    // one.
    std::shared_ptr<hall::SceneObjectPool> first = pools->CreatePool("coins", 2, 5, coin);
    std::shared_ptr<hall::SceneObjectPool> second = pools->CreatePool("coins", 1, 5, coin);
    EXPECT_EQ(pools->GetPool("coins"), second);
    EXPECT_EQ(first->availableObjStack.size(), 2u);
    // Two objects from the first pool and one from the second: replacing a pool destroys nothing.
    EXPECT_EQ(pools->PoolRootObject()->ChildCount(), 3u);

    // The back of the stack is the next object to be handed out, so destroying it forces the next
    // take to meet a dead entry.
    engine::GameObject* top = first->availableObjStack.back().Get();
    engine::Destroy(top);
    Frame();
    // One call uses up both entries: it drops the destroyed one and returns the live one below it,
    // which leaves the stack empty.
    engine::GameObject* next = first->NextAvailableObject();
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(first->availableObjStack.empty());
    EXPECT_EQ(first->NextAvailableObject(), nullptr);
}

TEST(GenericPoolTest, GetAndReleaseCallTheHooksAndTakeTheLastReleasedFirst) {
    testsupport::LogCapture log;
    std::vector<std::string> seen;
    // The hooks hold references to the list, which is declared first and so outlives the pool.
    hall::ObjectPool<std::shared_ptr<int>> pool(
        [&](std::shared_ptr<int>& e) { seen.push_back("get " + std::to_string(*e)); },
        [&](std::shared_ptr<int>& e) { seen.push_back("release " + std::to_string(*e)); });
    auto one = std::make_shared<int>(1);
    auto two = std::make_shared<int>(2);
    // The elements are made by the test, so the total is set by hand. Active is the total less the
    // idle ones: 2 - 2 = 0 now, and 2 - 1 = 1 after one take.
    pool.countAll = 2;
    pool.Release(one);
    pool.Release(two);
    EXPECT_EQ(pool.countInactive(), 2);
    EXPECT_EQ(pool.countActive(), 0);
    EXPECT_EQ(pool.Get(), two);
    EXPECT_EQ(pool.countActive(), 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"release 1", "release 2", "get 2"}));
    EXPECT_EQ(log.Count(engine::LogType::Error), 0u);
}

TEST(GenericPoolTest, ReleasingTheSameElementTwiceIsReportedAndPushedAgain) {
    testsupport::LogCapture log;
    // Null hooks are allowed; release and get then just move the element.
    hall::ObjectPool<int> pool(nullptr, nullptr);
    pool.Release(7);
    pool.Release(7);
    EXPECT_TRUE(log.Contains("Internal error. Trying to destroy object that is already released to pool.",
                             engine::LogType::Error));
    // The error does not stop the push, so the same 7 counts as two idle elements.
    EXPECT_EQ(pool.countInactive(), 2);
}

TEST(GenericPoolTest, GetOnAnEmptyPoolFailsWithADefinedError) {
    hall::ObjectPool<int> pool(nullptr, nullptr);
    // A plain int has no null to return, so an empty pool throws instead. The failed take leaves
    // the pool usable, as the release and take below show.
    EXPECT_THROW(pool.Get(), hall::PoolEmptyError);
    pool.Release(3);
    EXPECT_EQ(pool.Get(), 3);
    EXPECT_THROW(pool.Get(), hall::PoolEmptyError);
}

} // namespace
