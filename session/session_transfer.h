// A session's own transfer: which conversation its received blocks go to, the machines that
// read them, and the counters its sender and the technician's side share. Nothing of a
// transfer is program-wide.
//
// Threads: the machines belong to the session's receive thread. The GUI thread only reads the
// atomics, and ends a conversation (mode back to idle) only where the receive thread leaves
// the machines alone: after a final notice, or before a stream that could not start.
#pragma once

#include "download/download_lines.h"
#include "transfer/escape_detector.h"
#include "transfer/receive_role.h"
#include "transfer/transfer_mode.h"
#include "transfer/transmit_role.h"

#include <atomic>
#include <cstdint>

struct SessionTransfer {
    std::atomic<TransferMode> mode{TransferMode::idle};
    // The running role's step as the GUI may see it (0: no conversation holds the port).
    std::atomic<int32_t> conversationStep{0};
    // A successful conversation's last notice is on its way: the port listens for no new
    // conversation until it has been handled.
    std::atomic<bool> finalNoticePending{false};

    DownloadLineMatcher downloadLines;
    EscapeDetector escape;
    ReceiveRole receiver;
    TransmitRole transmitter;

    // The sum and count of the sector or stream being sent (written by the sender), and the
    // size announced for the stream.
    std::atomic<uint32_t> checksum{0};
    std::atomic<uint32_t> bytesTransmitted{0};
    std::atomic<uint32_t> streamTotalSize{0};
    // The stream sender has sent its last chunk (with `checksum` final): the box asks for the
    // sum next.
    std::atomic<bool> streamHandedOver{false};

    bool conversationRunning() const
    {
        const TransferMode m = mode.load();
        return (m == TransferMode::transmit || m == TransferMode::receive)
               && conversationStep.load() != 0;
    }
};
