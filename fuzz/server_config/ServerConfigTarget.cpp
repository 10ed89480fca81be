// Input: one byte giving the length of the framework version, the version, then a configuration text
// (the same bytes serve the URL, port and product formats).

#include "FuzzTargets.h"
#include "update/UpdateText.h"

#include <string>

namespace hall::fuzz {

int ServerConfig(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const std::size_t versionLength = in.Byte() % 16;
    const std::string version(reinterpret_cast<const char*>(in.Here()), std::min(versionLength, in.Left()));
    in.Skip(versionLength);
    const std::string_view text = AsText(in.Here(), in.Left());

    for (const std::string& field : updatetext::ConfigFields(text)) {
        Require(!field.empty(), "configuration fields are never empty");
        Require(updatetext::Trim(field) == field, "configuration fields are trimmed");
        Require(field.find_first_of("|\n\r") == std::string::npos, "a field holds no separator");
        if (const auto number = updatetext::ParseInt(field)) {
            Require(updatetext::ParseInt(std::to_string(*number)) == number, "integers round trip");
        }
    }
    const updatetext::ProductSelection product = updatetext::SelectProduct(text, version);
    Require(product.applied || product.updateDirectory.empty(), "no directory without an applied line");
    Require(!product.productId || *product.productId != -1, "-1 is never a product number");
    return 0;
}

} // namespace hall::fuzz
