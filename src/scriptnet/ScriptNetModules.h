#pragma once
// The script registrations of this library. Order: OpenPackage with the global module's classes;
// OpenByteBuffer, OpenBytesHelper and OpenNetworkManager with the LuaFramework classes, after OpenBase
// (Manager is NetworkManager's base).

namespace binding {
class State;
}

namespace hall {

/// Package (global module): New(socketID), New(main, sub, buffer, size, socketID) and its fields.
void OpenPackage(binding::State& state);
/// LuaFramework.ByteBuffer: New() or New(bytes), the writers, the readers, ToBytes, Flush, Close; and
/// LuaFramework.ByteBuffer2, the same with big-endian floating-point values and no ReadFloat32.
void OpenByteBuffer(binding::State& state);
/// LuaFramework.BytesHelper: New(bytes, startIndex), GetIndex and the next_* readers.
void OpenBytesHelper(binding::State& state);
/// LuaFramework.NetworkManager's socket members, with the two classes their values need:
/// LuaFramework.SocketClient (opaque) and LuaFramework.Encrypt (New: a fresh cipher state).
void OpenNetworkManager(binding::State& state);

} // namespace hall
