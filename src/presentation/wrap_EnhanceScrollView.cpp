// Script registration (global module) of the carousel view, its items and the mask with a hole.

#include "binding/Binding.h"
#include "engine/assets/Texture2D.h"
#include "engine/ui/RectTransform.h"
#include "presentation/EnhanceScrollView.h"
#include "presentation/RegisterPresentation.h"

namespace hall {

namespace {

using ItemB = binding::ClassBuilder<EnhanceItem>;
// The quoted strings are the names scripts use, so renaming one breaks scripts while renaming the
// C++ member does not. Properties given as a single field pointer are bound to the field directly,
// with no setter code in between.
const binding::Member kItemMembers[] = {
    ItemB::Method<&EnhanceItem::UpdateScrollViewItems>("UpdateScrollViewItems"),
    ItemB::Method<&EnhanceItem::SetSelectColor>("SetSelectColor"),
    ItemB::Property<&EnhanceItem::scrollViewItemIndex>("scrollViewItemIndex"),
    ItemB::Property<&EnhanceItem::mTextures>("mTextures"),
    ItemB::Property<&EnhanceItem::resDef>("resDef"),
    ItemB::Property<&EnhanceItem::isActivity>("isActivity"),
};

using ViewB = binding::ClassBuilder<EnhancelScrollView>;
// GetInstance is bound as a static, so scripts call it on the class to reach a view; the other
// entries need a view object. Curves, factors and scroll values are exposed as plain fields, so a
// script can tune them without any hook running on the write.
const binding::Member kViewMembers[] = {
    ViewB::Static<&EnhancelScrollView::GetInstance>("GetInstance"),
    ViewB::Method<&EnhancelScrollView::UpdateEnhanceScrollView>("UpdateEnhanceScrollView"),
    ViewB::Method<&EnhancelScrollView::SortDepth>("SortDepth"),
    ViewB::Method<&EnhancelScrollView::SetHorizontalTargetItemIndex>("SetHorizontalTargetItemIndex"),
    ViewB::Method<&EnhancelScrollView::OnBtnRightClick>("OnBtnRightClick"),
    ViewB::Method<&EnhancelScrollView::OnBtnLeftClick>("OnBtnLeftClick"),
    ViewB::Property<&EnhancelScrollView::scaleCurve>("scaleCurve"),
    ViewB::Property<&EnhancelScrollView::positionCurve>("positionCurve"),
    ViewB::Property<&EnhancelScrollView::moveCurve>("moveCurve"),
    ViewB::Property<&EnhancelScrollView::posCurveFactor>("posCurveFactor"),
    ViewB::Property<&EnhancelScrollView::yPositionValue>("yPositionValue"),
    ViewB::Property<&EnhancelScrollView::scrollViewItems>("scrollViewItems"),
    ViewB::Property<&EnhancelScrollView::dFactor>("dFactor"),
    ViewB::Property<&EnhancelScrollView::horizontalValue>("horizontalValue"),
    ViewB::Property<&EnhancelScrollView::horizontalTargetValue>("horizontalTargetValue"),
    ViewB::Property<&EnhancelScrollView::duration>("duration"),
};

using MaskB = binding::ClassBuilder<HollowOutMask>;
// The target can be reached in two ways: SetTarget runs the mask's own code, while assigning
// _target only stores the value.
const binding::Member kMaskMembers[] = {
    MaskB::Method<&HollowOutMask::SetTarget>("SetTarget"),
    MaskB::Property<&HollowOutMask::_target>("_target"),
};

} // namespace

// Describes each class with engine::Component as its base and hands it to the script state. A
// member added to one of the tables above needs no change here; a new class needs its own Register
// call.
void OpenEnhanceScrollView(binding::State& state) {
    state.Register(ItemB::Describe<engine::Component>("", "EnhanceItem", kItemMembers));
    state.Register(ViewB::Describe<engine::Component>("", "EnhancelScrollView", kViewMembers));
    state.Register(MaskB::Describe<engine::Component>("", "HollowOutMask", kMaskMembers));
}

} // namespace hall
