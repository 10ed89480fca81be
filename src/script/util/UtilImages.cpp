/*
 * Saves textures as image files, reads image files back, and builds textures and sprites from raw
 * or Base64 bytes. Saving encodes the texture and ends in Util::SaveFile, while LoadImage returns
 * the file's bytes undecoded. The sprite functions chain: Base64 text is decoded to bytes,
 * BytesToTexture2D makes the texture, and WholeSprite hands its full area to Texture2DToSprite. A
 * null texture passes down that chain as a null sprite.
 */
#include "script/util/UtilImages.h"

#include "core/Util.h"
#include "engine/Log.h"
#include "engine/SafePath.h"
#include "script/util/UtilText.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace hall {

namespace {

bool Save(const std::string& folderName, const std::string& fileName,
          const std::vector<std::uint8_t>& bytes) {
    // No bytes means the encoder produced nothing; stopping here keeps SaveFile from being called
    // with empty content.
    if (bytes.empty()) {
        engine::log::Error("SaveImage: nothing to save for " + folderName + fileName);
        return false;
    }
    // The view points into bytes without copying, which holds because bytes outlives the call.
    return Util::SaveFile(folderName, fileName,
                          std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

} // namespace

bool UtilImages::SaveImage(const std::string& folderName, const std::string& fileName,
                           const engine::Texture2D* texture) {
    if (fileName.find("png") != std::string::npos)
        return SaveImagePng(folderName, fileName, texture);
    if (fileName.find("jpg") != std::string::npos)
        return SaveImageJpg(folderName, fileName, texture);
    // A name with neither text, such as "shot.bmp", fails without a log line.
    return false;
}

bool UtilImages::SaveImagePng(const std::string& folderName, const std::string& fileName,
                              const engine::Texture2D* texture) {
    if (!texture) {
        engine::log::Error("SaveImagePng: no texture for " + folderName + fileName);
        return false;
    }
    return Save(folderName, fileName, texture->EncodeToPNG());
}

bool UtilImages::SaveImageJpg(const std::string& folderName, const std::string& fileName,
                              const engine::Texture2D* texture) {
    if (!texture) {
        engine::log::Error("SaveImageJpg: no texture for " + folderName + fileName);
        return false;
    }
    return Save(folderName, fileName, texture->EncodeToJPG());
}

std::optional<std::string> UtilImages::LoadImage(const std::string& folderName, const std::string& fileName) {
    const std::string dataPath = Util::DataPath();
    // Folder and file name are joined before the check, so the whole relative path is tested
    // against the data directory.
    const std::optional<std::filesystem::path> path = engine::ResolveInside(dataPath, folderName + fileName);
    if (!path) {
        engine::log::Error("LoadImage refused a name outside the data directory: " + folderName + fileName);
        return std::nullopt;
    }
    std::error_code ec;
    // A missing file is an ordinary result and is not logged, unlike a refused name or a failed
    // read.
    if (!std::filesystem::is_regular_file(*path, ec))
        return std::nullopt;
    std::ifstream in(*path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // Tests the input stream, which is in a failed state when the file could not be opened. An
    // empty file sets the fail state of the output stream only, so it returns an empty string and
    // not nullopt.
    if (!in) {
        engine::log::Error("LoadImage cannot read " + folderName + fileName);
        return std::nullopt;
    }
    return bytes.str();
}

// Decodable bytes give a texture of the image's own size, and width is then unused. Other bytes
// are logged and give a blank square whose side comes from width, so the height has no effect.
std::shared_ptr<engine::Texture2D> UtilImages::BytesToTexture2D(int width, int /*height*/,
                                                                std::string_view bytes) {
    // The blank texture stays within the engine's limits: a side of at most kMaxTextureSide and at
    // most kMaxTexturePixels pixels.
    const int maxSide = std::min(engine::kMaxTextureSide,
                                 static_cast<int>(std::sqrt(static_cast<double>(engine::kMaxTexturePixels))));
    // A width of 0 or less becomes 1 and a huge one becomes maxSide. The square root is cut down
    // to a whole number, which keeps side * side within the pixel limit: for a limit of 1000 it
    // would be 31, or 961 pixels.
    const int side = std::clamp(width, 1, maxSide);
    try {
        return engine::Texture2D::Decode(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), "");
    } catch (const std::exception& e) {
        engine::log::Error(e.what());
    }
    return std::make_shared<engine::Texture2D>(side, side);
}

std::shared_ptr<engine::Texture2D> UtilImages::Base64StringToTexture2D(int width, int height,
                                                                       std::string_view base64) {
    // Text this short returns null without a log line, while text that fails to decode is logged.
    // Valid Base64 that holds no image still yields the blank texture of BytesToTexture2D.
    if (base64.size() < 2)
        return nullptr;
    const std::optional<std::string> bytes = UtilText::Base64Decode(base64);
    if (!bytes) {
        engine::log::Error("Base64StringToTexture2D: the text is not Base64");
        return nullptr;
    }
    return BytesToTexture2D(width, height, *bytes);
}

// The sprite covers the texture's real size; width only matters for the blank replacement.
std::shared_ptr<engine::Sprite> UtilImages::BytesToSprite(int width, int height, std::string_view bytes) {
    return WholeSprite(BytesToTexture2D(width, height, bytes));
}

std::shared_ptr<engine::Sprite> UtilImages::Base64StringToSprite(int width, int height,
                                                                 std::string_view base64) {
    return WholeSprite(Base64StringToTexture2D(width, height, base64));
}

std::shared_ptr<engine::Sprite> UtilImages::Texture2DToSprite(int x, int y, int width, int height,
                                                              std::shared_ptr<engine::Texture2D> texture) {
    if (!texture)
        return nullptr;
    // Subtracting on the texture's side avoids the overflow that x + width could cause. In a
    // texture 100 wide, a width of 40 allows x up to 60; 61 is refused.
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x > texture->Width() - width ||
        y > texture->Height() - height)
        return nullptr;
    // The flip needs the texture's height: in a texture 100 high, a rectangle at y 10 and 20 high
    // has its top edge at row 100 - 10 - 20 = 70.
    engine::SpriteLayout layout;
    // Scripts count rows from the bottom; the engine's sprite rectangles from the top.
    layout.rect =
        engine::FlipRectRows(engine::SpriteRect{static_cast<float>(x), static_cast<float>(y),
                                                static_cast<float>(width), static_cast<float>(height)},
                             texture->Height());
    layout.pivotX = 0;
    layout.pivotY = 0;
    // Read in its own statement, because the next one moves texture away and the order in which
    // arguments are evaluated is not fixed.
    std::string name = texture->Name();
    return std::make_shared<engine::Sprite>(std::move(name), std::move(texture), layout);
}

std::shared_ptr<engine::Sprite> UtilImages::WholeSprite(std::shared_ptr<engine::Texture2D> texture) {
    if (!texture)
        return nullptr;
    // Both sizes are read before the call for the same reason: std::move(texture) in the argument
    // list could empty the pointer first.
    const int width = texture->Width();
    const int height = texture->Height();
    return Texture2DToSprite(0, 0, width, height, std::move(texture));
}

} // namespace hall
