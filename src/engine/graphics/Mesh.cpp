/*
 * Builds, checks and merges triangle meshes held as plain arrays. Vertices come first:
 * SetTriangles checks each index against the vertices present at that moment, and
 * RecalculateBounds reads them, so Quad and FromJson fill them before calling either. The
 * per-vertex arrays run parallel to the vertices but may be shorter or empty, which CombineMeshes
 * evens out by padding. Bounds are stored rather than derived on demand, so code that edits the
 * vertices has to call RecalculateBounds itself.
 */
#include "engine/graphics/Mesh.h"

#include "engine/ComponentRegistry.h"
#include "engine/Log.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace engine {

Mesh::Mesh(const Mesh& other)
    : Object(), vertices(other.vertices), normals(other.normals), uv(other.uv),
      boneWeights(other.boneWeights), bindposes(other.bindposes), m_subMeshes(other.m_subMeshes),
      m_bounds(other.m_bounds) {
    SetName(other.Name());
}

std::shared_ptr<Mesh> Mesh::Quad() {
    auto quad = std::make_shared<Mesh>();
    quad->SetName("Quad");
    quad->vertices = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
    quad->normals.assign(4, glm::vec3(0, 0, -1));
    quad->uv = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // The winding agrees with the -z normals: for 0, 2, 1 the edges (1,1,0) and (1,0,0) have the
    // cross product (0,0,-1).
    quad->SetTriangles({0, 2, 1, 0, 3, 2});
    quad->RecalculateBounds();
    return quad;
}

std::shared_ptr<Mesh> Mesh::FromJson(const nlohmann::json& j) {
    if (j.is_string()) {
        if (j.get<std::string>() == "Quad") {
            return Quad();
        }
        throw FieldError("unknown built-in mesh " + j.dump());
    }
    if (!j.is_object()) {
        throw FieldError("expected a mesh object or \"Quad\", got " + j.dump());
    }
    auto mesh = std::make_shared<Mesh>();
    if (j.contains("vertices")) {
        for (const auto& v : j["vertices"]) {
            glm::vec3 p(0.0f);
            fields::ReadFloats(v, &p[0], 3, "xyz");
            mesh->vertices.push_back(p);
        }
    }
    if (j.contains("uv")) {
        for (const auto& v : j["uv"]) {
            glm::vec2 p(0.0f);
            fields::ReadFloats(v, &p[0], 2, "xy");
            mesh->uv.push_back(p);
        }
    }
    if (j.contains("triangles")) {
        if (!j["triangles"].is_array()) {
            throw FieldError("triangles: expected an array of indices");
        }
        std::vector<int> triangles;
        for (const auto& i : j["triangles"]) {
            if (!i.is_number_integer()) {
                throw FieldError("triangles: expected integers");
            }
            triangles.push_back(i.get<int>());
        }
        if (!mesh->SetTriangles(std::move(triangles))) {
            throw FieldError("triangles: refused (see the error line)");
        }
    }
    mesh->RecalculateBounds();
    return mesh;
}

void Mesh::SetSubMeshCount(int count) {
    m_subMeshes.resize(static_cast<std::size_t>(std::max(count, 0)));
}

// Everything is checked before the move, so a refused call leaves the sub-mesh's old triangles in
// place. An empty list passes and clears the sub-mesh.
bool Mesh::SetTriangles(std::vector<int> triangles, int subMesh) {
    if (subMesh < 0 || subMesh >= SubMeshCount()) {
        log::Error("Mesh.SetTriangles: sub-mesh " + std::to_string(subMesh) + " out of range");
        return false;
    }
    if (triangles.size() % 3 != 0) {
        log::Error("Mesh.SetTriangles: the index count is not a multiple of 3");
        return false;
    }
    for (int i : triangles) {
        if (i < 0 || static_cast<std::size_t>(i) >= vertices.size()) {
            log::Error("Mesh.SetTriangles: index " + std::to_string(i) + " out of range");
            return false;
        }
    }
    m_subMeshes[static_cast<std::size_t>(subMesh)] = std::move(triangles);
    return true;
}

// Out of range gives a shared empty list. Otherwise the reference points into this mesh, so don't
// hold it across SetSubMeshCount, Clear or CombineMeshes.
const std::vector<int>& Mesh::GetTriangles(int subMesh) const {
    static const std::vector<int> none;
    if (subMesh < 0 || subMesh >= SubMeshCount()) {
        return none;
    }
    return m_subMeshes[static_cast<std::size_t>(subMesh)];
}

std::vector<int> Mesh::Triangles() const {
    std::vector<int> all;
    for (const auto& s : m_subMeshes) {
        all.insert(all.end(), s.begin(), s.end());
    }
    return all;
}

void Mesh::RecalculateBounds() {
    if (vertices.empty()) {
        m_bounds = Bounds{};
        return;
    }
    glm::vec3 lo = vertices[0];
    glm::vec3 hi = vertices[0];
    for (const glm::vec3& v : vertices) {
        lo = glm::min(lo, v);
        hi = glm::max(hi, v);
    }
    m_bounds = Bounds::FromMinMax(lo, hi);
}

void Mesh::Clear() {
    vertices.clear();
    normals.clear();
    uv.clear();
    boneWeights.clear();
    bindposes.clear();
    // One empty sub-mesh stays, so SetTriangles with its default sub-mesh 0 still works.
    m_subMeshes.assign(1, {});
    m_bounds = Bounds{};
}

// The result grows in a separate mesh and is moved in at the end, so this mesh may itself be one
// of the parts. Only neighbouring parts share vertices: the order A, A, B adds A once, but A, B, A
// adds it twice.
void Mesh::CombineMeshes(std::span<const CombineInstance> parts, bool mergeSubMeshes, bool useMatrices) {
    Mesh out;
    out.m_subMeshes.clear();
    if (mergeSubMeshes) {
        out.m_subMeshes.emplace_back();
    }
    const Mesh* previous = nullptr;
    int vertexBase = 0;
    for (std::size_t p = 0; p < parts.size(); ++p) {
        const CombineInstance& part = parts[p];
        const Mesh* mesh = part.mesh.get();
        // A skipped part adds no sub-mesh: without merging, a bad second part of three leaves the
        // third as sub-mesh 1. It also leaves previous alone, so equal meshes on either side of it
        // still share vertices.
        if (!mesh || part.subMeshIndex < 0 || part.subMeshIndex >= mesh->SubMeshCount()) {
            log::Error("Mesh.CombineMeshes: part " + std::to_string(p) + " has no mesh or no such sub-mesh");
            continue;
        }
        if (mesh != previous) {
            vertexBase = static_cast<int>(out.vertices.size());
            // Taken before this mesh's bind poses are appended. After a mesh with 4 vertices and 2
            // bind poses, vertexBase is 4 and boneBase 2, so the next mesh's vertex 0 becomes 4
            // and its bone 1 becomes 3.
            const int boneBase = static_cast<int>(out.bindposes.size());
            // The inverse transpose keeps normals perpendicular under uneven scale. With x
            // doubled, normal (1,1,0) becomes (0.5,1,0), still at right angles to the moved edge
            // (2,-1,0).
            const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(part.transform)));
            for (std::size_t v = 0; v < mesh->vertices.size(); ++v) {
                out.vertices.push_back(useMatrices
                                           ? glm::vec3(part.transform * glm::vec4(mesh->vertices[v], 1.0f))
                                           : mesh->vertices[v]);
                const glm::vec3 n = v < mesh->normals.size() ? mesh->normals[v] : glm::vec3(0.0f);
                const glm::vec3 turned = useMatrices ? normalMatrix * n : n;
                // A zero normal, as padded in for a mesh without normals, stays zero, because
                // normalising it would divide by zero.
                out.normals.push_back(glm::length(turned) > 0 ? glm::normalize(turned) : turned);
                out.uv.push_back(v < mesh->uv.size() ? mesh->uv[v] : glm::vec2(0.0f));
                BoneWeight w = v < mesh->boneWeights.size() ? mesh->boneWeights[v] : BoneWeight{};
                for (int& index : w.boneIndex) {
                    index += boneBase;
                }
                out.boneWeights.push_back(w);
            }
            out.bindposes.insert(out.bindposes.end(), mesh->bindposes.begin(), mesh->bindposes.end());
            previous = mesh;
        }
        if (!mergeSubMeshes) {
            out.m_subMeshes.emplace_back();
        }
        for (int index : mesh->GetTriangles(part.subMeshIndex)) {
            out.m_subMeshes.back().push_back(index + vertexBase);
        }
    }
    if (out.m_subMeshes.empty()) {
        out.m_subMeshes.emplace_back();
    }
    vertices = std::move(out.vertices);
    normals = std::move(out.normals);
    uv = std::move(out.uv);
    boneWeights = std::move(out.boneWeights);
    bindposes = std::move(out.bindposes);
    m_subMeshes = std::move(out.m_subMeshes);
    RecalculateBounds();
}

MeshPtr fields::Traits<MeshPtr>::Read(const nlohmann::json& j, FieldReader&) {
    return j.is_null() ? nullptr : Mesh::FromJson(j);
}

} // namespace engine
