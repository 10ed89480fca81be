/*
 * Keeps render targets as a size plus an optional byte store, and recycles temporary ones through
 * a process-wide pool. GetTemporary and ReleaseTemporary forward to that pool, which searches its
 * entries under a mutex. A released entry stays listed with count 0, which is what makes it
 * reusable, until Trim or Clear takes it out. The mutex guards the entry list and the counts, not
 * the size or pixels of a texture already handed out.
 */
#include "engine/graphics/RenderTexture.h"

#include "engine/Log.h"

#include <algorithm>

namespace engine {

namespace {
constexpr int kMaxSide = 16384;
// Forces a side into 1 to 16384: 0 becomes 1 and 20000 becomes 16384. The pool clamps requests the
// same way, or they would not match the clamped sizes of stored textures.
int Side(int v) {
    return std::clamp(v, 1, kMaxSide);
}
} // namespace

RenderTexture::RenderTexture(int width, int height, int depth)
    : m_width(Side(width)), m_height(Side(height)), m_depth(depth < 0 ? 0 : depth) {
    SetName("RenderTexture");
}

void RenderTexture::Resize(int width, int height) {
    width = Side(width);
    height = Side(height);
    if (width == m_width && height == m_height) {
        return;
    }
    // Dropping the store before the size changes keeps the pixel count from disagreeing with the
    // sides. An unchanged size has returned above and keeps its pixels.
    Release();
    m_width = width;
    m_height = height;
}

void RenderTexture::SetWidth(int width) {
    Resize(width, m_height);
}
void RenderTexture::SetHeight(int height) {
    Resize(m_width, height);
}

bool RenderTexture::Create() {
    if (!m_created) {
        // Four bytes per pixel, so 256 x 128 takes 131072 bytes. A repeated call skips this and
        // leaves the drawn content alone.
        m_pixels.assign(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height) * 4, 0);
        m_created = true;
    }
    return m_created;
}

void RenderTexture::Release() {
    m_created = false;
    // Swapping with an empty vector gives the memory back, whereas clear() would keep the
    // capacity.
    std::vector<std::uint8_t>().swap(m_pixels);
}

std::shared_ptr<RenderTexture> RenderTexture::GetTemporary(int width, int height, int depth) {
    return RenderTexturePool::Instance().Get(width, height, depth);
}

void RenderTexture::ReleaseTemporary(const std::shared_ptr<RenderTexture>& texture) {
    RenderTexturePool::Instance().Release(texture);
}

RenderTexturePool& RenderTexturePool::Instance() {
    static RenderTexturePool pool;
    return pool;
}

std::shared_ptr<RenderTexture> RenderTexturePool::Get(int width, int height, int depth) {
    width = Side(width);
    height = Side(height);
    depth = depth < 0 ? 0 : depth;
    std::lock_guard lock(m_mutex);
    for (Entry& e : m_entries) {
        // Compares the present size, so a target resized by its user is found under the new one.
        if (e.references == 0 && e.texture->Width() == width && e.texture->Height() == height &&
            e.texture->Depth() == depth) {
            e.references = 1;
            return e.texture;
        }
    }
    auto texture = std::make_shared<RenderTexture>(width, height, depth);
    // The number is the current entry count, so a name can come up again after Trim has shortened
    // the list.
    texture->SetName("TempBuffer " + std::to_string(m_entries.size()) + " " + std::to_string(width) + "x" +
                     std::to_string(height));
    m_entries.push_back({texture, 1});
    return texture;
}

bool RenderTexturePool::AddReference(const std::shared_ptr<RenderTexture>& texture) {
    std::lock_guard lock(m_mutex);
    for (Entry& e : m_entries) {
        if (e.texture == texture && e.references > 0) {
            ++e.references;
            return true;
        }
    }
    return false;
}

bool RenderTexturePool::Release(const std::shared_ptr<RenderTexture>& texture) {
    if (!texture) {
        return false;
    }
    {
        std::lock_guard lock(m_mutex);
        for (Entry& e : m_entries) {
            if (e.texture == texture && e.references > 0) {
                --e.references;
                return true;
            }
        }
    }
    // The inner scope has ended, so the pool is not locked while logging.
    log::Warning("RenderTexture.ReleaseTemporary: \"" + texture->Name() + "\" is not a temporary in use");
    return false;
}

int RenderTexturePool::References(const std::shared_ptr<RenderTexture>& texture) const {
    std::lock_guard lock(m_mutex);
    for (const Entry& e : m_entries) {
        if (e.texture == texture) {
            return e.references;
        }
    }
    return 0;
}

std::size_t RenderTexturePool::InUse() const {
    std::lock_guard lock(m_mutex);
    return static_cast<std::size_t>(
        std::count_if(m_entries.begin(), m_entries.end(), [](const Entry& e) { return e.references > 0; }));
}

std::size_t RenderTexturePool::FreeCount() const {
    std::lock_guard lock(m_mutex);
    return static_cast<std::size_t>(
        std::count_if(m_entries.begin(), m_entries.end(), [](const Entry& e) { return e.references == 0; }));
}

void RenderTexturePool::Trim() {
    std::vector<std::shared_ptr<RenderTexture>> dropped; // freed outside the lock
    {
        std::lock_guard lock(m_mutex);
        for (Entry& e : m_entries) {
            if (e.references == 0) {
                // The move leaves a null pointer in the entry, which is the mark the erase below
                // looks for.
                dropped.push_back(std::move(e.texture));
            }
        }
        std::erase_if(m_entries, [](const Entry& e) { return !e.texture; });
    }
    // Frees the pixels even if someone outside the pool still holds the pointer.
    for (auto& t : dropped) {
        t->Release();
    }
}

void RenderTexturePool::Clear() {
    // Destroyed on return, after the lock is gone. Release is not called here, so a texture still
    // held elsewhere keeps its pixels.
    std::vector<Entry> old;
    {
        std::lock_guard lock(m_mutex);
        old.swap(m_entries);
    }
}

} // namespace engine
