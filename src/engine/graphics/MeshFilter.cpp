/*
 * Clones sharedMesh when it isn't the filter's own, then stores the clone back for reuse.
 */
#include "engine/graphics/MeshFilter.h"

namespace engine {

MeshPtr MeshFilter::mesh() {
    if (!sharedMesh || sharedMesh != m_own) {
        sharedMesh = sharedMesh ? std::make_shared<Mesh>(*sharedMesh) : std::make_shared<Mesh>();
        m_own = sharedMesh;
    }
    return sharedMesh;
}

} // namespace engine
