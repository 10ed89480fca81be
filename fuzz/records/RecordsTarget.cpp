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

#include <array>
#include <span>

namespace hall::fuzz {
namespace {

// One instantiation per record type; all share the plain signature that the reader table stores.
template <record::Record T>
void ReadWriteRead(std::span<const std::uint8_t> bytes) {
    // The bytes may be fewer or more than the record needs, even none. The result is therefore not
    // compared with them, only with what the record itself writes.
    const T first = record::FromBytes<T>(bytes);
    const std::vector<std::uint8_t> written = record::ToBytes(first);
    Require(written.size() == record::kSize<T>, "a record writes its size");
    // Comparing written bytes instead of records asks no equality operator of T.
    const std::vector<std::uint8_t> again = record::ToBytes(record::FromBytes<T>(written));
    Require(again == written, "a written record reads back the same");
}

using Reader = void (*)(std::span<const std::uint8_t>);

// The order of the types becomes the order of the table, so a type's position is its selector.
template <record::Record... Ts>
constexpr std::array<Reader, sizeof...(Ts)> Readers() {
    return {&ReadWriteRead<Ts>...};
}

// Inserting or moving a type changes which record an existing input reaches. The selector is one
// byte, so entries past the 256th could not be chosen.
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
    NetWorkTypes_cl::CSharpSceneMessage_st, NetWorkTypes_cl::CSharpSoundMessage_st, CommonType::tagUserScore>();

} // namespace

// The packet target calls this too, with a first byte computed from the packet's commands, so both
// callers rely on the selector coming first.
int Records(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    // With the 46 types listed, a byte of 100 gives 100 - 92 = 8, which is CMD_GF_Info.
    const std::size_t which = in.Byte() % kReaders.size();
    kReaders[which]({in.Here(), in.Left()});
    return 0;
}

} // namespace hall::fuzz
