/*
 * Checks the static state of AppConst: splitting the product argument string, rotating through the
 * update and download server lists, and building URLs from the current server. The fixture
 * reapplies the default settings before each test, because that state outlives a test, and
 * collects error log messages for comparison. The tests then write the static lists directly and
 * watch the current entry and the request counters move.
 */
#include "core/AppConst.h"

#include "core/HostSettings.h"
#include "engine/Log.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using hall::AppConst;

class AppConstTest : public testing::Test {
protected:
    void SetUp() override {
        AppConst::ApplySettings(hall::DefaultHostSettings(), "/tmp/root");
        // The callback captures this, so TearDown has to remove it before the fixture goes away.
        // The message arrives as a view and is copied into a string for the later comparison.
        m_logId =
            engine::log::AddCallback([this](std::string_view msg, std::string_view, engine::LogType type) {
                if (type == engine::LogType::Error)
                    errors.emplace_back(msg);
            });
        // Some tests provoke errors on purpose. The callback still receives them while stderr
        // stays quiet.
        engine::log::SetStderrEnabled(false);
    }
    void TearDown() override {
        engine::log::RemoveCallback(m_logId);
        engine::log::SetStderrEnabled(true);
    }
    std::vector<std::string> errors;

private:
    int m_logId = 0;
};

struct ProductCase {
    const char* args;
    bool ok;
    // Expected text of the one logged error; it is not read when ok is true.
    const char* error;
};

class InitProductParamsCase : public AppConstTest, public testing::WithParamInterface<ProductCase> {};

TEST_P(InitProductParamsCase, AssignsAllOrNothing) {
    const ProductCase& c = GetParam();
    // Taken before the call, so that a refused string can be shown to leave AppName untouched.
    const std::string oldName = AppConst::AppName;
    EXPECT_EQ(AppConst::InitProductParams(c.args), c.ok);
    if (c.ok) {
        EXPECT_EQ(AppConst::AppBundleID, "id");
        EXPECT_EQ(AppConst::Ushare_SocialKey, "key");
        EXPECT_EQ(AppConst::Ushare_WeChatAppID, "wx");
        EXPECT_EQ(AppConst::Ushare_WeChatAppSecret, "secret");
        EXPECT_EQ(AppConst::AppName, "Name");
        EXPECT_TRUE(errors.empty());
    } else {
        EXPECT_EQ(AppConst::AppName, oldName);
        ASSERT_EQ(errors.size(), 1u);
        // Only the fixed text: the arguments hold secrets.
        EXPECT_EQ(errors[0], c.error);
    }
}

// The fields are split at '|' in the order bundle id, social key, app id, app secret, name. Four
// fields are too few, an empty third field refuses the whole string, and a sixth field is ignored.
INSTANTIATE_TEST_SUITE_P(Cases, InitProductParamsCase,
                         testing::Values(ProductCase{"", false, "致命错误：Init args Error:"},
                                         ProductCase{"id|key|wx|secret", false, "致命错误：args 不完整:"},
                                         ProductCase{"id|key||secret|Name", false,
                                                     "致命错误：args 有项为空:"},
                                         ProductCase{"id|key|wx|secret|Name", true, ""},
                                         ProductCase{"id|key|wx|secret|Name|extra", true, ""}));

TEST_F(AppConstTest, ResourceRotationWrapsAndCountsEveryAttempt) {
    AppConst::m_kUpdateURL_list = {"A", "B", "C"};
    struct Step {
        const char* from;
        const char* to;
        bool overBefore;
    };
    // Only the last entry counts as over: from C the switch wraps to A. X is not in the list, so
    // it is not over, and the switch lands on the first entry.
    const Step steps[] = {{"B", "C", false}, {"C", "A", true}, {"A", "B", false}, {"X", "A", false}};
    int count = AppConst::UpdateURLReqCount;
    for (const Step& s : steps) {
        AppConst::m_kUpdateURL_current = s.from;
        EXPECT_EQ(AppConst::GetResourceURLOver(), s.overBefore) << s.from;
        AppConst::SwitchResourceURL();
        EXPECT_EQ(AppConst::m_kUpdateURL_current, s.to) << s.from;
        EXPECT_EQ(AppConst::UpdateURLReqCount, ++count);
    }
}

TEST_F(AppConstTest, OneEntryListIsAlwaysOverAndEmptyListKeepsCurrent) {
    EXPECT_EQ(AppConst::m_kUpdateURL_list.size(), 1u);
    EXPECT_TRUE(AppConst::GetResourceURLOver());
    AppConst::m_kUpdateURL_list.clear();
    AppConst::m_kUpdateURL_current = "keep";
    AppConst::SwitchResourceURL();
    EXPECT_EQ(AppConst::m_kUpdateURL_current, "keep");
    // The switch counts as an attempt although the empty list had nothing to switch to.
    EXPECT_EQ(AppConst::UpdateURLReqCount, 2);
}

TEST_F(AppConstTest, DownloadRotationAndReset) {
    AppConst::_urllist = {"D1", "D2"};
    AppConst::GetResourceDownURL();
    EXPECT_EQ(AppConst::m_TrueWebUrl_current, "D1");
    AppConst::SwitchResourceDownURL();
    EXPECT_EQ(AppConst::m_TrueWebUrl_current, "D2");
    AppConst::SwitchResourceDownURL();
    EXPECT_EQ(AppConst::m_TrueWebUrl_current, "D1");
    // The two switches bring the counter to 3, so counting starts at 1 and not at 0.
    EXPECT_EQ(AppConst::RelDownURLReqCount, 3);
    AppConst::GetResourceDownURL();
    EXPECT_EQ(AppConst::RelDownURLReqCount, 3); // the reset does not reset the counter
    AppConst::_urllist.clear();
    // With no download servers left the current URL becomes empty, unlike the update URL above,
    // which keeps its value.
    AppConst::GetResourceDownURL();
    EXPECT_EQ(AppConst::m_TrueWebUrl_current, "");
}

TEST_F(AppConstTest, DerivedUrls) {
    AppConst::m_kUpdateURL_current = "http://h/";
    AppConst::m_TrueWebUrl_current = "http://d/";
    EXPECT_EQ(AppConst::WebUrl(), "http://h//"); // empty update directory: the tree sits at the root
    // The base, the directory and a closing slash are simply joined, which is why the empty
    // directory left two slashes.
    AppConst::SetUpdateDirectory("v1");
    EXPECT_EQ(AppConst::WebUrl(), "http://h/v1/");
    EXPECT_EQ(AppConst::TrueWebUrl(), "http://d/v1/");
    // The three server config files hang off the server root, so the v1 directory does not appear
    // in them.
    EXPECT_EQ(AppConst::m_kUrlConfigInServer(), "http://h/CommonQuorvex/Urlconfig_inserver.txt");
    EXPECT_EQ(AppConst::m_kportConfigInServer(), "http://h/CommonQuorvex/portconfig_inserver.txt");
    EXPECT_EQ(AppConst::m_kProductConfigInServer(), "http://h/CommonQuorvex/productconfig_inserver.txt");
    EXPECT_EQ(AppConst::AppPrefix(), "QuorvexSlots_");
    EXPECT_EQ(AppConst::OutLogPath, "/tmp/root/outLog.txt");
}

} // namespace
