// NetworkManager.GetData: the codes of the schema-driven reader, and the two address formatters.

#include "binding/Value.h"
#include "scriptnet/NetworkManager.h"

#include <gtest/gtest.h>

namespace hall::sockettest {
namespace {

TEST(GetDataTest, EachCodeReadsItsWidthAndStoresItsText) {
    ByteBuffer writer;
    writer.WriteByte(200);
    writer.WriteUInt16(65535);
    writer.WriteUInt32(4000000000u);
    writer.WriteUInt16(6);
    writer.WriteBytes(3, "xyz");
    writer.WriteBytes(1, "q");
    ByteBuffer reader(writer.ToBytes());
    // 5 reads as many bytes of text as the entry before it gave (6: three characters).
    const binding::Value data[] = {1, 2, 0, 4, 2, 5};
    EXPECT_EQ(NetworkManager::GetData(data, reader),
              (std::vector<std::string>{"200", "65535", "null", "4000000000", "6", "xyz"}));

    // Integer texts, numbers (rounded) and booleans convert to codes; anything else is "null".
    ByteBuffer second(std::vector<std::uint8_t>{1, 0, 2, 0, 9});
    const binding::Value more[] = {"2", 2.4, true, binding::Value(), "x"};
    EXPECT_EQ(NetworkManager::GetData(more, second),
              (std::vector<std::string>{"1", "2", "9", "null", "null"}));
}

TEST(GetDataTest, ATextEntryNeedsAByteCountBeforeIt) {
    ByteBuffer reader(std::vector<std::uint8_t>{0x41, 0, 0x42, 0});
    const binding::Value first[] = {3};
    EXPECT_THROW(NetworkManager::GetData(first, reader), std::invalid_argument);
    const binding::Value afterNull[] = {0, 3};
    EXPECT_THROW(NetworkManager::GetData(afterNull, reader), std::invalid_argument);
}

TEST(GetDataTest, AddressesAreFormattedFromEitherEnd) {
    EXPECT_EQ(NetworkManager::S2CIntToIp(0x7F000001u), "127.0.0.1");
    EXPECT_EQ(NetworkManager::C2SIntToIp(0x0100007Fu), "127.0.0.1");
    EXPECT_EQ(NetworkManager::S2CIntToIp(0xFFFFFFFFu), "255.255.255.255");
    EXPECT_EQ(NetworkManager::C2SIntToIp(0x0A01A8C0u), "192.168.1.10");
}

} // namespace
} // namespace hall::sockettest
