// What a person sees in a drawn frame: rectangles where the layout puts them, masks, canvas order,
// text inside its rectangle, control states.

#include "engine/render/Renderer.h"

#include "engine/assets/Sprite.h"
#include "engine/assets/Texture2D.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Toggle.h"
#include "engine_ui/UiFixture.h"
#include "support/Files.h"

#include <array>

namespace rendertest {
namespace {

using Pixel = std::array<std::uint8_t, 4>;
// Colours are RGBA bytes in the order GetPixel returns them. Comparisons cover all four channels,
// so a black pixel whose alpha is not 255 counts as different from kBlack.
constexpr Pixel kBlack{0, 0, 0, 255};
constexpr Pixel kRed{255, 0, 0, 255};
constexpr Pixel kBlue{0, 0, 255, 255};

// Each test builds a small scene, captures it with Shot() and compares pixels by screen
// coordinates. A shot is a snapshot: after the scene changes, a new one has to be taken.
// Rectangles are given as centre and size, and tests that loop over cases remove their objects
// before the next pass so that old pixels cannot satisfy new checks.
class RendererTest : public uitest::UiFixture {
protected:
    /// The frame as a person would get it: PNG bytes decoded again.
    std::shared_ptr<engine::Texture2D> Shot() {
        // The round trip through PNG puts the encoder and decoder under test too: swapped channels
        // or flipped rows there would fail the pixel checks.
        auto png = engine::CaptureFrame()->EncodeToPNG();
        return engine::Texture2D::Decode(png, "shot");
    }
    /// Pixel at screen point (x, y), origin bottom-left like the layout.
    static Pixel At(const engine::Texture2D& t, int x, int y) { return t.GetPixel(x, t.Height() - 1 - y); }

    // Calls Rect without its fifth argument and relies on the object already carrying an Image;
    // the pointer is used unchecked. Centre {110, 70} with size {100, 60} covers x 60..160 and y
    // 40..100.
    engine::Image* Colored(const std::string& name, glm::vec2 center, glm::vec2 size, engine::Color c,
                           engine::GameObject* parent = nullptr) {
        auto* image = Rect(name, center, size, parent)->GetComponent<engine::Image>();
        image->color = c;
        return image;
    }

    /// Counts pixels in [x0, x1) x [y0, y1) (screen coordinates) that differ from black.
    static int Lit(const engine::Texture2D& t, int x0, int y0, int x1, int y1) {
        // Each differing pixel adds 1, however faint it is, so blended edges count fully. The
        // upper bounds are excluded, which makes a filled area equal width times height: 540..740
        // by 310..410 gives 20000.
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += At(t, x, y) != kBlack;
        return n;
    }
};

TEST_F(RendererTest, RedImageCoversExactlyItsRectangle) {
    Colored("Red", {110, 70}, {100, 60}, {1, 0, 0, 1}); // screen x 60..160, y 40..100
    auto shot = Shot();
    // The size is asserted before the loop because the loop reads up to (1279, 719), which a
    // smaller frame would not have.
    ASSERT_EQ(shot->Width(), 1280);
    ASSERT_EQ(shot->Height(), 720);
    // Every pixel is sorted into one of three outcomes. Outside the rectangle any colour other
    // than black counts, so stray blended edge pixels are caught as well.
    int red = 0, otherInside = 0, redOutside = 0;
    for (int y = 0; y < 720; ++y) {
        for (int x = 0; x < 1280; ++x) {
            bool inside = x >= 60 && x < 160 && y >= 40 && y < 100;
            Pixel p = At(*shot, x, y);
            if (inside)
                (p == kRed ? red : otherInside)++;
            else
                redOutside += p != kBlack;
        }
    }
    EXPECT_EQ(red, 100 * 60);
    EXPECT_EQ(otherInside, 0);
    EXPECT_EQ(redOutside, 0);
}

TEST_F(RendererTest, FrameFollowsTheScreenSize) {
    engine::Screen::SetResolution(320, 200);
    Colored("Full", {160, 100}, {320, 200}, {0, 0, 1, 1});
    auto shot = Shot();
    ASSERT_EQ(shot->Width(), 320);
    ASSERT_EQ(shot->Height(), 200);
    // Opposite corners are enough to catch a frame that is shifted or one pixel short, since the
    // rectangle spans exactly 0..320 by 0..200.
    EXPECT_EQ(At(*shot, 0, 0), kBlue);
    EXPECT_EQ(At(*shot, 319, 199), kBlue);
}

TEST_F(RendererTest, MaskClipsItsChildren) {
    for (bool rectMask : {true, false}) {
        SCOPED_TRACE(rectMask ? "RectMask2D" : "Mask");
        auto* viewport = Rect("Viewport", {640, 360}, {200, 100}, nullptr, false);
        if (rectMask)
            viewport->AddComponent<engine::RectMask2D>();
        else
            viewport->AddComponent<engine::Mask>();
        // Unclipped, this content would cover x 340..940 and y 160..560, overhanging the viewport
        // on all four sides.
        Colored("Content", {640, 360}, {600, 400}, {1, 0, 0, 1}, viewport);
        auto shot = Shot();
        // The first count shows that the viewport is completely filled. The second, over the whole
        // frame, gives the same number only if no pixel is lit elsewhere.
        EXPECT_EQ(Lit(*shot, 540, 310, 740, 410), 200 * 100);
        EXPECT_EQ(Lit(*shot, 0, 0, 1280, 720), 200 * 100) << "nothing outside the mask";
        // A viewport left over from the first pass would already light the expected 20000 pixels
        // and hide a failure of the second mask type.
        engine::Destroy(viewport);
        Frame();
    }
}

TEST_F(RendererTest, MaskGraphicHiddenWhenAsked) {
    auto* viewport = Colored("Viewport", {640, 360}, {200, 100}, {0, 0, 1, 1});
    viewport->gameObject()->AddComponent<engine::Mask>()->showMaskGraphic = false;
    Colored("Content", {600, 360}, {40, 40}, {1, 0, 0, 1}, viewport->gameObject());
    auto shot = Shot();
    // x = 700 lies inside the viewport (540..740) but outside the content (580..620), so only the
    // mask's own blue image could colour it. The next check shows that the child is still drawn.
    EXPECT_EQ(At(*shot, 700, 360), kBlack);
    EXPECT_EQ(At(*shot, 600, 360), kRed);
}

TEST_F(RendererTest, SortingOrderDecidesWhichCanvasIsOnTop) {
    struct Case {
        int first, second;
        Pixel expected;
    };
    // The higher order wins whichever canvas was created first, negative values included. With
    // equal orders, 3 and 3, the canvas created later is on top.
    for (const Case& c : {Case{0, 1, kBlue}, Case{5, -5, kRed}, Case{3, 3, kBlue}}) {
        SCOPED_TRACE(std::to_string(c.first) + " vs " + std::to_string(c.second));
        m_canvas->sortingOrder = c.first;
        auto* red = Colored("Red", {640, 360}, {100, 100}, {1, 0, 0, 1});
        engine::GameObject* other = m_engine->CreateGameObject("Other");
        other->AddComponent<engine::Canvas>()->sortingOrder = c.second;
        other->AddComponent<engine::RectTransform>();
        // Blue covers exactly the same square as red, so the centre pixel shows which canvas was
        // drawn last.
        Colored("Blue", {640, 360}, {100, 100}, {0, 0, 1, 1}, other);
        EXPECT_EQ(At(*Shot(), 640, 360), c.expected);
        engine::Destroy(red->gameObject());
        engine::Destroy(other);
        Frame();
    }
}

TEST_F(RendererTest, LaterSiblingsAndChildrenDrawOverEarlierOnes) {
    // The parent spans x 590..690, the child 590..610 and the sibling 650..750. The pixel at 660
    // is where parent and sibling overlap, while (620, 330) belongs to the parent alone.
    auto* parent = Colored("Parent", {640, 360}, {100, 100}, {1, 0, 0, 1});
    Colored("Child", {600, 360}, {20, 20}, {0, 0, 1, 1}, parent->gameObject());
    Colored("Sibling", {700, 360}, {100, 100}, {0, 1, 0, 1});
    auto shot = Shot();
    EXPECT_EQ(At(*shot, 600, 360), kBlue);
    EXPECT_EQ(At(*shot, 660, 360), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(At(*shot, 620, 330), kRed);
}

TEST_F(RendererTest, InactiveDisabledAndTransparentGraphicsDrawNothing) {
    auto* hidden = Colored("Hidden", {100, 100}, {50, 50}, {1, 0, 0, 1});
    hidden->gameObject()->SetActive(false);
    auto* disabled = Colored("Disabled", {300, 100}, {50, 50}, {1, 0, 0, 1});
    disabled->SetEnabled(false);
    auto* grouped = Colored("Grouped", {500, 100}, {50, 50}, {1, 0, 0, 1});
    grouped->gameObject()->AddComponent<engine::CanvasGroup>()->alpha = 0;
    Colored("Clear", {700, 100}, {50, 50}, {1, 0, 0, 0});
    // Lit also compares alpha, so an invisible graphic must not change the frame's alpha either.
    EXPECT_EQ(Lit(*Shot(), 0, 0, 1280, 720), 0);
}

TEST_F(RendererTest, HalfTransparentRedBlendsOverBlue) {
    Colored("Blue", {640, 360}, {100, 100}, {0, 0, 1, 1});
    Colored("Red", {640, 360}, {100, 100}, {1, 0, 0, 0.5f});
    Pixel p = At(*Shot(), 640, 360);
    // Half of 255 is 127.5 for each colour, and the tolerance of 2 allows for rounding. Mixing in
    // linear light would give about 188 and fail.
    EXPECT_NEAR(p[0], 128, 2);
    EXPECT_EQ(p[1], 0);
    EXPECT_NEAR(p[2], 127, 2);
}

TEST_F(RendererTest, SpriteShowsItsRectOfTheTexture) {
    // A 4 x 2 texture: top row red, bottom row blue; the sprite is its left 2 x 2 part.
    std::vector<std::uint8_t> px;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            // Row 0 is the top row. The green right half lies outside the sprite: if the whole
            // texture were stretched over the image, the middle column at x = 640 would show
            // green.
            Pixel p = x >= 2 ? Pixel{0, 255, 0, 255} : y == 0 ? kRed : kBlue;
            px.insert(px.end(), p.begin(), p.end());
        }
    auto texture = std::make_shared<engine::Texture2D>("tex", 4, 2, px);
    engine::SpriteLayout layout;
    layout.rect = {0, 0, 2, 2};
    auto* image = Colored("Sprite", {640, 360}, {100, 100}, {1, 1, 1, 1});
    image->sprite = std::make_shared<engine::Sprite>("s", texture, layout);
    auto shot = Shot();
    // The image spans y 310..410, so 400 samples the upper texel row and 320 the lower one.
    EXPECT_EQ(At(*shot, 640, 400), kRed);
    EXPECT_EQ(At(*shot, 640, 320), kBlue);
    EXPECT_EQ(Lit(*shot, 0, 0, 1280, 720), 100 * 100);

    // A tint multiplies the texture; a changed texture is drawn as it is now.
    image->color = {0, 0, 1, 1};
    // Only the bottom row changes, from blue to red. Under the blue tint a stale texture would
    // still give blue at y = 320, while the current one gives red times blue, which is black. The
    // check at y = 400 covers the tint alone.
    texture->SetPixel(0, 1, kRed);
    texture->SetPixel(1, 1, kRed);
    shot = Shot();
    EXPECT_EQ(At(*shot, 640, 400), kBlack);
    EXPECT_EQ(At(*shot, 640, 320), kBlack);
}

TEST_F(RendererTest, FilledImageDrawsItsFilledPart) {
    auto* image = Colored("Bar", {640, 360}, {200, 20}, {1, 0, 0, 1});
    image->type = engine::ImageType::Filled;
    image->fillMethod = engine::FillMethod::Horizontal;
    image->SetFillAmount(0.25f);
    auto shot = Shot();
    // A quarter of 200 pixels is 50. The same count over the whole bar and over x 540..590 means
    // that the lit part is the leftmost quarter.
    EXPECT_EQ(Lit(*shot, 540, 350, 740, 370), 50 * 20);
    EXPECT_EQ(Lit(*shot, 540, 350, 590, 370), 50 * 20) << "filled from the left";

    image->fillMethod = engine::FillMethod::Radial360;
    image->SetFillAmount(0.5f);
    shot = Shot();
    int lit = Lit(*shot, 540, 350, 740, 370);
    // Half of the 200 x 20 bar is 2000 pixels. The bounds of 1800 and 2200 leave room for edge
    // pixels along the radial cut; which half is lit is not checked.
    EXPECT_GT(lit, 90 * 20);
    EXPECT_LT(lit, 110 * 20);
}

TEST_F(RendererTest, TextDrawsInsideItsRectangleOnly) {
    // The second string has no spaces to break at, and its 13 full-width characters at size 24
    // need about 312 pixels, more than the 200 available.
    for (const char* s :
         {"Hello hall, a longer line that has to wrap inside the label", "欢迎来到游戏大厅，点击开始"}) {
        SCOPED_TRACE(s);
        engine::GameObject* go = Rect("Label", {640, 360}, {200, 60}, nullptr, false);
        auto* text = go->AddComponent<engine::Text>();
        text->text = s;
        text->fontSize = 24;
        text->alignment = engine::TextAnchor::MiddleCenter;
        auto shot = Shot();
        int inside = Lit(*shot, 540, 330, 740, 390);
        // Without a minimum, a label that draws nothing would pass the next check with 0 equal to
        // 0.
        EXPECT_GT(inside, 200) << "glyphs drawn";
        EXPECT_EQ(Lit(*shot, 0, 0, 1280, 720), inside) << "nothing outside the rectangle";
        engine::Destroy(go);
        Frame();
    }
}

TEST_F(RendererTest, TextAlignmentPlacesTheText) {
    engine::GameObject* go = Rect("Label", {640, 360}, {400, 200}, nullptr, false);
    auto* text = go->AddComponent<engine::Text>();
    text->text = "W";
    text->fontSize = 30;
    struct Case {
        engine::TextAnchor anchor;
        int x0, y0, x1, y1; // the quarter of the rectangle the glyph must be in
    };
    for (const Case& c : {Case{engine::TextAnchor::UpperLeft, 440, 360, 640, 460},
                          Case{engine::TextAnchor::LowerRight, 640, 260, 840, 360}}) {
        // The same Text component is reused, so a changed alignment has to show in the next shot.
        text->alignment = c.anchor;
        auto shot = Shot();
        int all = Lit(*shot, 0, 0, 1280, 720);
        // Guards the comparison below, which an undrawn glyph would satisfy with 0 on both sides.
        EXPECT_GT(all, 20);
        EXPECT_EQ(Lit(*shot, c.x0, c.y0, c.x1, c.y1), all);
    }
}

TEST_F(RendererTest, PressedButtonIsDarkerAndOffToggleHidesItsMark) {
    auto* button = Control<engine::Button>("Button", {200, 200}, {100, 50});
    // Taken before the pointer moves onto the button, so it records the untouched colour.
    Pixel normal = At(*Shot(), 200, 200);
    m_input->MouseMove({200, 200});
    m_input->MouseButtonDown(0);
    Frame();
    Frame();
    ASSERT_TRUE(button->IsPressed());
    Pixel pressed = At(*Shot(), 200, 200);
    EXPECT_EQ(normal, (Pixel{255, 255, 255, 255}));
    // The bounds accept any red value from 181 to 219: clearly darker than 255, but far from
    // black.
    EXPECT_LT(pressed[0], 220);
    EXPECT_GT(pressed[0], 180);

    auto* toggle = Control<engine::Toggle>("Toggle", {600, 200}, {40, 40});
    // The blue background separates a hidden checkmark, which shows blue, from a toggle that is
    // not drawn at all, which would show black.
    toggle->gameObject()->GetComponent<engine::Image>()->color = {0, 0, 1, 1};
    auto* mark = Colored("Checkmark", {600, 200}, {20, 20}, {1, 0, 0, 1}, toggle->gameObject());
    toggle->graphic = engine::Handle<engine::Graphic>(mark);
    toggle->SetIsOn(true);
    EXPECT_EQ(At(*Shot(), 600, 200), kRed);
    toggle->SetIsOn(false);
    EXPECT_EQ(At(*Shot(), 600, 200), kBlue);
}

TEST_F(RendererTest, ScreenshotFileIsAPngOfTheFrame) {
    testsupport::ScratchFolder dir;
    Colored("Red", {640, 360}, {10, 10}, {1, 0, 0, 1});
    // Nothing here creates the "sub" folder, so saving has to create missing parent folders
    // itself.
    ASSERT_TRUE(engine::SaveFramePng(dir / "sub/shot.png"));
    auto bytes = testsupport::ReadFile(dir / "sub/shot.png");
    auto decoded = engine::Texture2D::Decode(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), "f");
    EXPECT_EQ(At(*decoded, 640, 360), kRed);

    uitest::LogCapture log;
    // "blocker" is a plain file and cannot serve as a folder, so the save must fail, return false
    // and log an error naming the path.
    testsupport::WriteFile(dir / "blocker", "x");
    EXPECT_FALSE(engine::SaveFramePng(dir / "blocker/shot.png"));
    EXPECT_TRUE(log.Contains("blocker/shot.png", engine::LogType::Error));
}

} // namespace
} // namespace rendertest
