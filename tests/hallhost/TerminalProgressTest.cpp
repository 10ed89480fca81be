/*
 * Checks the functions that turn an AppViewState into one terminal progress line: its width, its
 * parts, its estimate of the time left and the choice whether to redraw it at all. They need no
 * terminal, since width, colour and speed are plain arguments. A shared helper supplies a state
 * partway through a download, and the expected texts and seconds are derived from its numbers.
 */
#include "TerminalProgress.h"

#include "update/AppView.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using hall::AppViewState;
using hall::TerminalProgress;

// The byte counts cover the files seen so far, 3 done and 1 in progress, not all 12. The estimate
// test depends on that, so changing a number here changes its result.
AppViewState Updating(std::string file) {
    AppViewState state;
    state.bar = 0.42f;
    state.percentage = "42%";
    state.status = "Updating...";
    state.currentFile = std::move(file);
    state.filesDone = 3;
    state.filesTotal = 12;
    state.bytesDone = 5 * 1024 * 1024;
    state.bytesTotal = 6 * 1024 * 1024;
    return state;
}

TEST(TerminalProgress, TheLineNeverExceedsItsColumns) {
    AppViewState unpacking;
    unpacking.bar = 1;
    unpacking.percentage = "100%";
    unpacking.status = "Unpacking...";
    unpacking.currentFile = "lua/Logic/AVeryLongModuleNameThatWouldNotFitAnywhere.lua";
    // The Chinese name takes three bytes but two cells per character, so shortening by bytes or by
    // characters would miss the width. The empty state covers a line with nothing to show.
    std::vector<AppViewState> states{
        Updating("http://127.0.0.1:8080/hall/linux/bundles/a-long-bundle-name.assetbundle?v=3"),
        Updating("lua/大厅/房间列表界面脚本文件名很长很长.lua"), unpacking, AppViewState{}};
    for (const AppViewState& state : states)
        for (int columns : {40, 39, 20, 12, 5, 1})
            for (bool color : {false, true}) {
                std::string line = TerminalProgress::FormatLine(state, columns, color, 250.0);
                // Colour codes take no cells.
                std::string visible = line;
                for (const char* code : {"\x1b[32m", "\x1b[0m"})
                    for (std::size_t at; (at = visible.find(code)) != std::string::npos;)
                        visible.erase(at, std::string(code).size());
                EXPECT_LE(TerminalProgress::Cells(visible), columns) << columns << ": " << line;
                // Only whole colour codes were removed above, so an escape character left here
                // means that shortening cut a code in two.
                EXPECT_EQ(visible.find('\x1b'), std::string::npos) << line;
            }
}

TEST(TerminalProgress, AWideLineShowsFilesBytesSpeedAndEta) {
    // The speed is in KiB per second: 512.0 is printed as "512.0 KiB/s".
    std::string line = TerminalProgress::FormatLine(Updating("bundles/hall.assetbundle"), 200, false, 512.0);
    for (const char* part :
         {"42%", "Updating...", "3/12 files", "5.0 MiB/6.0 MiB", "512.0 KiB/s", "ETA ", "hall.assetbundle"})
        EXPECT_NE(line.find(part), std::string::npos) << part << " in " << line;
    // A narrow line keeps the counts and drops the file name first.
    std::string narrow = TerminalProgress::FormatLine(Updating("bundles/hall.assetbundle"), 40, false, 512.0);
    EXPECT_NE(narrow.find("3/12 files"), std::string::npos) << narrow;
    EXPECT_EQ(narrow.find("hall.assetbundle"), std::string::npos) << narrow;
}

TEST(TerminalProgress, EtaCountsTheFilesNotStartedAtTheAverageSize) {
    AppViewState state = Updating("");
    // 1 MiB left of the file in progress, 8 files to come at 6 MiB / 4 files seen each.
    double eta = TerminalProgress::EtaSeconds(state, 1024.0);
    // At 1024 KiB/s the remaining 1 MiB takes 1 s, and 12 - 3 - 1 = 8 files of 1.5 MiB take 12 s,
    // 13 s in all.
    EXPECT_NEAR(eta, 1.0 + 8 * 1.5, 1e-6);
    // A negative result stands for "no estimate", here for a speed of zero and then for a state
    // with no files.
    EXPECT_LT(TerminalProgress::EtaSeconds(state, 0), 0);
    EXPECT_LT(TerminalProgress::EtaSeconds(AppViewState{}, 100), 0);
}

// Always overrides the CI check but not the lack of a terminal; Auto needs a terminal outside CI.
TEST(TerminalProgress, OnlyATerminalGetsTheRedrawnLine) {
    struct Case {
        hall::ProgressMode mode;
        bool terminal, ci, interactive;
    } cases[] = {
        {hall::ProgressMode::Auto, true, false, true},     {hall::ProgressMode::Auto, true, true, false},
        {hall::ProgressMode::Auto, false, false, false},   {hall::ProgressMode::Always, true, true, true},
        {hall::ProgressMode::Always, false, false, false}, {hall::ProgressMode::Never, true, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TerminalProgress::Interactive(c.mode, c.terminal, c.ci), c.interactive)
            << static_cast<int>(c.mode) << " " << c.terminal << " " << c.ci;
}

} // namespace
