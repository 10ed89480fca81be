#pragma once
// Asynchronous asset work that completes over frames. Pure data decoding runs on a small pool of
// background threads; results are handed back only on the main thread, by Poll(). Nothing here touches
// scripts or the scene.

#include "engine/AsyncOperation.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace engine {

/// Where background decoding runs. `NextPoll` runs it inside the first Poll() on the calling thread,
/// so tests can count frames exactly.
enum class AssetDecodeMode { Background, NextPoll };

void SetAssetDecodeMode(AssetDecodeMode mode);
AssetDecodeMode GetAssetDecodeMode();

/// Runs `job` on a background decode thread (thread-safe).
void RunAssetJob(std::function<void()> job);

/// An asset operation in flight: call Poll() once a frame on the main thread until IsDone(); a routine
/// may `co_await` it instead (the wait polls). Failed operations have Error() set and Progress() 1.
class AssetOperation : public AsyncOperation {
public:
    AssetOperation(const AssetOperation&) = delete;
    AssetOperation& operator=(const AssetOperation&) = delete;

    /// Takes over the background result when it is ready and updates Progress(). Main thread only.
    void Poll();
    /// Blocks until the background work has finished, then polls (for tools and tests, never the frame loop).
    void Wait();

    /// Shared between the operation and its background job, so either may go first.
    struct Shared {
        std::mutex mutex;
        std::condition_variable finishedSignal;
        bool finished = false;
        std::atomic<float> progress{0.0f};
    };

protected:
    AssetOperation();
    /// Starts `work`, which must only touch data it owns and `shared`. Call once, from the derived
    /// constructor or right after construction.
    void Start(std::function<void(Shared&)> work);
    /// Marks the operation done at once (nothing to wait for); a non-empty error marks it failed.
    void CompleteNow(std::string error = {});
    /// Main thread: move the job's result into the public fields; return the error text (empty = ok).
    virtual std::string TakeResult() = 0;

private:
    std::shared_ptr<Shared> m_shared;
    std::function<void(Shared&)> m_deferredWork;
};

/// Waiting for an asset operation in a routine polls it once per frame.
WaitUntil operator co_await(std::shared_ptr<AssetOperation> op);

} // namespace engine
