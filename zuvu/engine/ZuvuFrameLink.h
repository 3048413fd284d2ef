// IZuvuFrame: everything the news document asks of its main frame and of the
// dialogs and windows the frame owns. The document never touches a window
// itself, so it runs (and is tested) without a display; the news window
// implements this on its frame, a headless harness on a socket or a list.
//
// The frame outlives the document's use of it. UI thread only.
#pragma once

#include <string>

namespace tw::zuvu {

class CCommunicationObject;

// Dialog results, as the class library's dialogs return them.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

// Message box icon flags.
inline constexpr unsigned kMbOk = 0x0000;
inline constexpr unsigned kMbIconError = 0x0010;

class IZuvuFrame {
public:
    virtual ~IZuvuFrame() = default;

    // Sends one request line on the Lookup connection. A counted request is
    // a headline request the frame waits for (its end line ends a load);
    // it is counted only when sent in full. True when sent in full; false
    // when there is no Lookup connection or the send fell short.
    virtual bool SendLookupRequest(const std::string& line, bool counted) = 0;

    // The status bar's first pane; an empty text clears it.
    virtual void SetStatusText(const std::string& text) = 0;
    // The text after the program name in the window title.
    virtual void SetTitleSuffix(const std::string& text) = 0;

    // The enter-symbol dialog for the premium symbol: kIdOk with the text
    // entered, kIdCancel when the user cancelled.
    virtual int AskPremiumSymbol(std::string& symbol) = 0;
    // The search dialog, opened with symbols and dates as given: kIdOk with
    // the symbols (joined by ":") and dates entered, kIdCancel, or any other
    // result the dialog ended with.
    virtual int RunSearchDialog(std::string& symbols, std::string& dates) = 0;

    // A modal message box; returns the button pressed.
    virtual int MessageBox(const std::string& text, const std::string& caption, unsigned type) = 0;

    // Tells every view of the document about a change; the hint lives only
    // for the call.
    virtual void UpdateAllViews(const CCommunicationObject& hint) = 0;

    // An alert's message window: modeless, without a parent, above all other
    // windows, dismissed by the user. Without a display it is logged.
    virtual void ShowAlertWindow(const std::string& title, const std::string& text) = 0;
};

} // namespace tw::zuvu
