/*
 * Checks how ParseWebUrl sorts a URL into Http, File, ArchiveEntry or Invalid, and which path and
 * entry it takes from it. Each row of the value list becomes one run of the parameterised test.
 * The kind is compared first and decides the rest: a refused URL must carry an error text, while
 * an accepted one must match the path and entry exactly.
 */
#include "engine/web/WebUrl.h"

#include <gtest/gtest.h>

namespace {

using engine::ParseWebUrl;
using engine::WebUrlKind;

struct UrlCase {
    const char* url;
    WebUrlKind kind;
    const char* path;
    const char* entry;
};

class WebUrlCases : public ::testing::TestWithParam<UrlCase> {};

TEST_P(WebUrlCases, SortsAndNormalises) {
    const UrlCase& c = GetParam();
    auto target = ParseWebUrl(c.url);
    EXPECT_EQ(target.kind, c.kind) << c.url << ": " << target.error;
    // A refused URL ends the test here, so the path and entry written in the Invalid rows are not
    // compared with anything.
    if (c.kind == WebUrlKind::Invalid) {
        EXPECT_FALSE(target.error.empty());
        return;
    }
    EXPECT_EQ(target.path.string(), c.path);
    EXPECT_EQ(target.entry, c.entry);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, WebUrlCases,
    ::testing::Values(UrlCase{"http://127.0.0.1:8/a?b", WebUrlKind::Http, "", ""},
                      UrlCase{"HTTPS://example.invalid/", WebUrlKind::Http, "", ""},
                      UrlCase{"file:///data/x.txt", WebUrlKind::File, "/data/x.txt", ""},
                      // "file:///" + "/data/x.txt": the absolute path joined to the three-slash prefix.
                      UrlCase{"file:////data/x.txt", WebUrlKind::File, "/data/x.txt", ""},
                      UrlCase{"file://localhost/data/x.txt", WebUrlKind::File, "/data/x.txt", ""},
                      UrlCase{"file:///data/my%20file.txt?v=3#top", WebUrlKind::File, "/data/my file.txt",
                              ""},
                      UrlCase{"jar:file:///app/base.apk!/assets/files.txt", WebUrlKind::ArchiveEntry,
                              "/app/base.apk", "assets/files.txt"},
                      UrlCase{"jar:file:////app/base.apk!/assets/lua/a.lua", WebUrlKind::ArchiveEntry,
                              "/app/base.apk", "assets/lua/a.lua"},
                      UrlCase{"file://relative/x.txt", WebUrlKind::Invalid, "", ""},
                      UrlCase{"file:///bad%zzescape", WebUrlKind::Invalid, "", ""},
                      UrlCase{"file:///nul%00byte", WebUrlKind::Invalid, "", ""},
                      UrlCase{"jar:file:///app/base.apk", WebUrlKind::Invalid, "", ""},
                      UrlCase{"jar:file:///app/base.apk!/../secret", WebUrlKind::Invalid, "", ""},
                      UrlCase{"jar:file:///app/base.apk!//etc/passwd", WebUrlKind::Invalid, "", ""},
                      UrlCase{"ftp://127.0.0.1/x", WebUrlKind::Invalid, "", ""},
                      UrlCase{"", WebUrlKind::Invalid, "", ""}));

} // namespace
