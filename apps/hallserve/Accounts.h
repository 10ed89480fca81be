#pragma once
// The accounts of the reference game server, read from a small text file. Each line is
// "userid|account|nickname|salt|hash" where hash is the hexadecimal SHA-256 of the salt followed by
// the password digest the client sends (Encrypt::MD5Encrypt of the password), so the file holds no
// password and no value a client could replay. Blank lines and lines starting with "#" are skipped.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hall {

/// One account of the accounts file.
struct Account {
    std::uint32_t userId = 0;
    std::string account;
    std::string nickName;
    std::string salt;
    std::string hash; ///< lowercase hexadecimal SHA-256 of salt + client digest
};

/// The accounts the game server accepts; immutable once loaded, so connections share it freely.
class Accounts {
public:
    Accounts() = default;
    explicit Accounts(std::vector<Account> accounts);

    /// Throws std::runtime_error naming the file and line of the first malformed line.
    static Accounts Load(const std::filesystem::path& path);
    /// Parses the text of an accounts file; `origin` names it in errors.
    static Accounts Parse(std::string_view text, const std::string& origin);

    /// The account whose name and digest match, or nothing (an unknown name and a wrong digest look
    /// the same to the caller).
    std::optional<Account> Verify(std::string_view account, std::string_view clientDigest) const;
    /// The account with this id whose digest matches, or nothing.
    std::optional<Account> VerifyId(std::uint32_t userId, std::string_view clientDigest) const;

    /// The hash stored for a salt and a client digest.
    static std::string HashDigest(std::string_view salt, std::string_view clientDigest);
    /// One line of an accounts file for a password, with a fresh random salt.
    static std::string MakeLine(std::uint32_t userId, std::string_view account, std::string_view nickName,
                                std::string_view password);

    std::size_t Size() const { return m_accounts.size(); }

private:
    static bool Matches(const Account& account, std::string_view clientDigest);

    std::vector<Account> m_accounts;
};

} // namespace hall
