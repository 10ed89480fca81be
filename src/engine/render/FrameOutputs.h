#pragma once
// Screenshots and scene dumps written during a run at given times: "FILE[@SECONDS]", seconds of
// unscaled time from the first frame (as input scripts count), or the last frame without a time.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Engine;

struct FrameOutputRequest {
    enum class Kind { Screenshot, SceneDump };
    Kind kind = Kind::Screenshot;
    std::filesystem::path file;
    /// Nullopt: the last frame of the run.
    std::optional<double> seconds;
};

/// Splits "FILE@SECONDS" at the last '@' when what follows is a number; else the whole text is the
/// file. Nullopt (with the reason in `error`) for an empty file or a negative or non-finite time.
std::optional<FrameOutputRequest> ParseFrameOutput(FrameOutputRequest::Kind kind, std::string_view outputArg,
                                                   std::string& error);

class FrameOutputs {
public:
    FrameOutputs(Engine& engine, std::vector<FrameOutputRequest> requests);
    ~FrameOutputs();
    FrameOutputs(const FrameOutputs&) = delete;
    FrameOutputs& operator=(const FrameOutputs&) = delete;

    /// Writes what is still due from the frame the scene shows now: the last-frame outputs, and timed
    /// ones the run ended before (with a warning). Call once the frame loop has stopped, before the
    /// scene is torn down. False when any output could not be written.
    bool Finish();
    /// No write has failed so far.
    bool Ok() const { return m_ok; }

private:
    void AtFrameEnd();
    void Write(const FrameOutputRequest& request);

    Engine& m_engine;
    std::vector<FrameOutputRequest> m_requests;
    std::vector<bool> m_done;
    int m_hook = 0;
    bool m_started = false;
    double m_startTime = 0;
    bool m_ok = true;
};

} // namespace engine
