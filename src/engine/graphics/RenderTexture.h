#pragma once
// Render targets as data: size, depth-buffer bits, filtering and, once created, an RGBA pixel store
// that a renderer may draw into. Temporary targets come from a pool and carry reference counts: a
// target returns to the pool when its last reference is released, and a later request of the same
// size and depth takes it again.

#include "engine/Object.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace engine {

enum class FilterMode { Point = 0, Bilinear = 1, Trilinear = 2 };

class RenderTexture : public Object {
public:
    /// Sides below 1 are taken as 1.
    RenderTexture(int width, int height, int depth = 0);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Depth() const { return m_depth; }
    /// Changing the size of a created target releases it first (Create makes it again).
    void SetWidth(int width);
    void SetHeight(int height);
    void SetDepth(int depth) { m_depth = depth < 0 ? 0 : depth; }
    FilterMode GetFilterMode() const { return m_filterMode; }
    void SetFilterMode(FilterMode mode) { m_filterMode = mode; }

    /// Allocates the pixel store (transparent black); true when it exists afterwards.
    bool Create();
    bool IsCreated() const { return m_created; }
    void Release();
    std::vector<std::uint8_t>& Pixels() { return m_pixels; }
    const std::vector<std::uint8_t>& Pixels() const { return m_pixels; }

    /// A pooled target of that size and depth with one reference (see RenderTexturePool).
    static std::shared_ptr<RenderTexture> GetTemporary(int width, int height, int depth = 0);
    /// Drops one reference of a pooled target.
    static void ReleaseTemporary(const std::shared_ptr<RenderTexture>& texture);

private:
    void Resize(int width, int height);

    int m_width;
    int m_height;
    int m_depth;
    FilterMode m_filterMode = FilterMode::Bilinear;
    bool m_created = false;
    std::vector<std::uint8_t> m_pixels;
};

/// The process's pool of temporary targets. Thread-safe.
class RenderTexturePool {
public:
    static RenderTexturePool& Instance();

    /// A free pooled target of that size and depth (its content kept), else a new one; its count is 1.
    std::shared_ptr<RenderTexture> Get(int width, int height, int depth);
    /// One more reference to a pooled target (a second user); false when it is not pooled or free.
    bool AddReference(const std::shared_ptr<RenderTexture>& texture);
    /// One reference fewer; at 0 the target is free for the next request. False (warning) when the
    /// target is not pooled or already free.
    bool Release(const std::shared_ptr<RenderTexture>& texture);
    /// The reference count of a pooled target (0 when free or not pooled).
    int References(const std::shared_ptr<RenderTexture>& texture) const;

    std::size_t InUse() const;
    std::size_t FreeCount() const;
    /// Drops the free targets (their memory is released).
    void Trim();
    /// Forgets every target (tests).
    void Clear();

private:
    struct Entry {
        std::shared_ptr<RenderTexture> texture;
        int references = 0;
    };
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

} // namespace engine
