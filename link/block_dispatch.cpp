#include "link/block_dispatch.h"

#include "link/commands.h"
#include "link/sender_pacing.h"
#include "link/senders.h"
#include "link/transmit.h"
#include "session/session.h"

namespace {

int commandOf(ConversationNotice notice)
{
    switch (notice) {
    case ConversationNotice::offerTaken:
    case ConversationNotice::blockReceived:
        return command::dataBlockReceived;
    case ConversationNotice::dataRequested:
    case ConversationNotice::blockConfirmed:
        return command::dataBlockTransmitted;
    case ConversationNotice::none:
        break;
    }
    return 0;
}

// The role has moved on to `step`: the GUI sees it, and a conversation that ended without a
// notice still on its way leaves the port listening for the next one.
void settle(Session& s, int32_t step)
{
    SessionTransfer& t = s.transfer;
    t.conversationStep = step;
    if (step == 0 && !t.finalNoticePending.load())
        t.mode = TransferMode::idle;
}

void carryOut(Session& s, const ConversationOutput& out, uint32_t now)
{
    if (out.replyLength > 0)
        writeBlock(s, out.reply, out.replyLength);
    if (out.dataRequested) {
        s.transfer.checksum = 0;
        s.transfer.bytesTransmitted = 0;
    }
    if (out.receivingStarted) {
        s.startTick = now;
        s.transferActive = 1;
    }
    if (out.percent >= 0)
        updateProgress(s, out.percent);
    if (out.receivingEnded)
        stopShowingTransfer(s);   // the panel goes with the data phase, not with the next paint
    if (out.notice != ConversationNotice::none) {
        if (out.finalNotice())
            s.transfer.finalNoticePending = true;
        windows().postCommand(s.window, commandOf(out.notice), intptr_t(out.noticeParam));
    }
}

void feedTransmitRole(Session& s, const uint8_t* bytes, int32_t count, uint32_t now)
{
    SessionTransfer& t = s.transfer;
    TransmitRole& role = t.transmitter;
    // The stream sender hands over as its last chunk goes out; the box's question for the sum
    // can only come after that.
    if (role.step() == TransmitStep::streaming && t.streamHandedOver.exchange(false))
        role.streamSent(t.checksum.load());
    if (role.step() == TransmitStep::none || role.step() == TransmitStep::streaming)
        return;
    const ConversationOutput out = role.feed(bytes, size_t(count), s.fileSize.load());
    if (out.dataRequested)
        t.streamTotalSize = role.announcedSize();
    carryOut(s, out, now);
    settle(s, int32_t(role.step()));
}

void feedReceiveRole(Session& s, const uint8_t* bytes, int32_t count, uint32_t now)
{
    ReceiveRole& role = s.transfer.receiver;
    if (role.step() == ReceiveStep::none)
        return;
    carryOut(s, role.feed(bytes, size_t(count)), now);
    settle(s, int32_t(role.step()));
}

// The escape detector found the start of a conversation in this block, which is the
// conversation's from its first byte on.
bool startConversation(Session& s, const uint8_t* bytes, int32_t count, uint32_t now)
{
    SessionTransfer& t = s.transfer;
    switch (t.escape.feed(bytes, size_t(count), now)) {
    case EscapeFound::request:
        t.finalNoticePending = false;
        t.transmitter.begin();
        t.streamHandedOver = false;
        t.conversationStep = int32_t(TransmitStep::requestSeen);
        t.mode = TransferMode::transmit;
        feedTransmitRole(s, bytes, count, now);
        return true;
    case EscapeFound::offer: {
        t.finalNoticePending = false;
        ConversationOutput out = t.receiver.begin();
        out.notice = ConversationNotice::offerTaken;
        t.conversationStep = int32_t(t.receiver.step());
        t.mode = TransferMode::receive;
        carryOut(s, out, now);
        settle(s, int32_t(t.receiver.step()));
        return true;
    }
    case EscapeFound::none:
        break;
    }
    return false;
}

// Each line acts before the bytes after it are looked at: a stop must reach the running
// sender before a start in the same block begins the next download.
void scanDownloadLines(Session& s, const uint8_t* bytes, int32_t count, uint32_t now)
{
    size_t done = 0;
    while (done < size_t(count)) {
        DownloadEvent event;
        done += s.transfer.downloadLines.feed(bytes + done, size_t(count) - done, event);
        switch (event.kind) {
        case DownloadEvent::Kind::start:
            announceDownload(s, event.value, now);
            break;
        case DownloadEvent::Kind::sector:
            requestSector(s, event.value);
            break;
        case DownloadEvent::Kind::stop:
            stopDownload(s);
            break;
        case DownloadEvent::Kind::none:
            break;
        }
    }
}

} // namespace

void dispatchBlock(Session& s, const uint8_t* bytes, int32_t count, uint32_t now)
{
    if (bytes == nullptr || count <= 0)
        return;
    switch (s.transfer.mode.load()) {
    case TransferMode::transmit:
        feedTransmitRole(s, bytes, count, now);
        break;
    case TransferMode::receive:
        feedReceiveRole(s, bytes, count, now);
        break;
    case TransferMode::download:
        scanDownloadLines(s, bytes, count, now);
        break;
    case TransferMode::idle:
        if (!startConversation(s, bytes, count, now))
            scanDownloadLines(s, bytes, count, now);
        break;
    }
}

bool conversationHoldsScreen(const Session& s) { return s.transfer.conversationRunning(); }

void finishConversation(Session& s)
{
    SessionTransfer& t = s.transfer;
    t.finalNoticePending = false;
    t.conversationStep = 0;
    t.mode = TransferMode::idle;
}
