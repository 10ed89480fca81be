#pragma once
// The error of every packing step: the message names the file (and where useful the field) at fault.

#include <stdexcept>

namespace hall {

class PackError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace hall
