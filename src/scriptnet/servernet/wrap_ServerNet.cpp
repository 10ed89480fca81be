// Script registration of ServerNet (global module): the connection manager's public operations.
// They act on the process-wide manager and on its live component, so scripts call them on the class:
// ServerNet.SendMessg(main, sub, bytes or buffer, idx).

#include "binding/Binding.h"
#include "binding/Class.h"
#include "engine/Log.h"
#include "gamenet/ByteBuffer.h"
#include "gamenet/ServerNet.h"
#include "gamenet/ServerNetShared.h"
#include "scriptnet/servernet/ServerNetScript.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace hall {

namespace {

using B = binding::ClassBuilder<ServerNet>;
using Bytes = std::vector<std::uint8_t>;

ServerNetShared& Net() {
    return *ServerNetShared::Process();
}

// iStartIndex and iLen are accepted and not used, as in the manager's own SendMessg.
bool SendBytes(std::uint16_t main, std::uint16_t sub, const Bytes& data, int idx, std::optional<int> start,
               std::optional<int> length) {
    return Net().SendMessg(main, sub, std::span<const std::uint8_t>(data), idx, start.value_or(-1),
                           length.value_or(0));
}

/// A write-mode buffer sends what was written; nil sends an empty body; a read-mode buffer is an error.
bool SendBuffer(std::uint16_t main, std::uint16_t sub, std::shared_ptr<ByteBuffer> buffer, int idx,
                std::optional<int> start, std::optional<int> length) {
    std::span<const std::uint8_t> body;
    if (buffer) {
        body = buffer->WrittenBytes();
    }
    return Net().SendMessg(main, sub, body, idx, start.value_or(-1), length.value_or(0));
}

void SetServerIp(const std::string& ip, int prot, int idx) {
    Net().SetServerIp(ip, prot, idx);
}
bool SocketState(int idx) {
    return Net().SocketState(idx);
}
void Disconnect(int socketIdx) {
    if (Net().HasCloseSubscribers()) {
        Net().RaiseClose(socketIdx);
    }
}
void DisconnectAll() {
    Net().DisconnectAll();
}
/// The timers live on the component; without one there is nothing to reset.
void ResetTime() {
    if (ServerNet* live = ServerNet::instance()) {
        live->ResetTime();
    }
}
void OnException() {
    Net().OnException();
}
std::string GetExceptionInfoCode() {
    return Net().ExceptionInfoCode();
}
void SetExceptionInfoCode(std::string code) {
    Net().SetExceptionInfoCode(std::move(code));
}
bool GetMessageOne() {
    return Net().MessageOne();
}
ServerNet* GetInstance() {
    return ServerNet::instance();
}

/// A script function as a message filter, called with (m, s, data as a byte string). A script error
/// is thrown to SendMsg2Filters, which logs it and calls the other filters.
void PushMsgFilter(const std::string& name, binding::FunctionRef callback) {
    if (callback.Empty()) {
        throw std::invalid_argument("PushMsgFilter: a function expected for \"" + name + "\"");
    }
    Net().PushMsgFilter(name, [callback = std::move(callback)](int m, int s, const Bytes& data) {
        callback.CallIfLive(m, s, data);
    });
}
void UninstallMsgFilter(const std::string& name) {
    Net().UninstallMsgFilter(name);
}
void SendMsg2Filters(int m, int s, std::optional<Bytes> data) {
    Net().SendMsg2Filters(m, s, data ? *data : Bytes{});
}

double PlazaTimer(const ServerNet& self) {
    return self.plazaTimer();
}
double GameTimer(const ServerNet& self) {
    return self.gameTimer();
}
bool NetState(const ServerNet& self) {
    return self.state();
}

const binding::Member kMembers[] = {
    B::Static<&SendBytes>("SendMessg"),
    B::Static<&SendBuffer>("SendMessg"),
    B::Static<&SetServerIp>("SetServerIp"),
    B::Static<&SocketState>("SocketState"),
    B::Static<&Disconnect>("Disconnect"),
    B::Static<&DisconnectAll>("DisconnectAll"),
    B::Static<&ResetTime>("ResetTime"),
    B::Static<&OnException>("OnException"),
    B::Static<&PushMsgFilter>("PushMsgFilter"),
    B::Static<&UninstallMsgFilter>("UninstallMsgFilter"),
    B::Static<&SendMsg2Filters>("SendMsg2Filters"),
    B::Property<&GetExceptionInfoCode, &SetExceptionInfoCode>("ExceptionInfoCode"),
    B::ReadOnly<&GetMessageOne>("MessageOne"),
    B::ReadOnly<&GetInstance>("instance"),
    B::ReadOnly<&PlazaTimer>("plazaTimer"),
    B::ReadOnly<&GameTimer>("gameTimer"),
    B::ReadOnly<&NetState>("state"),
};

} // namespace

void OpenServerNet(binding::State& state) {
    state.Register(B::Describe("", "ServerNet", kMembers));
}

} // namespace hall
