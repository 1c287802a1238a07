/*
 * Runs the PC's sending side of the data-block conversation as a step machine: begin arms it, feed
 * reads the box's lines and answers each expected keyword, and streamSent resumes it after the
 * stream. Any unexpected line ends the conversation at none.
 */
#include "transfer/transmit_role.h"

void TransmitRole::begin()
{
    line_.restart();
    step_ = TransmitStep::requestSeen;
}

void TransmitRole::streamSent(uint32_t sum)
{
    // A sum reported outside the streaming step is ignored, so a late or repeated call cannot move
    // the conversation.
    if (step_ != TransmitStep::streaming)
        return;
    sum_ = sum;
    step_ = TransmitStep::sumRequest;
}

ConversationOutput TransmitRole::feed(const uint8_t* bytes, size_t count, uint32_t fileSize)
{
    ConversationOutput out;
    // Bytes that arrive while idle or streaming are dropped, not kept for later.
    if (step_ == TransmitStep::none || step_ == TransmitStep::streaming)
        return out;
    for (size_t i = 0; i < count; ++i) {
        bool lineEnd = false;
        if (!line_.collect(bytes[i], lineEnd))
            continue;
        switch (step_) {
        case TransmitStep::requestSeen:
            // The block that carried the request always holds a byte from 0x20 up (its 0xDA).
            line_.restart();
            out.send("h:plq7w\r");
            step_ = TransmitStep::sizeRequest;
            return out;
        case TransmitStep::sizeRequest:
            // The line is compared only once it holds as many characters as "s:send size", the 11
            // asked for.
            if (!line_.reached(11))
                break;
            if (!line_.is("s:send size")) {
                step_ = TransmitStep::none;
                return out;
            }
            // The size is fixed here, so the announcement and the data step agree even if later
            // calls pass another fileSize.
            announced_ = fileSize;
            out.sendNumber(announced_);
            step_ = TransmitStep::dataRequest;
            return out;
        case TransmitStep::dataRequest:
            if (!line_.reached(11))
                break;
            if (!line_.is("s:send data")) {
                step_ = TransmitStep::none;
                return out;
            }
            out.dataRequested = true;
            sum_ = 0;
            // An empty file has nothing to stream: the box asks for the sum next.
            if (announced_ == 0) {
                step_ = TransmitStep::sumRequest;
                return out;
            }
            out.notice = ConversationNotice::dataRequested;
            out.noticeParam = announced_;
            step_ = TransmitStep::streaming;
            return out;
        case TransmitStep::sumRequest:
            if (!line_.reached(10))
                break;
            if (!line_.is("s:send sum")) {
                step_ = TransmitStep::none;
                return out;
            }
            out.sendNumber(sum_);
            step_ = TransmitStep::done;
            // Unlike the other steps this keeps reading, so an "s:done!" in the same block is
            // handled at once.
            break;
        case TransmitStep::done:
            if (!line_.reached(7))
                break;
            if (!line_.is("s:done!")) {
                step_ = TransmitStep::none;
                return out;
            }
            out.notice = ConversationNotice::blockConfirmed;
            step_ = TransmitStep::none;
            break;
        default:
            break;
        }
    }
    return out;
}
