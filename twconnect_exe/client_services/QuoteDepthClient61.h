// The Level2 port's connections in the protocol versions before "6.2", each
// class derived from the next newer one:
//   CQuoteDepthClient49 : CQuoteDepthClient50 : CQuoteDepthClient51 :
//   CQuoteDepthClient52 : CQuoteDepthClient60 : CQuoteDepthClient61 :
//   CQuoteDepthClientCurrent.
// Every accepted Level2 socket starts as a CQuoteDepthClient49; one
// "S,SET PROTOCOL" may replace it by another version's object.
//
// These versions know no market-by-order or market-by-price lines: a client
// watches a symbol with "w" (an order watch), ends it with "r", asks for a
// market maker's name with "m", and receives the book as market-maker
// lines (the vendor's market makers, or ten pseudo market makers "MD01" ..
// "MD10" for the first ten price levels). A symbol without depth is
// answered "n," and its watch dropped. What differs between the versions
// (time and date texts, the "U," form of "4.9") is kept by the connection's
// CDepthLineWriter, chosen by the version index each class passes down.
#pragma once

#include "twconnect_exe/client_services/QuoteDepthClientCurrent.h"

namespace tw {

class CQuoteDepthClient61 : public CQuoteDepthClientCurrent {
public:
    explicit CQuoteDepthClient61(CClientManagerDepth* manager) : CQuoteDepthClient61(manager, 5) {}

protected:
    CQuoteDepthClient61(CClientManagerDepth* manager, int versionIndex)
        : CQuoteDepthClientCurrent(manager, versionIndex)
    {
    }
};

class CQuoteDepthClient60 : public CQuoteDepthClient61 {
public:
    explicit CQuoteDepthClient60(CClientManagerDepth* manager) : CQuoteDepthClient60(manager, 4) {}

protected:
    CQuoteDepthClient60(CClientManagerDepth* manager, int versionIndex) : CQuoteDepthClient61(manager, versionIndex)
    {
    }
};

class CQuoteDepthClient52 : public CQuoteDepthClient60 {
public:
    explicit CQuoteDepthClient52(CClientManagerDepth* manager) : CQuoteDepthClient52(manager, 3) {}

protected:
    CQuoteDepthClient52(CClientManagerDepth* manager, int versionIndex) : CQuoteDepthClient60(manager, versionIndex)
    {
    }
};

class CQuoteDepthClient51 : public CQuoteDepthClient52 {
public:
    explicit CQuoteDepthClient51(CClientManagerDepth* manager) : CQuoteDepthClient51(manager, 2) {}

protected:
    CQuoteDepthClient51(CClientManagerDepth* manager, int versionIndex) : CQuoteDepthClient52(manager, versionIndex)
    {
    }
};

class CQuoteDepthClient50 : public CQuoteDepthClient51 {
public:
    explicit CQuoteDepthClient50(CClientManagerDepth* manager) : CQuoteDepthClient50(manager, 1) {}

protected:
    CQuoteDepthClient50(CClientManagerDepth* manager, int versionIndex) : CQuoteDepthClient51(manager, versionIndex)
    {
    }
};

class CQuoteDepthClient49 : public CQuoteDepthClient50 {
public:
    explicit CQuoteDepthClient49(CClientManagerDepth* manager) : CQuoteDepthClient50(manager, 0) {}
};

} // namespace tw
