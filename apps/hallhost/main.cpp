#include "HostApp.h"
#include "HostOptions.h"

#include <exception>
#include <iostream>

int main(int argc, char** argv) {
    hall::HostOptions options;
    if (auto exitCode = hall::ParseHostOptions(argc, argv, options))
        return *exitCode;
    try {
        return hall::RunHost(options);
    } catch (const std::exception& e) {
        std::cerr << "hallhost: " << e.what() << "\n";
        return hall::kExitFailure;
    }
}
