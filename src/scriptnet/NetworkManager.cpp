/*
 * Ties socket clients, looked up by socket id, to the script side. Outgoing packages are encoded
 * with their client's own cipher and written to it; incoming events wait in a shared queue until
 * Update drains them to the facade as DISPATCH_MESSAGE commands. The cipher profile and address
 * router are shared by all managers and guarded by one mutex, while the client table and the
 * socket service belong to a manager. Shutdown ends all of this once, whether OnDestroy or the
 * destructor gets there first.
 */
#include "scriptnet/NetworkManager.h"

#include "binding/ScriptGuard.h"
#include "core/HostSettings.h"
#include "core/NotiConst.h"
#include "engine/Log.h"
#include "gamenet/CipherProfile.h"
#include "gamenet/Encrypt.h"
#include "gamenet/PacketCodec.h"
#include "script/ScriptCall.h"
#include "scriptnet/SocketClientTable.h"
#include "scriptnet/SocketEvents.h"
#include "scriptnet/SocketService.h"

#include <mutex>

namespace hall {

namespace {

struct SharedSettings {
    std::mutex lock;
    std::shared_ptr<const CipherProfile> profile;
    AddressRouter router;
};

// Built on first use, so a profile or router can be set before any manager exists.
SharedSettings& Settings() {
    static SharedSettings settings;
    return settings;
}

} // namespace

NetworkManager::NetworkManager() : m_clients(std::make_shared<SocketClientTable>()) {}

NetworkManager::~NetworkManager() {
    Shutdown();
}

void NetworkManager::Awake() {
    s_instance = engine::Handle<NetworkManager>(this);
}

void NetworkManager::Update() {
    DispatchEvents();
}

void NetworkManager::OnDestroy() {
    Shutdown();
    engine::log::Info("~NetworkManager was destroy");
    // Another manager may have taken over the instance in its Awake; that one must stay
    // registered.
    if (s_instance.Get() == this)
        s_instance.Reset();
}

void NetworkManager::Shutdown() {
    if (m_shutDown)
        return;
    // Set before anything is closed, so a second call does nothing and getSocketClient refuses to
    // create a client during the teardown. The clients are closed before the service is stopped,
    // and the queue is cleared last so that events raised by the closing go too.
    m_shutDown = true;
    StopTransfers();
    m_downLuaMethod.Release();
    for (const std::shared_ptr<SocketClient>& client : m_clients->TakeAll())
        client->Close();
    if (m_service)
        m_service->Stop();
    // Events of connections that are gone; a later manager must not deliver them.
    SocketEvents().Clear();
}

std::shared_ptr<SocketService> NetworkManager::Service() {
    if (!m_service)
        m_service = std::make_shared<SocketService>();
    return m_service;
}

// Affects only clients created afterwards, since each one receives its profile when it is
// constructed.
void NetworkManager::SetCipherProfile(std::shared_ptr<const CipherProfile> profile) {
    SharedSettings& settings = Settings();
    std::lock_guard lock(settings.lock);
    settings.profile = std::move(profile);
}

std::shared_ptr<const CipherProfile> NetworkManager::GetCipherProfile() {
    SharedSettings& settings = Settings();
    std::lock_guard lock(settings.lock);
    // The load happens under the lock, so simultaneous first callers wait and share one profile. A
    // profile set beforehand means the default is not loaded.
    if (!settings.profile)
        settings.profile = CipherProfile::LoadShared(DefaultHostSettings().cipherProfile);
    return settings.profile;
}

void NetworkManager::SetAddressRouter(AddressRouter router) {
    SharedSettings& settings = Settings();
    std::lock_guard lock(settings.lock);
    settings.router = std::move(router);
}

std::shared_ptr<SocketClient> NetworkManager::getSocketClient(std::uint16_t socketID) {
    if (m_shutDown)
        throw std::logic_error("NetworkManager was destroyed");
    return m_clients->FindOrAdd(socketID, [&] {
        AddressRouter router;
        {
            // The inner block releases the lock before GetCipherProfile below takes the same
            // mutex. std::mutex is not recursive, so holding it any longer would deadlock.
            SharedSettings& settings = Settings();
            std::lock_guard lock(settings.lock);
            router = settings.router;
        }
        return std::make_shared<SocketClient>(socketID, Service(), m_clients, GetCipherProfile(),
                                              std::move(router));
    });
}

void NetworkManager::SendConnect(const std::string& ip, int port, std::uint16_t socketID) {
    // A fresh client: the old one's read loop and cipher state must not carry over.
    if (const std::shared_ptr<SocketClient> old = m_clients->Take(socketID))
        old->Close();
    getSocketClient(socketID)->ConnectServer(ip, port);
}

bool NetworkManager::IsDisconnect(std::uint16_t socketID) const {
    const std::shared_ptr<SocketClient> client = m_clients->Find(socketID);
    // An id without a client counts as disconnected, which is also the state after Disconnect has
    // taken the client out of the table.
    return !client || !client->Connected();
}

void NetworkManager::Disconnect(std::uint16_t socketID) {
    if (const std::shared_ptr<SocketClient> client = m_clients->Take(socketID))
        client->Close();
}

void NetworkManager::SendMessage(const Package& package) {
    const std::shared_ptr<SocketClient> client = m_clients->Find(package.socketID);
    if (!client)
        return;
    // Checked before encoding: a message that cannot go out must not advance the cipher.
    if (!client->Connected()) {
        engine::log::Error("client.connected----->>false");
        return;
    }
    // A package without a buffer is still sent, with an empty body.
    std::vector<std::uint8_t> body;
    if (const std::shared_ptr<ByteBuffer> buffer = BufferOf(package))
        body = buffer->ToBytes();
    // Encoding advances this client's cipher, so messages have to be written in the order in which
    // they are encoded.
    client->WriteMessage(encoder(package.wMainCmdID, package.wSubCmdID, body, client->m_Encrypt()));
}

std::vector<std::uint8_t> NetworkManager::encoder(std::uint16_t wMainCmdID, std::uint16_t wSubCmdID,
                                                  std::span<const std::uint8_t> src, Encrypt& encrypt) {
    return PacketCodec::Encode(encrypt, wMainCmdID, wSubCmdID, src);
}

std::pair<CMD_Head, std::vector<std::uint8_t>> NetworkManager::decoder(std::span<const std::uint8_t> bytes,
                                                                       int length, Encrypt& encrypt) {
    // The length is only logged; how much is decoded depends on the span.
    engine::log::Warning("length= " + std::to_string(length));
    DecodedPacket packet = PacketCodec::Decode(encrypt, bytes);
    return {packet.head, std::move(packet.body)};
}

void NetworkManager::AddEvent(int _event, std::shared_ptr<Package> data) {
    SocketEvents().Push(SocketEvent{_event, std::move(data)});
}

std::optional<binding::Values> NetworkManager::CallMethod(std::string_view func,
                                                          std::span<const binding::Value> args) {
    // The qualification is needed: inside the class a plain CallMethod would find the member
    // itself, not the free function that takes a module name.
    return hall::CallMethod("Network", func, args);
}

void NetworkManager::OnInit() {
    CallMethod("Start");
}

void NetworkManager::Unload() {
    CallMethod("Unload");
}

void NetworkManager::DispatchEvents() {
    SocketEvents().Drain([this](QueuedSocketEvent&& entry) {
        // The guard wraps each entry rather than the whole drain, so a failing script handler is
        // dealt with before the next event is taken.
        binding::GuardScriptCall("DispatchMessage", [&] {
            facade().SendMessageCommand(NotiConst::DISPATCH_MESSAGE, ToSocketEvent(std::move(entry)));
        });
    });
}

} // namespace hall
