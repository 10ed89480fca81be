// A control with a sprite swap shows the sprite of its state on its target image.

#include "UiFixture.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/Texture2D.h"
#include "engine/ui/Selectable.h"

namespace {

// Checks how a button swaps the sprite of its target image as its state changes. The tests take a
// button through hovering, pressing, releasing and disabling and compare sprites by pointer, which
// works because MakeSprite returns a new object on each call. The image's own sprite has to come
// back when no state sprite applies.
class SpriteSwapTest : public uitest::UiFixture {
protected:
    static std::shared_ptr<engine::Sprite> MakeSprite(const char* name) {
        return std::make_shared<engine::Sprite>(name, std::make_shared<engine::Texture2D>(2, 2),
                                                engine::SpriteLayout{});
    }
};

TEST_F(SpriteSwapTest, EachStateShowsItsSpriteAndNormalShowsTheImagesOwn) {
    auto* button = Control<engine::Button>("Button", {640, 360}, {100, 40});
    auto* image = button->gameObject()->GetComponent<engine::Image>();
    const auto own = MakeSprite("own"), hover = MakeSprite("hover"), down = MakeSprite("down"),
               off = MakeSprite("off");
    image->sprite = own;
    button->targetGraphic = image;
    button->transition = engine::SelectableTransition::SpriteSwap;
    // In order: highlighted, pressed, selected, disabled. The null entry makes the selected state
    // fall back to the image's own sprite.
    button->spriteState = {hover, down, nullptr, off};

    MouseTo({640, 360});
    EXPECT_EQ(image->sprite, hover);
    m_input->MouseButtonDown(0);
    Frame();
    EXPECT_EQ(image->sprite, down);
    m_input->MouseButtonUp(0);
    Frame();
    // Released over it: selected (no selected sprite: the image's own shows).
    EXPECT_EQ(image->sprite, own);
    // Takes effect at once, without a frame.
    button->SetInteractable(false);
    EXPECT_EQ(image->sprite, off);

    // A sprite set from outside becomes the image's own.
    const auto replaced = MakeSprite("replaced");
    // Written while the disabled sprite is showing: that one is back after the next frame, but the
    // new sprite is remembered and takes the place of "own" when the button is enabled.
    image->sprite = replaced;
    MouseTo({10, 10});
    EXPECT_EQ(image->sprite, off) << "still disabled";
    button->SetInteractable(true);
    EXPECT_EQ(image->sprite, replaced);
}

TEST_F(SpriteSwapTest, WithoutTheSwapTheImageIsLeftAlone) {
    auto* button = Control<engine::Button>("Button", {640, 360}, {100, 40});
    auto* image = button->gameObject()->GetComponent<engine::Image>();
    const auto own = MakeSprite("own");
    image->sprite = own;
    button->targetGraphic = image;
    // Only the sprite is given and transition keeps its default, so hovering changes nothing.
    button->spriteState.highlightedSprite = MakeSprite("hover");
    MouseTo({640, 360});
    EXPECT_EQ(image->sprite, own);
}

} // namespace
