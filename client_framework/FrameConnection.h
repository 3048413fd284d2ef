// One of the frame's connections (a slot of ConnectionIndex) as the shared
// stores and the engines send on it: one whole line per call, -1 while the
// slot is empty. The frame must outlive it.
#pragma once

#include "client_framework/marketdata/ClientConnection.h"

namespace tw {

class CKorvexMainFrame;

class CFrameConnection final : public marketdata::IClientConnection {
public:
    CFrameConnection(CKorvexMainFrame& frame, int index) : m_frame(frame), m_index(index) {}
    long Send(std::string_view text) override;

private:
    CKorvexMainFrame& m_frame;
    int m_index;
};

} // namespace tw
