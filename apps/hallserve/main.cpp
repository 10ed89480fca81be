// hallserve: the development server. Serves a version tree over HTTP with fault injection.

#include "Accounts.h"
#include "CommandLine.h"
#include "GameServer.h"
#include "HallProtocol.h"
#include "HttpServer.h"
#include "gamenet/CipherProfile.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

// Waits for SIGINT or SIGTERM on the main thread (blocked in every thread, taken with sigwait).
int WaitForStopSignal(const sigset_t& signals) {
    // sigwait needs the set to be blocked already, which Serve does before it starts a server.
    int signal = 0;
    sigwait(&signals, &signal);
    return signal;
}

// Splits at the last colon, so "[::1]:8080" gives the host ::1 and the port 8080, and an empty
// host is refused. The host and the port may already be written when this returns false, so they
// count only after true.
bool SplitAddress(const std::string& text, std::string& host, int& port) {
    auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    host = text.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    try {
        std::size_t used = 0;
        // stoi throws on text that holds no number and stops at the first foreign character: for
        // "host:80x" `used` is 2 while 3 characters follow the colon, so the address is refused.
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
    // `field` is one of the two members above, passed by reference so that the assignment happens
    // under the lock.
    void Set(std::string& field, std::string value) {
        std::lock_guard lock(mutex);
        field = std::move(value);
    }
};

/// What the command line asked for.
struct ServeOptions {
    std::string root;
    std::string httpAddress = "127.0.0.1:0";
    std::vector<std::string> faults;
    std::string gameAddress;
    double keepAliveSeconds = 0;
    std::string gameFault = "none";
    std::string cipherProfile; // empty: the built-in profile
    std::string advertise;
    std::uint64_t seed = 1;
    // The default seed 1 looks the same as an explicit --seed 1, so CheckOptions needs this flag
    // to refuse --seed without --game.
    bool seedGiven = false;
    std::string accountsFile;
    std::string makeAccount;
    bool self = false;
    // Split from the addresses above by CheckOptions.
    std::string httpHost;
    int httpPort = 0;
    std::string gameHost;
    int gamePort = 0;
    std::string advertiseHost;
    int advertisePort = 0;
};

/// Parses the command line into `options`; an exit code when the run ends here (--help, usage error).
std::optional<int> ParseCommandLine(int argc, char** argv, ServeOptions& options) {
    CLI::App app{
        "hallserve: development server for the hall client host.\n\n"
        "Exit codes: 0 stopped by a signal, 1 the server cannot start (a busy port), 2 usage error."};
    hall::cli::Configure(app, "hallserve");
    app.add_option("--root", options.root, "Version tree to serve over HTTP (optional with --game)")
        ->check(CLI::ExistingDirectory);
    app.add_option("--http", options.httpAddress, "HTTP address HOST:PORT (port 0 = any free port)")
        ->capture_default_str();
    app.add_option("--fault", options.faults, "Fault rule (repeatable), see below");
    app.add_option("--game", options.gameAddress,
                   "Also run the game server on HOST:PORT (port 0 = any free port)");
    app.add_option("--keepalive", options.keepAliveSeconds,
                   "Seconds between the game server's keep-alive probes (0 = none)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--game-fault", options.gameFault,
                   "Fault of every game connection: " + hall::GameFaultNames())
        ->check([](const std::string& name) {
            // CLI11 takes an empty string as valid and other text as the error message.
            // StartGameServer relies on this check when it dereferences the parsed fault.
            return hall::ParseGameFault(name) ? std::string() : "unknown fault \"" + name + "\"";
        });
    app.add_option("--cipher-profile", options.cipherProfile,
                   "Cipher profile of the game server (default: the built-in profile)");
    app.add_option(
        "--advertise", options.advertise,
        "Address HOST:PORT the gateway and the room list name (default: the --game address; port 0: "
        "the port listened on)");
    app.add_option("--seed", options.seed, "Seed of the games' reels and cards");
    app.add_option("--accounts", options.accountsFile, "Accounts of the game server's hall protocol")
        ->check(CLI::ExistingFile);
    app.add_option(
        "--make-account", options.makeAccount,
        "Print an accounts line for ID|ACCOUNT|NICKNAME with the password read from standard input");
    app.add_flag("--self", options.self,
                 "Answer CommonQuorvex/Urlconfig_inserver.txt with this server's own HTTP address (and "
                 "portconfig_inserver.txt with the game server's, with --game), whatever the tree holds");
    app.footer(std::string(hall::FaultRuleSyntax()));
    // CLI11 throws for --help as well as for real errors, so both leave through ParseFailure,
    // which picks the exit code.
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return hall::cli::ParseFailure(app, e, "hallserve");
    }
    options.seedGiven = app.count("--seed") > 0;
    return std::nullopt;
}

/// --make-account: prints the accounts line for "ID|ACCOUNT|NICKNAME" with the password from standard
/// input.
int PrintAccountLine(const std::string& entry) {
    // When the first "|" is missing, `second` is npos as well, so one test below covers both. For
    // "7|bob|Bobby" the separators are at 1 and 5: the id is 7, the account is the 3 characters
    // from 2, and the nickname is the rest from 6.
    const auto first = entry.find('|');
    const auto second = first == std::string::npos ? first : entry.find('|', first + 1);
    std::string password;
    // The password is read before the entry is checked, and stays empty when standard input has
    // ended.
    std::getline(std::cin, password);
    try {
        if (second == std::string::npos || entry.find('|', second + 1) != std::string::npos)
            throw std::invalid_argument("--make-account expects ID|ACCOUNT|NICKNAME");
        const unsigned long id = std::stoul(entry.substr(0, first));
        // The id must fit the 32-bit cast below, and 0 is refused too.
        if (id == 0 || id > 0xFFFFFFFFul)
            throw std::invalid_argument("the user id is out of range");
        std::cout << hall::Accounts::MakeLine(static_cast<std::uint32_t>(id),
                                              entry.substr(first + 1, second - first - 1), entry.substr(second + 1),
                                              password)
                  << "\n";
    } catch (const std::exception& error) {
        std::cerr << "hallserve: " << error.what() << "\n";
        return 2;
    }
    return 0;
}

/// Refuses options that do not go together and splits the addresses; false (reason printed) on a
/// usage error.
bool CheckOptions(ServeOptions& options) {
    auto usage = [](const char* text) {
        std::cerr << "hallserve: " << text << "\n";
        return false;
    };
    // Serve makes the same two tests to choose what to start, so the servers checked here are the
    // ones that run.
    const bool http = !options.root.empty();
    const bool game = !options.gameAddress.empty();
    if ((!options.advertise.empty() || options.seedGiven) && !game)
        return usage("--advertise and --seed apply to the game server, which needs --game");
    if (!options.accountsFile.empty() && !game)
        return usage("--accounts applies to the game server, which needs --game");
    if (!http && !game)
        return usage("--root is required unless --game is given");
    if (!http && options.self)
        return usage("--self applies to the HTTP server, which needs --root");
    if (!http && !options.faults.empty())
        return usage("--fault applies to the HTTP server, which needs --root");
    auto split = [](const char* flag, const std::string& text, std::string& host, int& port) {
        if (SplitAddress(text, host, port))
            return true;
        std::cerr << "hallserve: " << flag << " expects HOST:PORT, got \"" << text << "\"\n";
        return false;
    };
    // Addresses are split only for servers that will run; --http has a default, so its text alone
    // does not say that HTTP is wanted.
    if (http && !split("--http", options.httpAddress, options.httpHost, options.httpPort))
        return false;
    if (game && !split("--game", options.gameAddress, options.gameHost, options.gamePort))
        return false;
    // Without --advertise the host stays empty and the port 0, and StartGameServer hands them on
    // like that.
    if (!options.advertise.empty() &&
        !split("--advertise", options.advertise, options.advertiseHost, options.advertisePort))
        return false;
    return true;
}

/// The HTTP server of --root, serving; null (reason printed) when it cannot start.
std::unique_ptr<hall::HttpServer> StartHttpServer(const ServeOptions& options,
                                                  const std::shared_ptr<SelfAddresses>& addresses) {
    hall::HttpServer::Options http;
    http.root = options.root;
    http.host = options.httpHost;
    http.port = options.httpPort;
    // --self: the address texts name the servers of this process. The game server's address is known
    // only once it listens, after the HTTP server starts.
    if (options.self) {
        // The callback holds its own share of the addresses, so they live as long as the callback
        // does. It takes the lock for each lookup and gives no text until the matching address is
        // set: a request for the port list that comes before the game server listens gets nullopt.
        http.generated = [addresses](const std::string& relative) {
            std::lock_guard lock(addresses->mutex);
            std::optional<std::string> text;
            if (relative == "CommonQuorvex/Urlconfig_inserver.txt" && !addresses->http.empty())
                text = addresses->http + "\n";
            else if (relative == "CommonQuorvex/portconfig_inserver.txt" && !addresses->game.empty())
                text = addresses->game + "\n";
            return text;
        };
    }
    auto server = std::make_unique<hall::HttpServer>(http);
    try {
        // The rules go in before Start, so the first request already meets them. An exception from
        // parsing a rule ends here with its reason printed, and Serve returns 1.
        for (const std::string& text : options.faults)
            server->Faults().Add(hall::ParseFaultRule(text));
        server->Start();
    } catch (const std::exception& error) {
        std::cerr << "hallserve: " << error.what() << "\n";
        return nullptr;
    }
    // Read after Start, because with port 0 the real port is known only then. The text is
    // HOST:PORT without a scheme, and the --self callback has no HTTP address to give until it is
    // set.
    addresses->Set(addresses->http, server->Host() + ":" + std::to_string(server->Port()));
    std::printf("listening on %s\n", server->BaseUrl().c_str());
    // Standard output to a pipe is block-buffered, so without the flush a program waiting for this
    // line to learn the port could wait until exit.
    std::fflush(stdout);
    return server;
}

/// The game server of --game, listening; null (reason printed) when it cannot start.
std::unique_ptr<hall::GameServer> StartGameServer(const ServeOptions& options,
                                                  const std::shared_ptr<SelfAddresses>& addresses) {
    hall::GameServer::Options gameOptions;
    gameOptions.host = options.gameHost;
    gameOptions.port = options.gamePort;
    gameOptions.advertiseHost = options.advertiseHost;
    gameOptions.advertisePort = options.advertisePort;
    gameOptions.keepAlive = std::chrono::duration<double>(options.keepAliveSeconds);
    // Dereferenced directly because --game-fault was checked while parsing. The default "none"
    // does not pass through that check, so it must remain a name ParseGameFault knows.
    gameOptions.fault = *hall::ParseGameFault(options.gameFault);
    gameOptions.recordMessages = false;
    std::unique_ptr<hall::GameServer> game;
    try {
        // Loading happens inside the try, so an exception from the profile or the accounts is
        // reported like one from Start, and the caller gets null.
        gameOptions.profile = hall::CipherProfile::LoadShared(options.cipherProfile);
        hall::HallProtocol::Options hallOptions;
        hallOptions.seed = options.seed;
        if (!options.accountsFile.empty())
            hallOptions.accounts = std::make_shared<hall::Accounts>(hall::Accounts::Load(options.accountsFile));
        gameOptions.hall = std::make_shared<hall::HallProtocol>(std::move(hallOptions));
        game = std::make_unique<hall::GameServer>(std::move(gameOptions));
        game->Start();
    } catch (const std::exception& error) {
        std::cerr << "hallserve: " << error.what() << "\n";
        return nullptr;
    }
    // The port list names the address clients are told to use: the advertised one when given.
    std::string advertisedHost = game->Host();
    int advertisedPort = game->Port();
    if (!options.advertise.empty()) {
        advertisedHost = options.advertiseHost;
        // Port 0 in --advertise stands for the port listened on: if the game server got 40123,
        // "lan-host:0" becomes "lan-host:40123".
        advertisedPort = options.advertisePort == 0 ? game->Port() : options.advertisePort;
    }
    addresses->Set(addresses->game, advertisedHost + ":" + std::to_string(advertisedPort));
    std::printf("game server listening on %s:%d\n", game->Host().c_str(), game->Port());
    std::fflush(stdout);
    return game;
}

/// Runs the servers asked for until SIGINT or SIGTERM.
int Serve(const ServeOptions& options) {
    // Block the stop signals before any thread starts, so that only sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // A new thread inherits the mask of the thread that starts it, so this one call also covers
    // threads the servers start later. Moved below the server starts, a stop signal could reach a
    // thread where it is not blocked and end the process by default.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    auto addresses = std::make_shared<SelfAddresses>();
    // Without --root only the game server runs.
    std::unique_ptr<hall::HttpServer> server;
    if (!options.root.empty() && !(server = StartHttpServer(options, addresses)))
        return 1;
    // When the game server fails to start, the HTTP server already running is destroyed on return
    // by its unique_ptr.
    std::unique_ptr<hall::GameServer> game;
    if (!options.gameAddress.empty() && !(game = StartGameServer(options, addresses)))
        return 1;

    int signal = WaitForStopSignal(stopSignals);
    std::fprintf(stderr, "hallserve: signal %d, stopping\n", signal);
    // The game server starts last and stops first; either pointer is null when that server was not
    // asked for.
    if (game)
        game->Stop();
    if (server)
        server->Stop();
    return 0;
}

} // namespace

// Each stage can end the run with its own exit code: parsing, the account line, the option checks,
// then serving.
int main(int argc, char** argv) {
    ServeOptions options;
    if (std::optional<int> exitCode = ParseCommandLine(argc, argv, options))
        return *exitCode;
    // Tested before CheckOptions, so that --make-account works without --root or --game.
    if (!options.makeAccount.empty())
        return PrintAccountLine(options.makeAccount);
    if (!CheckOptions(options))
        return hall::cli::kExitUsage;
    return Serve(options);
}
