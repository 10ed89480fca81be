// Input scripts: the parser's events and errors, and playback clicking through the UI.

#include "engine/input/InputScript.h"

#include "UiFixture.h"
#include "engine/input/Input.h"
#include "engine/input/InputScriptPlayer.h"
#include "engine/ui/Selectable.h"

#include <filesystem>
#include <fstream>

namespace uitest {
namespace {

using Type = engine::InputScriptEvent::Type;

// The script mixes every command with comments, blank lines, extra spaces and a CRLF ending. Equal
// times are accepted, because events only may not go backwards. Its 19 lines give 17 events, as
// the first comment and the blank line produce none.
TEST(InputScriptParser, ReadsEveryCommandOfAGoodFile) {
    const char* text = "# a demo run\n"
                       "\n"
                       "0.5 click 640 360\n"
                       "  0.5   down 10 20 right   # trailing comment\n"
                       "0.6 up 10 20 middle\r\n"
                       "0.7 move 1.5 -2\n"
                       "0.8 scroll -3\n"
                       "1.0 key down Escape\n"
                       "1.0 key press a\n"
                       "1.1 key up Alpha1\n"
                       "1.2 text hello # not a comment\\n\n"
                       "1.3 touch begin 2 100 200\n"
                       "1.3 touch move 2 110 200\n"
                       "1.4 touch end 2 110 200\n"
                       "1.4 touch cancel 5\n"
                       "1.5 tap 0 5 6\n"
                       "1.6 keyboard done\n"
                       "1.6 keyboard cancel\n"
                       "2.0 quit\n";
    auto result = engine::ParseInputScript(text, "run.txt");
    // The streamed message is evaluated only when the assertion fails, so front() is not called on
    // the empty list of a good parse.
    ASSERT_TRUE(result.Ok()) << result.errors.front();
    const auto& e = result.events;
    ASSERT_EQ(e.size(), 17u);
    EXPECT_EQ(e[0].type, Type::Click);
    EXPECT_EQ(e[0].line, 3);
    EXPECT_DOUBLE_EQ(e[0].time, 0.5);
    EXPECT_EQ(e[0].position, glm::vec2(640, 360));
    EXPECT_EQ(e[1].type, Type::Down);
    // Buttons are numbered left 0, right 1, middle 2.
    EXPECT_EQ(e[1].button, 1);
    EXPECT_EQ(e[2].button, 2);
    EXPECT_EQ(e[3].position, glm::vec2(1.5f, -2));
    EXPECT_FLOAT_EQ(e[4].amount, -3);
    EXPECT_EQ(e[5].type, Type::KeyDown);
    EXPECT_EQ(e[5].key, engine::KeyCode::Escape);
    EXPECT_EQ(e[6].type, Type::KeyPress);
    EXPECT_EQ(e[6].key, engine::KeyCode::A);
    EXPECT_EQ(e[7].key, engine::KeyCode::Alpha1);
    // In a text command # is an ordinary character, and the two characters \n in the script become
    // a real line break.
    EXPECT_EQ(e[8].text, "hello # not a comment\n");
    EXPECT_EQ(e[9].type, Type::TouchBegin);
    EXPECT_EQ(e[9].fingerId, 2);
    EXPECT_EQ(e[12].type, Type::TouchCancel);
    EXPECT_EQ(e[12].fingerId, 5);
    EXPECT_EQ(e[13].type, Type::Tap);
    EXPECT_EQ(e[14].type, Type::KeyboardDone);
    EXPECT_EQ(e[15].type, Type::KeyboardCancel);
    EXPECT_EQ(e[16].type, Type::Quit);
    EXPECT_EQ(e[16].line, 19);
}

TEST(InputScriptParser, EachBadLineGivesANumberedError) {
    struct Case {
        const char* line;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"soon click 1 2", "in:2: bad time \"soon\" (expected seconds >= 0)"},
        {"-1 click 1 2", "in:2: bad time \"-1\""},
        {"0.5 click 1 2", "in:2: time 0.5 is earlier than the previous event's 1"},
        {"3", "in:2: expected \"<seconds> <command> [arguments]\""},
        {"3 jump", "in:2: unknown command \"jump\""},
        {"3 click 1", "in:2: too few arguments; usage: click X Y [left|right|middle]"},
        {"3 move 1 2 3", "in:2: too many arguments; usage: move X Y"},
        {"3 move 1 x", "in:2: bad number \"x\" for Y"},
        {"3 move inf 1", "in:2: bad number \"inf\" for X"},
        {"3 down 1 2 thumb", "in:2: unknown mouse button \"thumb\""},
        {"3 key down Nope", "in:2: unknown key \"Nope\""},
        {"3 key hold A", "in:2: unknown key action \"hold\""},
        {"3 touch begin -1 0 0", "in:2: bad finger id \"-1\""},
        {"3 touch wiggle 1 0 0", "in:2: unknown touch action \"wiggle\""},
        {"3 text", "in:2: usage: text TEXT"},
        {"3 text bad\\q", "in:2: unknown escape \\q"},
        {"3 keyboard open", "in:2: unknown keyboard action \"open\""},
        {"3 quit now", "in:2: too many arguments; usage: quit"},
    };
    for (const Case& c : cases) {
        auto result = engine::ParseInputScript(std::string("1 move 0 0\n") + c.line + "\n4 quit\n", "in");
        ASSERT_EQ(result.errors.size(), 1u) << c.line;
        // rfind with position 0 only tests for a prefix, so a row may list just the start of a
        // long message, as the "-1" row does.
        EXPECT_EQ(result.errors[0].rfind(c.error, 0), 0u) << result.errors[0];
        EXPECT_EQ(result.events.size(), 2u) << c.line; // the good lines are kept
    }
}

TEST(InputScriptParser, UnreadableFileIsOneError) {
    // A file that cannot be read is reported through the same error list as a bad line, so callers
    // need only one check.
    auto result = engine::LoadInputScript("/nonexistent/dir/input.txt");
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_NE(result.errors[0].find("cannot read the input script"), std::string::npos);
}

// Plays parsed scripts against the fixture's engine and input. The player is built before the
// frames run and has to stay alive while they do, because the events are fed in as time passes.
class InputScriptPlayback : public UiFixture {};

TEST_F(InputScriptPlayback, ClickThroughTheUiAtTheScriptedTimes) {
    LogCapture log;
    std::vector<double> clickTimes;
    auto* button = Control<engine::Button>("Play", {640, 360}, {200, 80});
    // Records unscaled engine time, so the test can tell in which frame the click was completed.
    button->onClick.AddListener([&] { clickTimes.push_back(m_engine->GetTime().unscaledTime); });
    auto parsed =
        engine::ParseInputScript("0.5 click 640 360\n1.0 key press Space\n1.5 click 10 10\n2.0 quit\n");
    ASSERT_TRUE(parsed.Ok());
    engine::InputScriptPlayer player(*m_engine, *m_input, parsed.events);

    bool spaceSeen = false;
    // The quit event at 2.0 should end the loop after a few frames; the cap of 200 keeps a broken
    // script from looping forever.
    for (int i = 0; i < 200 && !engine::Application::IsQuitRequested(); ++i) {
        Frame(0.25); // exact in binary: the event times fall on frames
        // GetKeyDown holds only for the frame of the press, so it is polled after every frame and
        // remembered.
        spaceSeen = spaceSeen || engine::Input::GetKeyDown(engine::KeyCode::Space);
    }
    EXPECT_TRUE(engine::Application::IsQuitRequested());
    EXPECT_TRUE(player.Finished());
    ASSERT_EQ(clickTimes.size(), 1u);      // the click at (10, 10) misses
    EXPECT_DOUBLE_EQ(clickTimes[0], 0.75); // pressed in the frame at 0.5, released in the next
    EXPECT_TRUE(spaceSeen);
    EXPECT_TRUE(log.Contains("Input script line 1: click 640 360", engine::LogType::Log));
    // The quit request is global state: left set, it would end a loop like the one above in a
    // later test before its first frame.
    engine::Application::ClearQuitRequest();
}

TEST_F(InputScriptPlayback, LoadsAFile) {
    LogCapture log;
    // The process id in the name keeps test runs going on at the same time from sharing a file.
    auto path =
        std::filesystem::temp_directory_path() / ("hall-input-" + std::to_string(::getpid()) + ".txt");
    {
        // The inner block closes the stream, and so flushes the text to disk, before the file is
        // loaded.
        std::ofstream out(path);
        out << "# typed into the focused field\n0 text abc\n";
    }
    auto parsed = engine::LoadInputScript(path);
    // Removed before the assertion, so a failed parse does not leave the file behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(parsed.Ok());
    engine::InputScriptPlayer player(*m_engine, *m_input, parsed.events);
    // An event at time 0 is due in the very first frame, and InputString is read right after it.
    Frame();
    EXPECT_EQ(engine::Input::InputString(), "abc");
}

} // namespace
} // namespace uitest
