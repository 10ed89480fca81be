#pragma once
// CommonFunctions: record bytes, the UTF-16LE text of byte-array fields, IPv4 formatting, small JSON
// replies, and the player header images on the web server.

#include "protocol/GlobalDef.h"
#include "protocol/RecordLayout.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hall {

struct HostSettings;

/// Class-level helpers shared by every record sender and reader.
class CommonFunctions {
public:
    using Bytes = std::vector<std::uint8_t>;

    CommonFunctions() = delete;

    /// Encoding of text carried in byte arrays.
    static constexpr std::string_view EN = "UTF-16LE";

    /// The record's bytes; with iStartIndex >= 0 and iLen > 0, without the iLen bytes at iStartIndex.
    /// A slice reaching past the record or an array shorter than its field throws record::RecordError.
    template <record::Record T>
    static Bytes ObjectToBytes(const T& sendData, int iStartIndex = -1, int iLen = 0) {
        Bytes bytes = record::ToBytes(sendData);
        CutOut(bytes, iStartIndex, iLen);
        return bytes;
    }

    /// A record read from the start of `bytes`; missing bytes read as zero, extra bytes are ignored.
    template <record::Record T>
    static T BytesToObject(std::span<const std::uint8_t> bytes) {
        return record::FromBytes<T>(bytes);
    }

    /// UTF-16LE text of the first iLen bytes (all with -1), every U+0000 removed. An iLen past the
    /// array or below -1 throws std::out_of_range.
    static std::string BytesToString(std::span<const std::uint8_t> bytes, int iLen = -1);
    /// The UTF-16LE bytes of strSrc; with iDstLen != -1, zero-padded to iDstLen bytes. Text that does
    /// not fit (or a negative length other than -1) throws std::invalid_argument.
    static Bytes StringToBytes(std::string_view strSrc, int iDstLen = -1);
    /// Copies src to the start of dest; std::invalid_argument when dest is shorter.
    static void CopyBytesContent(std::span<std::uint8_t> dest, std::span<const std::uint8_t> src);
    /// Copies the UTF-16LE bytes of str to the start of dest; std::invalid_argument when they do not fit.
    static void CopyStringBytesContent(std::span<std::uint8_t> dest, std::string_view str);

    /// Most significant byte first: 0x0A000102 is "10.0.1.2".
    static std::string Int2IP_LoginServer(std::uint32_t ipCode);
    /// Least significant byte first: 0x0A000102 is "2.1.0.10" (an address in network order read as a
    /// little-endian value prints correctly).
    static std::string Int2IP(std::uint32_t ipCode);

    /// The text at iOffset: an int16 byte count n in a 4-byte field, then n UTF-16LE bytes. Advances
    /// iOffset by 4 + n. A negative count or a run past the end throws EndOfDataError, iOffset kept.
    static std::string GetMsg(std::span<const std::uint8_t> dataBytes, int& iOffset);
    /// The value after "strKey": in a flat JSON text, quotes removed; empty when the key is absent.
    static std::string GetJsonMsg(std::string_view strMsg, std::string_view strKey);

    static void SetSystemInfo(GlobalDef::System_Info systemInfo);
    /// A copy of the record SetSystemInfo stored (`m_systemInfo`).
    static GlobalDef::System_Info GetSystemInfo();

    /// web server / header dir / user id "." extension; a default header's extension is "0" + gender +
    /// "png".
    static std::string GetHeaderAddress(bool bCustomHeader, std::uint8_t byGender, std::uint32_t dwUser_Id,
                                        std::string_view strHeaderExtensionName);

    /// Uploads the file strLocalFileName as a multipart POST to the header upload page, account and
    /// password in the query; blocks the calling thread for at most the HTTP time-out. Returns whether
    /// the reply (in strRespnse) contains "success". A transfer failure or an unreadable file throws
    /// std::runtime_error whose text never holds the address (it carries the password).
    static bool UpLoadHeaderFile(const std::string& strAccount, const std::string& strPassword,
                                 const std::string& strLocalFileName, std::string& strRespnse);

    /// Takes the HTTP time-out (whole seconds, at least 1) from the host settings.
    static void ApplySettings(const HostSettings& settings);
    static int HttpTimeoutSeconds();

    /// Percent-encodes every byte but the unreserved characters (letters, digits, "-", ".", "_", "~").
    static std::string EscapeQueryValue(std::string_view value);

private:
    static void CutOut(Bytes& bytes, int iStartIndex, int iLen);
};

} // namespace hall
