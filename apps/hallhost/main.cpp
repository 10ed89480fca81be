/*
 * Runs the hallhost process: parsing may end it with an exit code, and a standard exception from
 * the run is logged and returns failure.
 */
#include "HostApp.h"
#include "HostOptions.h"
#include "engine/Log.h"

#include <exception>
#include <iostream>

int main(int argc, char** argv) {
    hall::HostOptions options;
    if (auto exitCode = hall::ParseHostOptions(argc, argv, options))
        return *exitCode;
    try {
        return hall::RunHost(options);
    } catch (const std::exception& e) {
        engine::log::Error(std::string("hallhost: ") + e.what());
        return hall::kExitFailure;
    }
}
