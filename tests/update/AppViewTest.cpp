// The progress view: panel lookup, the arithmetic and texts of every handler, the failure box and its
// retry, the automatic retry, and forwarding once the scripts run.

#include "update/AppView.h"

#include "UpdateDriverFixture.h"
#include "engine/Transform.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"
#include "update/UpdateFileInfo.h"

namespace {

using hall::AppView;
using hall::UpdateProgressData;

// Creates a named object under parent. The view finds its widgets by these names, so the tree
// built from them has to match what it looks up.
engine::GameObject* Child(engine::Engine& e, engine::GameObject* parent, const std::string& name) {
    engine::GameObject* child = e.CreateGameObject(name);
    child->transform()->SetParent(parent->transform(), false);
    return child;
}

class AppViewTest : public updatetest::UpdateDriverTest {
protected:
    void SetUp() override {
        UpdateDriverTest::SetUp();
        m_updateOptions.runOnCreate = false;
    }

    /// The start-up panel with the children the view looks up; `withBox` adds the failure box.
    void BuildPanel(bool withBox) {
        engine::Engine& e = *m_engine;
        engine::GameObject* panel = e.CreateGameObject("loginPanel");
        if (withBox) {
            engine::GameObject* box = Child(e, Child(e, panel, "Camera"), "UpdateMessageBox");
            m_boxText = Child(e, box, "Text")->AddComponent<engine::Text>();
            m_button = Child(e, box, "Button")->AddComponent<engine::Button>();
            box->SetActive(false);
            m_box = box;
        }
        engine::GameObject* parent = Child(e, panel, "Parent");
        m_slider = Child(e, parent, "Slider")->AddComponent<engine::Slider>();
        m_tips = Child(e, parent, "Text")->AddComponent<engine::Text>();
        m_percent = Child(e, parent, "progressText")->AddComponent<engine::Text>();
    }
    void StartView(bool withBox = true) {
        BuildPanel(withBox);
        Start(false);
        // The panel has to exist before this component's start step runs, because that step looks
        // it up.
        m_view = m_engine->CreateGameObject("GlobalGenerator")->AddComponent<AppView>();
        Frame(); // the view's start step finds the panel
    }
    void Send(const char* name, std::any body = {}) {
        // std::any keeps the exact type it is given, so callers wrap text in std::string; a bare
        // literal would arrive as const char*.
        hall::AppFacade::Instance().SendMessageCommand(name, std::move(body));
    }
    static UpdateProgressData Progress(std::int64_t received, std::int64_t total) {
        // The percentage field is 0 whatever the byte counts are. The tests still expect texts
        // such as 25%, so the view has to work them out from received and total.
        return {{"value", std::string("1.00 kb/s")},
                {"BytesReceived", received},
                {"TotalBytesToReceive", total},
                {"ProgressPercentage", 0}};
    }

    AppView* m_view = nullptr;
    // The three box pointers stay null after StartView(false); tests without the box must not
    // touch them.
    engine::GameObject* m_box = nullptr;
    engine::Text* m_boxText = nullptr;
    engine::Button* m_button = nullptr;
    engine::Slider* m_slider = nullptr;
    engine::Text* m_tips = nullptr;
    engine::Text* m_percent = nullptr;
};

TEST_F(AppViewTest, ExtractionOfFourFilesShowsQuarterSteps) {
    StartView();
    std::vector<std::string> shown;
    for (int k = 1; k <= 4; ++k) {
        // The pair is the total followed by the number done: (4, 1) gives 1/4, shown as 25%, and
        // (4, 4) fills the slider to 1.
        Send("UpdateExtract", std::pair<int, int>(4, k));
        shown.push_back(m_percent->text);
        EXPECT_EQ(m_tips->text, "Unpacking...");
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"25%", "50%", "75%", "100%"}));
    EXPECT_FLOAT_EQ(m_slider->Value(), 1.0f);
}

// One message of a pass. The byte counts are used only by a progress step; a download step sends a
// fixed path instead.
struct ProgressStep {
    const char* message; // "progress" or "download"
    std::int64_t received;
    std::int64_t total;
    const char* percent; // shown after the step ("" = unchanged)
};
// The steps go to one view in order, so each builds on the share left by the ones before it.
struct ProgressCase {
    const char* name;
    int fileCount;
    std::vector<ProgressStep> steps;
};

class AppViewProgress : public AppViewTest, public testing::WithParamInterface<ProgressCase> {};

TEST_P(AppViewProgress, ArithmeticOfAPass) {
    const ProgressCase& c = GetParam();
    StartView();
    Send("UpdateStart", c.fileCount);
    for (const ProgressStep& step : c.steps) {
        if (std::string(step.message) == "download")
            Send("UpdateDownload", std::string("/data/file"));
        else
            Send("UpdateProgress", Progress(step.received, step.total));
        // An empty string skips the text check, while the slider range is checked after every
        // step.
        if (*step.percent) {
            EXPECT_EQ(m_percent->text, step.percent) << step.received << "/" << step.total;
        }
        EXPECT_GE(m_slider->Value(), 0.0f);
        EXPECT_LE(m_slider->Value(), 1.0f);
    }
    EXPECT_EQ(m_tips->text, "Updating...");
}

// With two files each is worth half the bar. 50 of 100 bytes gives 0.5 * 0.5 = 25%, the full file
// 50%; the download message then counts the file as done, so the next 50 of 100 gives 0.5 + 0.25 =
// 75%. A file count of 0, or a total of 0 or -1, has to give 0%, and 300 of 100 is held at 100%.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppViewProgress,
    testing::Values(
        ProgressCase{"TwoFiles",
                     2,
                     {{"progress", 50, 100, "25%"},
                      {"progress", 100, 100, "50%"},
                      {"download", 0, 0, ""},
                      {"progress", 50, 100, "75%"},
                      {"progress", 100, 100, "100%"}}},
        ProgressCase{"NoFilesGiveNoShare", 0, {{"progress", 50, 100, "0%"}}},
        ProgressCase{"UnknownTotalIsNoFraction", 1, {{"progress", 50, -1, "0%"}, {"progress", 7, 0, "0%"}}},
        ProgressCase{"MoreThanTheTotalIsClamped", 1, {{"progress", 300, 100, "100%"}}}),
    [](const testing::TestParamInfo<ProgressCase>& info) { return info.param.name; });

TEST_F(AppViewTest, FailureBoxShowsTheTextAndItsButtonRetriesOnTheNextServer) {
    UseResourceServers({"http://127.0.0.1:1/", "http://127.0.0.1:2/"});
    StartView();
    // The second element is the text for the box; the first is not shown there.
    Send("UpdateFaild", std::vector<std::string>{"OnUpdateFailed", "Can not reach"});
    EXPECT_TRUE(m_box->ActiveSelf());
    EXPECT_EQ(m_boxText->text, "Can not reach");
    EXPECT_TRUE(m_view->State().failureShown);
    std::uint64_t passes = m_game->PassCount();
    m_button->onClick.Invoke();
    EXPECT_FALSE(m_box->ActiveSelf());
    EXPECT_EQ(hall::AppConst::m_kUpdateURL_current, "http://127.0.0.1:2/");
    EXPECT_EQ(m_game->PassCount(), passes + 1);
}

TEST_F(AppViewTest, WithoutABoxAFailureRetriesAfterASecondWhileServersAreLeft) {
    UseResourceServers({"http://127.0.0.1:1/", "http://127.0.0.1:2/"});
    StartView(false);
    std::uint64_t passes = m_game->PassCount();
    Send("UpdateFaild", std::vector<std::string>{"OnUpdateFailed", "x"});
    // Eight frames reach 0.8 s, just short of the one-second delay; the next four reach 1.2 s. The
    // retry is thus tied to the delay without depending on the exact frame it falls in.
    for (int i = 0; i < 8; ++i)
        Frame(0.1);
    EXPECT_EQ(m_game->PassCount(), passes);
    for (int i = 0; i < 4; ++i)
        Frame(0.1);
    EXPECT_EQ(m_game->PassCount(), passes + 1);
    EXPECT_EQ(hall::AppConst::m_kUpdateURL_current, "http://127.0.0.1:2/");
}

TEST_F(AppViewTest, WithoutABoxAndOneServerTheFinalStatusShowsAtOnce) {
    UseResourceServers({"http://127.0.0.1:1/"});
    StartView(false);
    std::uint64_t passes = m_game->PassCount();
    Send("UpdateFaild", std::vector<std::string>{"OnUpdateFailed", "x"});
    EXPECT_EQ(m_tips->text, "Update failed. Please check your network and restart the APP");
    // 1.5 s is longer than the retry delay, so an unwanted retry would show in the pass count.
    for (int i = 0; i < 15; ++i)
        Frame(0.1);
    EXPECT_EQ(m_game->PassCount(), passes);
}

TEST_F(AppViewTest, OnceTheScriptsRunMessagesAreForwardedAndThePanelStaysStill) {
    StartView();
    hall::LuaBehaviour::initialize = true;
    // Marker values that differ from what the handlers would write for the messages below, so a
    // change to the panel shows.
    m_tips->text = "before";
    m_percent->text = "42%";
    m_slider->SetValue(0.3f);
    Send("UpdateStart", 3);
    Send("UpdateProgress", Progress(5, 10));
    Send("UpdateDownload", std::string("/data/x"));
    Send("UpdateFaild", std::vector<std::string>{"a", "b"});
    EXPECT_EQ(m_tips->text, "before");
    EXPECT_EQ(m_percent->text, "42%");
    EXPECT_FLOAT_EQ(m_slider->Value(), 0.3f);
    EXPECT_FALSE(m_box->ActiveSelf());
    Send("UpdateFinish");
    EXPECT_EQ(m_percent->text, ""); // still cleared
    EXPECT_EQ(m_tips->text, "before");
    std::vector<std::string> forwarded;
    for (const std::string& call : m_scripts->calls)
        if (call != "GameManager.Start")
            forwarded.push_back(call);
    EXPECT_EQ(forwarded, (std::vector<std::string>{"GameManager.UpdateStart", "GameManager.UpdateProgress",
                                                   "GameManager.UpdateDownload", "GameManager.UpdateFaild",
                                                   "GameManager.UpdateFinish"}));
}

TEST_F(AppViewTest, FinishShowsCompleteAndPercentagesAreTruncatedAndClamped) {
    StartView();
    Send("UpdateFinish");
    EXPECT_EQ(m_tips->text, "Update complete");
    // Truncation keeps 100% for a full bar: 0.999 gives 99, where rounding would give 100. NaN
    // needs its own case because converting it to an integer is undefined in C++.
    EXPECT_EQ(hall::PercentText(0.999f), "99%");
    EXPECT_EQ(hall::PercentText(std::nanf("")), "0%");
}

} // namespace
