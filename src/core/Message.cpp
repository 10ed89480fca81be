/*
 * Renders facade messages as readable text by testing the body against a fixed list of types in
 * turn.
 */
#include "core/Message.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace hall {

std::string BodyToText(const std::any& body) {
    if (!body.has_value())
        return "null";
    // any_cast matches the exact stored type without conversion: a body holding a const char* or a
    // long passes all these tests and ends at the type name.
    if (auto* s = std::any_cast<std::string>(&body))
        return *s;
    if (auto* i = std::any_cast<int>(&body))
        return std::to_string(*i);
    if (auto* d = std::any_cast<double>(&body))
        return std::to_string(*d);
    // A pair of 3 and 10 gives "[3, 10]".
    if (auto* p = std::any_cast<std::pair<int, int>>(&body))
        return "[" + std::to_string(p->first) + ", " + std::to_string(p->second) + "]";
    if (auto* list = std::any_cast<std::vector<std::string>>(&body)) {
        std::string out = "[";
        for (std::size_t i = 0; i < list->size(); ++i)
            out += (i ? ", " : "") + (*list)[i];
        return out + "]";
    }
    if (auto* map = std::any_cast<std::map<std::string, std::string>>(&body)) {
        std::string out = "{";
        bool first = true;
        for (const auto& [k, v] : *map) {
            out += (first ? "" : ", ") + k + ": " + v;
            first = false;
        }
        return out + "}";
    }
    // The name is implementation-defined and may be mangled, so it suits logs rather than
    // comparisons.
    return body.type().name();
}

std::string Message::ToString() const {
    return "Notification Name: " + m_name + "\nBody:" + BodyToText(m_body) +
           "\nType:" + m_type.value_or("null");
}

} // namespace hall
