// NetworkManager's forwarders to the running game: the observer BaseServer was last given, which must
// be a game (IGameMethod); without one each call throws GameObserverError, a script error for scripts.

#include "protocol/GameObservers.h"
#include "scriptnet/NetworkManager.h"

namespace hall {

void NetworkManager::GameQuit() {
    CurrentGameMethod("NetworkManager.GameQuit").OnGameQuit();
}

bool NetworkManager::OnChangTable() {
    return CurrentGameMethod("NetworkManager.OnChangTable").OnChangTable();
}

void NetworkManager::JiHeBtnOnClick() {
    CurrentGameMethod("NetworkManager.JiHeBtnOnClick").JiHeBtnOnClick();
}

bool NetworkManager::IsSendActiv() {
    return CurrentGameMethod("NetworkManager.IsSendActiv").OnSendActiv();
}

} // namespace hall
