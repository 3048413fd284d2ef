// The main window's placement between runs, kept under the program's key
// ("Workspace\WindowPlacement"): "MainWindowRect" holds the restored
// rectangle (left, top, right, bottom as four little-endian 32-bit
// integers) and "ShowCmd" whether the window was maximised (3) or not (1).
// A minimised window comes back restored. A stored value that is not such a
// rectangle (wrong size, empty, absurd coordinates) counts as none, so a
// damaged value only costs the default placement. No Qt; any thread.
#pragma once

#include "client_framework/KorvexFrameWindow.h"

#include <optional>
#include <string>

namespace tw {

class CWindowPlacementStore {
public:
    static constexpr const char* kSubKey = "Workspace\\WindowPlacement";
    static constexpr const char* kRectValue = "MainWindowRect";
    static constexpr const char* kShowValue = "ShowCmd";

    explicit CWindowPlacementStore(const std::string& profileName);

    // False when the key cannot be written.
    bool Save(const sFramePlacement& placement) const;
    std::optional<sFramePlacement> Load() const;

private:
    std::string m_keyPath;
};

} // namespace tw
