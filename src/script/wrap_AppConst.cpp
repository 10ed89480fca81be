// Script registration of AppConst (LuaFramework.AppConst): the constants as constants, the settings
// as writable properties, the derived addresses read-only, and the address-list operations.

#include "binding/Class.h"
#include "core/AppConst.h"
#include "script/ScriptModules.h"

namespace hall {

namespace {

using B = binding::ClassBuilder<AppConst>;

// Each entry ties a script-visible name to a member of AppConst. The strings are the names scripts
// use, so changing one breaks the scripts that call it, whatever the C++ member is called.
// Functions, fields and accessors are template arguments, so a member that is removed or renamed
// in AppConst stops this table from compiling. Constant takes its value as an ordinary argument
// instead. Property with one argument names the member itself; Version and UpdateDirectory pass a
// getter and a setter, so a script's assignment goes through SetVersion or SetUpdateDirectory. A
// new AppConst member stays unknown to scripts until it gets a line here.
const binding::Member kMembers[] = {
    B::Constructor<>(),
    B::Static<&AppConst::InitProductParams>("InitProductParams"),
    B::Static<&AppConst::SwitchResourceURL>("SwitchResourceURL"),
    B::Static<&AppConst::SwitchResourceDownURL>("SwitchResourceDownURL"),
    B::Static<&AppConst::GetResourceDownURL>("GetResourceDownURL"),
    B::Static<&AppConst::GetResourceURLOver>("GetResourceURLOver"),

    B::Constant("DebugMode", AppConst::DebugMode),
    B::Constant("ExampleMode", AppConst::ExampleMode),
    B::Constant("LuaByteMode", AppConst::LuaByteMode),
    B::Constant("LuaBundleMode", AppConst::LuaBundleMode),
    B::Constant("TimerInterval", AppConst::TimerInterval),
    B::Constant("GameFrameRate", AppConst::GameFrameRate),
    B::Constant("UsePbc", AppConst::UsePbc),
    B::Constant("UseLpeg", AppConst::UseLpeg),
    B::Constant("UsePbLua", AppConst::UsePbLua),
    B::Constant("UseCJson", AppConst::UseCJson),
    B::Constant("UseSproto", AppConst::UseSproto),
    B::Constant("UseLuaSocket", AppConst::UseLuaSocket),
    B::Constant("LuaEncode", AppConst::LuaEncode),

    B::Property<&AppConst::resPathEncipherment>("resPathEncipherment"),
    B::Property<&AppConst::m_key>("m_key"),
    B::Property<&AppConst::UseApplicationPause>("UseApplicationPause"),
    B::Property<&AppConst::UseSocketTimeoutDetect>("UseSocketTimeoutDetect"),
    B::Property<&AppConst::UseDependence>("UseDependence"),
    B::Property<&AppConst::UpdateMode>("UpdateMode"),
    B::Property<&AppConst::AppName>("AppName"),
    B::ReadOnly<&AppConst::LuaTempDir>("LuaTempDir"),
    B::ReadOnly<&AppConst::ExtName>("ExtName"),
    B::ReadOnly<&AppConst::AssetDir>("AssetDir"),
    B::Property<&AppConst::UserId>("UserId"),
    B::Property<&AppConst::SocketPort>("SocketPort"),
    B::Property<&AppConst::SocketAddress>("SocketAddress"),
    B::Property<&AppConst::Port>("Port"),
    B::Property<&AppConst::Ip>("Ip"),
    B::Property<&AppConst::isDelovep>("isDelovep"),
    B::Property<&AppConst::isShowLog>("isShowLog"),
    B::Property<&AppConst::isSaveLog>("isSaveLog"),
    B::Property<&AppConst::FramworkVersion>("FramworkVersion"),
    B::Property<&AppConst::CheckWebUrl>("CheckWebUrl"),
    B::Property<&AppConst::m_kUpdateURL_list>("m_kUpdateURL_list"),
    B::Property<&AppConst::UpdateURLReqCount>("UpdateURLReqCount"),
    B::Property<&AppConst::_urllist>("_urllist"),
    B::Property<&AppConst::portlist>("portlist"),
    B::Property<&AppConst::m_TrueWebUrl_current>("m_TrueWebUrl_current"),
    B::Property<&AppConst::RelDownURLReqCount>("RelDownURLReqCount"),
    B::Property<&AppConst::ProductID>("ProductID"),
    B::Property<&AppConst::AppBundleID>("AppBundleID"),
    B::Property<&AppConst::Ushare_SocialKey>("Ushare_SocialKey"),
    B::Property<&AppConst::Ushare_WeChatAppID>("Ushare_WeChatAppID"),
    B::Property<&AppConst::Ushare_WeChatAppSecret>("Ushare_WeChatAppSecret"),
    B::Property<&AppConst::OutLogPath>("OutLogPath"),
    B::Property<&AppConst::AccountLogPath>("AccountLogPath"),
    B::Property<&AppConst::down_extract_file>("down_extract_file"),
    B::Property<&AppConst::down_file>("down_file"),
    B::Property<&AppConst::down_percent>("down_percent"),
    B::Property<&AppConst::IsInHotupdateState>("IsInHotupdateState"),
    B::ReadOnly<&AppConst::AppPrefix>("AppPrefix"),
    B::Property<&AppConst::Version, &AppConst::SetVersion>("Version"),
    B::ReadOnly<&AppConst::m_kUrlConfigInServer>("m_kUrlConfigInServer"),
    B::ReadOnly<&AppConst::m_kProductConfigInServer>("m_kProductConfigInServer"),
    B::ReadOnly<&AppConst::m_kportConfigInServer>("m_kportConfigInServer"),
    B::Property<&AppConst::UpdateDirectory, &AppConst::SetUpdateDirectory>("UpdateDirectory"),
    B::ReadOnly<&AppConst::NormalWebUrl>("NormalWebUrl"),
    B::ReadOnly<&AppConst::StandbyWebUrl>("StandbyWebUrl"),
    B::ReadOnly<&AppConst::WebUrl>("WebUrl"),
    B::ReadOnly<&AppConst::WebUrlRoot>("WebUrlRoot"),
    B::ReadOnly<&AppConst::TrueWebUrl>("TrueWebUrl"),
    B::ReadOnly<&AppConst::m_kProductResRootUrl>("m_kProductResRootUrl"),
    B::ReadOnly<&AppConst::m_kDownLoadUrl>("m_kDownLoadUrl"),
    B::ReadOnly<&AppConst::FrameworkRoot>("FrameworkRoot"),
};

} // namespace

// Describes the class to the given script state under the module name LuaFramework and the class
// name AppConst, which together form the path scripts use. The table has static storage, so it
// outlives this call and can serve more than one state. The members registered here are static
// ones of AppConst, so a value set by a script is the same one that the C++ code reads: assigning
// UserId, for example, also changes the names that UtilPrefs::GetKey builds.
void OpenAppConst(binding::State& state) {
    state.Register(B::Describe("LuaFramework", "AppConst", kMembers));
}

} // namespace hall
