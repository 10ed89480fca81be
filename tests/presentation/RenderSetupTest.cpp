/*
 * Checks the components that prepare rendering: the pooled scene image, extra cameras, global
 * shader values, material copies, a camera that looks at a target, and the merging of skinned
 * parts. The tests build objects in code, run a frame or more so that the components act, then
 * read the results from cameras, materials, the global shader table or the render texture pool.
 * The scene image and the GBSceneImage instance are static, so several tests also destroy the
 * owners and check that these are cleared. Where a component does its work on activation, the
 * object is kept inactive until its fields are set.
 */
#include "presentation/RenderSetup.h"

#include "PresentationFixture.h"
#include "engine/Transform.h"
#include "engine/graphics/Camera.h"
#include "engine/graphics/MeshFilter.h"
#include "engine/graphics/RendererComponent.h"
#include "engine/graphics/Shader.h"

#include <glm/gtc/matrix_transform.hpp>

namespace {

using presentationtest::ExpectNear;

class RenderSetupTest : public presentationtest::PresentationFixture {
protected:
    // The tag is set before the camera is added, so the object already counts as the main camera
    // when other components look for one.
    engine::Camera* MainCamera(glm::vec3 at) {
        engine::GameObject* go = Make("Main Camera", at);
        go->SetTag("MainCamera");
        return go->AddComponent<engine::Camera>();
    }
};

TEST_F(RenderSetupTest, SceneImageFollowsTheHeadlessScreenAndGoesBackToThePool) {
    engine::Screen::SetResolution(1920, 1080);
    engine::GameObject* go = Make("Env");
    // An active object would set the component up inside AddComponent, before the two fields below
    // have their values. Activating it afterwards makes the setup see them.
    go->SetActive(false);
    auto* env = go->AddComponent<hall::ZXEnvirmentSystemInit>();
    env->screenBufAuto = true;
    env->screenBufAutoDownRatio = 0.5f;
    go->SetActive(true);
    auto image = hall::ZXEnvirmentSystemInit::SceneImage();
    ASSERT_NE(image, nullptr);
    // Half of 1920 by 1080, from the down ratio of 0.5.
    EXPECT_EQ(image->Width(), 960);
    EXPECT_EQ(image->Height(), 540);
    EXPECT_EQ(image->Depth(), 1);
    EXPECT_EQ(image->GetFilterMode(), engine::FilterMode::Point);
    EXPECT_TRUE(image->IsCreated());
    // This is the pool's own count of users, separate from the shared pointer count: the local
    // variable image doesn't add to it, which is why it can fall to 0 below while image is still
    // held.
    EXPECT_EQ(engine::RenderTexturePool::Instance().References(image), 1);

    // Util.SetRenderImager gives a material the image; ScreenSetting gives it to its renderer.
    Run("mat = Engine.Material.New(Engine.Shader.Find('Screen'))\n"
        "LuaFramework.Util.SetRenderImager(mat)\nLuaFramework.Util.SetRenderImager(nil)");
    EXPECT_TRUE(Run("return mat.mainTexture ~= nil").at(0).AsBool());
    engine::GameObject* screen = Make("Screen");
    auto* renderer = screen->AddComponent<engine::MeshRenderer>();
    // Starts disabled to prove that ScreenSetting turns the renderer on once it has the image.
    renderer->SetEnabled(false);
    screen->AddComponent<hall::ScreenSetting>()->initSceneImage = true;
    Frame();
    EXPECT_TRUE(renderer->Enabled());
    EXPECT_EQ(renderer->SharedMaterial()->GetRenderTexture("_MainTex"), image);
    EXPECT_EQ(screen->GetComponent<hall::ScreenSetting>(), nullptr); // removed itself

    engine::Destroy(go);
    Frame();
    EXPECT_EQ(hall::ZXEnvirmentSystemInit::SceneImage(), nullptr);
    EXPECT_EQ(engine::RenderTexturePool::Instance().References(image), 0);
}

TEST_F(RenderSetupTest, FixedSceneImageSizeAndAReplacementReleasesTheOld) {
    // No fields are set, so this takes the default fixed size of 1280 by 720 and creates the image
    // as soon as the component is added.
    auto* first = Make("A")->AddComponent<hall::ZXEnvirmentSystemInit>();
    auto old = hall::ZXEnvirmentSystemInit::SceneImage();
    EXPECT_EQ(old->Width(), 1280);
    EXPECT_EQ(old->Height(), 720);
    auto* second = Make("B")->AddComponent<hall::ZXEnvirmentSystemInit>();
    auto current = hall::ZXEnvirmentSystemInit::SceneImage();
    EXPECT_EQ(current, old); // released, and the free target of the same size came back
    EXPECT_EQ(engine::RenderTexturePool::Instance().References(current), 1);
    EXPECT_EQ(engine::RenderTexturePool::Instance().InUse(), 1u);
    // Both components were given the same texture, so the pointer alone can't tell whose image it
    // is. The first must know that it has been replaced; releasing again here would drop the count
    // to 0 while the second still uses the image.
    engine::Destroy(first->gameObject());
    Frame();
    EXPECT_EQ(hall::ZXEnvirmentSystemInit::SceneImage(), current); // not the first one's any more
    EXPECT_EQ(engine::RenderTexturePool::Instance().References(current), 1);
    engine::Destroy(second->gameObject());
    Frame();
    EXPECT_EQ(hall::ZXEnvirmentSystemInit::SceneImage(), nullptr);
    EXPECT_EQ(engine::RenderTexturePool::Instance().InUse(), 0u);
}

TEST_F(RenderSetupTest, ExtraCamerasAndTheirMasks) {
    engine::Camera* main = MainCamera({0, 0, -10});
    // The main camera and the owner's camera get different projections, aspect 2 against a field
    // of view of 40, so the comparisons below show which of the two each extra camera copies.
    main->SetAspect(2.0f);
    engine::GameObject* owner = Make("Water");
    auto* ownCamera = owner->AddComponent<engine::Camera>();
    ownCamera->fieldOfView = 40;
    auto* image = owner->AddComponent<hall::GBSceneImage>();
    image->sceneImage = std::make_shared<engine::RenderTexture>(64, 64);
    auto* refract = owner->AddComponent<hall::RefractCamera>();
    refract->refractTexture = std::make_shared<engine::RenderTexture>(32, 32);
    auto* light = owner->AddComponent<hall::RenderLight>();
    Frame();
    EXPECT_EQ(hall::GBSceneImage::Instances(), image);
    engine::Camera* extra = image->extraCamera.Get();
    ASSERT_NE(extra, nullptr);
    EXPECT_FALSE(extra->gameObject()->ActiveSelf());
    EXPECT_EQ(extra->transform()->Parent(), owner->transform());
    // One bit selects one layer, here layer 30; the refraction camera uses layer 23 and the light
    // camera 8192, which is 1 << 13, layer 13.
    EXPECT_EQ(extra->cullingMask, 1 << 30);
    EXPECT_EQ(extra->targetTexture, image->sceneImage);
    // This camera copies the projection of the camera on its own object, not the main one.
    EXPECT_EQ(extra->ProjectionMatrix(), ownCamera->ProjectionMatrix());

    engine::Camera* refraction = refract->_refractCamera.Get();
    ASSERT_NE(refraction, nullptr);
    EXPECT_EQ(refraction->gameObject()->Name(), "_refractCamera");
    EXPECT_EQ(refraction->cullingMask, 1 << 23);
    // Moves the main camera after the copy was made, so matching matrices in the next frame prove
    // that the refraction camera is updated again and not just set up once.
    main->transform()->SetPosition({5, 0, -10});
    Frame();
    EXPECT_EQ(refraction->WorldToCameraMatrix(), main->WorldToCameraMatrix());
    EXPECT_EQ(refraction->ProjectionMatrix(), main->ProjectionMatrix());

    engine::Camera* lightCamera = light->mainCamCopy.Get();
    ASSERT_NE(lightCamera, nullptr);
    EXPECT_EQ(lightCamera->gameObject()->Name(), "_RTLightRenderingCamera");
    // Without a parent it isn't removed along with the owner's hierarchy, so RenderLight has to
    // destroy it itself; the handle below checks that it does.
    EXPECT_EQ(lightCamera->transform()->Parent(), nullptr);
    EXPECT_EQ(lightCamera->cullingMask, 8192);
    EXPECT_EQ(lightCamera->clearFlags, engine::CameraClearFlags::SolidColor);
    EXPECT_EQ(lightCamera->ProjectionMatrix(), ownCamera->ProjectionMatrix());

    // A handle turns false once its object is destroyed, whereas the raw pointer would dangle and
    // could not be tested.
    engine::Handle<engine::Camera> lightHandle = lightCamera;
    engine::Destroy(owner);
    Frame();
    EXPECT_FALSE(lightHandle); // destroyed with its owner
    EXPECT_EQ(hall::GBSceneImage::Instances(), nullptr);
}

TEST_F(RenderSetupTest, ExtraCamerasStillAliveWhenTheEngineCloses) {
    engine::GameObject* owner = Make("Water");
    owner->AddComponent<engine::Camera>();
    owner->AddComponent<hall::RenderLight>();
    owner->AddComponent<hall::RefractCamera>();
    owner->AddComponent<hall::GBSceneImage>();
    Frame();
    // The fixture's destructor copes with the engine being gone already. After this line the
    // objects created above must not be touched.
    m_engine.reset(); // every object goes at once; the light camera's owner must not trip over it
    EXPECT_EQ(hall::GBSceneImage::Instances(), nullptr);
}

TEST_F(RenderSetupTest, GlobalShaderValues) {
    engine::GameObject* sun = Make("Sun", {0, 10, 0});
    auto* cam = sun->AddComponent<engine::Camera>();
    sun->AddComponent<hall::SunViewMatrixSetting>();
    sun->AddComponent<hall::SetGlobalLightPos>();
    Frame();
    // The matrices are compared exactly, since the component should pass on the camera's own
    // values without computing them anew.
    EXPECT_EQ(engine::Shader::GetGlobalMatrix("_ShadowView"), cam->WorldToCameraMatrix());
    EXPECT_EQ(engine::Shader::GetGlobalMatrix("_ShadowViewProj"),
              cam->ProjectionMatrix()); // the projection only
    // The position goes into the first three components and w stays 0.
    EXPECT_EQ(engine::Shader::GetGlobalVector("MainLightPos"), glm::vec4(0, 10, 0, 0));
}

TEST_F(RenderSetupTest, ReelClipLinesAreSetOnceUntilTheyMove) {
    engine::GameObject* reel = Make("Reel", {0, 1, 0});
    engine::GameObject* up = Make("upClip", {0, 2, 0});
    up->transform()->SetParent(reel->transform(), false);
    engine::GameObject* down = Make("downClip", {0, -2, 0});
    down->transform()->SetParent(reel->transform(), false);
    reel->AddComponent<hall::GBLaBaSetClip>();
    Frames(5, 0.1);
    // The clip lines are world heights: the reel stands at 1, so the local heights 2 and -2 become
    // 3 and -1.
    EXPECT_EQ(engine::Shader::GetGlobalFloat("_paiUpClip"), 3.0f);
    EXPECT_EQ(engine::Shader::GetGlobalFloat("_paiDownClip"), -1.0f);
    // Five frames have run, yet the value was written once, so an unchanged line must not be
    // written again.
    EXPECT_EQ(engine::Shader::GlobalWriteCount("_paiUpClip"), 1u);
    // Moves one line to 1 + 4 = 5. Its write count goes to 2 for the three frames, while the other
    // line keeps its count of 1, so each is tracked separately.
    up->transform()->SetLocalPosition({0, 4, 0});
    Frames(3, 0.1);
    EXPECT_EQ(engine::Shader::GetGlobalFloat("_paiUpClip"), 5.0f);
    EXPECT_EQ(engine::Shader::GlobalWriteCount("_paiUpClip"), 2u);
    EXPECT_EQ(engine::Shader::GlobalWriteCount("_paiDownClip"), 1u);
}

TEST_F(RenderSetupTest, QueuesMaterialCopiesScreenSizedTargetsAndAspect) {
    engine::Screen::SetResolution(800, 600);
    // Both renderers start from this one material, so a change made to it directly by either
    // component would show up on the other.
    auto shared = std::make_shared<engine::Material>(engine::Shader::Find("Fx"));
    engine::GameObject* a = Make("Queued");
    auto* ra = a->AddComponent<engine::MeshRenderer>();
    ra->SetSharedMaterial(shared);
    auto* queue = a->AddComponent<hall::MmSetQueue>();
    queue->queueIndex = 3100;
    engine::GameObject* b = Make("Board");
    auto* rb = b->AddComponent<engine::MeshRenderer>();
    rb->SetSharedMaterial(shared);
    b->AddComponent<hall::Billboard>();
    auto* rtt = b->AddComponent<hall::SetRttScreenSize>();
    rtt->rtt = std::make_shared<engine::RenderTexture>(4, 4);
    auto* aspect = b->AddComponent<engine::Camera>();
    b->AddComponent<hall::GFSetCameraAspect>();
    Frame();
    EXPECT_EQ(ra->SharedMaterial()->RenderQueue(), 3100);
    // The shared material keeps its queue of 2000, which shows that the 3100 went to a copy
    // belonging to that renderer.
    EXPECT_EQ(shared->RenderQueue(), 2000);
    EXPECT_NE(rb->SharedMaterial(), shared);
    // Billboard gives the renderer a copy as well, and slot 0 must be marked as owned so that the
    // renderer knows the material isn't shared.
    EXPECT_TRUE(rb->OwnsMaterial(0));
    EXPECT_EQ(rtt->rtt->Width(), 800);
    EXPECT_EQ(rtt->rtt->Height(), 600);
    // The component sets a square aspect, although the 800 by 600 screen would give about 1.33.
    EXPECT_FLOAT_EQ(aspect->Aspect(), 1.0f);
    // Changes the queue from outside to see whether the component overrides it: the 10 survives a
    // frame without debugTest and is replaced by 3100 once the flag is set.
    queue->mm->SetRenderQueue(10);
    Frame();
    EXPECT_EQ(queue->mm->RenderQueue(), 10); // re-applied only while debugTest is set
    queue->debugTest = true;
    Frame();
    EXPECT_EQ(queue->mm->RenderQueue(), 3100);
}

TEST_F(RenderSetupTest, LookAtTurnsTheCameraAndSkipsAZeroDirection) {
    engine::GameObject* cam = Make("Cam", {0, 0, 0});
    engine::GameObject* target = Make("Target", {10, 0, 0});
    auto* look = Make("Look")->AddComponent<hall::GFLookAtCamera>();
    look->CameraTrans = cam->transform();
    look->target = target->transform();
    Frame();
    // Forward is +z here, so turning it must give the direction to the target, (1, 0, 0), while up
    // stays up.
    ExpectNear(cam->transform()->Rotation() * glm::vec3(0, 0, 1), {1, 0, 0});
    ExpectNear(cam->transform()->Rotation() * glm::vec3(0, 1, 0), {0, 1, 0});
    const glm::quat before = cam->transform()->Rotation();
    // Puts the target exactly on the camera, so there is no direction to normalise. The rotation
    // must stay as it was, compared bit for bit.
    target->transform()->SetPosition({0, 0, 0});
    Frame();
    EXPECT_EQ(cam->transform()->Rotation(), before);
    // Looking along the up axis leaves the roll undefined, so only the forward direction is
    // checked.
    target->transform()->SetPosition({0, 5, 0}); // straight up
    Frame();
    ExpectNear(cam->transform()->Rotation() * glm::vec3(0, 0, 1), {0, 1, 0});
}

/// A skinned part: a triangle whose vertices name bones 0..bones-1, with those bone names.
engine::GameObject* Part(engine::Engine& e, engine::Transform* parent, const char* name,
                         std::vector<engine::Transform*> bones, const char* shader) {
    engine::GameObject* go = e.CreateGameObject(name);
    go->transform()->SetParent(parent, false);
    auto* skin = go->AddComponent<engine::SkinnedMeshRenderer>();
    auto mesh = std::make_shared<engine::Mesh>();
    mesh->vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh->SetTriangles({0, 1, 2});
    for (int i = 0; i < 3; ++i) {
        engine::BoneWeight w;
        // The vertices take the bones in turn: two bones give the indices 0, 1, 0 and one gives 0,
        // 0, 0. The max keeps the modulo from dividing by zero when the list is empty.
        w.boneIndex = {static_cast<int>(i % std::max<std::size_t>(bones.size(), 1)), 0, 0, 0};
        w.weight = {1, 0, 0, 0};
        mesh->boneWeights.push_back(w);
    }
    // One bind pose for each bone, as the two lists are matched by index; identity matrices leave
    // the vertices where they are.
    mesh->bindposes.assign(bones.size(), glm::mat4(1.0f));
    skin->sharedMesh = mesh;
    for (engine::Transform* b : bones)
        skin->bones.emplace_back(b);
    skin->SetSharedMaterials({std::make_shared<engine::Material>(engine::Shader::Find(shader))});
    return go;
}

TEST_F(RenderSetupTest, CombiningSkinnedPartsKeepsBoneIndicesAlignedAndTheRoot) {
    engine::GameObject* root = Make("Avatar");
    // Kept inactive until the parts are attached and the component is added, so that the merge
    // finds the complete hierarchy when it starts.
    root->SetActive(false);
    engine::GameObject* hip = Make("Hip");
    hip->transform()->SetParent(root->transform(), false);
    engine::GameObject* head = Make("Head");
    head->transform()->SetParent(hip->transform(), false);
    // The parts' bones live in skeletons of their own; only the names meet the root's.
    engine::GameObject* loose = Make("Loose");
    // The names repeat those under the root on purpose. The parts point at these loose bones, and
    // the merge has to swap them for the root's bones of the same name.
    engine::GameObject* looseHead = Make("Head");
    looseHead->transform()->SetParent(loose->transform(), false);
    engine::GameObject* looseHip = Make("Hip");
    looseHip->transform()->SetParent(loose->transform(), false);
    // Stays outside the avatar, and no bone of that name exists there, which covers the case of a
    // failed lookup.
    engine::GameObject* tail = Make("Tail");
    // The list order, hip then head, sets the bone order of the combined mesh. The handles let the
    // test see that the merge removes the parts.
    engine::Handle<engine::GameObject> body = Part(
        *m_engine, root->transform(), "Body", {looseHip->transform(), looseHead->transform()}, "Skin/Body");
    engine::Handle<engine::GameObject> extra =
        Part(*m_engine, root->transform(), "Extra", {tail->transform()}, "Skin/Tail");
    root->AddComponent<hall::CombineMeshes>();
    root->SetActive(true);
    Frame();
    EXPECT_FALSE(body);
    EXPECT_FALSE(extra);
    ASSERT_TRUE(root);
    auto* skin = root->GetComponent<engine::SkinnedMeshRenderer>();
    ASSERT_NE(skin, nullptr);
    // Two bones from the body plus one from the extra part. The unresolved one must keep its slot,
    // or the indices of bones behind it would shift.
    ASSERT_EQ(skin->bones.size(), 3u);
    EXPECT_EQ(skin->bones[0].Get(), hip->transform());
    EXPECT_EQ(skin->bones[1].Get(), head->transform());
    EXPECT_EQ(skin->bones[2].Get(), nullptr); // "Tail" is not in the hierarchy: no bone, place kept
    // One material for each part, in the same order as the submeshes, so submesh 1 is drawn with
    // the tail's shader.
    ASSERT_EQ(skin->SharedMaterials().size(), 2u);
    EXPECT_EQ(skin->SharedMaterials()[1]->GetShader()->Name(), "Skin/Tail");
    ASSERT_NE(skin->sharedMesh, nullptr);
    EXPECT_EQ(skin->sharedMesh->SubMeshCount(), 2);
    EXPECT_EQ(skin->sharedMesh->vertices.size(), 6u);
    // The extra part's vertices name its bone 0, which is bone 2 of the combined list.
    EXPECT_EQ(skin->sharedMesh->boneWeights[3].boneIndex[0], 2);
    // The body comes first, so its bone offset is 0 and its second vertex still names bone 1, the
    // head.
    EXPECT_EQ(skin->sharedMesh->boneWeights[1].boneIndex[0], 1);
}

} // namespace
