/*
 * Draws the loaded scenes into an image in memory with Cairo and Pango, and turns that image into
 * textures and PNG files. Render clears the frame, walks the scenes once for control tints and
 * sprites, draws the cameras' sprites and then the UI graphics over them, and finally drops cached
 * textures and layouts the frame did not use. Drawing works in image coordinates with y down,
 * while UI and camera rectangles have y up and are flipped on the way in. The libraries load with
 * the first frame, so drawing can throw LibraryError; SaveFramePng turns that into a logged
 * failure.
 */
#include "engine/render/Renderer.h"

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/SceneManager.h"
#include "engine/Transform.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/Texture2D.h"
#include "engine/graphics/Camera.h"
#include "engine/graphics/SpriteRenderer.h"
#include "engine/platform/LazyLibrary.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiRaycaster.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <fstream>
#include <map>
#include <numbers>
#include <pango/pangocairo.h>
#include <string>
#include <system_error>
#include <unistd.h>
#include <unordered_map>

// The font libraries keep process-wide caches (font lists, patterns) that they never free; a
// sanitized build must not report them as leaks of ours.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libpango-1.0.so\nleak:libpangoft2-1.0.so\nleak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\nleak:libharfbuzz.so\nleak:libcairo.so\nleak:libSDL2-2.0.so\n"
           "leak:libX11.so\nleak:libdbus-1.so\n";
}
#endif

namespace engine {

namespace {

// The font every label falls back to: it covers Latin and Chinese.
constexpr const char* kFallbackFont = "WenQuanYi Micro Hei";

// A colour with straight (not premultiplied) alpha. The default is opaque white, which changes
// nothing when multiplied.
struct Rgba {
    double r = 1, g = 1, b = 1, a = 1;
};

Rgba Multiply(Rgba x, Rgba y) {
    return {x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a};
}

// Brings each channel into 0 to 1, with NaN and infinity becoming 0. Surface relies on this range
// when it packs channels into 8 bits.
Rgba FromColor(const Color& c) {
    auto clamp = [](float v) {
        return std::isfinite(v) ? std::clamp(static_cast<double>(v), 0.0, 1.0) : 0.0;
    };
    return {clamp(c.r), clamp(c.g), clamp(c.b), clamp(c.a)};
}

/// A screen rectangle in image coordinates (origin top-left, y down).
struct Box {
    double x = 0, y = 0, w = 0, h = 0;
    bool Empty() const { return w <= 0 || h <= 0; }
};

// The top edge in the image comes from max.y, because y is flipped: in a frame 600 high, a
// rectangle from y 100 to 150 starts at 450 and is 50 high.
Box ToImage(const UiRect& r, int height) {
    return {r.min.x, height - r.max.y, r.max.x - r.min.x, r.max.y - r.min.y};
}

// Boxes that don't meet give a size of 0, not a negative one: spans 0 to 10 and 20 to 30 give x 20
// and width 0, which Empty() reports.
Box Intersect(const Box& a, const Box& b) {
    double x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    double x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return {x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0)};
}

// The default colour tints of a control's states (multiplied into its target graphic's colour).
Rgba StateTint(SelectionState state) {
    switch (state) {
    case SelectionState::Normal:
        return {1, 1, 1, 1};
    case SelectionState::Highlighted:
    case SelectionState::Selected:
        return {0.961, 0.961, 0.961, 1};
    case SelectionState::Pressed:
        return {0.784, 0.784, 0.784, 1};
    case SelectionState::Disabled:
        return {0.784, 0.784, 0.784, 0.502};
    }
    // Reached by a value outside the enumerators; white leaves the graphic's colour as it is.
    return {};
}

/// The alpha of every enabled CanvasGroup on or above the object.
double GroupAlpha(const GameObject& object) {
    // Alphas multiply from the object outwards: 0.5 inside a parent of 0.5 gives 0.25. A
    // non-finite alpha counts as 1, so it can't hide the subtree.
    double alpha = 1;
    for (Transform* t = object.transform(); t; t = t->Parent()) {
        for (CanvasGroup* group : t->gameObject()->GetComponents<CanvasGroup>()) {
            if (!group->Enabled())
                continue;
            alpha *=
                std::isfinite(group->alpha) ? std::clamp(static_cast<double>(group->alpha), 0.0, 1.0) : 1.0;
            // This group's own alpha is already in the product; everything above it is left out.
            if (group->ignoreParentGroups)
                return alpha;
        }
    }
    return alpha;
}

/// The part of the screen the graphic may draw in: the intersection of the rectangles of the masks on
/// and above it, up to its canvas (the same rule that clips pointer hits).
std::optional<Box> ClipBox(const Graphic& graphic, int width, int height) {
    Box clip{0, 0, static_cast<double>(width), static_cast<double>(height)};
    const Canvas* canvas = graphic.canvas();
    for (Transform* t = graphic.transform(); t; t = t->Parent()) {
        GameObject* go = t->gameObject();
        auto* rectMask = go->GetComponent<RectMask2D>();
        auto* mask = go->GetComponent<Mask>();
        if ((rectMask && rectMask->Enabled()) || (mask && mask->Enabled())) {
            auto r = ComputeScreenRect(*go);
            // A mask whose rectangle can't be computed hides the graphic instead of letting it
            // draw unclipped.
            if (!r)
                return std::nullopt;
            clip = Intersect(clip, ToImage(*r, height));
        }
        // Tested after the masks, so a mask on the canvas object itself still clips.
        if (go->GetComponent<Canvas>() == canvas)
            break;
    }
    if (clip.Empty())
        return std::nullopt;
    return clip;
}

/// Unity-style rich text tags to Pango markup: <b>, <i>, <color=#rrggbb[aa]|name>, <size=N>. Anything
/// else is shown as written.
std::string RichTextToMarkup(const std::string& text, double scale) {
    // The names of the tags now open, innermost last. It keeps the output properly nested, which
    // Pango's markup parser requires.
    std::string out;
    std::vector<std::string> open;
    auto escape = [&out](char c) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    };
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '<') {
            std::size_t end = text.find('>', i);
            if (end != std::string::npos) {
                std::string tag = text.substr(i + 1, end - i - 1);
                std::string replacement;
                bool closing = !tag.empty() && tag[0] == '/';
                // For "color=#ff0000" the name is "color" and the value "#ff0000"; quotes around a
                // value are removed below.
                std::string name = closing ? tag.substr(1) : tag.substr(0, tag.find('='));
                std::string value = tag.find('=') != std::string::npos ? tag.substr(tag.find('=') + 1) : "";
                if (!value.empty() && value.front() == '"' && value.back() == '"' && value.size() >= 2)
                    value = value.substr(1, value.size() - 2);
                bool known = name == "b" || name == "i" || name == "color" || name == "size";
                // The value is placed inside a quoted attribute, so characters that could end the
                // attribute or the tag, such as quotes, spaces and '&', are refused.
                auto safeValue = [](const std::string& v) {
                    return !v.empty() && std::all_of(v.begin(), v.end(), [](char c) {
                        return std::isalnum(static_cast<unsigned char>(c)) || c == '#' || c == '.';
                    });
                };
                auto hexColor = [](const std::string& v) {
                    return (v.size() == 7 || v.size() == 9) && v[0] == '#' &&
                           std::all_of(v.begin() + 1, v.end(),
                                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
                };
                // A closing tag counts only when it matches the innermost open one. In
                // "<b><i>x</b>" the "</b>" is shown as text, and both tags are closed at the end.
                if (known && closing && !open.empty() && open.back() == name) {
                    open.pop_back();
                    out += name == "b" ? "</b>" : name == "i" ? "</i>" : "</span>";
                    i = end + 1;
                    continue;
                }
                if (known && !closing) {
                    if (name == "b" || name == "i") {
                        replacement = "<" + name + ">";
                    } else if (name == "color" && safeValue(value) && (value[0] != '#' || hexColor(value))) {
                        // Pango takes the alpha apart from the colour, in 16 bits: hex 80 is 128,
                        // and 128 * 65535 / 255 gives 32896.
                        if (value.size() == 9) // #rrggbbaa
                            replacement =
                                "<span foreground=\"" + value.substr(0, 7) + "\" fgalpha=\"" +
                                std::to_string(std::stoi(value.substr(7, 2), nullptr, 16) * 65535 / 255) +
                                "\">";
                        else
                            replacement = "<span foreground=\"" + value + "\">";
                    } else if (name == "size" && safeValue(value)) {
                        // font_size is in 1/1024 of a point, and 96 pixels make 72 points. Size 16
                        // at scale 1.5 is 24 px, or 18 points, written as 18432. Text that isn't a
                        // number reads as 0 and leaves the tag as plain text.
                        double px = std::atof(value.c_str()) * scale;
                        if (std::isfinite(px) && px > 0)
                            replacement = "<span font_size=\"" +
                                          std::to_string(static_cast<long>(px * PANGO_SCALE * 72.0 / 96.0)) +
                                          "\">";
                    }
                    if (!replacement.empty()) {
                        open.push_back(name);
                        out += replacement;
                        i = end + 1;
                        continue;
                    }
                }
            }
        }
        // Reached by ordinary characters and by the '<' of a tag that was not accepted. One
        // character is escaped, and the rest of that tag is then read as normal text.
        escape(text[i]);
        ++i;
    }
    // Tags left open are closed from the inside out, so the markup stays well formed.
    while (!open.empty()) {
        out += open.back() == "b" ? "</b>" : open.back() == "i" ? "</i>" : "</span>";
        open.pop_back();
    }
    return out;
}

// The drawing libraries are opened with the first frame drawn: a headless run that takes no
// screenshot never maps them (with fonts and shaping they are about sixty libraries).
struct DrawingCalls {
    // The library references must stay above the functions: members are initialized in the order
    // they are declared, and each function is looked up through one of these references. One
    // missing symbol makes building the whole table throw.
    platform::LazyLibrary& cairo = platform::CairoLibrary();
    platform::LazyLibrary& pango = platform::PangoLibrary();
    platform::LazyLibrary& pangoCairo = platform::PangoCairoLibrary();
    platform::LazyLibrary& gobject = platform::GObjectLibrary();
    HALL_LAZY_FUNCTION(cairo, cairo_arc);
    HALL_LAZY_FUNCTION(cairo, cairo_arc_negative);
    HALL_LAZY_FUNCTION(cairo, cairo_clip);
    HALL_LAZY_FUNCTION(cairo, cairo_close_path);
    HALL_LAZY_FUNCTION(cairo, cairo_create);
    HALL_LAZY_FUNCTION(cairo, cairo_destroy);
    HALL_LAZY_FUNCTION(cairo, cairo_fill);
    HALL_LAZY_FUNCTION(cairo, cairo_get_source);
    HALL_LAZY_FUNCTION(cairo, cairo_image_surface_create);
    HALL_LAZY_FUNCTION(cairo, cairo_image_surface_get_data);
    HALL_LAZY_FUNCTION(cairo, cairo_image_surface_get_stride);
    HALL_LAZY_FUNCTION(cairo, cairo_matrix_init);
    HALL_LAZY_FUNCTION(cairo, cairo_matrix_init_scale);
    HALL_LAZY_FUNCTION(cairo, cairo_matrix_init_translate);
    HALL_LAZY_FUNCTION(cairo, cairo_matrix_scale);
    HALL_LAZY_FUNCTION(cairo, cairo_matrix_translate);
    HALL_LAZY_FUNCTION(cairo, cairo_move_to);
    HALL_LAZY_FUNCTION(cairo, cairo_paint);
    HALL_LAZY_FUNCTION(cairo, cairo_paint_with_alpha);
    HALL_LAZY_FUNCTION(cairo, cairo_pattern_create_for_surface);
    HALL_LAZY_FUNCTION(cairo, cairo_pattern_destroy);
    HALL_LAZY_FUNCTION(cairo, cairo_pattern_set_extend);
    HALL_LAZY_FUNCTION(cairo, cairo_pattern_set_filter);
    HALL_LAZY_FUNCTION(cairo, cairo_pattern_set_matrix);
    HALL_LAZY_FUNCTION(cairo, cairo_rectangle);
    HALL_LAZY_FUNCTION(cairo, cairo_reset_clip);
    HALL_LAZY_FUNCTION(cairo, cairo_restore);
    HALL_LAZY_FUNCTION(cairo, cairo_save);
    HALL_LAZY_FUNCTION(cairo, cairo_set_operator);
    HALL_LAZY_FUNCTION(cairo, cairo_set_source);
    HALL_LAZY_FUNCTION(cairo, cairo_set_source_rgb);
    HALL_LAZY_FUNCTION(cairo, cairo_set_source_rgba);
    HALL_LAZY_FUNCTION(cairo, cairo_set_source_surface);
    HALL_LAZY_FUNCTION(cairo, cairo_surface_create_for_rectangle);
    HALL_LAZY_FUNCTION(cairo, cairo_surface_destroy);
    HALL_LAZY_FUNCTION(cairo, cairo_surface_flush);
    HALL_LAZY_FUNCTION(cairo, cairo_surface_mark_dirty);
    HALL_LAZY_FUNCTION(cairo, cairo_transform);
    HALL_LAZY_FUNCTION(pango, pango_font_description_free);
    HALL_LAZY_FUNCTION(pango, pango_font_description_from_string);
    HALL_LAZY_FUNCTION(pango, pango_font_description_set_absolute_size);
    HALL_LAZY_FUNCTION(pango, pango_font_description_set_style);
    HALL_LAZY_FUNCTION(pango, pango_font_description_set_weight);
    HALL_LAZY_FUNCTION(pango, pango_layout_get_pixel_size);
    HALL_LAZY_FUNCTION(pango, pango_layout_index_to_pos);
    HALL_LAZY_FUNCTION(pango, pango_layout_new);
    HALL_LAZY_FUNCTION(pango, pango_layout_set_alignment);
    HALL_LAZY_FUNCTION(pango, pango_layout_set_font_description);
    HALL_LAZY_FUNCTION(pango, pango_layout_set_line_spacing);
    HALL_LAZY_FUNCTION(pango, pango_layout_set_markup);
    HALL_LAZY_FUNCTION(pango, pango_layout_set_text);
    HALL_LAZY_FUNCTION(pango, pango_layout_set_width);
    HALL_LAZY_FUNCTION(pango, pango_layout_set_wrap);
    HALL_LAZY_FUNCTION(pango, pango_parse_markup);
    HALL_LAZY_FUNCTION(pangoCairo, pango_cairo_create_context);
    HALL_LAZY_FUNCTION(pangoCairo, pango_cairo_show_layout);
    HALL_LAZY_FUNCTION(gobject, g_object_unref);
};

// The way to the drawing functions. The first call opens the libraries and may throw LibraryError;
// later calls return the same table.
const DrawingCalls& Drawing() {
    return platform::Resolved<DrawingCalls>();
}

// Surfaces exist only once the libraries are loaded.
struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { Drawing().cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// A converted texture with what is needed to tell whether it is still current. The map key holds a
// plain address, which a new texture may take over after the old one dies, so the weak pointer
// confirms it is the same object. used is set while drawing and cleared by Sweep.
struct CachedTexture {
    std::weak_ptr<Texture2D> texture;
    std::uint64_t revision = 0;
    int width = 0, height = 0;
    SurfacePtr surface;
    bool used = false;
};

// Holds one reference to the layout. Nothing releases it by itself, so each place that drops an
// entry must unref it first.
struct CachedLayout {
    PangoLayout* layout = nullptr;
    bool used = false;
};

} // namespace

// What lives on between frames: the target surface, its contexts and the two caches. tints and
// sprites hold raw scene pointers, which are collected afresh at the start of each Render and must
// not be used after it.
struct FrameRenderer::Impl {
    const DrawingCalls& lib = Drawing();
    SurfacePtr surface;
    cairo_t* cr = nullptr;
    PangoContext* pango = nullptr;
    int width = 0, height = 0;
    // Converted textures by (texture, tint); entries not drawn in a frame are dropped after it.
    std::map<std::pair<const Texture2D*, std::uint32_t>, CachedTexture> textures;
    std::unordered_map<std::string, CachedLayout> layouts;
    std::unordered_map<const Graphic*, Rgba> tints; // this frame's control state tints
    std::vector<SpriteRenderer*> sprites;           // this frame's visible sprite renderers

    // The target and texture surfaces are freed after this body, when the SurfacePtr members are
    // destroyed.
    ~Impl() {
        for (auto& [key, entry] : layouts)
            lib.g_object_unref(entry.layout);
        if (pango)
            lib.g_object_unref(pango);
        if (cr)
            lib.cairo_destroy(cr);
    }

    // Keeps everything while the size stays the same. A new size replaces the surface, and with it
    // the Cairo and Pango contexts made from it; cached layouts belong to the old Pango context
    // and go too. Converted textures don't depend on the target and are kept.
    void Resize(int w, int h) {
        if (surface && w == width && h == height)
            return;
        for (auto& [key, entry] : layouts)
            lib.g_object_unref(entry.layout);
        layouts.clear();
        if (pango)
            lib.g_object_unref(pango);
        if (cr)
            lib.cairo_destroy(cr);
        surface.reset(lib.cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
        cr = lib.cairo_create(surface.get());
        pango = lib.pango_cairo_create_context(cr);
        width = w;
        height = h;
    }

    /// One walk of the scene for what the canvases do not list: control states and sprite renderers.
    void CollectSceneState(const SceneManager& scenes) {
        tints.clear();
        sprites.clear();
        std::vector<GameObject*> stack;
        for (Scene* scene : scenes.LoadedScenes())
            for (GameObject* root : scene->RootObjects())
                stack.push_back(root);
        while (!stack.empty()) {
            GameObject* go = stack.back();
            stack.pop_back();
            // Leaving before the children are pushed skips the whole inactive subtree.
            if (!go->ActiveInHierarchy())
                continue;
            for (Selectable* s : go->GetComponents<Selectable>()) {
                Graphic* target = s->targetGraphic.Get();
                // Without an explicit target, the tint goes to the graphic on the control's own
                // object. If two controls share a graphic, the one visited last decides.
                if (!target)
                    target = go->GetComponent<Graphic>();
                if (target)
                    tints[target] = StateTint(s->CurrentSelectionState());
            }
            for (SpriteRenderer* r : go->GetComponents<SpriteRenderer>())
                if (r->Visible() && r->sprite && r->sprite->Texture())
                    sprites.push_back(r);
            for (Transform* child : go->transform()->Children())
                stack.push_back(child->gameObject());
        }
    }

    /// The texture as a premultiplied Cairo surface with the tint's colour multiplied in.
    cairo_surface_t* Surface(const std::shared_ptr<Texture2D>& texture, Rgba tint) {
        // Maps 0..1 to 0..255 with rounding, so 0.961 becomes 245. The key packs red, green and
        // blue but not alpha: callers apply alpha when painting, so a fade reuses one surface
        // instead of converting the texture in every frame.
        auto channel = [](double v) { return static_cast<std::uint32_t>(std::lround(v * 255)); };
        std::uint32_t tintKey = channel(tint.r) << 16 | channel(tint.g) << 8 | channel(tint.b);
        CachedTexture& entry = textures[{texture.get(), tintKey}];
        entry.used = true;
        // Reuse needs the same live texture object, the same revision and the same size; anything
        // else converts the pixels again.
        if (entry.surface && entry.texture.lock() == texture && entry.revision == texture->Revision() &&
            entry.width == texture->Width() && entry.height == texture->Height())
            return entry.surface.get();
        const int w = texture->Width(), h = texture->Height();
        entry.surface.reset(lib.cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
        entry.texture = texture;
        entry.revision = texture->Revision();
        entry.width = w;
        entry.height = h;
        // Cairo asks for a flush before its pixels are touched directly and for mark_dirty
        // afterwards, so that it doesn't work from stale data.
        lib.cairo_surface_flush(entry.surface.get());
        unsigned char* data = lib.cairo_image_surface_get_data(entry.surface.get());
        const int stride = lib.cairo_image_surface_get_stride(entry.surface.get());
        const std::uint32_t tr = channel(tint.r), tg = channel(tint.g), tb = channel(tint.b);
        const auto& px = texture->Pixels();
        for (int y = 0; y < h; ++y) {
            // Rows are found through the stride, which Cairo chooses and which need not be four
            // times the width.
            auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
            for (int x = 0; x < w; ++x) {
                const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
                const std::uint32_t a = px[i + 3];
                // Applies the tint, then premultiplies as ARGB32 requires: 200 with a full tint
                // and alpha 128 becomes 200 * 128 / 255 = 100. No result exceeds the alpha, so the
                // shifted channels can't run into each other.
                auto pre = [a](std::uint32_t c, std::uint32_t t) { return (c * t / 255) * a / 255; };
                row[x] = a << 24 | pre(px[i], tr) << 16 | pre(px[i + 1], tg) << 8 | pre(px[i + 2], tb);
            }
        }
        lib.cairo_surface_mark_dirty(entry.surface.get());
        return entry.surface.get();
    }

    void SetColor(Rgba c) { lib.cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

    /// Paints the source rectangle (texture pixels, origin top-left) of a texture into the box.
    void PaintTexture(const std::shared_ptr<Texture2D>& texture, Box src, Box dst, Rgba color, bool tiled,
                      double tileScale) {
        // With nothing to sample, the box is filled with the plain colour; this is how an image
        // without a sprite becomes a solid rectangle. It also keeps the divisions by the box and
        // tile sizes below away from zero.
        if (!texture || texture->Width() == 0 || texture->Height() == 0 || src.Empty() || dst.Empty()) {
            SetColor(color);
            lib.cairo_rectangle(cr, dst.x, dst.y, dst.w, dst.h);
            lib.cairo_fill(cr);
            return;
        }
        // The surface already carries the tint's red, green and blue, so the paint call below adds
        // only the alpha.
        cairo_surface_t* s = Surface(texture, color);
        lib.cairo_save(cr);
        lib.cairo_rectangle(cr, dst.x, dst.y, dst.w, dst.h);
        lib.cairo_clip(cr);
        cairo_pattern_t* pattern = nullptr;
        if (tiled) {
            // Tiles at the sprite's pixel size (times the canvas scale), from the rectangle's bottom-left.
            cairo_surface_t* tile = lib.cairo_surface_create_for_rectangle(s, src.x, src.y, src.w, src.h);
            pattern = lib.cairo_pattern_create_for_surface(tile);
            // The pattern holds its own reference to the tile. Cutting the tile out first makes
            // the repeat cover the sprite's rectangle and not the whole texture.
            lib.cairo_surface_destroy(tile);
            lib.cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
            cairo_matrix_t m;
            // A pattern matrix goes from the drawing to the pattern, so the scale is inverted and
            // the offsets are negative.
            lib.cairo_matrix_init_scale(&m, 1 / tileScale, 1 / tileScale);
            double tileH = src.h * tileScale;
            // Shifts the tiles so that a row ends exactly at the bottom edge. With a box 100 high
            // and tiles of 30, four rows are needed, and the first starts 20 above the box, where
            // the clip cuts it.
            lib.cairo_matrix_translate(&m, -dst.x, -(dst.y + dst.h - tileH * std::ceil(dst.h / tileH)));
            lib.cairo_pattern_set_matrix(pattern, &m);
        } else {
            pattern = lib.cairo_pattern_create_for_surface(s);
            cairo_matrix_t m;
            // The last call applies first: a point loses the box's corner, is scaled to texture
            // pixels and then moves to the source rectangle. With a box at x 100, 50 wide, and a
            // source at 32, 16 wide, x 125 becomes 25, then 8, then 40, the middle of the source.
            lib.cairo_matrix_init_translate(&m, src.x, src.y);
            lib.cairo_matrix_scale(&m, src.w / dst.w, src.h / dst.h);
            lib.cairo_matrix_translate(&m, -dst.x, -dst.y);
            lib.cairo_pattern_set_matrix(pattern, &m);
            // Repeats the edge pixels outward, so smoothing at the texture's border doesn't blend
            // in transparency.
            lib.cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        }
        lib.cairo_pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
        lib.cairo_set_source(cr, pattern);
        lib.cairo_paint_with_alpha(cr, color.a);
        lib.cairo_pattern_destroy(pattern);
        lib.cairo_restore(cr);
    }

    /// Limits drawing to the filled part of an image's box.
    void ClipFill(const Image& image, Box b) {
        // The clip stays on the context, so the caller must wrap this in save and restore, as
        // DrawImage does. At 0 the clip is empty and nothing of the image shows.
        const double f = image.FillAmount();
        const int origin = image.fillOrigin;
        switch (image.fillMethod) {
        case FillMethod::Horizontal:
            // From the right, the strip keeps its right edge: a box at 0, 200 wide and filled to
            // 0.25, shows 150 to 200.
            if (origin == 1) // right
                lib.cairo_rectangle(cr, b.x + b.w * (1 - f), b.y, b.w * f, b.h);
            else
                lib.cairo_rectangle(cr, b.x, b.y, b.w * f, b.h);
            break;
        case FillMethod::Vertical:
            // Image y points down, so filling from the top starts at b.y and filling from the
            // bottom has to be moved down.
            if (origin == 1) // top
                lib.cairo_rectangle(cr, b.x, b.y, b.w, b.h * f);
            else
                lib.cairo_rectangle(cr, b.x, b.y + b.h * (1 - f), b.w, b.h * f);
            break;
        case FillMethod::Radial90:
        case FillMethod::Radial180:
        case FillMethod::Radial360: {
            // A full image needs no pie; a plain rectangle gives the same area.
            if (f >= 1) {
                lib.cairo_rectangle(cr, b.x, b.y, b.w, b.h);
                break;
            }
            // A pie from the origin's direction; the image y axis points down, so clockwise on the
            // screen is increasing angle here.
            double cx = b.x + b.w / 2, cy = b.y + b.h / 2, start = 0, sweep = 2 * std::numbers::pi;
            const double quarter = std::numbers::pi / 2;
            if (image.fillMethod == FillMethod::Radial360) {
                static constexpr double kStart[] = {1, 0, 3, 2}; // bottom, right, top, left (in quarters)
                start = kStart[std::clamp(origin, 0, 3)] * quarter;
            } else if (image.fillMethod == FillMethod::Radial180) {
                sweep = std::numbers::pi;
                // Centres are the middles of the edges, as fractions of the box. Origin 0 puts the
                // centre at the bottom middle and starts at two quarters, pointing left;
                // clockwise, the half turn passes over the top to the right.
                static constexpr double kCentre[][2] = {{0.5, 1}, {0, 0.5}, {0.5, 0}, {1, 0.5}};
                static constexpr double kStart[] = {2, 3, 0, 1};
                int o = std::clamp(origin, 0, 3);
                cx = b.x + b.w * kCentre[o][0];
                cy = b.y + b.h * kCentre[o][1];
                start = kStart[o] * quarter;
            } else {
                sweep = quarter;
                // Here the centre is a corner. Origin 0 is the bottom-left one and starts at three
                // quarters, pointing up; clockwise, the quarter turn ends pointing right.
                static constexpr double kCorner[][2] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
                static constexpr double kStart[] = {3, 0, 1, 2};
                int o = std::clamp(origin, 0, 3);
                cx = b.x + b.w * kCorner[o][0];
                cy = b.y + b.h * kCorner[o][1];
                start = kStart[o] * quarter;
            }
            // No point of the box is farther from the centre than its diagonal, so at twice that
            // length the curved edge stays outside and just the straight sides of the pie cut the
            // image.
            const double radius = 2 * std::hypot(b.w, b.h);
            // Starting at the centre makes the arc call add the first straight side; closing the
            // path adds the second.
            lib.cairo_move_to(cr, cx, cy);
            if (image.fillClockwise)
                lib.cairo_arc(cr, cx, cy, radius, start, start + sweep * f);
            else
                lib.cairo_arc_negative(cr, cx, cy, radius, start, start - sweep * f);
            lib.cairo_close_path(cr);
            break;
        }
        }
        lib.cairo_clip(cr);
    }

    void DrawImage(const Image& image, const UiFrame& frame, Box b, Rgba color) {
        lib.cairo_save(cr);
        if (image.type == ImageType::Filled)
            ClipFill(image, b);
        const Sprite* sprite = image.sprite.get();
        std::shared_ptr<Texture2D> texture = sprite ? sprite->Texture() : nullptr;
        Box src;
        if (sprite)
            src = {sprite->Rect().x, sprite->Rect().y, sprite->Rect().width, sprite->Rect().height};
        // Fits the sprite in the box at its own proportions and centres it. A 100 by 50 sprite in
        // a 200 by 200 box gets scale 2, so it is 200 by 100 and starts 50 down. Tiled images keep
        // the whole box, since their tiles aren't stretched.
        if (sprite && image.preserveAspect && image.type != ImageType::Tiled && !src.Empty()) {
            double s = std::min(b.w / src.w, b.h / src.h);
            Box fitted{b.x + (b.w - src.w * s) / 2, b.y + (b.h - src.h * s) / 2, src.w * s, src.h * s};
            b = fitted;
        }
        // The lower limit on the tile scale keeps a canvas scaled to zero from causing a division
        // by zero in PaintTexture.
        PaintTexture(texture, src, b, color, image.type == ImageType::Tiled && sprite,
                     std::max(0.01, static_cast<double>(std::abs(frame.scale.x))));
        lib.cairo_restore(cr);
    }

    void DrawRawImage(const RawImage& raw, Box b, Rgba color) {
        Box src;
        if (raw.texture) {
            const double w = raw.texture->Width(), h = raw.texture->Height();
            // The texture's rows start at the top, so v is flipped: for a texture 64 high, y 0.5
            // with height 0.5 gives rows 0 to 32, the upper half.
            const glm::vec4 uv = raw.uvRect; // origin bottom-left
            src = {uv.x * w, (1 - uv.y - uv.w) * h, uv.z * w, uv.w * h};
        }
        PaintTexture(raw.texture, src, b, color, false, 1);
    }

    PangoLayout* Layout(const Text& text, const UiFrame& frame, Box b) {
        // Font sizes follow the vertical canvas scale; a scale of 0 is treated as 1.
        const double scale = std::abs(frame.scale.y) > 0 ? std::abs(frame.scale.y) : 1.0;
        const double px = std::max(0, text.fontSize) * scale;
        std::string family = text.font.empty() ? kFallbackFont : text.font + "," + kFallbackFont;
        const bool bold = text.fontStyle == FontStyle::Bold || text.fontStyle == FontStyle::BoldAndItalic;
        const bool italic = text.fontStyle == FontStyle::Italic || text.fontStyle == FontStyle::BoldAndItalic;
        // The alignment counts row by row, three to a row: 5 is column 2 (right) here and row 1
        // (middle) in TextOrigin.
        int column = static_cast<int>(text.alignment) % 3;
        // Any new setting that changes how text is shaped must join this key, or an outdated
        // layout is reused. Colour and box height can stay out: the colour is set when drawing,
        // and the height just moves the finished layout. The separator keeps neighbouring values
        // from running together.
        std::string key = family + '\x1f' + std::to_string(px) + '\x1f' + (bold ? 'b' : '-') +
                          (italic ? 'i' : '-') + char('0' + column) + '\x1f' +
                          std::to_string(std::lround(b.w)) + '\x1f' + std::to_string(text.lineSpacing) +
                          '\x1f' + (text.supportRichText ? 'r' : 'p') + text.text;
        CachedLayout& entry = layouts[key];
        entry.used = true;
        if (entry.layout)
            return entry.layout;
        PangoLayout* layout = lib.pango_layout_new(pango);
        PangoFontDescription* desc = lib.pango_font_description_from_string(family.c_str());
        // An absolute size is in device units times PANGO_SCALE, so the text doesn't depend on a
        // screen resolution setting. Sizes under one pixel are raised to one.
        lib.pango_font_description_set_absolute_size(desc, std::max(1.0, px) * PANGO_SCALE);
        lib.pango_font_description_set_weight(desc, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        lib.pango_font_description_set_style(desc, italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
        lib.pango_layout_set_font_description(layout, desc);
        lib.pango_font_description_free(desc);
        lib.pango_layout_set_width(layout, static_cast<int>(std::max(1.0, b.w) * PANGO_SCALE));
        lib.pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        lib.pango_layout_set_alignment(layout, column == 0   ? PANGO_ALIGN_LEFT
                                               : column == 1 ? PANGO_ALIGN_CENTER
                                                             : PANGO_ALIGN_RIGHT);
        if (std::isfinite(text.lineSpacing) && text.lineSpacing > 0)
            lib.pango_layout_set_line_spacing(layout, text.lineSpacing);
        // Markup Pango refuses (an unknown colour name) shows the text as written.
        std::string markup;
        if (text.supportRichText && text.text.find('<') != std::string::npos)
            markup = RichTextToMarkup(text.text, scale);
        if (!markup.empty() &&
            lib.pango_parse_markup(markup.c_str(), -1, 0, nullptr, nullptr, nullptr, nullptr))
            lib.pango_layout_set_markup(layout, markup.c_str(), -1);
        else
            lib.pango_layout_set_text(layout, text.text.c_str(), -1);
        entry.layout = layout;
        return layout;
    }

    /// The label's layout placed in its box: the top-left corner of the laid-out text.
    std::pair<double, double> TextOrigin(PangoLayout* layout, const Text& text, Box b) {
        int w = 0, h = 0;
        lib.pango_layout_get_pixel_size(layout, &w, &h);
        // Just the vertical place is worked out here, because Pango has already aligned the lines
        // within the layout's width. Text taller than a middle-aligned box sticks out equally at
        // both ends: 40 in a box of 20 starts 10 above it.
        int row = static_cast<int>(text.alignment) / 3; // upper, middle, lower
        double y = row == 0 ? b.y : row == 1 ? b.y + (b.h - h) / 2 : b.y + b.h - h;
        return {b.x, y};
    }

    void DrawText(const Text& text, const UiFrame& frame, Box b, Rgba color, const InputField* editing) {
        if (text.text.empty() && !editing)
            return;
        PangoLayout* layout = Layout(text, frame, b);
        auto [x, y] = TextOrigin(layout, text, b);
        SetColor(color);
        lib.cairo_move_to(cr, x, y);
        lib.pango_cairo_show_layout(cr, layout);
        if (editing) {
            // The caret after the last character.
            PangoRectangle pos;
            // The index counts bytes, not characters, so the string's size is the position after
            // the last one. The result is in Pango units.
            lib.pango_layout_index_to_pos(layout, static_cast<int>(text.text.size()), &pos);
            double cx = x + pos.x / static_cast<double>(PANGO_SCALE);
            double cy = y + pos.y / static_cast<double>(PANGO_SCALE);
            double ch = pos.height / static_cast<double>(PANGO_SCALE);
            // If the layout reports no height, the font size stands in, so the caret stays
            // visible.
            if (ch <= 0)
                ch = std::max(1, text.fontSize) * std::abs(frame.scale.y);
            // With no character to stand behind, the caret takes its x from the alignment; on the
            // right it moves in by one pixel so that the clip doesn't remove it.
            if (text.text.empty()) {
                int column = static_cast<int>(text.alignment) % 3;
                cx = column == 0 ? b.x : column == 1 ? b.x + b.w / 2 : b.x + b.w - 1;
            }
            lib.cairo_rectangle(cr, std::floor(cx), cy, 1.5, ch);
            lib.cairo_fill(cr);
        }
    }

    /// The 2D sprites each screen camera sees, in sorting order, over the camera's clear colour.
    void DrawCameras() {
        // Without cameras there is nothing to draw here, and the sort and setup are skipped when
        // there are no sprites either.
        if (sprites.empty() && Camera::allCameras().empty())
            return;
        const std::vector<SpriteRenderer*> ordered = SortSpriteRenderers(sprites);
        // Cameras place points on the screen size; the frame may be drawn at another size.
        const double kx = static_cast<double>(width) / std::max(1, Screen::Width());
        // Both factors turn screen points into frame pixels: a screen 400 high drawn into a frame
        // 800 high gives 2. The lower limit of 1 avoids dividing by zero.
        const double ky = static_cast<double>(height) / std::max(1, Screen::Height());
        for (Camera* camera : Camera::allCameras()) {
            if (camera->targetTexture)
                continue; // render textures are state only
            // The camera's rectangle is in fractions of the frame, counted from the bottom-left.
            // In a frame 600 high, y 0.5 with height 0.5 starts at image y 0, the upper half.
            // Cutting it to the frame handles rectangles that reach outside.
            const glm::vec4 r = camera->rect;
            Box view = Intersect({r.x * width, (1 - r.y - r.w) * height, r.z * width, r.w * height},
                                 {0, 0, static_cast<double>(width), static_cast<double>(height)});
            if (view.Empty())
                continue;
            lib.cairo_save(cr);
            lib.cairo_rectangle(cr, view.x, view.y, view.w, view.h);
            lib.cairo_clip(cr);
            // With any other clear flag, what earlier cameras drew stays visible underneath. The
            // background's alpha is ignored, so the clear covers fully.
            if (camera->clearFlags == CameraClearFlags::SolidColor ||
                camera->clearFlags == CameraClearFlags::Skybox) {
                Rgba bg = FromColor(camera->backgroundColor);
                lib.cairo_set_source_rgb(cr, bg.r, bg.g, bg.b);
                lib.cairo_paint(cr);
            }
            for (SpriteRenderer* sprite : ordered)
                if (camera->SeesLayer(sprite->gameObject()->Layer()))
                    DrawSprite(*camera, *sprite, kx, ky);
            lib.cairo_restore(cr);
        }
    }

    // Draws a sprite through an affine map built from three projected corners of its quad. The
    // fourth corner follows from the other three, so a quad seen at an angle is drawn as a
    // parallelogram.
    void DrawSprite(const Camera& camera, const SpriteRenderer& renderer, double kx, double ky) {
        const Sprite& sprite = *renderer.sprite;
        const SpriteRect& src = sprite.Rect();
        if (src.width <= 0 || src.height <= 0)
            return;
        std::array<glm::vec3, 4> corners =
            renderer.WorldCorners(); // bottom-left, bottom-right, top-right, top-left
        glm::dvec2 image[4];
        for (int i = 0; i < 4; ++i) {
            glm::vec3 p = camera.WorldToScreenPoint(corners[i]);
            // One corner at or behind the camera drops the whole sprite, since its projection
            // would be meaningless.
            if (p.z <= 0 || !std::isfinite(p.x) || !std::isfinite(p.y))
                return; // behind the camera
            image[i] = {p.x * kx, height - p.y * ky};
        }
        // The texture's rectangle goes onto the quad: its top-left corner at the quad's top-left.
        int topLeft = 3, topRight = 2, bottomLeft = 0;
        if (renderer.flipX) {
            std::swap(topLeft, topRight);
            bottomLeft = 1;
        }
        // Sets all three corners anew, with flipX taken into account, so it replaces the swap
        // above. With both flips the texture's top-left lands on corner 1, the quad's
        // bottom-right.
        if (renderer.flipY) {
            topLeft = renderer.flipX ? 1 : 0;
            topRight = renderer.flipX ? 0 : 1;
            bottomLeft = renderer.flipX ? 2 : 3;
        }
        const glm::dvec2 o = image[topLeft];
        // The step in the image for one texture pixel to the right: 50 pixels across a quad 100
        // wide give (2, 0). uy is the same for one pixel down.
        const glm::dvec2 ux = (image[topRight] - o) / static_cast<double>(src.width);
        const glm::dvec2 uy = (image[bottomLeft] - o) / static_cast<double>(src.height);
        // The determinant is the area one texture pixel covers. Near zero the matrix can't be
        // inverted, and Cairo would put the context into an error state that stops later drawing
        // as well.
        if (std::abs(ux.x * uy.y - ux.y * uy.x) < 1e-9)
            return; // seen edge-on
        cairo_matrix_t m;
        // The offset is chosen so that the pixel (src.x, src.y) lands on o. After this transform,
        // coordinates are texture pixels, so the whole texture is placed at 0, 0 and the clip
        // picks out the sprite.
        lib.cairo_matrix_init(&m, ux.x, ux.y, uy.x, uy.y, o.x - ux.x * src.x - uy.x * src.y,
                              o.y - ux.y * src.x - uy.y * src.y);
        Rgba color = FromColor(renderer.color);
        cairo_surface_t* surface = Surface(sprite.Texture(), color);
        lib.cairo_save(cr);
        lib.cairo_transform(cr, &m);
        lib.cairo_rectangle(cr, src.x, src.y, src.width, src.height);
        lib.cairo_clip(cr);
        lib.cairo_set_source_surface(cr, surface, 0, 0);
        lib.cairo_pattern_set_filter(lib.cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
        lib.cairo_paint_with_alpha(cr, color.a);
        lib.cairo_restore(cr);
    }

    // Draws one UI graphic, leaving early when it is off, has no area, is fully masked or is fully
    // transparent. The colour is the graphic's own, times its control's state tint, times the
    // alpha of its groups.
    void Draw(const Graphic& graphic) {
        if (!graphic.IsActiveAndEnabled())
            return;
        GameObject* go = graphic.gameObject();
        // This hides the mask's own picture but not its effect: ClipBox still uses its rectangle
        // for the graphics below it.
        if (auto* mask = go->GetComponent<Mask>(); mask && mask->Enabled() && !mask->showMaskGraphic)
            return;
        auto frame = ComputeUiFrame(*go);
        if (!frame)
            return;
        Box b = ToImage(frame->ScreenRect(), height);
        if (b.Empty())
            return;
        auto clip = ClipBox(graphic, width, height);
        if (!clip)
            return;
        Rgba color = FromColor(graphic.color);
        if (auto it = tints.find(&graphic); it != tints.end())
            color = Multiply(color, it->second);
        color.a *= GroupAlpha(*go);
        if (color.a <= 0)
            return;
        lib.cairo_save(cr);
        lib.cairo_rectangle(cr, clip->x, clip->y, clip->w, clip->h);
        lib.cairo_clip(cr);
        if (auto* text = dynamic_cast<const Text*>(&graphic)) {
            const InputField* editing = nullptr;
            // Looks upwards for a focused input field that edits this very text; finding one turns
            // the caret on.
            for (Transform* t = go->transform(); t && !editing; t = t->Parent())
                for (InputField* field : t->gameObject()->GetComponents<InputField>())
                    if (field->textComponent.Get() == text && field->IsFocused())
                        editing = field;
            // Text is also cut to its own box, since lines that don't fit would otherwise run over
            // its neighbours.
            lib.cairo_rectangle(cr, b.x, b.y, b.w, b.h);
            lib.cairo_clip(cr);
            DrawText(*text, *frame, b, color, editing);
        } else if (auto* image = dynamic_cast<const Image*>(&graphic)) {
            DrawImage(*image, *frame, b, color);
        } else if (auto* raw = dynamic_cast<const RawImage*>(&graphic)) {
            DrawRawImage(*raw, b, color);
        }
        lib.cairo_restore(cr);
    }

    // Drops the entries the frame didn't touch and clears the mark on the others, so an entry goes
    // at the end of the first frame that doesn't use it. release runs before the erase, while the
    // entry still exists.
    template <class Map>
    static void Sweep(Map& map, auto release) {
        for (auto it = map.begin(); it != map.end();) {
            if (!it->second.used) {
                release(it->second);
                it = map.erase(it);
            } else {
                it->second.used = false;
                ++it;
            }
        }
    }
};

// The state (and the libraries) come with the first frame drawn.
FrameRenderer::FrameRenderer() = default;
// Defined here because destroying m_impl needs the full Impl type, which this file alone defines.
FrameRenderer::~FrameRenderer() = default;

// Loads the libraries ahead of the first frame, so a missing one throws here and not in the middle
// of a run.
void FrameRenderer::LoadLibraries() {
    Drawing();
}

void FrameRenderer::Render(const SceneManager& scenes, int width, int height) {
    if (!m_impl)
        m_impl = std::make_unique<Impl>();
    Impl& d = *m_impl;
    const DrawingCalls& lib = d.lib;
    d.Resize(std::max(1, width), std::max(1, height));
    cairo_t* cr = d.cr;
    // Clears the old clip first, so the fill reaches every pixel. The source operator then
    // replaces the pixels instead of blending, which leaves an opaque black frame whatever was
    // drawn before.
    lib.cairo_reset_clip(cr);
    lib.cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    lib.cairo_set_source_rgba(cr, 0, 0, 0, 1);
    lib.cairo_paint(cr);
    lib.cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    d.CollectSceneState(scenes);
    d.DrawCameras();
    // Drawn after the cameras, so the UI lies on top. Order matters here, because later graphics
    // cover earlier ones.
    for (const UiDrawGroup& group : CollectUiDrawGroups(scenes))
        for (const Graphic* graphic : group.graphics)
            d.Draw(*graphic);
    lib.cairo_surface_flush(d.surface.get());
    // Textures free their surfaces through SurfacePtr and need no release; layouts are raw
    // references and must be unref'd.
    Impl::Sweep(d.textures, [](CachedTexture&) {});
    Impl::Sweep(d.layouts, [&lib](CachedLayout& e) { lib.g_object_unref(e.layout); });
}

int FrameRenderer::Width() const {
    return m_impl ? m_impl->width : 0;
}

int FrameRenderer::Height() const {
    return m_impl ? m_impl->height : 0;
}

// The memory belongs to the renderer: a resize or its destruction ends the pointer's life, and the
// next Render overwrites the pixels. Null before the first frame.
const std::uint8_t* FrameRenderer::Argb() const {
    return m_impl && m_impl->surface ? m_impl->lib.cairo_image_surface_get_data(m_impl->surface.get())
                                     : nullptr;
}

int FrameRenderer::Stride() const {
    return m_impl && m_impl->surface ? m_impl->lib.cairo_image_surface_get_stride(m_impl->surface.get()) : 0;
}

// Copies the frame into a texture of RGBA bytes, taking each ARGB word apart by shifts so that
// byte order doesn't matter. Before the first frame the result is 0 by 0.
std::shared_ptr<Texture2D> FrameRenderer::ToTexture() const {
    const int w = Width(), h = Height();
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    const std::uint8_t* data = Argb();
    const int stride = Stride();
    for (int y = 0; y < h && data; ++y) {
        const auto* row =
            reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = row[x];
            const std::uint32_t a = p >> 24;
            std::uint8_t* out = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
            out[3] = static_cast<std::uint8_t>(a);
            if (a == 255) { // the frame is opaque: no division
                out[0] = static_cast<std::uint8_t>(p >> 16);
                out[1] = static_cast<std::uint8_t>(p >> 8);
                out[2] = static_cast<std::uint8_t>(p);
                continue;
            }
            // Undoes the premultiplication: 100 at alpha 128 gives 100 * 255 / 128 = 199. Alpha 0
            // holds no colour and gives 0, and the limit stops a result above 255 from wrapping.
            auto un = [a](std::uint32_t c) {
                return static_cast<std::uint8_t>(a ? std::min(255u, c * 255 / a) : 0);
            };
            out[0] = un(p >> 16 & 0xFF);
            out[1] = un(p >> 8 & 0xFF);
            out[2] = un(p & 0xFF);
        }
    }
    return std::make_shared<Texture2D>("Frame", w, h, std::move(rgba));
}

// Draws with a renderer of its own, so each capture converts its textures and lays out its text
// from scratch. Without an engine the texture is 0 by 0.
std::shared_ptr<Texture2D> CaptureFrame() {
    Engine* engine = Engine::Current();
    if (!engine)
        return std::make_shared<Texture2D>(0, 0);
    FrameRenderer renderer;
    renderer.Render(engine->Scenes(), Screen::Width(), Screen::Height());
    return renderer.ToTexture();
}

// Writes to a temporary file and then renames it, so a reader sees either the old content or the
// complete new one. On failure the temporary file is removed and an existing target is left alone.
bool WriteFileAtomically(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    std::error_code ec;
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path(), ec);
    std::filesystem::path temp = file;
    // The temporary file sits beside the target because a rename can't cross file systems; the
    // process id keeps two running programs apart.
    temp += ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Flushed before the check, so errors still waiting in the buffer, such as a full disk,
        // are noticed. The block's end closes the file before the rename.
        out.flush();
        if (!out) {
            std::filesystem::remove(temp, ec);
            return false;
        }
    }
    std::filesystem::rename(temp, file, ec);
    if (ec) {
        // This call overwrites ec, so the failure is returned directly and not read from it again.
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

bool SaveFramePng(const std::filesystem::path& file) {
    std::vector<std::uint8_t> png;
    try {
        // A LibraryError is caught here so that a machine without the drawing libraries loses the
        // screenshot and not the run.
        png = CaptureFrame()->EncodeToPNG();
    } catch (const platform::LibraryError& e) {
        log::Error("Screenshot: cannot draw " + file.string() + ": " + e.what());
        return false;
    }
    if (png.empty() || !WriteFileAtomically(file, png)) {
        log::Error("Screenshot: cannot write " + file.string());
        return false;
    }
    return true;
}

} // namespace engine
