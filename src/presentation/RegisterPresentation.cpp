/*
 * Ties the presentation components to the names and fields used by scene data. The two Traits
 * specialisations teach the field system to read curves and named curves from JSON.
 * RegisterPresentationComponents then fills the registry it is given, first through the carousel
 * and graphics registration functions and then with its own list. Each entry pairs a text key with
 * a member pointer, so the key and the C++ name can change separately, but changing a key cuts off
 * data written with the old one.
 */
#include "presentation/RegisterPresentation.h"

#include "engine/ComponentRegistry.h"
#include "engine/graphics/GraphicsFields.h"
#include "engine/graphics/RegisterGraphics.h"
#include "presentation/AnimationComponents.h"
#include "presentation/EnhanceScrollView.h"
#include "presentation/GoodFlyTo.h"
#include "presentation/NumberDisplays.h"
#include "presentation/RenderSetup.h"
#include "presentation/SceneInput.h"

namespace engine::fields {

// Specialisations have to be declared before anything instantiates Traits for these types, so they
// stand ahead of the registration function whose Field calls may need them.
template <>
struct Traits<hall::CurvePtr> {
    static constexpr FieldKind kind = FieldKind::Json;
    // Each read allocates a new curve, so two fields read from equal JSON do not share one. The
    // reader is not needed, as the curve is built from the JSON value alone.
    static hall::CurvePtr Read(const nlohmann::json& j, FieldReader&) {
        return std::make_shared<AnimationCurve>(AnimationCurve::FromJson(j));
    }
    // Copies the pointer, not the curve: the copy and its source refer to the same AnimationCurve,
    // and a change made through one would show in the other.
    static hall::CurvePtr Copy(const hall::CurvePtr& v, ObjectMapper&) { return v; }
};

template <>
struct Traits<hall::CurveInfo> {
    static constexpr FieldKind kind = FieldKind::Json;
    static hall::CurveInfo Read(const nlohmann::json& j, FieldReader& reader) {
        // The order of the tests matters: contains("name") must succeed before j["name"] is read,
        // because indexing a const JSON object with an absent key is undefined in this library.
        // The value {"name": "jump"} fails on the absent curve and is quoted in the error, which
        // helps find the entry. Further keys are ignored.
        if (!j.is_object() || !j.contains("name") || !j["name"].is_string() || !j.contains("curve")) {
            throw FieldError("expected {\"name\": text, \"curve\": curve}, got " + j.dump());
        }
        // What "curve" holds is not checked above; it goes to the curve reader, which handles its
        // form.
        return {j["name"].get<std::string>(), Traits<hall::CurvePtr>::Read(j["curve"], reader)};
    }
    // Copies the name by value, while the curve stays shared, as in the CurvePtr copy.
    static hall::CurveInfo Copy(const hall::CurveInfo& v, ObjectMapper&) { return v; }
};

} // namespace engine::fields

namespace hall {

void RegisterPresentationComponents(engine::ComponentRegistry& registry) {
    // EnhanceItem, EnhancelScrollView and HollowOutMask are registered by this call and therefore
    // do not appear in the list below.
    RegisterEnhanceComponents(registry);
    engine::RegisterGraphicsComponents(registry);

    // numberGos is left out because it is runtime state: CreateNumber fills it from the text.
    registry.Register<GB3DNumber>("GB3DNumber")
        .Field("quad", &GB3DNumber::quad)
        .Field("numShader", &GB3DNumber::numShader)
        .Field("size", &GB3DNumber::size)
        .Field("TheNumber", &GB3DNumber::TheNumber)
        .Field("parentObject", &GB3DNumber::parentObject);
    // Start overwrites lifeTime with maxLife, so maxLife is the field that sets how long the label
    // lasts.
    registry.Register<GBUiCoinNumber>("GBUiCoinNumber")
        .Field("sizeCruve", &GBUiCoinNumber::sizeCruve)
        .Field("opacityCruve", &GBUiCoinNumber::opacityCruve)
        .Field("adjustY", &GBUiCoinNumber::adjustY)
        .Field("labelColor", &GBUiCoinNumber::labelColor)
        .Field("yDelay", &GBUiCoinNumber::yDelay)
        .Field("maxLife", &GBUiCoinNumber::maxLife)
        .Field("lifeTime", &GBUiCoinNumber::lifeTime);
    // These values serve as the flight until Init replaces mFrom, mTo, mInTime and mDelay. mTimer
    // is not a field and starts at 0.
    registry.Register<GBUiItem>("GBUiItem")
        .Field("mTimeSpeedCruve", &GBUiItem::mTimeSpeedCruve)
        .Field("mFrom", &GBUiItem::mFrom)
        .Field("mTo", &GBUiItem::mTo)
        .Field("mDelay", &GBUiItem::mDelay)
        .Field("mInTime", &GBUiItem::mInTime);
    // GoodsFlyTo passes a fixed 0.8 s to doFly, so the flight length does not follow inTime.
    registry.Register<GoodFlyTo>("GoodFlyTo")
        .Field("timeCruve", &GoodFlyTo::timeCruve)
        .Field("inTime", &GoodFlyTo::inTime);

    registry.Register<GameRayCast>("GameRayCast");
    registry.Register<LongPress>("LongPress").Field("delay", &LongPress::delay);
    registry.Register<InputContolSingleton>("InputContolSingleton");
    registry.Register<CameraShakeSingleton>("CameraShakeSingleton")
        .Field("radius", &CameraShakeSingleton::radius)
        .Field("smShakeTimeLen", &CameraShakeSingleton::smShakeTimeLen);

    registry.Register<AnimationCurveManager>("AnimationCurveManager")
        .Field("curveInfoList", &AnimationCurveManager::curveInfoList);
    // The start value has the key "form" here but "from" in ScaleAnimation; data has to use the
    // spelling of the component it is for.
    registry.Register<AphaAnimation>("AphaAnimation")
        .Field("curve", &AphaAnimation::curve)
        .Field("duration", &AphaAnimation::duration)
        .Field("ingoreTimeScale", &AphaAnimation::ingoreTimeScale)
        .Field("form", &AphaAnimation::form)
        .Field("to", &AphaAnimation::to);
    registry.Register<ScaleAnimation>("ScaleAnimation")
        .Field("curve", &ScaleAnimation::curve)
        .Field("duration", &ScaleAnimation::duration)
        .Field("ingoreTimeScale", &ScaleAnimation::ingoreTimeScale)
        .Field("from", &ScaleAnimation::from)
        .Field("to", &ScaleAnimation::to);
    registry.Register<RotationAnimation>("RotationAnimation")
        .Field("direction", &RotationAnimation::direction)
        .Field("speed", &RotationAnimation::speed);
    registry.Register<FrameSprite>("FrameSprite")
        .Field("FPS", &FrameSprite::FPS)
        .Field("SpriteFrames", &FrameSprite::SpriteFrames)
        .Field("row", &FrameSprite::row)
        .Field("line", &FrameSprite::line);
    registry.Register<MmTextureList>("MmTextureList").Field("speed", &MmTextureList::speed);
    registry.Register<GBPai>("GBPai")
        .Field("paiRenderer", &GBPai::paiRenderer)
        .Field("paiShader", &GBPai::paiShader)
        .Field("effectObject", &GBPai::effectObject)
        .Field("flashAnim", &GBPai::flashAnim)
        .Field("inTime", &GBPai::inTime);
    registry.Register<NcAutoDstroy>("NcAutoDstroy").Field("surTime", &NcAutoDstroy::surTime);
    registry.Register<CloseVideoAV>("CloseVideoAV").Field("vio", &CloseVideoAV::vio);
    registry.Register<RunVisible>("RunVisible").Field("controlObj", &RunVisible::controlObj);
    registry.Register<CustomParas>("CustomParas")
        .Field("custom", &CustomParas::custom)
        .Field("showStr", &CustomParas::showStr);
    registry.Register<DoCopy>("DoCopy").Field("IDtext", &DoCopy::IDtext);

    registry.Register<ZXEnvirmentSystemInit>("ZXEnvirmentSystemInit")
        .Field("screenBufWidth", &ZXEnvirmentSystemInit::screenBufWidth)
        .Field("screenBufHeight", &ZXEnvirmentSystemInit::screenBufHeight)
        .Field("screenBufAuto", &ZXEnvirmentSystemInit::screenBufAuto)
        .Field("screenBufAutoDownRatio", &ZXEnvirmentSystemInit::screenBufAutoDownRatio);
    registry.Register<ScreenSetting>("ScreenSetting").Field("initSceneImage", &ScreenSetting::initSceneImage);
    registry.Register<GBSceneImage>("GBSceneImage").Field("sceneImage", &GBSceneImage::sceneImage);
    registry.Register<RefractCamera>("RefractCamera").Field("refractTexture", &RefractCamera::refractTexture);
    registry.Register<RenderLight>("RenderLight").Field("lighttingTexture", &RenderLight::lighttingTexture);
    // Registered by name only, as are the other entries without a Field call: no member is exposed
    // to scene data here.
    registry.Register<SunViewMatrixSetting>("SunViewMatrixSetting");
    registry.Register<SetGlobalLightPos>("SetGlobalLightPos");
    registry.Register<SetRttScreenSize>("SetRttScreenSize").Field("rtt", &SetRttScreenSize::rtt);
    registry.Register<GBLaBaSetClip>("GBLaBaSetClip");
    registry.Register<MmSetQueue>("MmSetQueue")
        .Field("queueIndex", &MmSetQueue::queueIndex)
        .Field("debugTest", &MmSetQueue::debugTest);
    registry.Register<Billboard>("Billboard");
    registry.Register<CombineMeshes>("CombineMeshes");
    registry.Register<GFLookAtCamera>("GFLookAtCamera")
        .Field("CameraTrans", &GFLookAtCamera::CameraTrans)
        .Field("target", &GFLookAtCamera::target)
        .Field("speed", &GFLookAtCamera::speed);
    registry.Register<GFSetCameraAspect>("GFSetCameraAspect");
    registry.Register<CameraSetting>("CameraSetting").Field("templateCamera", &CameraSetting::templateCamera);
}

} // namespace hall
