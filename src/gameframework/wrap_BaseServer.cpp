// Script registration of the observer hub and of BaseServer (GameFramework.InfoType, .SubjectBase,
// .BaseServer). A refused observer or a call without one raises a script error naming the member.

#include "binding/Class.h"
#include "gameframework/BaseServer.h"
#include "gameframework/GameFrameworkScript.h"
#include "protocol/GameObservers.h"

#include <any>

namespace hall {

namespace {

using SubjectB = binding::ClassBuilder<SubjectBase>;
using ServerB = binding::ClassBuilder<BaseServer>;

// The hub is a single object that C++ keeps behind instance(); scripts get its address, and the
// class is described as Borrowed below to match.
SubjectBase* SubjectInstance() {
    return &SubjectBase::instance();
}
bool CheckGameObj(const SubjectBase& self) {
    return self.CheckGameObj();
}
engine::Object* Obsever(const SubjectBase& self) {
    return self.obsever();
}
void Register(SubjectBase& self, engine::Object* obj) {
    self.Register(obj);
}
// Whatever the script passes as the observer, the hub is handed nullptr. The parameter exists so
// that the call can be written in the same form as Register.
void UnRegister(SubjectBase& self, binding::Value /*obj*/) {
    self.UnRegister(nullptr);
}
// Scripts pass the kind as its number (or its InfoType name); the event data reaches a script-bound
// observer unchanged.
void NoticeData(SubjectBase& self, binding::Value e, int infoType) {
    // Nil becomes an empty std::any, and LuaGameObserver::ToScript turns that back into nil.
    // Anything else travels as a binding::Value inside the any, so a C++ observer that wants the
    // data has to any_cast to binding::Value, not to a record type.
    self.Notice(e.IsNil() ? std::any() : std::any(std::move(e)), static_cast<InfoType>(infoType));
}
// Here the kind comes first, while NoticeData takes it last. A script writes hub:Notice(data,
// kind) for the one and hub:Notice(kind, v1, v2, v3) for the other.
void NoticeValues(SubjectBase& self, int infoType, float v1, float v2, float v3) {
    self.Notice(static_cast<InfoType>(infoType), v1, v2, v3);
}

// Notice is listed twice on purpose: the two entries are overloads under one script name, one with
// two arguments and one with four. There is no Constructor entry, so scripts reach the hub through
// the instance property.
const binding::Member kSubjectMembers[] = {
    SubjectB::Property<&SubjectInstance>("instance"), SubjectB::ReadOnly<&CheckGameObj>("CheckGameObj"),
    SubjectB::ReadOnly<&Obsever>("obsever"),          SubjectB::Method<&Register>("Register"),
    SubjectB::Method<&UnRegister>("UnRegister"),      SubjectB::Method<&NoticeData>("Notice"),
    SubjectB::Method<&NoticeValues>("Notice"),
};

BaseServer* ServerInstance() {
    return &BaseServer::instance();
}
engine::Object* ServerObject() {
    return BaseServer::_object();
}
bool SitAuto(BaseServer& self) {
    return self.SitAuto();
}
bool ClitReady(BaseServer& self) {
    return self.ClitReady();
}

// The constructor takes the observer object, which is what BaseServer.New(observer) calls. The
// instance and _object entries go through functions without a self parameter, so they describe the
// class and not one particular server.
const binding::Member kServerMembers[] = {
    ServerB::Constructor<engine::Object*>(),
    ServerB::Property<&ServerInstance>("instance"),
    ServerB::ReadOnly<&ServerObject>("_object"),
    ServerB::Property<&BaseServer::idx>("idx"),
    ServerB::Method<&BaseServer::UnRegister>("UnRegister"),
    ServerB::Method<&SitAuto>("SitAuto"),
    ServerB::Method<&ClitReady>("ClitReady"),
    ServerB::Method<&BaseServer::Logon>("Logon"),
    ServerB::Method<&BaseServer::SendUserReady>("SendUserReady"),
    ServerB::Method<&BaseServer::SendQuit>("SendQuit"),
    ServerB::Static<&BaseServer::GetMd5String>("GetMd5String"),
};

} // namespace

// The strings are the names scripts use and are independent of the C++ spelling, so renaming an
// enumerator must leave its string alone. A new InfoType value needs its own pair here, or scripts
// can only pass it as a number.
void OpenBaseServer(binding::State& state) {
    binding::RegisterEnum<InfoType>(state, "GameFramework", "InfoType",
                                    {{"LoginInfo", InfoType::LoginInfo},
                                     {"UserInfo", InfoType::UserInfo},
                                     {"SystemInfo", InfoType::SystemInfo},
                                     {"ScenInfo", InfoType::ScenInfo},
                                     {"GameInfo", InfoType::GameInfo},
                                     {"FrameInfo", InfoType::FrameInfo},
                                     {"GameLogonSuccess", InfoType::GameLogonSuccess},
                                     {"GameLogonError", InfoType::GameLogonError},
                                     {"GameLogonOver", InfoType::GameLogonOver},
                                     {"OnGameQuit", InfoType::OnGameQuit},
                                     {"OnUserEnter", InfoType::OnUserEnter},
                                     {"OnUserLeave", InfoType::OnUserLeave},
                                     {"OnUserStatus", InfoType::OnUserStatus},
                                     {"OnSitFailed", InfoType::OnSitFailed},
                                     {"OnSitSuccess", InfoType::OnSitSuccess},
                                     {"OnUserScore", InfoType::OnUserScore},
                                     {"OnSetAudio", InfoType::OnSetAudio}});
    // Borrowed tells the binding that the script side does not own the object. The hub belongs to
    // SubjectBase::instance(), so collecting its script handle must not destroy it.
    state.Register(
        SubjectB::Describe("GameFramework", "SubjectBase", kSubjectMembers, binding::Ownership::Borrowed));
    state.Register(ServerB::Describe("GameFramework", "BaseServer", kServerMembers));
}

} // namespace hall
