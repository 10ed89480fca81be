#pragma once
// The fuzz targets' bodies. Each fuzz/<name>/ folder wraps one in LLVMFuzzerTestOneInput; the tests
// replay the seed corpus through the same functions. A broken invariant aborts.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace hall::fuzz {

/// Packet decode on a fresh client, a running client and a fresh server state, and encode/decode
/// round trips in both directions.
int PacketDecode(const std::uint8_t* data, std::size_t size);
/// Inflate of flagged bodies, within a limit taken from the input, and the same body carried by a
/// packet: deciphered, inflated and read as the record its command selects.
int Inflate(const std::uint8_t* data, std::size_t size);
/// A flagged body (at most PacketCodec::kMaxWireBody bytes) framed by a client and decoded by a
/// server as its second packet, then read as the record that `sub` selects.
void DeliverFlaggedBody(std::uint16_t sub, const std::uint8_t* wireBody, std::size_t size);
/// ByteBuffer and ByteBuffer2 reads driven by an operation script, and write/read round trips.
int ByteBufferOps(const std::uint8_t* data, std::size_t size);
/// BytesHelper reads driven by an operation script.
int BytesHelperOps(const std::uint8_t* data, std::size_t size);
/// The version list: lines and entries of files.txt.
int VersionList(const std::uint8_t* data, std::size_t size);
/// The version list's signature file, parsed and checked as the host checks it.
int ReleaseSignatureFile(const std::uint8_t* data, std::size_t size);
/// The three server configuration texts (URL and port lists, product selection) and their integers.
int ServerConfig(const std::uint8_t* data, std::size_t size);
/// The input script of headless runs.
int InputScript(const std::uint8_t* data, std::size_t size);
/// The TOML settings file of hallhost.
int Settings(const std::uint8_t* data, std::size_t size);
/// The cipher profile's JSON.
int CipherProfileJson(const std::uint8_t* data, std::size_t size);
/// A bundle file (zip container, bundle.json, every asset decoded) and the bundle manifest.
int Bundle(const std::uint8_t* data, std::size_t size);
/// One decoder chosen by the first byte: image, audio clip, scene document, template document.
int AssetDecode(const std::uint8_t* data, std::size_t size);
/// Every protocol record read from bytes and written back.
int Records(const std::uint8_t* data, std::size_t size);
/// hallserve's request paths onto the served tree and its fault rules (text and JSON control route).
int HallserveRequests(const std::uint8_t* data, std::size_t size);

/// Lua for the script drivers: FuzzReadArray(array, pick) reads a host array as scripts do (the index,
/// ToTable, Each, the enumerator, Contains and IndexOf) and raises an invariant error where two ways
/// disagree or an index past the end is not refused. NaN elements equal nothing, so they are skipped.
inline constexpr const char* kScriptArrayReader = R"(
function FuzzReadArray(a, pick)
  local n = a.Length
  local t = a:ToTable()
  if #t ~= n then error("invariant: ToTable holds every element") end
  local seen = 0
  for i, v in a:Each() do
    seen = seen + 1
    if v == v and (v ~= t[i + 1] or v ~= a[i]) then error("invariant: Each, ToTable and the index agree") end
  end
  local e, counted = a:GetEnumerator(), 0
  while e:MoveNext() do
    counted = counted + 1
    local v = e.Current
    if v == v and v ~= t[counted] then error("invariant: the enumerator agrees with ToTable") end
  end
  if seen ~= n or counted ~= n then error("invariant: every element is visited once") end
  if pcall(function() return a[n] end) then error("invariant: an index past the end is refused") end
  if n > 0 then
    local x = t[pick % n + 1]
    if x == x and (not a:Contains(x) or a:IndexOf(x) < 0 or a:IndexOf(x) > pick % n) then
      error("invariant: an element is found where it is")
    end
  end
end
)";

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

inline void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
        std::abort();
    }
}

/// Takes bytes from the front of the input; reads past the end give zeros.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    std::uint16_t Word() { return static_cast<std::uint16_t>(Byte() | (Byte() << 8)); }
    bool Empty() const { return m_at >= m_size; }
    std::size_t Left() const { return m_size - m_at; }
    const std::uint8_t* Here() const { return m_data + m_at; }
    void Skip(std::size_t n) { m_at += n < Left() ? n : Left(); }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

} // namespace hall::fuzz
