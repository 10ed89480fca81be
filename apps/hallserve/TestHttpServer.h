#pragma once
// For tests: the development HTTP server started in-process on 127.0.0.1 at a free port, with a
// given tree and fault rules, stopped when the object goes out of scope. Request log lines are kept
// for the test instead of going to standard error.

#include "HttpServer.h"

#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace hall {

/// Starts at construction (throws std::runtime_error or std::invalid_argument), stops at destruction.
class TestHttpServer {
public:
    explicit TestHttpServer(std::filesystem::path root, const std::vector<std::string>& faultRules = {},
                            std::function<PostedResponse(const PostedRequest&)> onPost = nullptr)
        : m_server(MakeOptions(std::move(root), std::move(onPost))) {
        for (const std::string& rule : faultRules)
            m_server.Faults().Add(ParseFaultRule(rule));
        m_server.Start();
    }
    ~TestHttpServer() { m_server.Stop(); }
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    int Port() const { return m_server.Port(); }
    /// "http://127.0.0.1:PORT/"
    std::string BaseUrl() const { return m_server.BaseUrl(); }
    /// BaseUrl() + `path` (without a leading "/").
    std::string Url(const std::string& path) const { return BaseUrl() + path; }
    FaultSet& Faults() { return m_server.Faults(); }
    HttpServer& Server() { return m_server; }
    void Stop() { m_server.Stop(); }

    /// Request log entries so far.
    std::vector<RequestLogEntry> Log() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->entries;
    }

private:
    struct State {
        std::mutex mutex;
        std::vector<RequestLogEntry> entries;
    };

    HttpServer::Options MakeOptions(std::filesystem::path root,
                                    std::function<PostedResponse(const PostedRequest&)> onPost) {
        HttpServer::Options options;
        options.root = std::move(root);
        options.host = "127.0.0.1";
        options.port = 0;
        options.onPost = std::move(onPost);
        options.log = [state = m_state](const RequestLogEntry& entry) {
            std::lock_guard lock(state->mutex);
            state->entries.push_back(entry);
        };
        return options;
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
    HttpServer m_server;
};

} // namespace hall
