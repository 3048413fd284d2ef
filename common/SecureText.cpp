/*
 * Holds a text in a secure-heap block one byte longer than the text; the copy operations go
 * through Assign, the moves swap pointers, and old bytes leave through Reset.
 */
#include "common/SecureText.h"

#include <cstring>
#include <mutex>
#include <utility>

#include <openssl/crypto.h>

namespace tw {

void EnsureSecureHeap()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Another user of OpenSSL in the process may have set the heap up already.
        if (CRYPTO_secure_malloc_initialized() == 0) {
            // 64 KiB holds every credential text of the program many times over.
            CRYPTO_secure_malloc_init(64 * 1024, 16);
        }
    });
}

CSecureText::CSecureText(const CSecureText& other)
{
    // Assigning an absent text's empty view would make this copy present, so absence is kept by
    // not assigning.
    if (other.IsPresent()) {
        Assign(other.view());
    }
}

CSecureText& CSecureText::operator=(const CSecureText& other)
{
    if (this != &other) {
        if (other.IsPresent()) {
            Assign(other.view());
        } else {
            Reset();
        }
    }
    return *this;
}

CSecureText::CSecureText(CSecureText&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0))
{
}

CSecureText& CSecureText::operator=(CSecureText&& other) noexcept
{
    if (this != &other) {
        Reset();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

bool CSecureText::Assign(std::string_view text)
{
    EnsureSecureHeap();
    // The new block is filled before Reset, so text may point into this object's own bytes. The
    // extra byte means an empty text still allocates and counts as present.
    auto* data = static_cast<char*>(OPENSSL_secure_malloc(text.size() + 1));
    if (data != nullptr && !text.empty()) {
        std::memcpy(data, text.data(), text.size());
    }
    if (data != nullptr) {
        data[text.size()] = '\0';
    }
    // The old text goes even when the allocation failed.
    Reset();
    if (data == nullptr) {
        return false;
    }
    m_data = data;
    m_size = text.size();
    return true;
}

void CSecureText::Reset()
{
    if (m_data != nullptr) {
        OPENSSL_cleanse(m_data, m_size + 1);
        OPENSSL_secure_free(m_data);
    }
    m_data = nullptr;
    m_size = 0;
}

} // namespace tw
