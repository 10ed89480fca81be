// NetworkManager.SetGameQuality reaches the registered music manager's gameQuality.

#include "AudioFixture.h"
#include "audio/MusicManager.h"
#include "engine/Application.h"
#include "scriptnet/NetworkManager.h"

namespace {

class GameQualityTest : public audiotest::AudioFixture {};

TEST_F(GameQualityTest, SetGameQualitySetsTheEngineLevelAndTheMusicManager) {
    // The manager has to be registered first, since SetGameQuality is given no manager to write
    // to.
    Manager();
    auto* net = m_host->AddComponent<hall::NetworkManager>();
    // Levels 0 and 3 both differ from gameQuality's starting value of 2, so neither check can pass
    // without a write.
    net->SetGameQuality(0);
    EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 0);
    EXPECT_EQ(hall::MusicManager::GetgameQuality(), 0.0f);
    net->SetGameQuality(3);
    EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 3);
    EXPECT_EQ(hall::MusicManager::GetgameQuality(), 3.0f);
}

} // namespace
