/*
 * Turns bytes into sealed blocks and back with OpenSSL's EVP interface, under one key held in a
 * file. ProtectData gets the key through GetOrCreateKey, lays out header, IV, ciphertext and tag
 * in a single buffer and hands it over once encryption has succeeded. UnprotectData checks the
 * block's lengths before it touches the key file, loads the key without creating one, and releases
 * the plain text only after the tag has verified. The key is read from disk on each call and
 * shared through the file alone, so nothing is cached between calls.
 */
#include "platform/DataProtection.h"

#include "platform/UserFile.h"
#include "platform/UserPaths.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace tw {

namespace {

constexpr char kMagic[4] = {'T', 'W', 'D', 'P'};
constexpr uint8_t kVersion = 1;
constexpr size_t kKeySize = 32;
constexpr size_t kIvSize = 12;
constexpr size_t kTagSize = 16;
// The description length is stored in two bytes of the header, so this is the largest value they
// can hold.
constexpr size_t kMaxDescription = 0xFFFF;

// Key bytes wiped when they go out of scope.
struct Key {
    std::array<uint8_t, kKeySize> bytes{};
    // OPENSSL_cleanse rather than memset, because a compiler may drop a plain memset on an object
    // that is about to die.
    ~Key() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// Loops because read may return fewer bytes than asked for. End of file before size bytes counts
// as failure, so a short file never passes as a whole one.
bool ReadAll(int fd, uint8_t* data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// 1 loaded, 0 no key file, -1 a key file that must not be used.
int LoadKey(const std::string& path, Key& key)
{
    std::string why;
    int fd = OpenUserFile(path, O_RDONLY, 0, why, FolderLinks::Refuse);
    if (fd < 0) {
        // Only a missing file counts as "no key", the one state in which GetOrCreateKey makes a
        // new one. Any other open failure gives -1, so a key that exists but cannot be opened is
        // not treated as absent.
        return errno == ENOENT ? 0 : -1;
    }
    struct stat st {};
    // The checks run on the open descriptor, not on the path, so the file examined is the very
    // file the key is then read from. The read comes last and happens only if owner, mode and size
    // are right.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() &&
              (st.st_mode & 0777) == 0600 && st.st_size == static_cast<off_t>(kKeySize) &&
              ReadAll(fd, key.bytes.data(), kKeySize);
    ::close(fd);
    return ok ? 1 : -1;
}

// Writes a fresh key whole and links it into place, never over a key
// already there, so a concurrent first use in another process sees either
// no key or a whole one (and all use the first one made).
bool CreateKey(const std::string& path)
{
    Key fresh;
    if (RAND_priv_bytes(fresh.bytes.data(), kKeySize) != 1) {
        return false;
    }
    ReplaceOptions options;
    options.permissions = 0600;
    options.forcePermissions = true;
    options.keepExisting = true;
    std::string why;
    return ReplaceUserFile(path, std::string_view(reinterpret_cast<const char*>(fresh.bytes.data()), kKeySize), why,
                           options) ||
           errno == EEXIST;
}

// The key for protecting: made when this user has none yet.
bool GetOrCreateKey(Key& key)
{
    std::string folder = TidewellHomeFolder();
    if (!EnsurePrivateFolder(folder)) {
        return false;
    }
    std::string path = DataProtectionKeyPath();
    int state = LoadKey(path, key);
    if (state == 0) {
        if (!CreateKey(path)) {
            return false;
        }
        // Loaded again instead of keeping the bytes just generated: if another process linked its
        // key first, CreateKey still succeeds, and the key on disk is the one to use.
        state = LoadKey(path, key);
    }
    return state == 1;
}

// Callers must keep description within kMaxDescription, since higher length bits would be lost. A
// description of 300 bytes is stored as length bytes 1 and 44 (1 * 256 + 44).
std::vector<uint8_t> Header(std::string_view description)
{
    std::vector<uint8_t> header(kMagic, kMagic + sizeof kMagic);
    header.push_back(kVersion);
    header.push_back(static_cast<uint8_t>(description.size() >> 8));
    header.push_back(static_cast<uint8_t>(description.size() & 0xFF));
    header.insert(header.end(), description.begin(), description.end());
    return header;
}

} // namespace

std::string DataProtectionKeyPath()
{
    return TidewellHomeFolder() + "/dataprotection.key";
}

bool ProtectData(std::span<const uint8_t> plain, std::string_view description, std::vector<uint8_t>& out)
{
    if (description.size() > kMaxDescription || plain.size() > static_cast<size_t>(INT32_MAX) - 64) {
        return false;
    }
    Key key;
    if (!GetOrCreateKey(key)) {
        return false;
    }
    std::vector<uint8_t> block = Header(description);
    const size_t headerSize = block.size();
    // Sized in full before iv and cipher are taken, since a later resize could move the buffer
    // under them. With a 10-byte description and 100 plain bytes: 17 + 12 + 100 + 16 = 145.
    block.resize(headerSize + kIvSize + plain.size() + kTagSize);
    uint8_t* iv = block.data() + headerSize;
    uint8_t* cipher = iv + kIvSize;
    if (RAND_bytes(iv, kIvSize) != 1) {
        return false;
    }

    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    int tail = 0;
    // The update with a null output feeds the header in as authenticated-only data and must
    // precede the plain text. GCM adds no padding, so the ciphertext is as long as the plain text
    // and the tag goes right behind it; the tag can be fetched only after the final call.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), iv) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &len, block.data(), static_cast<int>(headerSize)) != 1 ||
        EVP_EncryptUpdate(ctx.get(), cipher, &len, plain.data(), static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), cipher + len, &tail) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                            cipher + plain.size()) != 1) {
        return false;
    }
    out = std::move(block);
    return true;
}

std::string_view UnprotectFailureText(UnprotectFailure why)
{
    switch (why) {
    case UnprotectFailure::None:
        return "none";
    case UnprotectFailure::Malformed:
        return "not a protected block";
    case UnprotectFailure::NoKey:
        return "no data-protection key";
    case UnprotectFailure::KeyRefused:
        return "the data-protection key file is refused";
    case UnprotectFailure::NotThisKey:
        return "protected under another data-protection key, or altered";
    }
    return "unknown";
}

bool UnprotectData(std::span<const uint8_t> block, std::vector<uint8_t>& plain, UnprotectFailure* why)
{
    UnprotectFailure unused = UnprotectFailure::None;
    UnprotectFailure& failure = why != nullptr ? *why : unused;
    // Set ahead of the checks, so the early returns below already carry the right reason.
    failure = UnprotectFailure::Malformed;
    // The old contents are wiped before block is read, so block must not point into plain.
    if (!plain.empty()) {
        OPENSSL_cleanse(plain.data(), plain.size());
    }
    plain.clear();
    const size_t fixed = sizeof kMagic + 3;
    // The size test stands first so that the magic, version and length bytes are known to exist.
    // The smallest block, with empty description and no data, is 7 + 12 + 16 = 35 bytes.
    if (block.size() < fixed + kIvSize + kTagSize || std::memcmp(block.data(), kMagic, sizeof kMagic) != 0 ||
        block[4] != kVersion) {
        return false;
    }
    const size_t descriptionSize = (static_cast<size_t>(block[5]) << 8) | block[6];
    const size_t headerSize = fixed + descriptionSize;
    // The description length comes from the block itself and is not yet authenticated. A 45-byte
    // block claiming 300 description bytes would need 335 and is turned away here; without this
    // test the subtraction for cipherSize would wrap round.
    if (block.size() < headerSize + kIvSize + kTagSize) {
        return false;
    }
    const uint8_t* iv = block.data() + headerSize;
    const uint8_t* cipher = iv + kIvSize;
    const size_t cipherSize = block.size() - headerSize - kIvSize - kTagSize;
    std::array<uint8_t, kTagSize> tag{};
    std::memcpy(tag.data(), cipher + cipherSize, kTagSize);

    Key key;
    const int state = LoadKey(DataProtectionKeyPath(), key);
    if (state != 1) {
        failure = state == 0 ? UnprotectFailure::NoKey : UnprotectFailure::KeyRefused;
        return false;
    }
    failure = UnprotectFailure::NotThisKey;
    std::vector<uint8_t> out(cipherSize);
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    int tail = 0;
    // Decryption fills out before the tag is checked; only the final call compares it. Until that
    // succeeds the bytes are unverified, so they stay in out and are wiped on failure.
    bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.bytes.data(), iv) == 1 &&
              EVP_DecryptUpdate(ctx.get(), nullptr, &len, block.data(), static_cast<int>(headerSize)) == 1 &&
              EVP_DecryptUpdate(ctx.get(), out.data(), &len, cipher, static_cast<int>(cipherSize)) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag.data()) == 1 &&
              EVP_DecryptFinal_ex(ctx.get(), out.data() + len, &tail) == 1;
    if (!ok) {
        if (!out.empty()) {
            OPENSSL_cleanse(out.data(), out.size());
        }
        return false;
    }
    plain = std::move(out);
    failure = UnprotectFailure::None;
    return true;
}

} // namespace tw
