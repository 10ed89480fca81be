#pragma once
// A bare HTTP/1.1 client over a loopback socket: sends the request line exactly as given and records
// every byte and how the connection ended, so each server fault can be seen as it is on the wire.

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace rawhttp {

using Clock = std::chrono::steady_clock;

struct Answer {
    bool connected = false;
    int status = 0;
    std::map<std::string, std::string> headers; // names lower-cased
    std::string body;                           // as sent (chunked bodies decoded)
    bool reset = false;                         // the connection ended with ECONNRESET
    bool complete = false;                      // the body reached its declared end
    /// Time at which the body had `markBytes` bytes, and the time of its last byte.
    Clock::time_point start, atMark, end;
};

inline std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

inline bool DecodeChunked(const std::string& raw, std::string& out) {
    std::size_t at = 0;
    out.clear();
    for (;;) {
        auto lineEnd = raw.find("\r\n", at);
        if (lineEnd == std::string::npos)
            return false;
        std::size_t size = std::stoul(raw.substr(at, lineEnd - at), nullptr, 16);
        at = lineEnd + 2;
        if (size == 0)
            return true;
        if (at + size > raw.size())
            return false;
        out.append(raw, at, size);
        at += size + 2;
    }
}

/// Sends `GET target` (with "Connection: close") and reads until the server ends the connection.
/// `reachedMark`, when given, is set once the body has `markBytes` bytes (for a test on another thread).
inline Answer Get(int port, const std::string& target, std::size_t markBytes = 0,
                  const std::string& method = "GET", const std::string& body = {},
                  std::atomic<bool>* reachedMark = nullptr) {
    Answer answer;
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval timeout{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return answer;
    }
    answer.connected = true;
    std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!body.empty())
        request +=
            "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    request += "\r\n" + body;
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    answer.start = Clock::now();
    std::string raw;
    std::size_t headerEnd = std::string::npos;
    char buffer[16384];
    for (;;) {
        ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            answer.reset = got < 0 && errno == ECONNRESET;
            break;
        }
        raw.append(buffer, static_cast<std::size_t>(got));
        if (headerEnd == std::string::npos)
            headerEnd = raw.find("\r\n\r\n");
        if (headerEnd != std::string::npos && markBytes > 0 && answer.atMark == Clock::time_point() &&
            raw.size() - headerEnd - 4 >= markBytes) {
            answer.atMark = Clock::now();
            if (reachedMark)
                *reachedMark = true;
        }
    }
    answer.end = Clock::now();
    ::close(fd);
    if (headerEnd == std::string::npos)
        return answer;
    std::string head = raw.substr(0, headerEnd);
    std::string rest = raw.substr(headerEnd + 4);
    answer.status = std::atoi(head.c_str() + head.find(' ') + 1);
    std::size_t at = head.find("\r\n");
    while (at != std::string::npos) {
        std::size_t next = head.find("\r\n", at + 2);
        std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
        auto colon = line.find(':');
        if (colon != std::string::npos)
            answer.headers[Lower(line.substr(0, colon))] =
                line.substr(line.find_first_not_of(' ', colon + 1));
        at = next;
    }
    auto encoding = answer.headers.find("transfer-encoding");
    if (encoding != answer.headers.end() && Lower(encoding->second) == "chunked") {
        answer.complete = DecodeChunked(rest, answer.body);
    } else {
        answer.body = rest;
        auto length = answer.headers.find("content-length");
        answer.complete = length == answer.headers.end() || std::stoul(length->second) == rest.size();
    }
    return answer;
}

} // namespace rawhttp
