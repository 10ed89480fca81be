#pragma once
// Where MusicManager reports the effective volumes (effect, music, 0) after SetValue and SetPlaySM.
// The games' observer hub implements it; a manager without a sink reports to no one.

namespace hall {

class AudioNoticeSink {
public:
    virtual ~AudioNoticeSink() = default;
    virtual void NoticeAudio(float soundVolume, float musicVolume, float third) = 0;
};

} // namespace hall
