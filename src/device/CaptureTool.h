#pragma once
// A development component that records screenshots: the space key toggles recording, and while it
// runs every frame is saved at the end of the frame as
// outpath/FolderName/screenShot_HHmmss.png (local time, so shots within one second overwrite each
// other), with time stepped at framrate frames per second.

#include "engine/Component.h"
#include "engine/Routine.h"

#include <filesystem>
#include <optional>
#include <string>

namespace engine {
class ComponentRegistry;
}

namespace hall {

class CaptureTool : public engine::Component {
public:
    std::string FolderName = "screenCapture";
    int framrate = 30;
    /// Kept for scene data; nothing reads it.
    float TimeScale = 0.2f;
    /// The folder above the application's data folder; set when the component starts.
    std::string outpath;
    /// Recording runs (process-wide; toggled by the space key).
    static inline bool capting = false;

    /// outpath cut before the last "/" of `dataPath`; a path without "/" is kept whole.
    static std::string OutPathOf(const std::string& dataPath);
    /// outpath/FolderName/screenShot_HHmmss.png for the given local time; nullopt (error line) when
    /// FolderName would leave outpath.
    std::optional<std::filesystem::path> ShotPath(int hour, int minute, int second) const;
    /// The file the last shot went to (empty before the first).
    const std::filesystem::path& LastShot() const { return m_lastShot; }

protected:
    void Start() override;
    void Update() override;
    /// Gives time stepping back as it was before this component set it.
    void OnDestroy() override;

private:
    engine::Routine SaveAtEndOfFrame(std::filesystem::path file);

    std::filesystem::path m_lastShot;
    std::optional<int> m_rateBefore;
};

/// "CaptureTool" with its fields FolderName, framrate and TimeScale.
void RegisterCaptureToolComponent(engine::ComponentRegistry& registry);

} // namespace hall
