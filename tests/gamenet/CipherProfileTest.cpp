// Cipher profiles: the shipped default loads and is what the generator makes; a bad profile is
// refused naming the file and the field, without showing any constant.

#include "gamenet/CipherProfile.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>

namespace hall {
namespace {

const char* kDefault = HALL_SOURCE_DIR "/data/cipher/default.json";

// Parses the file anew on each call, so a test can alter its copy without touching another's. An
// unreadable file makes parse throw, which fails the calling test.
nlohmann::json DefaultJson() {
    std::ifstream in(kDefault);
    return nlohmann::json::parse(in);
}

TEST(CipherProfile, DefaultLoadsWithInverseTables) {
    const CipherProfile profile = CipherProfile::LoadFile(kDefault);
    // The receive map has to undo the send map for all 256 byte values. That can hold only if no
    // two values share a send entry, so the loop also shows that the send map is a permutation.
    for (int v = 0; v < 256; ++v) {
        ASSERT_EQ(profile.RecvByteMap()[profile.SendByteMap()[v]], v);
    }
    // The expected key is read from the JSON text with stoul in base 16, which accepts a 0x
    // prefix, so the check does not depend on the profile's own number parsing.
    EXPECT_EQ(profile.InitialXorKey(),
              std::stoul(DefaultJson()["initial_xor_key"].get<std::string>(), nullptr, 16));
}

// The binaries carry the shipped file itself: an empty path (the default setting) is that profile.
TEST(CipherProfile, TheBuiltInProfileIsTheShippedFile) {
    const auto file = CipherProfile::LoadFile(kDefault);
    const auto builtIn = CipherProfile::LoadShared("");
    EXPECT_EQ(builtIn, CipherProfile::BuiltIn());
    EXPECT_EQ(builtIn->InitialXorKey(), file.InitialXorKey());
    EXPECT_EQ(builtIn->PacketKey(), file.PacketKey());
    EXPECT_EQ(builtIn->SeedMultiplier(), file.SeedMultiplier());
    EXPECT_EQ(builtIn->SeedAddend(), file.SeedAddend());
    EXPECT_EQ(builtIn->SendByteMap(), file.SendByteMap());
}

TEST(CipherProfile, DefaultIsTheGeneratorsOutputForItsFixedSeed) {
    const std::string out = HALL_BINARY_DIR "/gen_cipher_profile_check.json";
    const std::string command = "python3 " HALL_SOURCE_DIR "/tools/gen_cipher_profile.py " + out;
    // Probes for the interpreter first, so that a machine without python3 skips the test instead
    // of failing the assertion on the generator's exit status.
    if (std::system("python3 -c '' 2>/dev/null") != 0) {
        GTEST_SKIP() << "python3 not available";
    }
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream generated(out);
    // Comparing parsed values makes key order and white space irrelevant. As an EXPECT it lets the
    // test go on after a mismatch and delete the generated file.
    EXPECT_EQ(nlohmann::json::parse(generated), DefaultJson());
    std::remove(out.c_str());
}

TEST(CipherProfile, NumbersAndHexTextsBothCount) {
    nlohmann::json j = DefaultJson();
    // 4294967295 is the largest 32-bit value and must pass; the NumberPast32Bits case below uses
    // the next number up and must fail.
    j["packet_key"] = 4294967295u;
    j["seed_addend"] = "0x1";
    const CipherProfile p = CipherProfile::Parse(j.dump(), "numbers.json");
    EXPECT_EQ(p.PacketKey(), 0xFFFFFFFFu);
    EXPECT_EQ(p.SeedAddend(), 1u);
}

// spoil damages a fresh copy of the default profile in place, and field is the text the resulting
// error must contain. name becomes the test name suffix, so it has to be unique.
struct BadCase {
    const char* name;
    const char* field;
    std::function<void(nlohmann::json&)> spoil;
};

class BadProfile : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadProfile, IsRefusedNamingFileAndField) {
    nlohmann::json j = DefaultJson();
    GetParam().spoil(j);
    try {
        CipherProfile::Parse(j.dump(), "profiles/mine.json");
        // Reached when Parse did not throw. An exception of another type is not caught below and
        // fails the test as well.
        FAIL() << "accepted";
    } catch (const CipherProfileError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("profiles/mine.json"), std::string::npos) << message;
        EXPECT_NE(message.find(GetParam().field), std::string::npos) << message;
        // Never the constants themselves.
        const std::string map = DefaultJson()["send_byte_map"];
        // Eight characters cover four map entries, so a message that quotes no more than the start
        // of the shipped map already fails.
        EXPECT_EQ(message.find(map.substr(0, 8)), std::string::npos) << message;
        EXPECT_EQ(message.find(DefaultJson()["initial_xor_key"].get<std::string>()), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadProfile,
    ::testing::Values(BadCase{"MissingKey", "initial_xor_key", [](auto& j) { j.erase("initial_xor_key"); }},
                      BadCase{"MissingMap", "send_byte_map", [](auto& j) { j.erase("send_byte_map"); }},
                      BadCase{"NegativeNumber", "packet_key", [](auto& j) { j["packet_key"] = -1; }},
                      BadCase{"NumberPast32Bits", "seed_multiplier",
                              [](auto& j) { j["seed_multiplier"] = 4294967296ull; }},
                      BadCase{"FloatNumber", "seed_addend", [](auto& j) { j["seed_addend"] = 1.5; }},
                      BadCase{"DecimalText", "seed_addend", [](auto& j) { j["seed_addend"] = "12"; }},
                      BadCase{"HexTooLong", "packet_key", [](auto& j) { j["packet_key"] = "0x123456789"; }},
                      BadCase{"HexBadDigit", "packet_key", [](auto& j) { j["packet_key"] = "0x12G4"; }},
                      BadCase{"MapShort", "send_byte_map",
                              [](auto& j) {
                                  // Each entry takes two hex digits, so dropping two characters
                                  // leaves 255 of 256 entries. get needs the template keyword
                                  // because j has a deduced type in this generic lambda.
                                  j["send_byte_map"] =
                                      j["send_byte_map"].template get<std::string>().substr(2);
                              }},
                      BadCase{"MapNotHex", "send_byte_map",
                              [](auto& j) {
                                  std::string m = j["send_byte_map"];
                                  // The length stays right and one digit goes bad, so the length
                                  // check cannot be what refuses this map.
                                  m[100] = 'z';
                                  j["send_byte_map"] = m;
                              }},
                      BadCase{"MapNotAPermutation", "send_byte_map",
                              [](auto& j) {
                                  std::string m = j["send_byte_map"];
                                  // Copies entry 0 over entry 1. Length and digits remain valid,
                                  // but one value now occurs twice and the old entry 1 is gone,
                                  // which leaves the permutation rule as the reason to refuse.
                                  m[2] = m[0];
                                  m[3] = m[1];
                                  j["send_byte_map"] = m;
                              }},
                      BadCase{"MapNotText", "send_byte_map", [](auto& j) { j["send_byte_map"] = 5; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CipherProfile, UnreadableFileAndBadJsonNameTheFile) {
    // The inner handler inspects the message and rethrows, so that EXPECT_THROW can still check
    // the exception's type.
    EXPECT_THROW(
        {
            try {
                CipherProfile::LoadFile("/nonexistent/cipher.json");
            } catch (const CipherProfileError& error) {
                EXPECT_NE(std::string(error.what()).find("/nonexistent/cipher.json"), std::string::npos);
                throw;
            }
        },
        CipherProfileError);
    // The text stops where a value should follow. The JSON library's parse error must come out as
    // a CipherProfileError, so callers have one type to catch.
    EXPECT_THROW(CipherProfile::Parse("{\"initial_xor_key\": ", "cut.json"), CipherProfileError);
}

} // namespace
} // namespace hall
