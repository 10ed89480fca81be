#pragma once
// Errors of the byte buffers and readers; the script binding turns them into Lua errors.

#include <stdexcept>

namespace hall {

/// A read past the end of the data, or a count that is negative or too large for the data.
class EndOfDataError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

/// A write to a read-mode buffer, a read from a write-mode buffer, or any use of a closed buffer.
class BufferModeError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

} // namespace hall
