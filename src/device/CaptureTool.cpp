/*
 * Holds the engine's capture frame rate at a chosen value and, while recording is on, schedules
 * one screenshot per update. Start must have set the output folder before Update builds file paths
 * from it. Update only picks the file name; a routine does the saving once the frame has ended.
 * The recording switch is shared by all instances, while the remembered frame rate belongs to each
 * one.
 */
#include "device/CaptureTool.h"

#include "engine/Application.h"
#include "engine/CaptureTime.h"
#include "engine/ComponentRegistry.h"
#include "engine/Log.h"
#include "engine/SafePath.h"
#include "engine/Time.h"
#include "engine/input/Input.h"
#include "engine/render/Renderer.h"

#include <cstdio>
#include <ctime>

namespace hall {

std::string CaptureTool::OutPathOf(const std::string& dataPath) {
    // "/opt/game/data" gives "/opt/game", without a trailing slash.
    const std::size_t slash = dataPath.rfind('/');
    return slash == std::string::npos ? dataPath : dataPath.substr(0, slash);
}

std::optional<std::filesystem::path> CaptureTool::ShotPath(int hour, int minute, int second) const {
    char name[40];
    // Each part is padded to two digits, so 9:05:07 gives "screenShot_090507.png" and names sort
    // by time within a day.
    std::snprintf(name, sizeof name, "screenShot_%02d%02d%02d.png", hour, minute, second);
    auto folder = engine::ResolveInside(outpath, FolderName);
    if (!folder) {
        engine::log::Error("CaptureTool: the folder name \"" + FolderName + "\" leaves " + outpath +
                           "; no screenshot is saved");
        return std::nullopt;
    }
    return *folder / name;
}

void CaptureTool::Start() {
    outpath = OutPathOf(engine::Application::DataPath());
}

void CaptureTool::Update() {
    if (engine::CaptureTime::Framerate() != framrate) {
        // The earlier rate is stored once. If other code changes the rate later, it is set back to
        // framrate without overwriting the value that OnDestroy restores.
        if (!m_rateBefore)
            m_rateBefore = engine::CaptureTime::Framerate();
        engine::CaptureTime::SetFramerate(framrate);
    }
    if (engine::Input::GetKeyDown(engine::KeyCode::Space)) {
        if (capting) {
            engine::Time::SetTimeScale(1);
            capting = false;
            engine::log::Info("Capture Stoped!!!!");
        } else {
            capting = true;
            engine::log::Info("Capture Started .....");
        }
    }
    // The key is handled first, so the frame that starts recording is itself captured and the
    // frame that stops it is not.
    if (!capting)
        return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    if (auto file = ShotPath(local.tm_hour, local.tm_min, local.tm_sec))
        StartRoutine(SaveAtEndOfFrame(*file));
}

void CaptureTool::OnDestroy() {
    // A rate that differs from framrate was set by someone else since the last update, so it is
    // left alone.
    if (m_rateBefore && engine::CaptureTime::Framerate() == framrate)
        engine::CaptureTime::SetFramerate(*m_rateBefore);
}

// The path is taken by value because the routine resumes after Update has returned, when the
// caller's local path is gone.
engine::Routine CaptureTool::SaveAtEndOfFrame(std::filesystem::path file) {
    co_await engine::EndOfFrame{};
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    // Directory errors are not reported separately; the result of the save decides, and the last
    // shot changes only when it succeeds.
    if (engine::SaveFramePng(file)) {
        m_lastShot = file;
        engine::log::Info("CaptureTool: saved " + file.string());
    }
}

void RegisterCaptureToolComponent(engine::ComponentRegistry& registry) {
    registry.Register<CaptureTool>("CaptureTool")
        .Field("FolderName", &CaptureTool::FolderName)
        .Field("framrate", &CaptureTool::framrate)
        .Field("TimeScale", &CaptureTool::TimeScale);
}

} // namespace hall
