#pragma once
// NetworkManager ("NetworkManager"): the scripts' socket connections, each a SocketClient named by a
// 16-bit socket ID, and the per-frame hand-over of their events to the script function
// Network.OnSocket through the facade message "DispatchMessage"; the scripts' web transfers, the
// game-resource check and update, device calls, and forwarders to the running game.

#include "binding/Value.h"
#include "core/Base.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/web/WebTypes.h"
#include "gamenet/ByteBuffer.h"
#include "gamenet/PacketHead.h"
#include "scriptnet/Package.h"
#include "scriptnet/SocketClient.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {
class GameObject;
class WebRequest;
} // namespace engine

namespace hall {

class CipherProfile;
class Encrypt;
class SocketClientTable;
class SocketService;

/// The socket members of the network manager. Main thread unless noted.
class NetworkManager : public Manager {
public:
    NetworkManager();
    ~NetworkManager() override;

    /// The manager, set when the component is created; null once it is destroyed.
    static NetworkManager* instance() { return s_instance.Get(); }
    /// Scripts may point it elsewhere; it stays a weak handle, so a destroyed target still reads null.
    static void SetInstance(NetworkManager* nm) { s_instance = engine::Handle<NetworkManager>(nm); }

    /// The client of that ID, or a new one created and stored under it.
    std::shared_ptr<SocketClient> getSocketClient(std::uint16_t socketID);
    /// Connects a fresh client under that ID. A client the ID still has is closed and removed first,
    /// without an event, so every connection starts with a fresh cipher state.
    void SendConnect(const std::string& ip, int port, std::uint16_t socketID);
    /// True when no client has that ID or its connection is not up.
    bool IsDisconnect(std::uint16_t socketID) const;
    /// Closes and removes the client of that ID; nothing when there is none.
    void Disconnect(std::uint16_t socketID);
    /// Encodes the package's buffer (no buffer: an empty body) with its commands and the client's
    /// cipher and sends it. Nothing for an ID without a client; not connected: the error line
    /// "client.connected----->>false" and the cipher stays untouched. A body too large for a packet
    /// throws PacketTooLargeError and nothing is sent.
    void SendMessage(const Package& package);

    /// The packet encoding: exactly the bytes to send. Throws PacketTooLargeError.
    static std::vector<std::uint8_t> encoder(std::uint16_t wMainCmdID, std::uint16_t wSubCmdID,
                                             std::span<const std::uint8_t> src, Encrypt& encrypt);
    /// Deciphers one whole packet (head and body; the body inflated when flagged). `length` serves
    /// only the log. Throws ProtocolError for fewer than 8 bytes, fewer than the packet's size, or a
    /// size outside 12-8192.
    static std::pair<CMD_Head, std::vector<std::uint8_t>> decoder(std::span<const std::uint8_t> bytes,
                                                                  int length, Encrypt& encrypt);

    /// Queues (event, package) for the next per-frame drain. Any thread.
    static void AddEvent(int _event, std::shared_ptr<Package> data);
    /// Util.CallMethod("Network", func, args).
    std::optional<binding::Values> CallMethod(std::string_view func,
                                              std::span<const binding::Value> args = {});
    /// Network.Start(), once the scripts have started.
    void OnInit();
    /// Network.Unload(), when the update driver's component goes away.
    void Unload();

    /// Dotted decimal of the four bytes, from the highest to the lowest.
    static std::string S2CIntToIp(std::uint32_t ipCode);
    /// Dotted decimal of the four bytes, from the lowest to the highest.
    static std::string C2SIntToIp(std::uint32_t ipCode);
    /// Reads values from buffer by a list of codes (0 none, 1 byte, 2 u16, 4 u32, 3 or above 4 a
    /// text whose byte count the previous entry gave) and returns their texts. Throws
    /// std::invalid_argument for a text entry without a length before it.
    static std::vector<std::string> GetData(std::span<const binding::Value> data, ByteBuffer& buffer);

    /// Delivers every queued event: "DispatchMessage" with (code, package) for each, oldest first.
    /// No lock is held while the scripts run; events queued meanwhile go out in the same drain.
    void DispatchEvents();

    /// The cipher profile of new connections; by default the host settings' profile file.
    static void SetCipherProfile(std::shared_ptr<const CipherProfile> profile);
    static std::shared_ptr<const CipherProfile> GetCipherProfile();
    /// The platform's address answer for new connections (default: the host itself over IPv4).
    static void SetAddressRouter(AddressRouter router);

    /// The SocketClientMap.
    SocketClientTable& Clients() { return *m_clients; }

    // --- web transfers (NetworkWeb.cpp). URLs come from scripts; logs show them without their query.
    // Script callbacks set by the scripts; reports arrive on the main thread, at most one progress
    // report per transfer and frame (the last one always), and none once the runtime is closed.
    binding::FunctionRef DownloadProgressChanged; ///< (bytes received, total bytes)
    binding::FunctionRef DownloadFileCompleted;   ///< (succeeded, cancelled)
    binding::FunctionRef DownloadDataCompleted;   ///< kept for scripts; a file download does not raise it
    binding::FunctionRef UploadProgressChanged;   ///< (received, sent, total to receive, total to send)
    binding::FunctionRef UploadFileCompleted;     ///< (response body; on failure "" and the error)

    /// Fetches url as an image over frames and shows it on obj's raw image, else as its image's
    /// sprite. Nothing reaches obj when it was destroyed meanwhile.
    void GetLoadHeaderFile(const std::string& url, engine::GameObject* obj);
    /// Uploads DataPath + imageUrl and waits: true when the answer contains "success". A missing
    /// file logs "Not Find imageUrl！" and answers false; a failed transfer throws std::runtime_error.
    bool UpLoadHeaderFile(const std::string& SeverUrl, const std::string& imageUrl);
    /// Starts uploading DataPath + imageUrl; false (no callback) when the file is missing.
    bool UploadFileAsync(const std::string& SeverUrl, const std::string& imageUrl);
    /// Starts downloading SeverUrl into the full path imageUrl (replaced only when complete).
    void DownloadFileAsync(const std::string& SeverUrl, const std::string& imageUrl);
    /// Sends nothing and answers true (with a warning line); kept for scripts that call it.
    bool UploadDataAsync(const std::string& SeverUrl, const std::string& bytes);
    /// The single-asset download: luaMethod gets (102, error) on failure, (101, " ") once written.
    void OnDownAsset(const std::string& webUrl, const std::string& localUrl, binding::FunctionRef luaMethod,
                     int DownType);
    /// Abandons the single-asset download (logs "DownLoad Exit"); nothing when none runs.
    void ExitDown();
    /// The running single-asset fetch (the newest), or null.
    const std::shared_ptr<engine::WebRequest>& DownRequest() const { return m_downRequest; }

    /// The update driver's game-resource check: func gets the download list as {Key = url, Value =
    /// local path} tables.
    void OnCheckDownLoad(const std::vector<std::string>& files, binding::FunctionRef func);
    /// The update driver's game-resource update: func(false) when it starts, func(true) when done.
    void OnDownLoad(const std::vector<std::string>& files, binding::FunctionRef func);

    // --- device calls (NetworkDevice.cpp) ---
    /// Shows the image file headimage/woman.png (CallPhoto) or man.png (CallCamera) of the data
    /// directory: lua(sprite, texture). A missing file logs "文件不存在" and calls nothing.
    void CallPhoto(binding::FunctionRef lua);
    void CallCamera(binding::FunctionRef lua);
    /// Asks the device; its answer arrives through OnCheckEmulatorCallBack.
    void CheckEmulator(binding::FunctionRef callback);
    void CheckEmulator(std::function<void(bool)> callback);
    /// "true" or "false" in any letter case; anything else throws std::invalid_argument.
    void OnCheckEmulatorCallBack(const std::string& strResult);
    /// Asks the engine to quit cleanly after this frame.
    void killProcess();
    std::string GetIphoneADID();
    void RegCallIOSNotify(binding::FunctionRef IOSPayCall);
    /// Calls the registered callback with a fixed test text; the arguments are not used.
    void CallIOSPay(const std::string& name, const std::string& number);
    /// The engine's quality level (applied at once) and the audio manager's gameQuality.
    void SetGameQuality(int level);
    /// Lower-case hexadecimal MD5 of the UTF-8 text; the empty text for the empty text.
    static std::string GetMd5String(std::string_view str);
    void AppInitIAPManager();
    void Android_LoadUrl(const std::string& url);
    void Android_LoadHtmlData(const std::string& htmlData);
    /// Calls without a device on this platform: logged by the device back end.
    void DeviceCall(const std::string& name, const std::vector<std::string>& args);

    /// The fixed text CallIOSPay hands to its callback.
    static constexpr const char* kIOSPayTestText = "IOSPay test: no store on this platform";

    // --- forwarders to the running game (NetworkGame.cpp) ---
    void GameQuit();
    bool OnChangTable();
    bool IsChangTable() { return OnChangTable(); }
    void JiHeBtnOnClick();
    bool IsSendActiv();

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    using Self = engine::Handle<NetworkManager>;
    void Shutdown();
    std::shared_ptr<SocketService> Service();
    /// Starts a web fetch whose progress and completion come back through Poll on the main thread.
    std::shared_ptr<engine::WebRequest> StartFetch(engine::WebRequestOptions options);
    void ShowImage(const std::string& fileName, binding::FunctionRef lua);
    void StopTransfers();
    static engine::Routine HeaderImage(Self self, std::string url, engine::Handle<engine::GameObject> target);
    static engine::Routine DownAsset(Self self, std::shared_ptr<engine::WebRequest> request,
                                     std::string localUrl, int downType, std::uint64_t generation);
    static engine::Routine EndOfFrameAfter(std::function<void()> work);
    void ExitDownFrom(std::uint64_t generation);

    static inline engine::Handle<NetworkManager> s_instance;
    // Transfers this manager started; cancelled when it goes.
    std::vector<std::weak_ptr<engine::WebRequest>> m_transfers;
    binding::FunctionRef m_downLuaMethod;
    std::shared_ptr<engine::WebRequest> m_downRequest;
    engine::RoutineId m_downRoutine = 0;
    std::uint64_t m_downGeneration = 0; ///< which OnDownAsset is the newest
    binding::FunctionRef m_IOSPayCall;
    binding::FunctionRef m_MethodCallBack;
    binding::FunctionRef m_CheckEmulatorCall;
    std::function<void(bool)> m_CheckEmulatorCall_CS;
    std::shared_ptr<SocketClientTable> m_clients;
    std::shared_ptr<SocketService> m_service;
    bool m_shutDown = false;
};

} // namespace hall
