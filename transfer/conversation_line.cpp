/*
 * Class form of the conversation's line collector: collect gathers bytes into text_, reached
 * freezes the line into completed_ and restarts it, and is and number read the frozen text.
 */
#include "transfer/conversation_line.h"

#include <cstring>

bool ConversationLine::collect(uint8_t byte, bool& lineEnd)
{
    lineEnd = byte == '\r' || byte == '\n';
    if (lineEnd) {
        length_ = 0;
        return false;
    }
    if (byte < 0x20 || length_ >= kConversationLineSize)
        return false;
    text_[length_++] = byte;
    return true;
}

bool ConversationLine::reached(int length)
{
    if (length_ < length)
        return false;
    completed_ = length_;
    // length_ is at most 80 here, so the terminator fits in the 84-byte buffer.
    text_[length_] = 0;
    length_ = 0;
    return true;
}

bool ConversationLine::is(std::string_view keyword) const
{
    return size_t(completed_) >= keyword.size()
           && std::memcmp(text_, keyword.data(), keyword.size()) == 0;
}

uint32_t ConversationLine::number() const
{
    int i = 0;
    while (i < completed_ && (text_[i] == ' ' || (text_[i] >= '\t' && text_[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < completed_ && (text_[i] == '+' || text_[i] == '-'))
        negative = text_[i++] == '-';
    uint32_t value = 0;
    for (; i < completed_ && text_[i] >= '0' && text_[i] <= '9'; ++i)
        value = value * 10 + uint32_t(text_[i] - '0');
    // "-1" gives 4294967295, the value wrapped to 32 bits.
    return negative ? 0u - value : value;
}
