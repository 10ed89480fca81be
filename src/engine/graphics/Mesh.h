#pragma once
// Meshes as data: vertices with normals, texture coordinates and bone weights, triangles per
// sub-mesh, bind poses for skinning, bounds; and combining several meshes into one.

#include "engine/FieldTypes.h"
#include "engine/Object.h"
#include "engine/physics/Geometry.h"

#include <array>
#include <glm/glm.hpp>
#include <memory>
#include <span>
#include <vector>

namespace engine {

/// Up to four bones per vertex: indices into the renderer's bone list, and their weights.
struct BoneWeight {
    std::array<int, 4> boneIndex{0, 0, 0, 0};
    std::array<float, 4> weight{0, 0, 0, 0};
    friend bool operator==(const BoneWeight&, const BoneWeight&) = default;
};

class Mesh;

/// One part of a combine: a sub-mesh of a mesh, placed by a matrix.
struct CombineInstance {
    std::shared_ptr<const Mesh> mesh;
    int subMeshIndex = 0;
    glm::mat4 transform{1.0f};
};

class Mesh : public Object {
public:
    Mesh() { SetName("Mesh"); }
    Mesh(const Mesh& other);
    Mesh& operator=(const Mesh&) = delete;

    /// A 1 x 1 quad in the xy plane centred on the origin, facing -z, texture coordinates 0..1.
    static std::shared_ptr<Mesh> Quad();
    /// Scene data: "Quad", or {"vertices": [[x,y,z],..], "uv": [[u,v],..], "triangles": [..]}.
    /// Throws FieldError when malformed.
    static std::shared_ptr<Mesh> FromJson(const nlohmann::json& j);

    std::vector<glm::vec3> vertices;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec2> uv;
    std::vector<BoneWeight> boneWeights;
    std::vector<glm::mat4> bindposes;

    int SubMeshCount() const { return static_cast<int>(m_subMeshes.size()); }
    /// Fewer sub-meshes drops the last ones; more adds empty ones.
    void SetSubMeshCount(int count);
    /// Indices into vertices, three per triangle; refused (error line, false) when an index is out of
    /// range, the count is not a multiple of 3, or the sub-mesh is out of range.
    bool SetTriangles(std::vector<int> triangles, int subMesh = 0);
    const std::vector<int>& GetTriangles(int subMesh) const;
    /// Every sub-mesh's triangles in order.
    std::vector<int> Triangles() const;

    const Bounds& GetBounds() const { return m_bounds; }
    void RecalculateBounds();
    void Clear();

    /// Replaces this mesh with the parts. A part whose mesh is the same as the previous part's shares
    /// that part's vertices (the sub-meshes of one mesh); every other part adds all of its mesh's
    /// vertices, its bind poses, and its bone weights with indices moved past the bind poses already
    /// added, so each part's indices still name its own bones in the concatenated bone list.
    /// mergeSubMeshes puts every triangle into one sub-mesh, else one sub-mesh per part;
    /// useMatrices moves vertices (and turns normals) by each part's matrix. Parts without a mesh or
    /// with a sub-mesh out of range are skipped (error line).
    void CombineMeshes(std::span<const CombineInstance> parts, bool mergeSubMeshes = true,
                       bool useMatrices = true);

private:
    std::vector<std::vector<int>> m_subMeshes{1};
    Bounds m_bounds;
};

using MeshPtr = std::shared_ptr<Mesh>;

namespace fields {
template <>
struct Traits<MeshPtr> {
    static constexpr FieldKind kind = FieldKind::Json;
    /// null for a JSON null, else Mesh::FromJson.
    static MeshPtr Read(const nlohmann::json& j, FieldReader&);
    static MeshPtr Copy(const MeshPtr& v, ObjectMapper&) { return v; }
};
} // namespace fields

} // namespace engine
