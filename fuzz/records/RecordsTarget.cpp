// Input: a selector byte naming a record, then the bytes it is read from. A record read from any bytes
// writes bytes of its size that read back to the same record (what a reader keeps is stable).

#include "FuzzTargets.h"
#include "protocol/CMD_Game.h"
#include "protocol/CMD_Gateway.h"
#include "protocol/CMD_Plaza.h"
#include "protocol/GlobalDef.h"
#include "protocol/NetWorkTypes_cl.h"
#include "protocol/RecordLayout.h"
#include "protocol/TagUserScore.h"
#include "protocol/games/CMD_BlackJack.h"
#include "protocol/games/CMD_DouDiZhu.h"
#include "protocol/games/CMD_Fish.h"
#include "protocol/games/CMD_ShowHand.h"
#include "protocol/games/CMD_Shuihuzhuan.h"

#include <array>
#include <span>

namespace hall::fuzz {
namespace {

template <record::Record T>
void ReadWriteRead(std::span<const std::uint8_t> bytes) {
    const T first = record::FromBytes<T>(bytes);
    const std::vector<std::uint8_t> written = record::ToBytes(first);
    Require(written.size() == record::kSize<T>, "a record writes its size");
    const std::vector<std::uint8_t> again = record::ToBytes(record::FromBytes<T>(written));
    Require(again == written, "a written record reads back the same");
}

using Reader = void (*)(std::span<const std::uint8_t>);

// The game bodies whose readers check counts and runs a server sends.
void GameReaders(std::span<const std::uint8_t> bytes) {
    const auto bid = CMD_DouDiZhu::CMD_S_LandScore::Read(bytes);
    Require(bid.cbCardData.size() + bid.cbBackCard.size() <= bytes.size(),
            "a bid's runs stay inside the body");
    Require(CMD_DouDiZhu::CMD_S_LandScore::Read(bid.GetBytes()) == bid, "a bid reads back the same");
    Require(CMD_Fish::CMD_S_FishTrace::Read(bytes).Points().size() <= 5, "a trace has at most five points");
    Require(CMD_Fish::CMD_S_SwitchScene::Read(bytes).FishCount() <= 300, "a scene has at most 300 fish");
    Require(CMD_Fish::CMD_S_CatchSweepFishResult::Read(bytes).catch_fish_count == 0,
            "the sweep count stays 0");
    const auto sweep = CMD_Fish::CMD_C_CatchSweepFish::Read(bytes);
    Require(sweep.GetBytes().size() == CMD_Fish::CMD_C_CatchSweepFish::kSize,
            "a sweep catch writes 1212 bytes");
    const auto scene = CMD_Shuihuzhuan::CMD_SC_GAME_SCENE::Read(bytes);
    for (std::uint8_t symbol : scene.byImg)
        (void)CMD_Shuihuzhuan::ImgText(symbol);
    (void)CMD_Shuihuzhuan::MaryImg(scene.byStopIndex);
}

template <record::Record... Ts>
constexpr std::array<Reader, sizeof...(Ts)> Readers() {
    return {&ReadWriteRead<Ts>...};
}

constexpr auto kReaders = Readers<
    CMD_Game::CMD_3D_SC_UserNewHand, CMD_Game::CMD_3D_CS_UserNewHand_Finish, CMD_Game::CMD_GR_LogonSuccess,
    CMD_Game::CMD_GR_LogonError, CMD_Game::CMD_GR_UserStatus, CMD_Game::CMD_GR_SitFailed,
    CMD_Game::CMD_GR_ServerInfo, CMD_Game::CMD_GF_Option, CMD_Game::CMD_GF_Info, CMD_Game::CMD_GR_Message,
    CMD_Game::CMD_GR_UserScore, CMD_Gateway::CMD_SC_LoginServerInfo, CMD_Plaza::CMD_3D_CS_Version,
    CMD_Plaza::CMD_3D_SC_Version, CMD_Plaza::CMD_3D_CS_Code, CMD_Plaza::CMD_3D_SC_Code,
    CMD_Plaza::CMD_3D_CS_Register, CMD_Plaza::CMD_3D_CS_Login, CMD_Plaza::CMD_3D_SC_System_Info,
    CMD_Plaza::CMD_3D_SC_GameRoom, CMD_Plaza::CMD_3D_SC_LoginSuccess, CMD_Plaza::SYSTEMTIME,
    CMD_Plaza::DB_3D_SC_User_Prop, CMD_Plaza::CMD_3D_CS_ChangePassword, CMD_Plaza::CMD_3D_CS_ChangeNickName,
    CMD_Plaza::CMD_3D_CS_ChangeAccount, CMD_Plaza::CMD_3D_CS_GoldToPrize, CMD_Plaza::CMD_3D_CS_PresentGold,
    CMD_Plaza::CMD_3D_SC_SelectGoods, CMD_Plaza::CMD_3D_CS_ExchangeGoods_Normal,
    CMD_Plaza::CMD_3D_CS_ExchangeGoods_RechargeCard, GlobalDef::tagDataDescribe, GlobalDef::tagUserInfoHead,
    NetWorkTypes_cl::NetWorkBytesHeader_st, NetWorkTypes_cl::NetWorkDllMessage_st,
    NetWorkTypes_cl::frameMessageTypeId, NetWorkTypes_cl::CSharpUserData_st,
    NetWorkTypes_cl::CSharpUserChatMessage_st, NetWorkTypes_cl::CSharpSystemMessage_st,
    NetWorkTypes_cl::CSharpBugleMessage_st, NetWorkTypes_cl::CSharpLookonChanged_st,
    NetWorkTypes_cl::CSharpUserEnter_st, NetWorkTypes_cl::CSharpPresend_st,
    NetWorkTypes_cl::CSharpSceneMessage_st, NetWorkTypes_cl::CSharpSoundMessage_st, CommonType::tagUserScore,
    // The games' bodies, after the hall's so the seed corpus keeps its selectors.
    CMD_BlackJack::CMD_SC_PLAYER_NORMAL_OPERATE, CMD_BlackJack::CMD_SC_CHIP_LIST,
    CMD_BlackJack::CMD_SC_DEAL_POKER, CMD_BlackJack::CMD_SC_GAME_END, CMD_BlackJack::CMD_SC_GAME_FREE,
    CMD_DouDiZhu::CMD_S_StatusFree, CMD_DouDiZhu::CMD_S_StatusScore, CMD_DouDiZhu::CMD_S_StatusPlay,
    CMD_DouDiZhu::CMD_S_SendAllCard, CMD_DouDiZhu::CMD_S_GameEnd, CMD_DouDiZhu::CMD_S_OutCard,
    CMD_ShowHand::tagCMD_S_OpenCard, CMD_ShowHand::tagCMD_S_EndScore, CMD_ShowHand::tagGameStatusFree,
    CMD_ShowHand::tagGameStatusPlaying, CMD_ShowHand::tagGameStatusOpenCard, CMD_Fish::CMD_S_UserFire,
    CMD_Fish::CMD_S_CatchFish, CMD_Fish::CMD_S_GameStatus, CMD_Fish::CMD_S_GameConfig,
    CMD_Fish::CMD_S_FishTrace, CMD_Fish::CMD_S_CatchSweepFishResult, CMD_Fish::CMD_S_SwitchScene,
    CMD_Shuihuzhuan::CMD_SC_GAME_SCENE, CMD_Shuihuzhuan::CMD_SC_MAIN_RESULT,
    CMD_Shuihuzhuan::CMD_SC_MARY_RESULT, CMD_Shuihuzhuan::CMD_SC_BIG_OR_SMA_RESULT>();

} // namespace

int Records(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const std::size_t which = in.Byte() % (kReaders.size() + 1);
    if (which == kReaders.size())
        GameReaders({in.Here(), in.Left()});
    else
        kReaders[which]({in.Here(), in.Left()});
    return 0;
}

} // namespace hall::fuzz
