#pragma once
// Util's image files under the data directory and the textures and sprites made from encoded images.

#include "engine/assets/Sprite.h"
#include "engine/assets/Texture2D.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace hall {

class UtilImages {
public:
    /// PNG when fileName contains "png", else JPG when it contains "jpg", else nothing; written by
    /// Util::SaveFile. False when nothing was written.
    static bool SaveImage(const std::string& folderName, const std::string& fileName,
                          const engine::Texture2D* texture);
    static bool SaveImagePng(const std::string& folderName, const std::string& fileName,
                             const engine::Texture2D* texture);
    static bool SaveImageJpg(const std::string& folderName, const std::string& fileName,
                             const engine::Texture2D* texture);
    /// The bytes of Util::DataPath() + folderName + fileName; nullopt when missing, unreadable, or
    /// when the name leaves the data directory (an error line says so).
    static std::optional<std::string> LoadImage(const std::string& folderName, const std::string& fileName);

    /// A texture width x width (height is not used; the side is clamped to [1, kMaxTextureSide]) into
    /// which the PNG or JPEG bytes are loaded, which gives it the image's size. An image that does not
    /// decode (or would decode larger than a texture may be) is logged and the blank texture returned.
    static std::shared_ptr<engine::Texture2D> BytesToTexture2D(int width, int height, std::string_view bytes);
    /// Null for fewer than 2 characters, or for text that is not Base64 (logged).
    static std::shared_ptr<engine::Texture2D> Base64StringToTexture2D(int width, int height,
                                                                      std::string_view base64);
    static std::shared_ptr<engine::Sprite> BytesToSprite(int width, int height, std::string_view bytes);
    /// Null when the texture is.
    static std::shared_ptr<engine::Sprite> Base64StringToSprite(int width, int height,
                                                                std::string_view base64);
    /// A sprite of the rectangle (x, y, width, height), counted from the texture's lower-left corner,
    /// pivot at its lower-left corner. Null for a null texture or a rectangle not inside the texture.
    static std::shared_ptr<engine::Sprite> Texture2DToSprite(int x, int y, int width, int height,
                                                             std::shared_ptr<engine::Texture2D> texture);
    /// A sprite of the whole texture, pivot at the lower-left corner; null for a null texture.
    static std::shared_ptr<engine::Sprite> WholeSprite(std::shared_ptr<engine::Texture2D> texture);
};

} // namespace hall
