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
    CRegSave save; // the rectangle and the show state together
    CRegKey key;
    if (key.Create(HKEY_CURRENT_USER, m_keyPath) != ERROR_SUCCESS) {
        return false;
    }
    std::vector<uint8_t> rect;
    for (int value : {placement.left, placement.top, placement.right, placement.bottom}) {
        PutInt(rect, value);
    }
    return key.SetBinaryValue(kRectValue, rect.data(), static_cast<uint32_t>(rect.size())) == ERROR_SUCCESS &&
           key.SetDWORDValue(kShowValue, placement.maximized ? kShowMaximized : kShowNormal) == ERROR_SUCCESS;
}

std::optional<sFramePlacement> CWindowPlacementStore::Load() const
{
    CRegKey key;
    if (key.Open(HKEY_CURRENT_USER, m_keyPath, KEY_READ) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::vector<uint8_t> rect;
    if (key.QueryBinaryValue(kRectValue, rect) != ERROR_SUCCESS || rect.size() != 16) {
        return std::nullopt;
    }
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
    if (placement.right <= placement.left || placement.bottom <= placement.top) {
        return std::nullopt;
    }
    uint32_t show = kShowNormal;
    if (key.QueryDWORDValue(kShowValue, show) == ERROR_SUCCESS) {
        placement.maximized = show == kShowMaximized;
    }
    return placement;
}

} // namespace tw
