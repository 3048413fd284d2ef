/*
 * Checks, protects and recovers a password, and masks secrets in text meant for logs. Text must
 * pass IsValidPasswordText before ProtectData turns it into a block; UnprotectPassword goes the
 * other way, through a temporary clear copy into the caller's CSecureText. Replaced blocks and
 * that copy are overwritten before they are released.
 */
#include "common/PasswordProtection.h"

#include "platform/DataProtection.h"

#include <cstring>

#include <openssl/crypto.h>

namespace tw {

bool IsValidPasswordText(std::string_view text)
{
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u > 0x7E) {
            return false;
        }
    }
    return true;
}

bool ProtectPassword(const char* text, std::vector<uint8_t>& block)
{
    if (text == nullptr || !IsValidPasswordText(text)) {
        WipeBlock(block);
        block.clear();
        return false;
    }
    // Built apart from block, so that a failure below leaves the earlier block intact.
    std::vector<uint8_t> out;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    if (!ProtectData({bytes, std::strlen(text)}, kCredentialDescription, out)) {
        return false;
    }
    WipeBlock(block);
    block = std::move(out);
    return true;
}

bool UnprotectPassword(const std::vector<uint8_t>& block, CSecureText& text, UnprotectFailure* why)
{
    text.Reset();
    if (why != nullptr) {
        *why = UnprotectFailure::None;
    }
    if (block.empty()) {
        return false;
    }
    std::vector<uint8_t> plain;
    if (!UnprotectData(block, plain, why)) {
        return false;
    }
    // The result is kept until the clear copy is wiped, so a failed Assign leaves none behind
    // either.
    bool ok = text.Assign({reinterpret_cast<const char*>(plain.data()), plain.size()});
    WipeBlock(plain);
    return ok;
}

void WipeBytes(void* data, size_t size)
{
    if (data != nullptr && size > 0) {
        // A plain memset on memory about to be freed may be optimised away; this call is not.
        OPENSSL_cleanse(data, size);
    }
}

void WipeBlock(std::vector<uint8_t>& block)
{
    WipeBytes(block.data(), block.size());
}

void WipeString(std::string& text)
{
    // Wiped before clear, which sets the size to 0 and would leave nothing to overwrite.
    WipeBytes(text.data(), text.size());
    text.clear();
}

std::string MaskedPassword(std::string_view password)
{
    return password.empty() ? std::string() : std::string("(*****)");
}

std::string MaskGreetingToken(std::string_view text)
{
    // "S,CUST,<type>,<host>,<port>,<token>,...": the token is the sixth field.
    constexpr std::string_view kCustomerLine = "S,CUST,";
    constexpr int kFieldsBeforeToken = 5;
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t found = text.find(kCustomerLine, at);
        if (found == std::string_view::npos) {
            break;
        }
        const size_t lineStart = found;
        // A match inside a line is no greeting: copy through its first character and search on
        // from the next.
        if (lineStart != 0 && text[lineStart - 1] != '\n' && text[lineStart - 1] != '\r') {
            out.append(text.substr(at, found + 1 - at));
            at = found + 1;
            continue;
        }
        size_t pos = lineStart;
        int commas = 0;
        // The prefix's own two commas count, so in "S,CUST,A,h,5009,tok,x" the fifth comma leaves
        // pos at "tok", which becomes "(*****)".
        while (pos < text.size() && commas < kFieldsBeforeToken && text[pos] != '\n' && text[pos] != '\r') {
            commas += text[pos] == ',' ? 1 : 0;
            ++pos;
        }
        out.append(text.substr(at, pos - at));
        // The line ended before its token field, so there is nothing to mask.
        if (commas < kFieldsBeforeToken) {
            at = pos;
            continue;
        }
        size_t end = pos;
        while (end < text.size() && text[end] != ',' && text[end] != '\n' && text[end] != '\r') {
            ++end;
        }
        out += MaskedPassword(text.substr(pos, end - pos));
        at = end;
    }
    out.append(text.substr(at));
    return out;
}

} // namespace tw
