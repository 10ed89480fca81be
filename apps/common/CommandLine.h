#pragma once
// The one command-line convention of hallhost, hallpack and hallserve: --help (defaults shown) and
// --version on each, usage errors as "PROGRAM: what" with a pointer to --help and exit code 2.

#include <CLI/CLI.hpp>
#include <iostream>
#include <string>

#ifndef HALL_VERSION
#define HALL_VERSION "0.0.0"
#endif

namespace hall::cli {

inline constexpr int kExitUsage = 2;

/// Call before adding options: every option's default appears in --help.
inline void Configure(CLI::App& app, const std::string& program) {
    app.name(program);
    app.set_version_flag("--version", program + " " + HALL_VERSION);
    app.option_defaults()->always_capture_default();
}

/// The exit code for a parse that stopped: 0 after --help or --version (printed), 2 for a usage error.
inline int ParseFailure(CLI::App& app, const CLI::ParseError& error, const std::string& program) {
    if (dynamic_cast<const CLI::Success*>(&error)) // --help, --help-all, --version
        return app.exit(error);
    std::cerr << program << ": " << error.what() << "\nRun '" << program << " --help' for the usage.\n";
    return kExitUsage;
}

} // namespace hall::cli
