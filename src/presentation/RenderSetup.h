#pragma once
// Render setup of the 3D game scenes: extra cameras for reflections, refraction, a light buffer and a
// low-resolution scene image, global shader values (shadow matrices, light position, reel clipping),
// render queues, material copies and skinned mesh combining. They only set engine state; the
// shaders that read it are authored content.

#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/graphics/Camera.h"
#include "engine/graphics/Material.h"
#include "engine/graphics/RenderTexture.h"

#include <memory>

namespace hall {

class ZXEnvirmentSystemInit : public engine::Component {
public:
    int screenBufWidth = 1280;
    int screenBufHeight = 720;
    bool screenBufAuto = false;
    float screenBufAutoDownRatio = 1.0f;

    /// The shared scene image; null until made, and again once its maker is destroyed.
    static std::shared_ptr<engine::RenderTexture>& SceneImage();

protected:
    void Awake() override;
    void OnDestroy() override;
};

class ScreenSetting : public engine::Component {
public:
    bool initSceneImage = false;

protected:
    void Start() override;
};

class GBSceneImage : public engine::Component {
public:
    std::shared_ptr<engine::RenderTexture> sceneImage;
    /// The component that started most recently; null once it is destroyed.
    static GBSceneImage* Instances();
    /// The extra camera (on an inactive child), once started.
    engine::Handle<engine::Camera> extraCamera;

protected:
    void Start() override;
};

class RefractCamera : public engine::Component {
public:
    std::shared_ptr<engine::RenderTexture> refractTexture;
    engine::Handle<engine::Camera> _refractCamera;

protected:
    void Start() override;
    void Update() override;

private:
    bool m_reportedNoMain = false;
};

class RenderLight : public engine::Component {
public:
    std::shared_ptr<engine::RenderTexture> lighttingTexture;
    engine::Handle<engine::Camera> mainCamCopy;

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;
};

class SunViewMatrixSetting : public engine::Component {
protected:
    void Update() override;
};

class SetGlobalLightPos : public engine::Component {
protected:
    void Update() override;
};

class SetRttScreenSize : public engine::Component {
public:
    std::shared_ptr<engine::RenderTexture> rtt;

protected:
    void Start() override;
};

class GBLaBaSetClip : public engine::Component {
public:
    engine::Handle<engine::Transform> upClipLine;
    engine::Handle<engine::Transform> downClipLine;
    float oldUp = 0;
    float oldDown = 0;

protected:
    void Start() override;
    void Update() override;
};

class MmSetQueue : public engine::Component {
public:
    int queueIndex = 0;
    bool debugTest = false;
    engine::MaterialPtr mm;

protected:
    void Start() override;
    void Update() override;
};

class Billboard : public engine::Component {
protected:
    void Start() override;
};

class CombineMeshes : public engine::Component {
public:
    /// Merges the skinned parts below this object into its own skinned renderer (see Start).
    void Combine();

protected:
    void Start() override { Combine(); }
};

class GFLookAtCamera : public engine::Component {
public:
    engine::Handle<engine::Transform> CameraTrans;
    engine::Handle<engine::Transform> target;
    float speed = 8.0f; // kept for content; not used

protected:
    void LateUpdate() override;
};

class GFSetCameraAspect : public engine::Component {
public:
    engine::Handle<engine::Camera> cam;

protected:
    void Start() override;
    void Update() override;
};

class CameraSetting : public engine::Component {
public:
    engine::Handle<engine::Camera> templateCamera; // kept for content; not used
    engine::Handle<engine::Camera> cam;

protected:
    void Start() override;
};

} // namespace hall
