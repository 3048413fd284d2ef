/*
 * Keeps a window's rectangle and maximised flag in the registry and checks them when reading them
 * back. Save packs the four edges into one 16-byte value and writes the show state beside it,
 * inside a single WriteSettings call. Load unpacks the same layout and gives nothing when the key
 * or the rectangle is missing or fails a check. PutInt and GetInt have to stay mirror images,
 * since they alone fix the byte order.
 */
#include "client_framework/WindowPlacementStore.h"

#include "client_framework/ConfigWriter.h"
#include "platform/Registry.h"

#include <cstdint>
#include <vector>

namespace tw {

namespace {

constexpr uint32_t kShowNormal = 1;
constexpr uint32_t kShowMaximized = 3;
// Beyond any desktop: a rectangle out there was not written by us.
constexpr int kCoordinateLimit = 1 << 20;

void PutInt(std::vector<uint8_t>& bytes, int value)
{
    // Going through unsigned keeps the bit pattern of negative edges: 258 is stored as 02 01 00 00
    // and -2 as FE FF FF FF.
    const auto bits = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<uint8_t>(bits >> shift));
    }
}

int GetInt(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t bits = 0;
    for (size_t i = 0; i < 4; ++i) {
        bits |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
    }
    return static_cast<int32_t>(bits);
}

bool Plausible(int value)
{
    return value > -kCoordinateLimit && value < kCoordinateLimit;
}

} // namespace

CWindowPlacementStore::CWindowPlacementStore(const std::string& profileName)
    : m_keyPath(std::string(kDisplayAppsKey) + "\\" + profileName + "\\" + kSubKey)
{
}

bool CWindowPlacementStore::Save(const sFramePlacement& placement) const
{
    // The rectangle and the show state together; what was written stays
    // when a write fails.
    bool saved = false;
    const RegResult written = WriteSettings([&] {
        CRegKey key;
        if (!key.Create(HKEY_CURRENT_USER, m_keyPath)) {
            // saved is still false here, so a key that cannot be created makes Save return false
            // whatever WriteSettings reports.
            return true;
        }
        std::vector<uint8_t> rect;
        for (int value : {placement.left, placement.top, placement.right, placement.bottom}) {
            PutInt(rect, value);
        }
        saved = key.SetBinaryValue(kRectValue, rect.data(), static_cast<uint32_t>(rect.size())).Ok() &&
                key.SetDWORDValue(kShowValue, placement.maximized ? kShowMaximized : kShowNormal).Ok();
        return true;
    });
    return saved && written.Ok();
}

std::optional<sFramePlacement> CWindowPlacementStore::Load() const
{
    CRegKey key;
    if (!key.Open(HKEY_CURRENT_USER, m_keyPath, KEY_READ)) {
        return std::nullopt;
    }
    const RegRead<std::vector<uint8_t>> stored = key.ReadBinary(kRectValue);
    if (!stored || stored->size() != 16) {
        return std::nullopt;
    }
    const std::vector<uint8_t>& rect = *stored;
    sFramePlacement placement;
    placement.left = GetInt(rect, 0);
    placement.top = GetInt(rect, 4);
    placement.right = GetInt(rect, 8);
    placement.bottom = GetInt(rect, 12);
    for (int value : {placement.left, placement.top, placement.right, placement.bottom}) {
        if (!Plausible(value)) {
            return std::nullopt;
        }
    }
    // Edges may be negative on a screen left of or above the main one, so their order is checked
    // and not their sign.
    if (placement.right <= placement.left || placement.bottom <= placement.top) {
        return std::nullopt;
    }
    // A missing show value does not spoil the rectangle: maximized then keeps its default.
    if (const RegRead<uint32_t> show = key.ReadDword(kShowValue)) {
        placement.maximized = *show == kShowMaximized;
    }
    return placement;
}

} // namespace tw
