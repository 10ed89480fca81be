#pragma once
// The game-server connection manager's receive path for the byte buffer target: a connection to a
// loopback game server, whose bytes the receive loop cuts into packets, deciphers, inflates, answers
// (keep-alive probes) and queues; ServerNet then delivers the queue to the scripts.

#include "FuzzTargets.h"
#include "gamenet/ScriptDispatch.h"

#include <cstdint>
#include <vector>

namespace hall::fuzz {

/// Connects the process-wide manager to the loopback server, which answers the client's first packet with
/// `data`, written in pieces whose sizes `writes` gives: cut into messages (command words, a length
/// byte, the body) and enciphered when `asMessages`, else as it is. ServerNet delivers what was queued
/// through `scripts`. Messages must arrive as sent and in order, every keep-alive probe before a
/// shut-down order must be answered, and nothing after the order may arrive. When `echoed`, the
/// scripts answer every message with its own commands and body on the same connection.
void ServerNetReceive(const std::vector<std::uint8_t>& data, Input writes, bool asMessages, bool echoed,
                      IScriptDispatch& scripts);

} // namespace hall::fuzz
