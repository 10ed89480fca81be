#pragma once
// A text asset: the bytes of a packed file, readable as text (UTF-8) or as bytes.

#include "engine/Object.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace engine {

/// Text and bytes of one packed file.
class TextAsset : public Object {
public:
    TextAsset(std::string name, std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {
        SetName(std::move(name));
    }

    std::string Text() const { return std::string(m_bytes.begin(), m_bytes.end()); }
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

} // namespace engine
