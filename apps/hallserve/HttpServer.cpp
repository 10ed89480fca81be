/*
 * Binds an HTTP listener, answers requests on the library's threads and spoils file answers on
 * demand. Start checks the root, registers the routes and binds; a file request then goes through
 * ServeFile, which picks the fault plan, and StartDelivery, which hands the library a callback
 * that calls Produce for piece after piece. One Delivery per file answer carries the descriptor,
 * the plan and the progress between those calls, and its release callback writes the log line at
 * the end. Waits inside Produce sleep on the condition variable that Stop signals, so shutdown
 * does not sit out a long stall.
 */
#include "HttpServer.h"

#include "ConnectionReset.h"
#include "TreePath.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <httplib.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace hall {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kChunk = 16 * 1024;
constexpr const char* kControlPath = "/_control/faults";

bool IsLoopback(const std::string& address) {
    return address.rfind("127.", 0) == 0 || address == "::1" || address.rfind("::ffff:127.", 0) == 0;
}

void WriteToStderr(const RequestLogEntry& entry) {
    // Requests are logged from several threads at once; one mutex for the whole process keeps
    // their lines whole.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fprintf(stderr, "%s\n", entry.ToText().c_str());
    std::fflush(stderr);
}

} // namespace

// A connection reset by a fault, for example, reads "GET /a.bin 0 0 faults=reset"; without faults
// the last field is left out.
std::string RequestLogEntry::ToText() const {
    std::string text = method + " " + path + " " + std::to_string(status) + " " + std::to_string(bytes);
    if (!faults.empty())
        text += " faults=" + faults;
    return text;
}

namespace {

// One file answer in progress; shared by the content provider and its releaser.
struct Delivery {
    // Owned by the Delivery and closed with it, so it stays open as long as one of the library's
    // callbacks still holds the shared pointer.
    int fd = -1;
    std::int64_t size = 0;
    FaultPlan plan;
    ConnectionAddress connection;
    RequestLogEntry entry;
    // Grows after a successful write to the sink; the release callback compares it with `expected`
    // to tell a whole answer from a broken one.
    std::int64_t sent = 0;
    bool stalled = false;
    bool throttleStarted = false;
    Clock::time_point throttleStart;
    // File offset at which the throttle clock started; not zero for a range that begins later or
    // after a stall.
    std::int64_t throttleBase = 0;
    bool logged = false;
    /// What a whole answer sends: the file, or the one byte range asked for (status 206).
    std::int64_t expected = 0;
    // Kept for the log line alone; the library sets the status it sends for a range by itself.
    int status = 200;
    ~Delivery() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

// Refers to the options and fault set of the owning HttpServer, which must therefore declare both
// before m_impl: they are then built earlier and destroyed later.
struct HttpServer::Impl {
    Impl(const Options& options, FaultSet& faults) : options(options), faults(faults) {}

    const Options& options;
    FaultSet& faults;
    httplib::Server server;
    std::thread thread;
    std::filesystem::path root;
    // Guards `stopping`, which request threads read while Stop writes it; `started` is outside it
    // and belongs to the thread that calls Start and Stop.
    std::mutex stopMutex;
    std::condition_variable stopSignal;
    bool stopping = false;
    bool started = false;

    // Sleeps until `deadline`; false when the server is stopping.
    bool WaitUntil(Clock::time_point deadline) {
        std::unique_lock lock(stopMutex);
        // wait_until returns the predicate's value, so a stop counts even when the deadline has
        // passed as well, and a spurious wakeup just goes back to sleep.
        return !stopSignal.wait_until(lock, deadline, [this] { return stopping; });
    }
    bool IsStopping() {
        std::lock_guard lock(stopMutex);
        return stopping;
    }

    void Configure();
    void RouteControl();
    void RouteUploads();
    void RouteFiles();

    void LogEntry(const httplib::Request& req, int status, std::int64_t bytes, std::string faults) const;
    void Answer(const httplib::Request& req, httplib::Response& res, int status, std::string body,
                const char* type = "text/plain", std::string faults = {}) const;
    bool ControlAllowed(const httplib::Request& req, httplib::Response& res) const;
    std::string ListRules() const;
    void ServeFile(const httplib::Request& req, httplib::Response& res);
    void StartDelivery(const httplib::Request& req, httplib::Response& res, std::shared_ptr<Delivery> delivery);
    bool Produce(Delivery& d, std::size_t offset, std::size_t room, httplib::DataSink& sink);
};

void HttpServer::Impl::Configure() {
    // Without it, each answer after the first on a connection waits for the client's delayed ACK.
    server.set_tcp_nodelay(true);
    // An idle connection is dropped after one second, which frees the worker thread that was
    // waiting on it.
    server.set_keep_alive_timeout(1);
    // A hot update asks for thousands of files one after the other on one connection.
    server.set_keep_alive_max_count(100000);
    server.set_read_timeout(5);
    server.set_write_timeout(5);
    server.set_payload_max_length(64 * 1024 * 1024);
}

void HttpServer::Impl::LogEntry(const httplib::Request& req, int status, std::int64_t bytes,
                                std::string faultText) const {
    options.log(RequestLogEntry{req.method, req.path, status, bytes, std::move(faultText)});
}

void HttpServer::Impl::Answer(const httplib::Request& req, httplib::Response& res, int status, std::string body,
                              const char* type, std::string faultText) const {
    res.status = status;
    // The size must be read before the body is moved into the response, or the log would count a
    // moved-from string.
    auto size = static_cast<std::int64_t>(body.size());
    res.set_content(std::move(body), type);
    LogEntry(req, status, size, std::move(faultText));
}

// On false the 403 is already answered and logged, so the caller must return without touching the
// response.
bool HttpServer::Impl::ControlAllowed(const httplib::Request& req, httplib::Response& res) const {
    if (IsLoopback(req.remote_addr))
        return true;
    Answer(req, res, 403, "the control route answers loopback clients only\n");
    return false;
}

// An empty set gives {"rules":[]}; the control handlers call this after their change, so the
// client sees the resulting state.
std::string HttpServer::Impl::ListRules() const {
    nlohmann::json rules = nlohmann::json::array();
    for (const FaultRule& rule : faults.List())
        rules.push_back(rule.ToJson());
    return nlohmann::json{{"rules", rules}}.dump() + "\n";
}

void HttpServer::Impl::RouteControl() {
    server.Get(kControlPath, [this](const httplib::Request& req, httplib::Response& res) {
        if (ControlAllowed(req, res))
            Answer(req, res, 200, ListRules(), "application/json");
    });
    server.Delete(kControlPath, [this](const httplib::Request& req, httplib::Response& res) {
        if (!ControlAllowed(req, res))
            return;
        faults.Clear();
        Answer(req, res, 200, ListRules(), "application/json");
    });
    server.Post(kControlPath, [this](const httplib::Request& req, httplib::Response& res) {
        if (!ControlAllowed(req, res))
            return;
        // Rules are collected first and added after the whole body has parsed: if the third of
        // three is bad, the client gets a 400 and none of them takes effect.
        std::vector<FaultRule> added;
        try {
            nlohmann::json body = nlohmann::json::parse(req.body);
            if (body.is_array())
                for (const auto& item : body)
                    added.push_back(FaultRuleFromJson(item));
            else
                added.push_back(FaultRuleFromJson(body));
        } catch (const std::exception& error) {
            Answer(req, res, 400, std::string("bad fault rules: ") + error.what() + "\n");
            return;
        }
        for (FaultRule& rule : added)
            faults.Add(std::move(rule));
        Answer(req, res, 200, ListRules(), "application/json");
    });
}

void HttpServer::Impl::RouteUploads() {
    server.Post(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
        if (!options.onPost) {
            Answer(req, res, 405, "this server takes no uploads\n");
            return;
        }
        PostedRequest posted;
        posted.path = req.path;
        // A multimap keeps repeated keys, so ?id=1&id=2 reaches the handler as two entries.
        for (const auto& [key, value] : req.params)
            posted.query.emplace(key, value);
        if (req.is_multipart_form_data()) {
            for (const auto& [name, part] : req.files)
                posted.parts.push_back({name, part.filename, part.content_type, part.content});
        } else {
            posted.body = req.body;
        }
        PostedResponse reply = options.onPost(posted);
        Answer(req, res, reply.status, std::move(reply.body), reply.contentType.c_str());
    });
}

void HttpServer::Impl::RouteFiles() {
    server.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) { ServeFile(req, res); });
}

// Checks run from cheapest refusal to body faults: control paths, generated texts, tree lookup,
// then the plan's reset, then its failure status, and last the faults that act while the body is
// sent.
void HttpServer::Impl::ServeFile(const httplib::Request& req, httplib::Response& res) {
    if (req.path.rfind("/_control/", 0) == 0) {
        Answer(req, res, 404, "no such control route\n");
        return;
    }
    // The route pattern guarantees a leading "/", so dropping one character is valid even for the
    // bare "/", which becomes an empty path.
    std::string relative = req.path.substr(1);
    if (options.generated) {
        if (std::optional<std::string> text = options.generated(relative)) {
            Answer(req, res, 200, std::move(*text), "text/plain");
            return;
        }
    }
    auto file = ResolveTreePath(root, relative);
    if (!file) {
        Answer(req, res, 403, "path outside the served tree\n");
        return;
    }
    int fd = ::open(file->c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    // Opening a folder for reading succeeds, so the type has to be checked too. Asking the
    // descriptor rather than the path makes type and size describe the very file that will be
    // read.
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        Answer(req, res, 404, "not found\n");
        return;
    }
    auto delivery = std::make_shared<Delivery>();
    // From here the Delivery closes the descriptor; the early returns below need no close of their
    // own.
    delivery->fd = fd;
    delivery->size = static_cast<std::int64_t>(info.st_size);
    // Taken only once the file is open, so generated texts and 403 or 404 answers never reach the
    // fault rules.
    delivery->plan = faults.Take(relative);
    delivery->connection = {req.local_addr, req.local_port, req.remote_addr, req.remote_port};
    delivery->entry = RequestLogEntry{req.method, req.path, 200, 0, delivery->plan.Describe()};
    const FaultPlan& plan = delivery->plan;

    if (plan.reset) {
        bool done = ResetConnection(delivery->connection);
        res.status = 500;
        // Logged with status 0 and no bytes, unlike the 500 set on the response; the text tells
        // whether the connection was found.
        LogEntry(req, 0, 0, done ? "reset" : "reset(not found)");
        return;
    }
    if (plan.failStatus) {
        Answer(req, res, *plan.failStatus, "fault injected\n", "text/plain", plan.Describe());
        return;
    }
    if (delivery->size == 0 && !plan.noLength && !plan.closeAfter) {
        // An empty file has no bytes to invert, so corruption is shown by sending a single 0xFF
        // byte instead.
        Answer(req, res, 200, plan.corrupt ? std::string(1, '\xff') : std::string(), "application/octet-stream",
               plan.Describe());
        return;
    }
    StartDelivery(req, res, std::move(delivery));
}

void HttpServer::Impl::StartDelivery(const httplib::Request& req, httplib::Response& res,
                                     std::shared_ptr<Delivery> delivery) {
    const FaultPlan& plan = delivery->plan;
    auto produce = [this, delivery](std::size_t offset, std::size_t room, httplib::DataSink& sink) {
        return Produce(*delivery, offset, room, sink);
    };
    // Holds its own copy of the request, because the library calls it when the answer is over,
    // after the handler has returned.
    auto release = [this, delivery, req](bool success) {
        Delivery& d = *delivery;
        // Keeps the answer to one log line should the callback run again.
        if (d.logged)
            return;
        d.logged = true;
        std::string faultText = d.entry.faults;
        if (!success || d.sent < d.expected)
            faultText += faultText.empty() ? "incomplete" : ",incomplete";
        LogEntry(req, d.status, d.sent, faultText);
    };
    const char* type = "application/octet-stream";
    // The library answers a byte range by itself; a server without range support never saw one.
    if (plan.noRange)
        const_cast<httplib::Request&>(req).ranges.clear();
    delivery->expected = delivery->size;
    if (req.ranges.size() == 1 && !plan.noLength) {
        auto [first, last] = req.ranges.front();
        // A negative `first` means a suffix range, with `last` as its length. For 100 bytes, "-30"
        // gives 70 to 99 and expects 30; "50-" has a negative `last` and gives 50 to 99.
        std::int64_t begin = first < 0 ? std::max<std::int64_t>(0, delivery->size - last) : first;
        std::int64_t end =
            first < 0 || last < 0 ? delivery->size - 1 : std::min<std::int64_t>(last, delivery->size - 1);
        if (begin <= end) {
            delivery->expected = end - begin + 1;
            delivery->status = 206;
        }
    }
    if (plan.noLength) {
        auto withoutLength = [produce](std::size_t offset, httplib::DataSink& sink) {
            // Without a length the library cannot say how much room is left, so a full chunk is
            // offered and Produce cuts it at the file's end.
            return produce(offset, kChunk, sink);
        };
        if (plan.closeDelimited) {
            res.set_header("Connection", "close");
            res.set_content_provider(type, withoutLength, release);
        } else
            res.set_chunked_content_provider(type, withoutLength, release);
    } else {
        // The full file size is given even for a range; the library cuts the range out and calls
        // with offsets inside it.
        res.set_content_provider(static_cast<std::size_t>(delivery->size), type, produce, release);
    }
}

// Produces the next piece of the body, applying the plan; false ends the answer early.
bool HttpServer::Impl::Produce(Delivery& d, std::size_t offset, std::size_t room, httplib::DataSink& sink) {
    const FaultPlan& p = d.plan;
    if (IsStopping())
        return false;
    auto at = static_cast<std::int64_t>(offset);
    std::int64_t chunk = std::min<std::int64_t>(static_cast<std::int64_t>(room), kChunk);
    // A file of 40000 bytes goes out as 16384, 16384 and 7232.
    chunk = std::min(chunk, d.size - at);
    if (p.stallAfter && !d.stalled) {
        if (at >= *p.stallAfter) {
            if (!WaitUntil(Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(p.stallSeconds))))
                return false;
            d.stalled = true;
            // Restarts the throttle clock after the stall; otherwise the stalled time would count
            // as credit and the rest would go out in a burst.
            d.throttleStarted = false;
        } else {
            // Ends the piece exactly at the stall point, so the next call starts there: with
            // stallAfter 20000 the pieces are 16384 and 3616, then the wait.
            chunk = std::min(chunk, *p.stallAfter - at);
        }
    }
    if (p.closeAfter) {
        if (at >= *p.closeAfter)
            return false;
        chunk = std::min(chunk, *p.closeAfter - at);
    }
    if (p.throttle > 0) {
        // A piece is a twentieth of a second's worth, which keeps the flow even; the minimum of 1
        // keeps rates below 20 from yielding an empty piece.
        chunk = std::min(chunk, std::max<std::int64_t>(1, p.throttle / 20));
        if (!d.throttleStarted) {
            d.throttleStarted = true;
            d.throttleStart = Clock::now();
            d.throttleBase = at;
        }
    }
    if (chunk <= 0)
        return false;
    char buffer[kChunk];
    // A short read is fine, since the next call starts where this one ended; zero means the file
    // has shrunk since its size was taken.
    ssize_t got = ::pread(d.fd, buffer, static_cast<std::size_t>(chunk), static_cast<off_t>(at));
    if (got <= 0)
        return false;
    if (p.corrupt)
        for (ssize_t i = 0; i < got; ++i)
            buffer[i] = static_cast<char>(~buffer[i]);
    if (p.throttle > 0) {
        // Due time counts from the clock's start, not from the last piece, so small delays do not
        // add up. At 1000 bytes per second the first 50 bytes are due after 0.05 s, the next 50
        // after 0.1 s.
        double due = static_cast<double>(at + got - d.throttleBase) / static_cast<double>(p.throttle);
        auto deadline =
            d.throttleStart + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(due));
        if (!WaitUntil(deadline))
            return false;
    }
    if (!sink.write(buffer, static_cast<std::size_t>(got)))
        return false;
    d.sent += got;
    // With a known length the library stops by itself; without one it has to be told that the body
    // is complete.
    if (p.noLength && at + got >= d.size) {
        sink.done();
        // The library would keep the connection open, so the body's end would never show.
        if (p.closeDelimited)
            ShutdownSending(d.connection);
    }
    return true;
}

HttpServer::HttpServer(Options options)
    : m_options(std::move(options)), m_impl(std::make_unique<Impl>(m_options, m_faults)) {
    // Setting the default after Impl is built still works, because Impl refers to m_options
    // instead of copying it.
    if (!m_options.log)
        m_options.log = WriteToStderr;
}

// The server thread must be joined before the members go: it uses Impl, and destroying a joinable
// std::thread ends the process.
HttpServer::~HttpServer() {
    Stop();
}

// Holds the real port once Start has succeeded, also when port 0 was asked for; before that the
// port reads 0.
std::string HttpServer::BaseUrl() const {
    return "http://" + m_options.host + ":" + std::to_string(m_port) + "/";
}

void HttpServer::Start() {
    if (m_impl->started)
        throw std::runtime_error("HTTP server already started");
    std::error_code ec;
    // The error_code form returns false for a missing path instead of throwing, so both cases end
    // in the same message.
    if (!std::filesystem::is_directory(m_options.root, ec))
        throw std::runtime_error("root is not a folder: " + m_options.root.string());
    m_impl->root = std::filesystem::canonical(m_options.root);
    std::signal(SIGPIPE, SIG_IGN);

    // The library tries routes in the order they were added, so the control route must come before
    // the catch-all POST and GET patterns, which would otherwise take its requests.
    m_impl->Configure();
    m_impl->RouteControl();
    m_impl->RouteUploads();
    m_impl->RouteFiles();
    Listen();
}

void HttpServer::Listen() {
    httplib::Server& server = m_impl->server;
    // No address or port reuse: a second server on a busy port must fail, not share its requests.
    server.set_socket_options([](socket_t) {});
    if (m_options.port == 0) {
        m_port = server.bind_to_any_port(m_options.host);
    } else {
        m_port = server.bind_to_port(m_options.host, m_options.port) ? m_options.port : -1;
    }
    if (m_port <= 0) {
        // Clears the -1 of a failed bind, so Port() never reports a negative number.
        m_port = 0;
        throw std::runtime_error("cannot bind " + m_options.host + ":" + std::to_string(m_options.port));
    }
    // Set only after a successful bind, which makes Stop a no-op after a failed Start.
    m_impl->started = true;
    m_impl->thread = std::thread([&server] { server.listen_after_bind(); });
    // stop() only takes effect once the listen loop runs, so Start returns after it does.
    for (int i = 0; i < 5000 && !server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void HttpServer::Stop() {
    if (!m_impl || !m_impl->started)
        return;
    {
        std::lock_guard lock(m_impl->stopMutex);
        // Set under the mutex so that a thread just about to sleep in WaitUntil cannot miss it.
        // Sleepers must be woken before the join, which waits for running requests to end.
        m_impl->stopping = true;
    }
    m_impl->stopSignal.notify_all();
    m_impl->server.stop();
    if (m_impl->thread.joinable())
        m_impl->thread.join();
    m_impl->started = false;
}

} // namespace hall
