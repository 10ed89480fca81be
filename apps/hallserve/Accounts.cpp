/*
 * Loads the accounts file into memory, checks logins against it and makes new lines for it. Parse
 * is the gate: it enforces the line format and the uniqueness of ids and account names, on which
 * the lookups rely. Verify and VerifyId hash the client's digest with the stored salt and compare
 * the result, and MakeLine uses the same HashDigest, so written lines and later checks agree.
 */
#include "Accounts.h"

#include "gamenet/Encrypt.h"

#include <fstream>
#include <nettle/sha2.h>
#include <random>
#include <sstream>
#include <stdexcept>

namespace hall {

namespace {

std::string Hex(const std::uint8_t* bytes, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        // High half first: 0x3A becomes "3a". The digits must stay lowercase, since IsLowerHex and
        // SameText accept no other form.
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return text;
}

// Keeps empty fields, so "7|u||s|h" still has five, the third empty. The results are views into
// line and must not outlive its text.
std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t bar = line.find('|', start);
        fields.push_back(line.substr(start, bar == std::string_view::npos ? line.npos : bar - start));
        if (bar == std::string_view::npos) {
            return fields;
        }
        start = bar + 1;
    }
}

bool IsLowerHex(std::string_view text) {
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// Compares without stopping at the first difference, so timing tells nothing about the hash.
bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Collects the differing bits of every pair; one mismatch anywhere leaves it nonzero.
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

} // namespace

// Takes the list as it is; the checks of Parse are not repeated here. With duplicates, the lookups
// would see just the first.
Accounts::Accounts(std::vector<Account> accounts) : m_accounts(std::move(accounts)) {}

Accounts Accounts::Load(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read the accounts file \"" + path.string() + "\"");
    }
    std::ostringstream text;
    text << in.rdbuf();
    return Parse(text.str(), path.string());
}

Accounts Accounts::Parse(std::string_view text, const std::string& origin) {
    std::vector<Account> accounts;
    std::size_t lineNumber = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a line break runs to the end of the text; start then passes the end
        // and stops the loop.
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Counted before blank lines and comments are skipped, so errors give the line number an
        // editor shows.
        ++lineNumber;
        // Files with Windows line ends work too; without this the "\r" would become part of the
        // hash and fail its length check.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const std::string where = origin + " line " + std::to_string(lineNumber);
        const std::vector<std::string_view> fields = SplitFields(line);
        if (fields.size() != 5) {
            throw std::runtime_error(where + ": expected userid|account|nickname|salt|hash");
        }
        Account account;
        try {
            std::size_t used = 0;
            const unsigned long id = std::stoul(std::string(fields[0]), &used);
            // stoul stops at the first character that is no digit, so "12x" uses 2 of 3 characters
            // and is refused. The upper limit is needed where unsigned long has 64 bits:
            // 4294967296 would otherwise be cut to 0 by the cast. The exception lands in the catch
            // below, which gives one message for all bad ids.
            if (used != fields[0].size() || id == 0 || id > 0xFFFFFFFFul) {
                throw std::out_of_range("id");
            }
            account.userId = static_cast<std::uint32_t>(id);
        } catch (const std::exception&) {
            throw std::runtime_error(where + ": the user id is not a number from 1 to 4294967295");
        }
        account.account = fields[1];
        account.nickName = fields[2];
        account.salt = fields[3];
        account.hash = fields[4];
        // The nickname alone among the text fields may be empty.
        if (account.account.empty() || account.salt.empty()) {
            throw std::runtime_error(where + ": the account and the salt must not be empty");
        }
        if (account.hash.size() != 2 * SHA256_DIGEST_SIZE || !IsLowerHex(account.hash)) {
            throw std::runtime_error(where + ": the hash must be 64 lowercase hexadecimal digits");
        }
        // Compares with all accounts read so far, because the lookups stop at the first match and
        // a second entry could never log in.
        for (const Account& other : accounts) {
            if (other.userId == account.userId || other.account == account.account) {
                throw std::runtime_error(where + ": the user id or account appears twice");
            }
        }
        accounts.push_back(std::move(account));
    }
    return Accounts(std::move(accounts));
}

std::string Accounts::HashDigest(std::string_view salt, std::string_view clientDigest) {
    sha256_ctx context;
    sha256_init(&context);
    // The salt goes in as its text, not decoded from hexadecimal, directly followed by the digest.
    // Changing either would make every stored hash fail.
    sha256_update(&context, salt.size(), reinterpret_cast<const std::uint8_t*>(salt.data()));
    sha256_update(&context, clientDigest.size(), reinterpret_cast<const std::uint8_t*>(clientDigest.data()));
    std::uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context, sizeof digest, digest);
    return Hex(digest, sizeof digest);
}

// Returns the line without a line break at its end. Neither name may contain "|" or a line break,
// because Parse splits at both.
std::string Accounts::MakeLine(std::uint32_t userId, std::string_view account, std::string_view nickName,
                               std::string_view password) {
    std::random_device random;
    std::uint8_t saltBytes[16];
    for (std::uint8_t& byte : saltBytes) {
        // Keeps the low 8 bits of each random number; 16 bytes give a salt of 32 digits.
        byte = static_cast<std::uint8_t>(random());
    }
    const std::string salt = Hex(saltBytes, sizeof saltBytes);
    return std::to_string(userId) + "|" + std::string(account) + "|" + std::string(nickName) + "|" + salt +
           "|" + HashDigest(salt, Encrypt::MD5Encrypt(password));
}

bool Accounts::Matches(const Account& account, std::string_view clientDigest) {
    return SameText(HashDigest(account.salt, clientDigest), account.hash);
}

std::optional<Account> Accounts::Verify(std::string_view account, std::string_view clientDigest) const {
    for (const Account& candidate : m_accounts) {
        if (candidate.account == account) {
            // Returns a copy of the account. A wrong digest ends the search, since no other entry
            // can have this name.
            return Matches(candidate, clientDigest) ? std::optional(candidate) : std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<Account> Accounts::VerifyId(std::uint32_t userId, std::string_view clientDigest) const {
    for (const Account& candidate : m_accounts) {
        if (candidate.userId == userId) {
            return Matches(candidate, clientDigest) ? std::optional(candidate) : std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace hall
