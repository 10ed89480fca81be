#pragma once
// Plain data shared by every web fetch: what to fetch, how long to wait, what progress looks like and
// how a transfer ended.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace engine {

enum class WebMethod { Get, Post };

/// A text field of a multipart form.
struct WebFormField {
    std::string name;
    std::string value;
};

/// A file part of a multipart form: the bytes of `path` when set, otherwise `bytes`.
struct WebFormFile {
    std::string name;
    std::filesystem::path path;
    std::string bytes;
    std::string fileName;    ///< the file name the server sees; defaults to the file's own name
    std::string contentType; ///< defaults to "application/octet-stream"
};

/// Time limits of one transfer. Every default is finite, so no transfer waits forever.
struct WebTimeouts {
    long connectMs = 15000;
    /// The transfer fails when it moves fewer than `lowSpeedBytes` per second for `lowSpeedSeconds`.
    long lowSpeedBytes = 1;
    long lowSpeedSeconds = 30;
    /// Whole transfer, 0 = no overall limit (the low-speed limit still applies).
    long totalMs = 3600 * 1000;
};

/// Everything that describes one fetch.
struct WebRequestOptions {
    std::string url;
    WebMethod method = WebMethod::Get;
    /// Empty: the body is kept in memory. Otherwise the body is written to a temporary file beside this
    /// path and renamed over it only when the transfer succeeded (and matched `expectedMd5`).
    std::filesystem::path destination;
    /// 32 hex digits (any case); empty = not checked. Applies to the body, in memory or in a file.
    std::string expectedMd5;
    /// Sync the destination's folder after the rename. Off for callers that sync each folder once
    /// after a whole list of files.
    bool syncFolder = true;
    /// Keep an unfinished body (of a file download with `expectedMd5`) beside the target under a name
    /// keyed to that digest, and continue it with a byte range on the next attempt. A server that
    /// answers the whole file instead is read from the start.
    bool resume = false;
    /// With `resume`: the caller knows that no unfinished body is there, so none is looked for (a
    /// body that stops short is still kept for the next attempt).
    bool resumeFresh = false;
    std::vector<WebFormField> formFields;
    std::vector<WebFormFile> formFiles;
    std::vector<std::pair<std::string, std::string>> headers;
    WebTimeouts timeouts;
    /// A body kept in memory may not grow past this; the transfer fails instead.
    std::int64_t maxMemoryBytes = 512ll * 1024 * 1024;
    long maxRedirects = 5;
};

/// Byte counts of a running transfer. A total that is not known (no length sent) is -1.
struct WebProgress {
    std::int64_t bytesReceived = 0;
    std::int64_t totalToReceive = -1;
    std::int64_t bytesSent = 0;
    std::int64_t totalToSend = -1;

    friend bool operator==(const WebProgress&, const WebProgress&) = default;
};

/// How a transfer ended.
struct WebResult {
    bool succeeded = false;
    bool cancelled = false;
    bool timedOut = false;
    /// HTTP status of the last response, 0 for file and archive URLs or when no response came.
    long status = 0;
    /// Empty on success; otherwise why it failed ("HTTP 404", the transport's text, a digest mismatch).
    std::string error;
    /// The body when kept in memory; for a failed file download, the start of an error page if any.
    std::string body;
    WebProgress progress;
};

} // namespace engine
