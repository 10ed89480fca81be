#pragma once
// Textures as data: RGBA pixels decoded from PNG or JPEG (stb), encodable back to PNG or JPEG (for
// screenshots and saved images).

#include "engine/Object.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace engine {

/// Largest texture side accepted from a file.
inline constexpr int kMaxTextureSide = 16384;
/// Largest pixel count accepted from a file (256 MiB of RGBA).
inline constexpr std::int64_t kMaxTexturePixels = 64ll * 1024 * 1024;

/// An RGBA8 image, rows from top to bottom.
class Texture2D : public Object {
public:
    /// A texture of `width` x `height` transparent black pixels (0 x 0 allowed).
    Texture2D(int width, int height);
    /// A texture holding `rgba` (width * height * 4 bytes; throws std::invalid_argument otherwise).
    Texture2D(std::string name, int width, int height, std::vector<std::uint8_t> rgba);

    /// Decodes a PNG or JPEG file. Throws AssetError with the reason (the caller adds its context).
    static std::shared_ptr<Texture2D> Decode(std::span<const std::uint8_t> bytes, std::string name);
    /// True when the bytes start like a PNG or a JPEG file.
    static bool LooksLikeImage(std::span<const std::uint8_t> bytes);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    const std::vector<std::uint8_t>& Pixels() const { return m_pixels; }
    /// Changes whenever the pixels change (drawing caches compare it).
    std::uint64_t Revision() const { return m_revision; }

    /// RGBA of pixel (x, y); transparent black outside the image.
    std::array<std::uint8_t, 4> GetPixel(int x, int y) const;
    /// Sets pixel (x, y); ignored outside the image.
    void SetPixel(int x, int y, std::array<std::uint8_t, 4> rgba);
    /// Replaces the content with a decoded PNG/JPEG; false (content unchanged) when it does not decode.
    bool LoadImage(std::span<const std::uint8_t> bytes);

    /// The image as PNG bytes (empty for a 0 x 0 texture).
    std::vector<std::uint8_t> EncodeToPNG() const;
    /// The image as JPEG bytes, quality 1..100 (alpha dropped; empty for a 0 x 0 texture).
    std::vector<std::uint8_t> EncodeToJPG(int quality = 75) const;

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<std::uint8_t> m_pixels;
    std::uint64_t m_revision = 0;
};

} // namespace engine
