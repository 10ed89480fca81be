#pragma once
// What NetworkManager.SetGameQuality needs of the audio manager registered as "MusicManager": found
// through the facade, so the script network library does not link the audio library.

namespace hall {

class IAudioQuality {
public:
    virtual ~IAudioQuality() = default;
    /// Sets the audio manager's gameQuality.
    virtual void SetGameQuality(int level) = 0;
};

} // namespace hall
