#pragma once
// The development server's HTTP side: serves a version tree read-only, with fault injection that can
// be changed while it runs through a loopback-only control route.

#include "FaultRules.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hall {

/// A POST the server received (uploads), as handed to HttpServer::Options::onPost.
struct PostedRequest {
    struct Part {
        std::string name;
        std::string fileName;
        std::string contentType;
        std::string content;
    };
    std::string path;
    std::multimap<std::string, std::string> query;
    std::vector<Part> parts; ///< multipart form parts, in any order
    std::string body;        ///< the raw body when the request is not multipart
};

/// Answer to a POST.
struct PostedResponse {
    int status = 200;
    std::string body;
    std::string contentType = "text/plain";
};

/// One line of the request log.
struct RequestLogEntry {
    std::string method;
    std::string path;
    int status = 0;
    std::int64_t bytes = 0;
    std::string faults;
    std::string ToText() const;
};

/// Serves files of a root folder over HTTP/1.1 on one address.
class HttpServer {
public:
    struct Options {
        std::filesystem::path root;
        std::string host = "127.0.0.1";
        int port = 0; ///< 0 = any free port
        /// Receives every request log entry; default writes its text to standard error.
        std::function<void(const RequestLogEntry&)> log;
        /// Handles POST requests outside the control route; unset = 405.
        std::function<PostedResponse(const PostedRequest&)> onPost;
        /// Texts the server makes itself: a GET of a path (without its leading "/") that this answers
        /// with a text is served that text instead of the tree's file (hallserve --self). Called on
        /// request threads.
        std::function<std::optional<std::string>(const std::string& relative)> generated;
    };

    explicit HttpServer(Options options);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    /// Binds and starts serving on a thread of its own; throws std::runtime_error when the root is not
    /// a folder or the address cannot be bound. Ignores SIGPIPE for the process, since clients may
    /// close a connection while it is written.
    void Start();
    /// Ends stalls and throttles at once, stops accepting, and joins. Idempotent.
    void Stop();

    int Port() const { return m_port; }
    const std::string& Host() const { return m_options.host; }
    /// "http://HOST:PORT/"
    std::string BaseUrl() const;
    FaultSet& Faults() { return m_faults; }

private:
    /// Binds the address and runs the accept loop on the server's thread.
    void Listen();

    struct Impl;
    Options m_options;
    FaultSet m_faults;
    std::unique_ptr<Impl> m_impl;
    int m_port = 0;
};

} // namespace hall
