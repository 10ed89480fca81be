/*
 * Holds RGBA pixels in one contiguous buffer and converts them from and to PNG and JPEG through
 * stb. File bytes pass a signature check, a size check on the header and then the full decode, so
 * bad input is turned away before large memory is spent on it. Pixel reads, writes and the
 * encoders rely on the buffer holding exactly width * height * 4 bytes, which both constructors
 * establish. Changes to existing pixels also raise the revision counter, by which caches notice
 * them.
 */
#include "engine/assets/Texture2D.h"

#include "engine/assets/AssetKind.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <stb_image.h>
#include <stb_image_write.h>
#include <stdexcept>

namespace engine {

namespace {

bool IsPng(std::span<const std::uint8_t> b) {
    static constexpr std::uint8_t kSig[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return b.size() >= sizeof kSig && std::equal(std::begin(kSig), std::end(kSig), b.begin());
}

bool IsJpeg(std::span<const std::uint8_t> b) {
    return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}

void AppendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    auto* p = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), p, p + size);
}

} // namespace

// Negative sides become 0 before the buffer is sized from the members, so a 2 x 3 texture gets 24
// zero bytes and a -1 x 5 one gets none.
Texture2D::Texture2D(int width, int height)
    : m_width(std::max(width, 0)), m_height(std::max(height, 0)),
      m_pixels(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height) * 4, 0) {}

Texture2D::Texture2D(std::string name, int width, int height, std::vector<std::uint8_t> rgba)
    : m_width(width), m_height(height), m_pixels(std::move(rgba)) {
    // The sides are checked for sign before they are cast to an unsigned type. A 2 x 2 texture
    // must come with exactly 16 bytes, or the index arithmetic elsewhere would leave the buffer.
    if (width < 0 || height < 0 ||
        m_pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
        throw std::invalid_argument("Texture2D: pixel data does not match " + std::to_string(width) + " x " +
                                    std::to_string(height));
    SetName(std::move(name));
}

bool Texture2D::LooksLikeImage(std::span<const std::uint8_t> bytes) {
    return IsPng(bytes) || IsJpeg(bytes);
}

std::shared_ptr<Texture2D> Texture2D::Decode(std::span<const std::uint8_t> bytes, std::string name) {
    // stb reads further formats too; this check limits input to the two supported ones.
    if (!LooksLikeImage(bytes))
        throw AssetError("not a PNG or JPEG image");
    // stb takes the length as an int, so a larger size would not survive the cast below.
    if (bytes.size() > static_cast<std::size_t>(INT_MAX))
        throw AssetError("image file too large");
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = static_cast<int>(bytes.size());
    int width = 0, height = 0, components = 0;
    // Reads only the dimensions, so that the limits apply before stb allocates the pixels.
    if (!stbi_info_from_memory(data, length, &width, &height, &components))
        throw AssetError(std::string("corrupt image (") + stbi_failure_reason() + ")");
    // Both limits matter: 8192 x 8192 gives 67108864 pixels and just passes, while 16384 x 16384
    // has allowed sides but four times too many pixels. The 64-bit product cannot overflow.
    if (width <= 0 || height <= 0 || width > kMaxTextureSide || height > kMaxTextureSide ||
        static_cast<std::int64_t>(width) * height > kMaxTexturePixels)
        throw AssetError("image size " + std::to_string(width) + " x " + std::to_string(height) +
                         " is out of range");
    // The final 4 makes stb deliver RGBA whatever the file holds; `components` still reports the
    // file's own channel count and must not be used to size the buffer.
    stbi_uc* pixels = stbi_load_from_memory(data, length, &width, &height, &components, 4);
    if (!pixels)
        throw AssetError(std::string("corrupt image (") + stbi_failure_reason() + ")");
    std::vector<std::uint8_t> rgba(pixels, pixels + static_cast<std::size_t>(width) * height * 4);
    stbi_image_free(pixels);
    return std::make_shared<Texture2D>(std::move(name), width, height, std::move(rgba));
}

std::array<std::uint8_t, 4> Texture2D::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return {0, 0, 0, 0};
    // Four bytes per pixel, row by row: in a texture 4 wide, pixel (1, 2) starts at (2 * 4 + 1) *
    // 4 = 36.
    const std::size_t i = (static_cast<std::size_t>(y) * m_width + x) * 4;
    return {m_pixels[i], m_pixels[i + 1], m_pixels[i + 2], m_pixels[i + 3]};
}

void Texture2D::SetPixel(int x, int y, std::array<std::uint8_t, 4> rgba) {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return;
    const std::size_t i = (static_cast<std::size_t>(y) * m_width + x) * 4;
    std::copy(rgba.begin(), rgba.end(), m_pixels.begin() + static_cast<std::ptrdiff_t>(i));
    ++m_revision;
}

bool Texture2D::LoadImage(std::span<const std::uint8_t> bytes) {
    try {
        // Decoding goes into a separate texture, so a failure leaves this one untouched. The name
        // stays, and the revision goes on from this object's own count instead of taking the new
        // object's 0.
        auto decoded = Decode(bytes, Name());
        m_width = decoded->m_width;
        m_height = decoded->m_height;
        m_pixels = std::move(decoded->m_pixels);
        ++m_revision;
        return true;
    } catch (const AssetError&) {
        return false;
    }
}

std::vector<std::uint8_t> Texture2D::EncodeToPNG() const {
    std::vector<std::uint8_t> out;
    if (m_width == 0 || m_height == 0)
        return out;
    // The last argument is the row stride in bytes. stb hands over the output in pieces through
    // AppendBytes, so a failure may leave a partial file in `out`, which is cleared.
    if (!stbi_write_png_to_func(AppendBytes, &out, m_width, m_height, 4, m_pixels.data(), m_width * 4))
        out.clear();
    return out;
}

std::vector<std::uint8_t> Texture2D::EncodeToJPG(int quality) const {
    std::vector<std::uint8_t> out;
    if (m_width == 0 || m_height == 0)
        return out;
    // Out-of-range qualities are pulled to the nearest limit: 0 becomes 1 and 250 becomes 100.
    quality = std::clamp(quality, 1, 100);
    if (!stbi_write_jpg_to_func(AppendBytes, &out, m_width, m_height, 4, m_pixels.data(), quality))
        out.clear();
    return out;
}

} // namespace engine
