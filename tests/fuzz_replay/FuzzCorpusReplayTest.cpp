// Every file of the committed seed corpus through its fuzz target's body: a finding that was fixed
// stays fixed. A broken invariant aborts the test program.

#include "FuzzTargets.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace hall {
namespace {

// corpus is both the directory name under fuzz/corpus and the test name suffix, so it must be
// unique and hold just letters, digits and underscores, as GoogleTest requires of parameter names.
struct Target {
    const char* corpus;
    int (*body)(const std::uint8_t*, std::size_t);
};

class FuzzCorpusReplay : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzCorpusReplay, EveryCorpusFileRunsClean) {
    const std::filesystem::path dir =
        std::filesystem::path(HALL_SOURCE_DIR) / "fuzz/corpus" / GetParam().corpus;
    // directory_iterator throws on a missing directory; asserting first gives a failure that shows
    // the path instead.
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses around the first iterator keep the line from being parsed as a
        // function declaration. An empty file gives size 0 and a data pointer that may be null,
        // and the body has to accept both.
        const std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)),
                                             std::istreambuf_iterator<char>());
        // Adds the file's path to a failure reported inside this iteration, since the return value
        // alone would not tell which input caused it.
        SCOPED_TRACE(entry.path().string());
        EXPECT_EQ(GetParam().body(data.data(), data.size()), 0);
        ++files;
    }
    // Without this count, a directory holding no regular files would pass without having run the
    // body once.
    EXPECT_GT(files, 0) << "empty corpus " << dir;
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpusReplay,
                         ::testing::Values(Target{"packet_decode", fuzz::PacketDecode},
                                           Target{"inflate", fuzz::Inflate},
                                           Target{"bytebuffer", fuzz::ByteBufferOps},
                                           Target{"byteshelper", fuzz::BytesHelperOps},
                                           Target{"version_list", fuzz::VersionList},
                                           Target{"release_signature", fuzz::ReleaseSignatureFile},
                                           Target{"server_config", fuzz::ServerConfig},
                                           Target{"input_script", fuzz::InputScript},
                                           Target{"settings", fuzz::Settings},
                                           Target{"cipher_profile", fuzz::CipherProfileJson},
                                           Target{"bundle", fuzz::Bundle},
                                           Target{"asset_decode", fuzz::AssetDecode},
                                           Target{"records", fuzz::Records},
                                           Target{"hallserve_paths", fuzz::HallserveRequests}),
                         [](const auto& info) { return std::string(info.param.corpus); });

} // namespace
} // namespace hall
