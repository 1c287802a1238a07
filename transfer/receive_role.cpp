#include "transfer/receive_role.h"

#include <algorithm>
#include <cstring>

ConversationOutput ReceiveRole::begin()
{
    ConversationOutput out;
    line_.restart();
    out.send("\x1b\xda\xdd" "s:send id");
    step_ = ReceiveStep::identity;
    return out;
}

ConversationOutput ReceiveRole::feed(const uint8_t* bytes, size_t count)
{
    ConversationOutput out;
    if (step_ == ReceiveStep::data)
        store(bytes, count, out);
    else if (step_ != ReceiveStep::none)
        converse(bytes, count, out);
    return out;
}

void ReceiveRole::converse(const uint8_t* bytes, size_t count, ConversationOutput& out)
{
    for (size_t i = 0; i < count; ++i) {
        bool lineEnd = false;
        if (!line_.collect(bytes[i], lineEnd)) {
            if (lineEnd && step_ == ReceiveStep::sizeEnd) {
                out.receivingStarted = true;
                step_ = ReceiveStep::data;
                return;    // the rest of this block is not data
            }
            continue;
        }
        switch (step_) {
        case ReceiveStep::identity:
            if (!line_.reached(7))
                break;
            if (!line_.is("h:plq7w")) {
                step_ = ReceiveStep::none;
                return;
            }
            out.send("s:send size\r");
            step_ = ReceiveStep::size;
            break;
        case ReceiveStep::size: {
            if (!line_.reached(8))
                break;
            // A block larger than the PC can hold is refused like a wrong keyword, and its
            // size is never stored: the announced size always fits the buffer.
            const uint32_t size = line_.number();
            if (size > kReceiveBufferSize) {
                step_ = ReceiveStep::none;
                return;
            }
            received_ = 0;
            expected_ = size;
            out.send("s:send data\r");
            sum_ = 0;
            step_ = ReceiveStep::sizeEnd;
            return;
        }
        case ReceiveStep::sizeEnd:
            // Any byte ends the wait; the rest of this block is collected and dropped.
            out.receivingStarted = true;
            step_ = ReceiveStep::data;
            break;
        case ReceiveStep::sum:
            if (!line_.reached(8))
                break;
            if (line_.number() != sum_) {
                step_ = ReceiveStep::none;
                return;
            }
            out.send("s:done!\r");
            step_ = ReceiveStep::none;
            // An empty block leaves nothing to save, and the conversation ends here.
            if (expected_ != 0) {
                out.notice = ConversationNotice::blockReceived;
                out.noticeParam = expected_;
            }
            return;
        default:
            break;
        }
    }
}

void ReceiveRole::store(const uint8_t* bytes, size_t count, ConversationOutput& out)
{
    const uint32_t take = uint32_t(std::min<size_t>(count, expected_ - received_));
    for (uint32_t i = 0; i < take; ++i)
        sum_ += bytes[i];
    out.percent = progressPercentOf(received_, expected_);
    std::memcpy(buffer_ + received_, bytes, take);
    received_ += take;
    if (received_ < expected_)
        return;
    out.send("s:send sum\r");
    out.receivingEnded = true;
    step_ = ReceiveStep::sum;
}
