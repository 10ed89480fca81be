// hallserve: the development server. Serves a version tree over HTTP with fault injection.

#include "Accounts.h"
#include "CommandLine.h"
#include "GameServer.h"
#include "HallProtocol.h"
#include "HttpServer.h"
#include "core/HostSettings.h"
#include "gamenet/CipherProfile.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>

namespace {

// Waits for SIGINT or SIGTERM on the main thread (blocked in every thread, taken with sigwait).
int WaitForStopSignal(const sigset_t& signals) {
    int signal = 0;
    sigwait(&signals, &signal);
    return signal;
}

bool SplitAddress(const std::string& text, std::string& host, int& port) {
    auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    try {
        std::size_t used = 0;
        port = std::stoi(text.substr(colon + 1), &used);
        return used == text.size() - colon - 1 && port >= 0 && port <= 65535;
    } catch (const std::exception&) {
        return false;
    }
}

/// The addresses --self answers with, written once each server listens (request threads read them).
struct SelfAddresses {
    std::mutex mutex;
    std::string http;
    std::string game;
    void Set(std::string& field, std::string value) {
        std::lock_guard lock(mutex);
        field = std::move(value);
    }
};

} // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "hallserve: development server for the hall client host.\n\n"
        "Exit codes: 0 stopped by a signal, 1 the server cannot start (a busy port), 2 usage error."};
    hall::cli::Configure(app, "hallserve");
    std::string root;
    std::string httpAddress = "127.0.0.1:0";
    std::vector<std::string> faults;
    app.add_option("--root", root, "Version tree to serve over HTTP (optional with --game)")
        ->check(CLI::ExistingDirectory);
    app.add_option("--http", httpAddress, "HTTP address HOST:PORT (port 0 = any free port)")
        ->capture_default_str();
    app.add_option("--fault", faults, "Fault rule (repeatable), see below");
    std::string gameAddress;
    double keepAliveSeconds = 0;
    std::string gameFault = "none";
    std::string cipherProfile; // empty: the built-in profile
    app.add_option("--game", gameAddress, "Also run the game server on HOST:PORT (port 0 = any free port)");
    app.add_option("--keepalive", keepAliveSeconds,
                   "Seconds between the game server's keep-alive probes (0 = none)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--game-fault", gameFault, "Fault of every game connection: " + hall::GameFaultNames())
        ->check([](const std::string& name) {
            return hall::ParseGameFault(name) ? std::string() : "unknown fault \"" + name + "\"";
        });
    app.add_option("--cipher-profile", cipherProfile,
                   "Cipher profile of the game server (default: the built-in profile)");
    std::string advertise;
    std::uint64_t seed = 1;
    app.add_option(
        "--advertise", advertise,
        "Address HOST:PORT the gateway and the room list name (default: the --game address; port 0: "
        "the port listened on)");
    app.add_option("--seed", seed, "Seed of the games' reels and cards");
    std::string accountsFile;
    std::string makeAccount;
    app.add_option("--accounts", accountsFile, "Accounts of the game server's hall protocol")
        ->check(CLI::ExistingFile);
    app.add_option(
        "--make-account", makeAccount,
        "Print an accounts line for ID|ACCOUNT|NICKNAME with the password read from standard input");
    bool self = false;
    app.add_flag("--self", self,
                 "Answer CommonQuorvex/Urlconfig_inserver.txt with this server's own HTTP address (and "
                 "portconfig_inserver.txt with the game server's, with --game), whatever the tree holds");
    app.footer(std::string(hall::FaultRuleSyntax()));
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return hall::cli::ParseFailure(app, e, "hallserve");
    }

    if (!makeAccount.empty()) {
        const auto first = makeAccount.find('|');
        const auto second = first == std::string::npos ? first : makeAccount.find('|', first + 1);
        std::string password;
        std::getline(std::cin, password);
        try {
            if (second == std::string::npos || makeAccount.find('|', second + 1) != std::string::npos)
                throw std::invalid_argument("--make-account expects ID|ACCOUNT|NICKNAME");
            const unsigned long id = std::stoul(makeAccount.substr(0, first));
            if (id == 0 || id > 0xFFFFFFFFul)
                throw std::invalid_argument("the user id is out of range");
            std::cout << hall::Accounts::MakeLine(static_cast<std::uint32_t>(id),
                                                  makeAccount.substr(first + 1, second - first - 1),
                                                  makeAccount.substr(second + 1), password)
                      << "\n";
        } catch (const std::exception& error) {
            std::cerr << "hallserve: " << error.what() << "\n";
            return 2;
        }
        return 0;
    }
    if ((!advertise.empty() || app.count("--seed") > 0) && gameAddress.empty()) {
        std::cerr << "hallserve: --advertise and --seed apply to the game server, which needs --game\n";
        return 2;
    }
    if (!accountsFile.empty() && gameAddress.empty()) {
        std::cerr << "hallserve: --accounts applies to the game server, which needs --game\n";
        return 2;
    }

    if (root.empty() && gameAddress.empty()) {
        std::cerr << "hallserve: --root is required unless --game is given\n";
        return 2;
    }
    if (root.empty() && self) {
        std::cerr << "hallserve: --self applies to the HTTP server, which needs --root\n";
        return 2;
    }
    if (root.empty() && !faults.empty()) {
        std::cerr << "hallserve: --fault applies to the HTTP server, which needs --root\n";
        return 2;
    }
    hall::HttpServer::Options options;
    options.root = root;
    if (!root.empty() && !SplitAddress(httpAddress, options.host, options.port)) {
        std::cerr << "hallserve: --http expects HOST:PORT, got \"" << httpAddress << "\"\n";
        return 2;
    }

    // Block the stop signals before any thread starts, so that only sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Without --root only the game server runs.
    // --self: the address texts name the servers of this process. The game server's address is known
    // only once it listens, after the HTTP server starts.
    auto addresses = std::make_shared<SelfAddresses>();
    if (self) {
        options.generated = [addresses](const std::string& relative) {
            std::lock_guard lock(addresses->mutex);
            std::optional<std::string> text;
            if (relative == "CommonQuorvex/Urlconfig_inserver.txt" && !addresses->http.empty())
                text = addresses->http + "\n";
            else if (relative == "CommonQuorvex/portconfig_inserver.txt" && !addresses->game.empty())
                text = addresses->game + "\n";
            return text;
        };
    }
    std::unique_ptr<hall::HttpServer> server;
    if (!root.empty()) {
        server = std::make_unique<hall::HttpServer>(options);
        try {
            for (const std::string& text : faults)
                server->Faults().Add(hall::ParseFaultRule(text));
            server->Start();
        } catch (const std::exception& error) {
            std::cerr << "hallserve: " << error.what() << "\n";
            return 1;
        }
        addresses->Set(addresses->http, server->Host() + ":" + std::to_string(server->Port()));
        std::printf("listening on %s\n", server->BaseUrl().c_str());
        std::fflush(stdout);
    }

    std::unique_ptr<hall::GameServer> game;
    if (!gameAddress.empty()) {
        hall::GameServer::Options gameOptions;
        if (!SplitAddress(gameAddress, gameOptions.host, gameOptions.port)) {
            std::cerr << "hallserve: --game expects HOST:PORT, got \"" << gameAddress << "\"\n";
            return 2;
        }
        if (!advertise.empty() &&
            !SplitAddress(advertise, gameOptions.advertiseHost, gameOptions.advertisePort)) {
            std::cerr << "hallserve: --advertise expects HOST:PORT, got \"" << advertise << "\"\n";
            return 2;
        }
        gameOptions.keepAlive = std::chrono::duration<double>(keepAliveSeconds);
        gameOptions.fault = *hall::ParseGameFault(gameFault);
        gameOptions.recordMessages = false;
        try {
            gameOptions.profile = hall::CipherProfile::LoadShared(cipherProfile);
            hall::HallProtocol::Options hallOptions;
            hallOptions.seed = seed;
            if (!accountsFile.empty())
                hallOptions.accounts = std::make_shared<hall::Accounts>(hall::Accounts::Load(accountsFile));
            gameOptions.hall = std::make_shared<hall::HallProtocol>(std::move(hallOptions));
            game = std::make_unique<hall::GameServer>(std::move(gameOptions));
            game->Start();
        } catch (const std::exception& error) {
            std::cerr << "hallserve: " << error.what() << "\n";
            return 1;
        }
        // The port list names the address clients are told to use: the advertised one when given.
        std::string advertisedHost = game->Host();
        int advertisedPort = game->Port();
        if (!advertise.empty() && SplitAddress(advertise, advertisedHost, advertisedPort) &&
            advertisedPort == 0)
            advertisedPort = game->Port();
        addresses->Set(addresses->game, advertisedHost + ":" + std::to_string(advertisedPort));
        std::printf("game server listening on %s:%d\n", game->Host().c_str(), game->Port());
        std::fflush(stdout);
    }

    int signal = WaitForStopSignal(stopSignals);
    std::fprintf(stderr, "hallserve: signal %d, stopping\n", signal);
    if (game)
        game->Stop();
    if (server)
        server->Stop();
    return 0;
}
