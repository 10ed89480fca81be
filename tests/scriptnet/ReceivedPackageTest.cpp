// A received message's package: package, buffer and body in one allocation. What a holder of the
// package or of its buffer keeps, and that nothing keeps the allocation once both are let go.

#include "scriptnet/Package.h"

#include "gamenet/BufferErrors.h"

#include <gtest/gtest.h>

namespace hall {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ReceivedPackage, HoldsItsFieldsAndACopyOfItsBody) {
    Bytes body{5, 0, 0, 0, 6, 0};
    const std::shared_ptr<Package> package = ReceivedPackage(900, 7, body, 3);
    body.assign(body.size(), 0xEE);
    EXPECT_EQ(package->wMainCmdID, 900);
    EXPECT_EQ(package->wSubCmdID, 7);
    EXPECT_EQ(package->wSize, 6u);
    EXPECT_EQ(package->socketID, 3);
    ASSERT_NE(BufferOf(*package), nullptr);
    EXPECT_EQ(BufferOf(*package)->ReadInt(), 5);
    EXPECT_EQ(BufferOf(*package)->ReadShort(), 6);
    EXPECT_THROW(BufferOf(*package)->ReadByte(), EndOfDataError);
    EXPECT_EQ(BufferOf(*ReceivedPackage(1, 2, {}, 1))->Remaining(), 0u);
}

// The buffer a script gets keeps the body without the package; the allocation goes with the last
// holder, also when the package was given its own buffer back (which must not keep itself alive).
TEST(ReceivedPackage, ItsBufferOutlivesItAndNothingKeepsTheAllocationAfterBoth) {
    std::shared_ptr<Package> package = ReceivedPackage(1, 2, Bytes{0x2A, 0, 0, 0}, 1);
    const std::weak_ptr<Package> watch = package;
    std::shared_ptr<ByteBuffer> kept = BufferOf(*package);
    EXPECT_EQ(kept, BufferOf(*package));
    SetBuffer(*package, kept);
    EXPECT_EQ(BufferOf(*package), kept);
    package.reset();
    EXPECT_FALSE(watch.expired()) << "the kept buffer lies in the package's allocation";
    EXPECT_EQ(kept->ReadInt(), 42);
    kept.reset();
    EXPECT_TRUE(watch.expired()) << "the package keeps its own allocation alive";
}

TEST(ReceivedPackage, ACopyOwnsItsBufferAndAnotherBufferReplacesItsOwn) {
    std::shared_ptr<Package> package = ReceivedPackage(1, 2, Bytes{9, 0}, 1);
    const std::weak_ptr<Package> watch = package;
    Package copy = *package;
    Package assigned(4);
    assigned = *package;
    package.reset();
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(BufferOf(copy)->ReadShort(), 9); // the same buffer: one read position for all
    EXPECT_THROW(BufferOf(assigned)->ReadByte(), EndOfDataError);
    SetBuffer(copy, nullptr);
    SetBuffer(assigned, nullptr);
    EXPECT_TRUE(watch.expired());

    std::shared_ptr<Package> other = ReceivedPackage(1, 2, Bytes{1}, 1);
    const std::weak_ptr<Package> otherWatch = other;
    auto written = std::make_shared<ByteBuffer>();
    SetBuffer(*other, written);
    EXPECT_EQ(BufferOf(*other), written);
    other.reset();
    EXPECT_TRUE(otherWatch.expired());
}

} // namespace
} // namespace hall
