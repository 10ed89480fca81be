#pragma once
// Facade messages: a name, an optional body of any type and an optional type text.

#include <any>
#include <optional>
#include <string>

namespace hall {

class IMessage {
public:
    virtual ~IMessage() = default;
    virtual const std::string& Name() const = 0;
    virtual const std::any& Body() const = 0;
    virtual void SetBody(std::any body) = 0;
    virtual const std::optional<std::string>& Type() const = 0;
    virtual void SetType(std::optional<std::string> type) = 0;
    virtual std::string ToString() const = 0;
};

class Message final : public IMessage {
public:
    explicit Message(std::string name, std::any body = {}, std::optional<std::string> type = std::nullopt)
        : m_name(std::move(name)), m_type(std::move(type)), m_body(std::move(body)) {}

    const std::string& Name() const override { return m_name; }
    const std::any& Body() const override { return m_body; }
    void SetBody(std::any body) override { m_body = std::move(body); }
    const std::optional<std::string>& Type() const override { return m_type; }
    void SetType(std::optional<std::string> type) override { m_type = std::move(type); }
    std::string ToString() const override;

private:
    std::string m_name;
    std::optional<std::string> m_type;
    std::any m_body;
};

/// The text of a message body as ToString shows it: "null" for no body, the value for texts and
/// numbers, a bracketed list for the update bodies, else the type's name.
std::string BodyToText(const std::any& body);

/// The body as T, or nullopt when it holds something else. Callers log and drop the message.
template <class T>
std::optional<T> BodyAs(const IMessage& message) {
    if (const T* value = std::any_cast<T>(&message.Body()))
        return *value;
    return std::nullopt;
}

} // namespace hall
