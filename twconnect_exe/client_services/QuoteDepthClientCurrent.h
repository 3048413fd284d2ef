// CQuoteDepthClientCurrent: one accepted connection of the Level2 port
// speaking the current protocol version "6.2", and the base of the older
// Level 2 versions (CQuoteDepthClient61 ... CQuoteDepthClient49).
//
// It is the Level1 client class (CQuoteClientCurrent: socket, send queue
// and its bound, statistics, protocol switch) with the Level 2 request
// grammar and the Level 2 messages:
//   "WPL,sym[,n]"  watch the price levels (n per side, all without n)
//   "RPL,sym"      end it          "WOR,sym"  watch the orders
//   "ROR,sym"      end it          "L2M,sym"  ask for a market maker's name
//   "L2F,sym"      the whole book again
//   "L2O,sym,S P"  the orders at exactly price P on side S ('B' or 'A')
//   "T", "S,SET PROTOCOL,v", "S,SET CLIENT NAME,n", "S,TIMESTAMPSON/OFF",
//   "S,REQUEST WATCHES", "S,UNWATCH ALL".
// Lines end with "\r\n". Requests that match nothing get no answer.
//
// The watch maps live in the depth manager (CClientManagerDepth), which must
// outlive the object; the lines are built by the object's CDepthLineWriter
// for the object's version. Statistics type 2 (Level 2). UI thread only.
#pragma once

#include "twconnect_exe/client_services/DepthLineWriter.h"
#include "twconnect_exe/client_services/QuoteClientCurrent.h"

#include <string>
#include <string_view>

namespace tw {

class CClientManagerDepth;

class CQuoteDepthClientCurrent : public CQuoteClientCurrent {
public:
    explicit CQuoteDepthClientCurrent(CClientManagerDepth* manager)
        : CQuoteDepthClientCurrent(manager, CDepthLineWriter::kVersionCurrent)
    {
    }
    ~CQuoteDepthClientCurrent() override;

    // ---- the depth requests ----
    virtual void RequestPriceLevelWatch(std::string_view symbol, int32_t levelCount);
    virtual void RequestOrdersAtPrice(std::string_view symbol, char side, double price);
    virtual void RequestOrderWatch(std::string_view symbol, char sideFilter, double priceFilter);
    virtual void RequestPriceLevelUnwatch(std::string_view symbol);
    virtual void RequestOrderUnwatch(std::string_view symbol);
    virtual void RequestL2M(std::string_view symbol);
    virtual void RequestFullBook(std::string_view symbol);

    // ---- what the Level 2 port changes of the Level 1 client ----
    void SendDepthNotFound(std::string_view symbol) override;
    void SendCurrentUpdateFieldNames() override {}
    bool ProcessRequest(std::string_view line) override;
    bool ProcessSystemCommand(std::string_view line) override;
    sClientLogCategories GetLogCategories() const override
    {
        return {LOG_L2DATA, LOG_L2ERROR, LOG_L2SYSTEM, LOG_L2REQUEST};
    }
    std::string_view GetLineEnd() const override { return "\r\n"; }
    int GetClientKind() const override { return 2; }
    void RefreshSymbol(std::string_view symbol) override { RequestFullBook(symbol); }
    void SetProtocol(std::string_view version) override;
    void SendSystemPair(std::string_view first, std::string_view second) override;
    void SendPriceLevelChanges(char letter, sSymbolData& record, WatchParams& window) override;
    void SendOrderChanges(char letter, sSymbolData& record, const WatchParams& filter) override;
    void SendDepthMessage(char letter, const CDepthMBOrderQuoteInformation& entry, std::string_view symbol) override;
    void SendDepthMessageChecked(char letter, const CDepthMBPriceQuoteInformation& entry,
                                 std::string_view symbol) override;
    std::string FormatTime(const CTWTimeSubsecond& time) const override { return m_lines.FormatDepthTime(time); }
    std::string FormatDate(const CTWDate& date) const override { return m_lines.FormatDepthDate(date); }

    CClientManagerDepth* GetDepthManager() const { return m_depthManager; }
    // The writer of the connection's depth lines: the depth manager asks it
    // for the clears and the summaries of the books it watches.
    CDepthLineWriter& Lines() { return m_lines; }

protected:
    // versionIndex: the protocol table index of the derived class's version.
    CQuoteDepthClientCurrent(CClientManagerDepth* manager, int versionIndex);

    // The one-letter grammar of the versions before "6.2".
    bool ProcessOldRequest(std::string_view line);

    CClientManagerDepth* m_depthManager;

private:
    // A symbol longer than the vendor takes is answered with the syntax
    // error; true when it was.
    bool RefusedAsTooLong(std::string_view symbol);

    // The writer, bound to this connection's queue and manager.
    class CLines final : public CDepthLineWriter {
    public:
        CLines(CQuoteDepthClientCurrent& client, int versionIndex)
            : CDepthLineWriter(versionIndex), m_client(client)
        {
        }

    protected:
        void QueueDepthText(std::string_view text, int lines) override;
        void DepthNotFound(const std::string& symbol) override;
        void ResendPriceLevels(const std::string& symbol, int32_t levelCount) override;

    private:
        CQuoteDepthClientCurrent& m_client;
    };

    CLines m_lines;
};

} // namespace tw
