// Script registration of the asset classes that loads hand to scripts (module "Engine"). Assets travel
// as shared objects: a script holding one keeps it alive after its bundle is unloaded.

#include "binding/Class.h"
#include "engine/Object.h"
#include "engine/Prefab.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/AudioClip.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/Texture2D.h"
#include "resources/ResourceScript.h"
#include "script/enginetypes/ValueTables.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace hall {

namespace {

constexpr const char* kModule = "Engine";

std::string ObjectName(const engine::Object& self) {
    return self.Name();
}
void SetObjectName(engine::Object& self, std::string name) {
    self.SetName(std::move(name));
}

// Scripts receive the hash as text; its own type is not among the classes registered here.
std::string BundleHash(const engine::AssetBundleManifest& self, std::string_view name) {
    return self.GetAssetBundleHash(name).ToString();
}

using ObjectB = binding::ClassBuilder<engine::Object>;
// The other asset classes name Object as their base, so this property is listed here once and not
// repeated in their tables.
const binding::Member kObjectMembers[] = {
    ObjectB::Property<&ObjectName, &SetObjectName>("name"),
};

// Scripts count pixel rows and sprite rectangles from the texture's bottom; the engine from its top.
std::shared_ptr<engine::Texture2D> NewTexture(int width, int height) {
    // Checked before construction, so a negative number from a script does not reach the engine; 0
    // and 16384 are both accepted.
    if (width < 0 || height < 0 || width > 16384 || height > 16384)
        throw std::invalid_argument("Texture2D.New: width and height must be 0..16384");
    return std::make_shared<engine::Texture2D>(width, height);
}
// Bounds check shared by GetPixel and SetPixel, run before the row is flipped so that the message
// shows the script's own coordinates. Valid values are 0 to width - 1 and 0 to height - 1; in a
// texture with a zero side every pixel is refused.
void CheckPixel(const engine::Texture2D& t, int x, int y, const char* what) {
    if (x < 0 || y < 0 || x >= t.Width() || y >= t.Height())
        throw std::out_of_range(std::string("Texture2D.") + what + ": pixel (" + std::to_string(x) + ", " +
                                std::to_string(y) + ") is outside the " + std::to_string(t.Width()) + " x " +
                                std::to_string(t.Height()) + " texture");
}
// Turns a 0..1 colour channel into a byte. The finite test comes first because clamp lets NaN
// through and lround has no defined result for it; infinity therefore becomes 0, not 255. Finite
// values are clamped, scaled and rounded to the nearest: 0.5 gives 127.5 and so 128, 1.7 gives
// 255, -0.2 gives 0.
std::uint8_t Channel(float v) {
    return static_cast<std::uint8_t>(
        std::lround(std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, 1.0f) * 255.0f));
}
engine::Color GetPixel(const engine::Texture2D& t, int x, int y) {
    CheckPixel(t, x, y, "GetPixel");
    // Converts the script's bottom-based row to the engine's top-based one: in a texture 4 rows
    // high, script row 0 reads engine row 3 and script row 3 reads engine row 0.
    const auto p = t.GetPixel(x, t.Height() - 1 - y);
    // Channel turns each of these fractions back into the same byte, so a colour read here and
    // passed to SetPixel loses nothing in the conversion.
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}
void SetPixel(engine::Texture2D& t, int x, int y, const engine::Color& c) {
    CheckPixel(t, x, y, "SetPixel");
    // Must use the same row flip as GetPixel, or scripts would read back a different pixel from
    // the one they wrote.
    t.SetPixel(x, t.Height() - 1 - y, {Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a)});
}
/// Pixel changes reach drawing at once (each change marks the texture); kept for scripts that call it.
void Apply(engine::Texture2D&) {}
bool LoadImage(engine::Texture2D& t, std::string_view bytes) {
    // The script string is viewed in place, not copied here, and its length travels along, so zero
    // bytes inside the image data do not cut it short.
    return t.LoadImage(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}
std::string EncodeToPNG(const engine::Texture2D& t) {
    const std::vector<std::uint8_t> png = t.EncodeToPNG();
    // A string built from the byte range keeps its full length, including the zero bytes that a
    // PNG contains.
    return std::string(png.begin(), png.end());
}
std::string EncodeToJPG(const engine::Texture2D& t, std::optional<int> quality) {
    // An omitted quality means 75; a given one outside 1..100 is refused below, not clamped.
    const int q = quality.value_or(75);
    if (q < 1 || q > 100)
        throw std::invalid_argument("Texture2D.EncodeToJPG: quality must be 1..100");
    const std::vector<std::uint8_t> jpg = t.EncodeToJPG(q);
    return std::string(jpg.begin(), jpg.end());
}

using TextureB = binding::ClassBuilder<engine::Texture2D>;
// Scripts create textures through NewTexture, so its size check applies to them. Width and height
// have no setter.
const binding::Member kTextureMembers[] = {
    TextureB::Static<&NewTexture>("New"),
    TextureB::ReadOnly<&engine::Texture2D::Width>("width"),
    TextureB::ReadOnly<&engine::Texture2D::Height>("height"),
    TextureB::Method<&GetPixel>("GetPixel"),
    TextureB::Method<&SetPixel>("SetPixel"),
    TextureB::Method<&Apply>("Apply"),
    TextureB::Method<&LoadImage>("LoadImage"),
    TextureB::Method<&EncodeToPNG>("EncodeToPNG"),
    TextureB::Method<&EncodeToJPG>("EncodeToJPG"),
};

/// Sprite.Create(texture, rect, pivot, pixelsPerUnit?): rect in pixels from the bottom-left corner,
/// pivot as fractions of the rect.
std::shared_ptr<engine::Sprite> CreateSprite(std::shared_ptr<engine::Texture2D> texture,
                                             const enginetypes::RectValue& rect, const glm::vec2& pivot,
                                             std::optional<float> pixelsPerUnit) {
    // Has to come first, since the checks below read the texture's size.
    if (!texture)
        throw std::invalid_argument("Sprite.Create: the texture is nil");
    // The rectangle may touch the texture's edges: in a 100 x 50 texture, x 60 with width 40
    // passes and width 41 does not. A NaN in any field makes its comparison false, so it is
    // refused too, and an empty rectangle fails the tests above 0.
    const bool inside = rect.x >= 0 && rect.y >= 0 && rect.width > 0 && rect.height > 0 &&
                        rect.x + rect.width <= static_cast<float>(texture->Width()) &&
                        rect.y + rect.height <= static_cast<float>(texture->Height());
    if (!inside)
        throw std::invalid_argument("Sprite.Create: the rectangle is not inside the " +
                                    std::to_string(texture->Width()) + " x " +
                                    std::to_string(texture->Height()) + " texture");
    const float ppu = pixelsPerUnit.value_or(100.0f);
    // Written as !(ppu > 0) so that NaN is caught as well. The pivot only has to be finite; values
    // outside 0..1 are accepted and place it outside the rectangle.
    if (!(ppu > 0) || !std::isfinite(ppu) || !std::isfinite(pivot.x) || !std::isfinite(pivot.y))
        throw std::invalid_argument(
            "Sprite.Create: pivot and pixelsPerUnit must be finite, pixelsPerUnit above 0");
    engine::SpriteLayout layout;
    // The rectangle arrives with y counted from the bottom and is stored counted from the top:
    // with height 100, y 10 and rectangle height 30, the top-based start is 100 - 10 - 30 = 60.
    layout.rect = engine::FlipRectRows({rect.x, rect.y, rect.width, rect.height}, texture->Height());
    layout.pivotX = pivot.x;
    layout.pivotY = pivot.y;
    layout.pixelsPerUnit = ppu;
    // The sprite takes over its texture's name, read into a local before the pointer is given up
    // in the next line.
    std::string name = texture->Name();
    return std::make_shared<engine::Sprite>(std::move(name), std::move(texture), layout);
}
// Applies the flip of CreateSprite a second time, which undoes it: 100 - 60 - 30 = 10, the y a
// script passed in. A sprite without a texture is flipped against height 0, so no null texture is
// read.
enginetypes::RectValue SpriteRectOf(const engine::Sprite& s) {
    const int height = s.Texture() ? s.Texture()->Height() : 0;
    const engine::SpriteRect r = engine::FlipRectRows(s.Rect(), height);
    return {r.x, r.y, r.width, r.height};
}
glm::vec2 SpritePivot(const engine::Sprite& s) {
    return {s.PivotX(), s.PivotY()};
}

using SpriteB = binding::ClassBuilder<engine::Sprite>;
// Apart from Create, the entries are read-only: a script that needs another rectangle or pivot
// creates a new sprite.
const binding::Member kSpriteMembers[] = {
    SpriteB::Static<&CreateSprite>("Create"),
    SpriteB::ReadOnly<&engine::Sprite::Texture>("texture"),
    SpriteB::ReadOnly<&engine::Sprite::PixelsPerUnit>("pixelsPerUnit"),
    SpriteB::ReadOnly<&SpriteRectOf>("rect"),
    SpriteB::ReadOnly<&SpritePivot>("pivot"),
};

using TextB = binding::ClassBuilder<engine::TextAsset>;
const binding::Member kTextMembers[] = {
    TextB::ReadOnly<&engine::TextAsset::Text>("text"),
    TextB::ReadOnly<&engine::TextAsset::Bytes>("bytes"),
};

using AudioB = binding::ClassBuilder<engine::AudioClip>;
const binding::Member kAudioMembers[] = {
    AudioB::ReadOnly<&engine::AudioClip::Length>("length"),
    AudioB::ReadOnly<&engine::AudioClip::Channels>("channels"),
    AudioB::ReadOnly<&engine::AudioClip::Frequency>("frequency"),
    AudioB::ReadOnly<&engine::AudioClip::Samples>("samples"),
};

using ManifestB = binding::ClassBuilder<engine::AssetBundleManifest>;
const binding::Member kManifestMembers[] = {
    ManifestB::Method<&engine::AssetBundleManifest::GetAllAssetBundles>("GetAllAssetBundles"),
    ManifestB::Method<&engine::AssetBundleManifest::GetAllDependencies>("GetAllDependencies"),
    ManifestB::Method<&engine::AssetBundleManifest::GetDirectDependencies>("GetDirectDependencies"),
    ManifestB::Method<&BundleHash>("GetAssetBundleHash"),
};

// Looks the class up by its C++ type, not its script name, so a registration under another name
// counts as well.
template <class T>
bool Registered(const binding::State& state) {
    return state.FindClass(binding::TypeId<T>()) != nullptr;
}

// An existing registration is kept whole: the members passed here are not merged into it. Base
// becomes the script parent class and must therefore be registered before T.
template <class T, class Base = void>
void RegisterIfMissing(binding::State& state, const char* name, std::span<const binding::Member> members) {
    if (!Registered<T>(state))
        state.Register(binding::ClassBuilder<T>::template Describe<Base>(kModule, name, members));
}

} // namespace

void OpenAssetTypes(binding::State& state) {
    // Object goes first because the six classes after it name it as their base. Each class is
    // tested separately, so a state that already holds some of them gets just the rest.
    RegisterIfMissing<engine::Object>(state, "Object", kObjectMembers);
    // Prefab has no members of its own; beyond what it inherits from Object, scripts can only hold
    // it and pass it on.
    RegisterIfMissing<engine::Prefab, engine::Object>(state, "Prefab", {});
    RegisterIfMissing<engine::Texture2D, engine::Object>(state, "Texture2D", kTextureMembers);
    RegisterIfMissing<engine::Sprite, engine::Object>(state, "Sprite", kSpriteMembers);
    RegisterIfMissing<engine::TextAsset, engine::Object>(state, "TextAsset", kTextMembers);
    RegisterIfMissing<engine::AudioClip, engine::Object>(state, "AudioClip", kAudioMembers);
    RegisterIfMissing<engine::AssetBundleManifest, engine::Object>(state, "AssetBundleManifest",
                                                                   kManifestMembers);
}

} // namespace hall
