#pragma once
// Draws a frame of the loaded scenes: first the 2D sprite renderers each screen camera sees (cameras
// by depth, each over its clear colour; sprites by sorting layer, order and distance), then every
// enabled canvas in sorting order (siblings in hierarchy order, children above parents), clipped by
// masks, with text laid out by Pango and shapes and images drawn by Cairo. 3D renderers are state
// only and draw nothing. The frame is opaque: what nothing covers is black.
//
// Main thread only (it reads the scene). A renderer keeps its surface, converted textures and text
// layouts between frames, so drawing the same scene again is cheap; keep one per output.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace engine {

class SceneManager;
class Texture2D;

class FrameRenderer {
public:
    FrameRenderer();
    ~FrameRenderer();
    FrameRenderer(const FrameRenderer&) = delete;
    FrameRenderer& operator=(const FrameRenderer&) = delete;

    /// Opens the drawing libraries now (the first frame drawn does otherwise); throws
    /// platform::LibraryError naming the library or function that is missing.
    static void LoadLibraries();

    /// Draws the scenes into a width x height frame (sizes below 1 are taken as 1).
    void Render(const SceneManager& scenes, int width, int height);

    int Width() const;
    int Height() const;
    /// The last frame as 32-bit native-endian ARGB words (premultiplied, opaque), rows top to bottom,
    /// Stride() bytes apart: the layout a window texture takes as it is.
    const std::uint8_t* Argb() const;
    int Stride() const;
    /// The last frame as an RGBA texture, rows top to bottom.
    std::shared_ptr<Texture2D> ToTexture() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

/// The current engine's scenes drawn at the screen size (Screen::Width() x Screen::Height()).
std::shared_ptr<Texture2D> CaptureFrame();
/// CaptureFrame() encoded as PNG into `file` (folders created). False, with an error line naming the
/// file, when it cannot be written.
bool SaveFramePng(const std::filesystem::path& file);
/// Writes bytes to a temporary file beside `file` and renames it into place; false on any failure.
bool WriteFileAtomically(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);

} // namespace engine
