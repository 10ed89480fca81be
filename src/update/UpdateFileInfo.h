#pragma once
// UpdateFileInfo: the overall progress of one download pass, shared by the progress view.

namespace hall {

/// Reset by each "UpdateStart"; spans one download pass.
struct UpdateFileInfo {
    static inline int FileCount = 0;
    static inline int DownFileCount = 0;
    static inline float CurProgress = 0;
    static inline float PreProgress = 0;

    static void Reset(int fileCount) {
        FileCount = fileCount;
        DownFileCount = 0;
        CurProgress = 0;
        PreProgress = 0;
    }
    /// One file's share of the pass; 0 without files.
    static float Share() { return FileCount > 0 ? 1.0f / static_cast<float>(FileCount) : 0.0f; }
};

} // namespace hall
