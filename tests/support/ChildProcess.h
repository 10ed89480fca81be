#pragma once
// Runs a program of the build as a child process, its output captured in a file (HALLHOST_PATH must be
// defined by the test folder).

#include "support/Files.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testsupport {

namespace fs = std::filesystem;

/// A child process (hallhost unless another program is given) with its standard output and error in
/// one file.
class Child {
public:
    Child(std::vector<std::string> args, const fs::path& output, bool ci = true,
          std::string program = HALLHOST_PATH)
        : m_output(output) {
        // Everything the child needs is built before fork: other threads of this process may hold the
        // allocator's lock at that moment.
        args.insert(args.begin(), std::move(program));
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("CI=", 0) != 0)
                env.emplace_back(*e);
        if (ci)
            env.emplace_back("CI=1");
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(fd);
    }
    ~Child() {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            Wait();
        }
    }
    /// Polls until `done` holds or the child ends; the limit is a safety net.
    bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
        auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            if (done())
                return true;
            int status = 0;
            if (!m_reaped && ::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_reaped = true;
                m_status = status;
                return done();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    bool OutputHas(const std::string& text) const {
        return ReadFile(m_output).find(text) != std::string::npos;
    }
    void Signal(int signal) { ::kill(m_pid, signal); }
    /// The exit code once the child has ended by itself (-1 when a signal ended it).
    int ExitCode() {
        const int status = Wait();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    int Wait() {
        if (!m_reaped) {
            ::waitpid(m_pid, &m_status, 0);
            m_reaped = true;
        }
        return m_status;
    }
    std::string Output() const { return ReadFile(m_output); }

private:
    pid_t m_pid = -1;
    fs::path m_output;
    bool m_reaped = false;
    int m_status = 0;
};

} // namespace testsupport
