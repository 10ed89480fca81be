// Registration of the UI types that draw: texts, images and skeletal animations.
#include "engine/ui/UiRegistrationParts.h"

#include "engine/ComponentRegistry.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/SkeletalAnimation.h"

namespace engine {

namespace {

// Adds the two fields shared by the drawing types and returns the same builder, so that each
// type's own fields can be chained after them.
template <class T>
ComponentTypeBuilder<T>& GraphicFields(ComponentTypeBuilder<T>& b) {
    return b.Field("color", &Graphic::color).Field("raycastTarget", &Graphic::raycastTarget);
}

} // namespace

namespace detail {

void RegisterUiGraphics(ComponentRegistry& registry) {
    // The builder is kept in a named variable because GraphicFields takes it by non-const
    // reference. The font size is read straight from the member but written through SetFontSize,
    // so a loaded size takes the same path as one set by code.
    auto text = registry.Register<Text>("Text");
    GraphicFields(text)
        .Field("text", &Text::text)
        .Field("font", &Text::font)
        .Property<int>(
            "fontSize", [](const Text& t) { return t.fontSize; }, &Text::SetFontSize)
        .Field("fontStyle", &Text::fontStyle)
        .Field("alignment", &Text::alignment)
        .Field("lineSpacing", &Text::lineSpacing)
        .Field("supportRichText", &Text::supportRichText);
    // Only fillAmount goes through a getter and setter; the other image settings are plain
    // members.
    auto image = registry.Register<Image>("Image");
    GraphicFields(image)
        .Field("type", &Image::type)
        .Field("fillMethod", &Image::fillMethod)
        .Property<float>("fillAmount", &Image::FillAmount, &Image::SetFillAmount)
        .Field("fillOrigin", &Image::fillOrigin)
        .Field("fillClockwise", &Image::fillClockwise)
        .Field("preserveAspect", &Image::preserveAspect);
    auto rawImage = registry.Register<RawImage>("RawImage");
    GraphicFields(rawImage).Field("uvRect", &RawImage::uvRect);
    // Names and durations of the animations are two separate fields, so data that changes one has
    // to keep the other in step.
    auto skeletal = registry.Register<SkeletalAnimationGraphic>("SkeletalAnimationGraphic");
    GraphicFields(skeletal)
        .Field("animationNames", &SkeletalAnimationGraphic::animationNames)
        .Field("animationDurations", &SkeletalAnimationGraphic::animationDurations)
        .Field("startingAnimation", &SkeletalAnimationGraphic::startingAnimation)
        .Field("startingLoop", &SkeletalAnimationGraphic::startingLoop)
        .Field("timeScale", &SkeletalAnimationGraphic::timeScale);
}

} // namespace detail

} // namespace engine
