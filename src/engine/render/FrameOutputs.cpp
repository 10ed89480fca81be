/*
 * Parses requests for screenshots and scene dumps and writes each one once. A frame-end hook
 * writes the timed requests when their time has come, and Finish writes what is left after the
 * loop. Both share m_done, which prevents a second write, and m_ok, which stays false after one
 * failure.
 */
#include "engine/render/FrameOutputs.h"

#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/render/Renderer.h"
#include "engine/render/SceneDump.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>

namespace engine {

std::optional<FrameOutputRequest> ParseFrameOutput(FrameOutputRequest::Kind kind, std::string_view outputArg,
                                                   std::string& error) {
    FrameOutputRequest request;
    request.kind = kind;
    std::string_view file = outputArg;
    if (std::size_t at = outputArg.rfind('@'); at != std::string_view::npos) {
        std::string_view time = outputArg.substr(at + 1);
        double seconds = 0;
        auto [end, ec] = std::from_chars(time.data(), time.data() + time.size(), seconds);
        if (!time.empty() && ec == std::errc() && end == time.data() + time.size()) {
            if (!std::isfinite(seconds) || seconds < 0) {
                error = "the time after '@' must be a number of seconds >= 0: " + std::string(outputArg);
                return std::nullopt;
            }
            request.seconds = seconds;
            file = outputArg.substr(0, at);
        }
    }
    if (file.empty()) {
        error = "no file name in " + std::string(outputArg);
        return std::nullopt;
    }
    request.file = std::string(file);
    return request;
}

FrameOutputs::FrameOutputs(Engine& engine, std::vector<FrameOutputRequest> requests)
    : m_engine(engine), m_requests(std::move(requests)), m_done(m_requests.size(), false) {
    // The hook captures this, so the destructor has to remove it, and the engine must outlive this
    // object.
    m_hook = m_engine.AddFrameHook(FramePhase::FrameEnd, [this] { AtFrameEnd(); });
}

FrameOutputs::~FrameOutputs() {
    m_engine.RemoveFrameHook(m_hook);
}

void FrameOutputs::AtFrameEnd() {
    const double now = m_engine.GetTime().unscaledTime;
    // Time counts from the first frame end seen here, so a request for 0 seconds is written in
    // that frame.
    if (!m_started) {
        m_started = true;
        m_startTime = now;
    }
    const double elapsed = now - m_startTime;
    for (std::size_t i = 0; i < m_requests.size(); ++i) {
        if (!m_done[i] && m_requests[i].seconds && *m_requests[i].seconds <= elapsed) {
            // Marked before writing, so a failed write is not tried again in every later frame.
            m_done[i] = true;
            Write(m_requests[i]);
        }
    }
}

bool FrameOutputs::Finish() {
    for (std::size_t i = 0; i < m_requests.size(); ++i) {
        if (m_done[i])
            continue;
        m_done[i] = true;
        // Requests without a time were meant for the last frame, so they get no warning.
        if (m_requests[i].seconds) {
            std::ostringstream line;
            line << m_requests[i].file.string() << ": the run ended before " << *m_requests[i].seconds
                 << " s; written from the last frame";
            log::Warning(line.str());
        }
        Write(m_requests[i]);
    }
    return m_ok;
}

void FrameOutputs::Write(const FrameOutputRequest& request) {
    bool ok = false;
    if (request.kind == FrameOutputRequest::Kind::Screenshot) {
        ok = SaveFramePng(request.file);
    } else {
        std::string text = DumpScene(m_engine.Scenes()).dump(2) + "\n";
        ok = WriteFileAtomically(request.file, std::vector<std::uint8_t>(text.begin(), text.end()));
        if (!ok)
            log::Error("Scene dump: cannot write " + request.file.string());
    }
    if (ok)
        log::Info("Wrote " + request.file.string());
    m_ok = m_ok && ok;
}

} // namespace engine
