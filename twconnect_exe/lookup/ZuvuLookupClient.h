// The news service classes. CZuvuLookupClientCurrent (protocol 6.2) takes
// NCG (configuration), NHL (headlines), NSY (one story, or sent on by
// e-mail) and NSC (story counts) and answers with the XML document line by
// line behind "LN," or, for format "t", with its text conversion.
// CZuvuLookupClient61 (4.9 to 6.1) answers the same requests without the
// tag, and also takes the older colon-separated forms (NC, NCT, NN, NNT, NM,
// NMT, NH, NHT, SN, SNT, NE, NET), which it translates into the four
// requests and answers in the old reply form.
//
// Client fields copied into the news command (story id, lists, count, dates,
// e-mail address) must be free of control characters and "|"; such a field
// is refused with the request's own error reply and nothing is sent.
#pragma once

#include "twconnect_exe/lookup/ZuvuLookupServer.h"

#include "twconnect_exe/lookup/ZuvuReplyText.h"

#include <cstdint>

namespace tw {

class CZuvuLookupClientCurrent : public CZuvuLookupServer {
public:
    enum eRequestKind : int32_t { kNone = 0, kConfig = 1, kHeadlines = 2, kStory = 3, kStoryCounts = 4 };

    CZuvuLookupClientCurrent(CTWConnectThreadMux* thread, const CSocketStats& stats);

    bool ProcessRequest(const std::string& request) override;
    void Reset() override;
    void AddServicePrefix(std::string& text, bool append) override;

    int32_t GetRequestKind() const { return m_kind; }
    bool IsXmlForm() const { return m_xmlForm; }

protected:
    void FormatZuvuReply() override;
    void SendEndMessage() override;
    virtual void HandleNCG(const std::string& request);
    virtual void HandleNHL(const std::string& request);
    virtual void HandleNSC(const std::string& request);
    virtual void HandleNSY(const std::string& request);
    virtual std::string ConfigToText(const std::string& text);
    virtual std::string HeadlinesToText(const std::string& text);
    virtual std::string StoryToText(const std::string& text);
    virtual std::string StoryCountsToText(const std::string& text);
    virtual void AddLineEnd(std::string& text);
    virtual std::string StoryCountsErrorText() const;
    virtual std::string StoryErrorText() const;
    virtual std::string AdjustErrorText(const std::string& text) const;
    virtual std::string HeadlinesErrorText() const;
    virtual std::string ConfigErrorText() const;
    virtual std::string ParameterCountErrorText() const;
    virtual std::string InvalidSymbolLine() const;

    // Dispatches a comma-separated request; false for a code not of news.
    bool DispatchRequest(const std::string& request);

    int32_t m_kind = kNone;
    bool m_xmlForm = true;

private:
    sZuvuLineForm LineForm();
    void SendInvalidSymbolLine();
};

class CZuvuLookupClient61 : public CZuvuLookupClientCurrent {
public:
    using CZuvuLookupClientCurrent::CZuvuLookupClientCurrent;

    bool ProcessRequest(const std::string& request) override;
    std::string InvalidSymbolText() const override;
    void AddServicePrefix(std::string& text, bool append) override;

protected:
    void SendEndMessage() override;
    void AddLineEnd(std::string& text) override;
    std::string AdjustErrorText(const std::string& text) const override;
    std::string ParameterCountErrorText() const override;
    std::string InvalidSymbolLine() const override;

private:
    // An older colon-separated form; false when the name is not one.
    bool HandleOlderForm(const std::string& request);
};

} // namespace tw
