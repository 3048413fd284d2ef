// The requests of the credential and authorisation store (CTWLAuthServerThread).
//
// A caller builds one request object, hands its ownership to the store and
// gets back an answer: the same object with its "out" fields filled, a plain
// CAuthRequest of type -1 when the store refused the request, or nothing when
// the store is not running. An answer is valid only when present and of the
// type that was sent (AnswerAs checks both, and the class).
//
// Texts that carry secrets (greetings and login strings, the password answer)
// are CSecureText; the protected password bytes are wiped before release.
#pragma once

#include "common/SecureText.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tw {

enum AuthRequestType : int32_t {
    kAuthNone = -1,
    kAuthServerInfo = 0,
    kAuthSetServerAddress = 1,
    kAuthSetServerClientGreeting = 2,
    kAuthSetServerLoginString = 3,
    kAuthGetProduct = 4,
    kAuthGetProductCount = 5,
    kAuthGetProductList = 6,
    kAuthSetAtGrowProductList = 7,
    kAuthRemoveProduct = 8,
    kAuthSetUserLogin = 9,
    kAuthSetUserPassword = 10,
    kAuthGetUserLogin = 11,
    kAuthGetUserPassword = 12,
    kAuthValidateCredentials = 13,
    kAuthGetCurrentTidewellVersion = 14,
    kAuthSetCurrentTidewellVersion = 15,
    kAuthCheckAuthorizationCode = 16,
    kAuthGetAuthorizationCodes = 17,
    kAuthSetAuthorizationCodes = 18,
    kAuthGetSymbolLimit = 19,
    kAuthSetSymbolLimit = 20,
    kAuthGetClientStatsInfo = 23,
    kAuthSetClientStatsInfo = 24,
    kAuthGetOSString = 25,
    kAuthSetOSString = 26,
};

// Product states and the selectors of product search and count.
enum ProductState : int32_t { kProductUnauthenticated = 0, kProductInProgress = 1, kProductAuthenticated = 2 };
enum ProductSelector : int32_t { kSelectAny = 0, kSelectAuthenticated = 1, kSelectUnauthenticated = 2, kSelectInProgress = 3 };

// One product to authenticate; the same product means the same id and version.
struct sProductEntry {
    char id[128] = {};
    char version[32] = {};
    int32_t state = 0;

    // Copies id and version into the fixed fields, cut to 127 and 31
    // characters, without CR and LF.
    static sProductEntry Make(std::string_view id, std::string_view version, int32_t state = 0);
    bool IsValid() const { return id[0] != '\0' && version[0] != '\0'; }
    bool SameProduct(const sProductEntry& other) const;
};

// One vendor server, indexed by server kind in the store's table.
struct sServerEntry {
    int32_t kind = 0;
    std::string host;
    int32_t port = 0;
    CSecureText greeting;    // only the level 1 quote server's entry has one
    CSecureText loginString; // sent by the service's link after connecting
};

struct sClientStatsInfo {
    uint8_t enabled = 0;
    uint8_t anonymous = 0;
    uint8_t clientQueueDetails = 0;
};

class CAuthRequest {
public:
    CAuthRequest() = default;
    explicit CAuthRequest(int32_t type) : m_type(type) {}
    virtual ~CAuthRequest() = default;
    CAuthRequest(const CAuthRequest&) = default;
    CAuthRequest& operator=(const CAuthRequest&) = default;

    int32_t m_type = kAuthNone;
};

class CAuthRequestServerInfo : public CAuthRequest {
public:
    CAuthRequestServerInfo() : CAuthRequest(kAuthServerInfo) {}
    sServerEntry m_entry; // in: kind; out: the whole entry
};

class CAuthRequestSetServerAddress : public CAuthRequest {
public:
    CAuthRequestSetServerAddress() : CAuthRequest(kAuthSetServerAddress) {}
    int32_t m_kind = -1;
    std::string m_host;
    int32_t m_port = 0;
    // Only the address list fetched from the login host may set the login
    // server's address: it is where the password goes. Addresses announced
    // on other links leave this false and are refused for that kind.
    bool m_fromLoginHost = false;
};

// Types 2 and 3 carry a text that holds the token. SetText keeps it in secure
// memory; only when that allocation fails does it keep an ordinary copy
// instead (wiped on destruction), so the store still gets the text.
class CAuthRequestSecureTextBase : public CAuthRequest {
public:
    using CAuthRequest::CAuthRequest;
    ~CAuthRequestSecureTextBase() override;
    CAuthRequestSecureTextBase(const CAuthRequestSecureTextBase&) = delete;
    CAuthRequestSecureTextBase& operator=(const CAuthRequestSecureTextBase&) = delete;
    void SetText(std::string_view text);
    std::string_view Text() const { return m_secure.IsPresent() ? m_secure.view() : std::string_view(m_text); }
    int32_t m_kind = -1;
    std::string m_text;
    CSecureText m_secure;
};

class CAuthRequestSetServerClientGreeting : public CAuthRequestSecureTextBase {
public:
    CAuthRequestSetServerClientGreeting() : CAuthRequestSecureTextBase(kAuthSetServerClientGreeting) {}
};

class CAuthRequestSetServerLoginString : public CAuthRequestSecureTextBase {
public:
    CAuthRequestSetServerLoginString() : CAuthRequestSecureTextBase(kAuthSetServerLoginString) {}
};

class CAuthRequestGetProduct : public CAuthRequest {
public:
    CAuthRequestGetProduct() : CAuthRequest(kAuthGetProduct) {}
    int32_t m_selector = -1;
    sProductEntry m_product;
};

class CAuthRequestGetProductCount : public CAuthRequest {
public:
    CAuthRequestGetProductCount() : CAuthRequest(kAuthGetProductCount) {}
    int32_t m_selector = 0;
    int32_t m_count = 0;
};

class CAuthRequestGetProductList : public CAuthRequest {
public:
    CAuthRequestGetProductList() : CAuthRequest(kAuthGetProductList) {}
    std::string m_text;
};

class CAuthRequestSetAtGrowProductList : public CAuthRequest {
public:
    CAuthRequestSetAtGrowProductList() : CAuthRequest(kAuthSetAtGrowProductList) {}
    sProductEntry m_product;
    bool m_added = false;
};

class CAuthRequestRemoveProduct : public CAuthRequest {
public:
    CAuthRequestRemoveProduct() : CAuthRequest(kAuthRemoveProduct) {}
    sProductEntry m_product;
};

class CAuthRequestSetUserLogin : public CAuthRequest {
public:
    CAuthRequestSetUserLogin() : CAuthRequest(kAuthSetUserLogin) {}
    std::string m_login;
};

class CAuthRequestSetUserPassword : public CAuthRequest {
public:
    CAuthRequestSetUserPassword() : CAuthRequest(kAuthSetUserPassword) {}
    ~CAuthRequestSetUserPassword() override;
    CAuthRequestSetUserPassword(const CAuthRequestSetUserPassword&) = delete;
    CAuthRequestSetUserPassword& operator=(const CAuthRequestSetUserPassword&) = delete;
    std::vector<uint8_t> m_protected;
};

class CAuthRequestGetUserLogin : public CAuthRequest {
public:
    CAuthRequestGetUserLogin() : CAuthRequest(kAuthGetUserLogin) {}
    std::string m_login;
};

class CAuthRequestGetUserPassword : public CAuthRequest {
public:
    CAuthRequestGetUserPassword() : CAuthRequest(kAuthGetUserPassword) {}
    CSecureText m_password; // absent reads as empty
    // The store held a password that could not be read back; it holds none
    // from now on (as if none had been saved).
    bool m_unreadable = false;
};

class CAuthRequestValidateCredentials : public CAuthRequest {
public:
    CAuthRequestValidateCredentials() : CAuthRequest(kAuthValidateCredentials) {}
    bool m_valid = false;
};

class CAuthRequestGetCurrentTidewellVersion : public CAuthRequest {
public:
    CAuthRequestGetCurrentTidewellVersion() : CAuthRequest(kAuthGetCurrentTidewellVersion) {}
    std::string m_version;
};

class CAuthRequestSetCurrentTidewellVersion : public CAuthRequest {
public:
    CAuthRequestSetCurrentTidewellVersion() : CAuthRequest(kAuthSetCurrentTidewellVersion) {}
    std::string m_version;
};

class CAuthRequestCheckAuthorizationCode : public CAuthRequest {
public:
    CAuthRequestCheckAuthorizationCode() : CAuthRequest(kAuthCheckAuthorizationCode) {}
    std::string m_code;
    bool m_member = false;
};

class CAuthRequestGetAuthorizationCodes : public CAuthRequest {
public:
    CAuthRequestGetAuthorizationCodes() : CAuthRequest(kAuthGetAuthorizationCodes) {}
    std::string m_codes;
};

class CAuthRequestSetAuthorizationCodes : public CAuthRequest {
public:
    CAuthRequestSetAuthorizationCodes() : CAuthRequest(kAuthSetAuthorizationCodes) {}
    std::string m_codes;
};

class CAuthRequestGetSymbolLimit : public CAuthRequest {
public:
    CAuthRequestGetSymbolLimit() : CAuthRequest(kAuthGetSymbolLimit) {}
    int32_t m_limit = -1;
};

class CAuthRequestSetSymbolLimit : public CAuthRequest {
public:
    CAuthRequestSetSymbolLimit() : CAuthRequest(kAuthSetSymbolLimit) {}
    int32_t m_limit = -1;
};

class CAuthRequestGetClientStatsInfo : public CAuthRequest {
public:
    CAuthRequestGetClientStatsInfo() : CAuthRequest(kAuthGetClientStatsInfo) {}
    sClientStatsInfo m_info;
};

class CAuthRequestSetClientStatsInfo : public CAuthRequest {
public:
    CAuthRequestSetClientStatsInfo() : CAuthRequest(kAuthSetClientStatsInfo) {}
    sClientStatsInfo m_info;
};

class CAuthRequestGetOSString : public CAuthRequest {
public:
    CAuthRequestGetOSString() : CAuthRequest(kAuthGetOSString) {}
    std::string m_text;
};

class CAuthRequestSetOSString : public CAuthRequest {
public:
    CAuthRequestSetOSString() : CAuthRequest(kAuthSetOSString) {}
    std::string m_text;
};

// The login request the application hands to the login thread (never queued
// to the store).
class CAuthRequestAsync : public CAuthRequest {
public:
    CAuthRequestAsync() = default;
    uintptr_t m_replyWindow = 0;   // where results are posted; 0 none
    uint32_t m_replyThreadId = 0;  // fallback target of the completion message
    uint32_t m_replyMessage = 0;   // the application sets 1028
    int32_t m_loginType = -1;      // 0 first login, 1 while the quote link is up, 2 later
};

// The answer as its request class when it is present, of that type and of
// that class; otherwise null (the answer is then destroyed).
template <typename T>
std::unique_ptr<T> AnswerAs(std::unique_ptr<CAuthRequest> answer, int32_t type)
{
    if (!answer || answer->m_type != type) {
        return nullptr;
    }
    T* typed = dynamic_cast<T*>(answer.get());
    if (typed == nullptr) {
        return nullptr;
    }
    answer.release();
    return std::unique_ptr<T>(typed);
}

} // namespace tw
