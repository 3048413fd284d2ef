// IKorvexFrameWindow: what the main frame's logic (CKorvexMainFrame) needs
// of the window it sits in: the status bar and its panes, the ribbon's
// categories, the title, the placement and message boxes. The window side
// (client_framework/ui) implements it on the platform's frame window; tests
// may give a frame none, and then every window step does nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tw {

struct sFramePlacement {
    bool maximized = false;
    bool minimized = false;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

class IKorvexFrameWindow {
public:
    virtual ~IKorvexFrameWindow() = default;

    virtual bool CreateStatusBar() = 0;
    virtual void AddStatusPane(uint32_t id, const std::string& text, const std::string& sizingText) = 0;
    virtual bool HasStatusPane(uint32_t id) const = 0;
    virtual std::string GetPaneSizingText(uint32_t id) const = 0;
    virtual void SetPaneSizingText(uint32_t id, const std::string& text) = 0;
    virtual void SetPaneText(uint32_t id, const std::string& text) = 0;
    virtual void RecalcStatusLayout() = 0;
    // The information text at the left of the status bar (pane id 0).
    virtual void SetInformationText(const std::string& text) = 0;

    // Creates the ribbon with its "Home" category.
    virtual bool CreateRibbon(const std::string& homeCategory) = 0;
    virtual bool HasRibbonCategory(const std::string& name) const = 0;
    // Adds the sibling links panel to the category; false without it.
    virtual bool AddLinksPanel(const std::string& category) = 0;
    virtual void FocusSymbolBox() = 0;

    virtual void SetTitle(const std::string& title) = 0;
    virtual sFramePlacement GetPlacement() const = 0;
    // Topmost, at (left, top) with the size; then maximized or minimized.
    virtual void ApplyPlacement(int left, int top, int width, int height, bool maximize, bool minimize) = 0;

    // The values the window shows are stale (twconnect or the feed went):
    // one clear mark on the window says so, in the words given (which link
    // is down), until they are live again.
    virtual void ShowValuesStale(bool stale, const std::string& words)
    {
        (void)stale;
        (void)words;
    }
    virtual bool ValuesShownStale() const { return false; }

    // Shows a box (or records it) and returns its answer.
    virtual int MessageBox(const std::string& text, const std::string& caption, unsigned type) = 0;

    // The symbol box (ribbon combo 32772) and the "Symbol Search" panel. A
    // window without them keeps the defaults: no box, no panel, no dialog.
    virtual bool HasSymbolBox() const { return false; }
    virtual std::vector<std::string> SymbolBoxItems() const { return {}; }
    virtual void SetSymbolBoxItems(const std::vector<std::string>& items) { (void)items; }
    virtual void SetSymbolBoxText(const std::string& text) { (void)text; }
    virtual bool AddSymbolSearchPanel(const std::string& category)
    {
        (void)category;
        return false;
    }
    virtual bool HasSearchEdit() const { return false; }
    virtual std::string SearchEditText() const { return {}; }
    // Runs the symbol search dialog modally: true (and the symbol) on OK.
    virtual bool RunSymbolSearchDialog(const std::string& seed, std::string& chosen)
    {
        (void)seed;
        (void)chosen;
        return false;
    }
};

} // namespace tw
