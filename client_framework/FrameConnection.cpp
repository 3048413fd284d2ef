/*
 * Passes each text to the frame with the stored slot index.
 */
#include "client_framework/FrameConnection.h"

#include "client_framework/KorvexMainFrame.h"

namespace tw {

long CFrameConnection::Send(std::string_view text)
{
    return m_frame.SendToSocket(m_index, text);
}

} // namespace tw
