#pragma once
// The mesh of an object that a MeshRenderer draws; and the skinned renderer, which carries its own
// mesh, the bones that deform it and their root.

#include "engine/Component.h"
#include "engine/Transform.h"
#include "engine/graphics/Mesh.h"
#include "engine/graphics/RendererComponent.h"

#include <vector>

namespace engine {

class MeshFilter final : public Component {
public:
    MeshPtr sharedMesh;
    /// The filter's own copy of its mesh (an empty mesh when it has none), made on first use and
    /// again after sharedMesh is replaced.
    MeshPtr mesh();

protected:
    bool ReceivesFrameCalls() const override { return false; }

private:
    MeshPtr m_own;
};

class SkinnedMeshRenderer final : public RendererComponent {
public:
    MeshPtr sharedMesh;
    /// One transform per bind pose of the mesh; a bone that is gone (or was never found) reads null.
    std::vector<Handle<Transform>> bones;
    Handle<Transform> rootBone;
};

} // namespace engine
