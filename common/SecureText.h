// CSecureText: a NUL-terminated text kept in OpenSSL's secure heap, for
// texts that carry the password or the account token while they are handed
// around (password answers, the client greeting, service login strings).
//
// The text is either absent (nothing allocated; reads as empty) or present
// (possibly empty). Every release or replacement first wipes the bytes with
// OPENSSL_cleanse over length plus one, then frees them with
// CRYPTO_secure_free. Copying duplicates into a fresh secure allocation;
// moving transfers it. When the secure allocation fails the text stays
// absent and Assign reports false.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tw {

// Sets up the secure heap once per process (idempotent, thread-safe). When
// the system refuses locked memory, OpenSSL falls back to its normal heap;
// texts are still wiped before release.
void EnsureSecureHeap();

class CSecureText {
public:
    CSecureText() = default;
    explicit CSecureText(std::string_view text) { Assign(text); }
    ~CSecureText() { Reset(); }
    CSecureText(const CSecureText& other);
    CSecureText& operator=(const CSecureText& other);
    CSecureText(CSecureText&& other) noexcept;
    CSecureText& operator=(CSecureText&& other) noexcept;

    // Replaces the text; false (and absent) when allocation failed.
    bool Assign(std::string_view text);
    // Wipes and frees; the text becomes absent.
    void Reset();

    bool IsPresent() const { return m_data != nullptr; }
    bool empty() const { return m_size == 0; }
    size_t size() const { return m_size; }
    const char* c_str() const { return m_data != nullptr ? m_data : ""; }
    std::string_view view() const { return {c_str(), m_size}; }

private:
    char* m_data = nullptr;
    size_t m_size = 0;
};

} // namespace tw
