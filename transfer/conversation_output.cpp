/*
 * Writes the value right-aligned in eight characters, then CR, into the reply through send.
 */
#include "transfer/conversation_output.h"

#include <cstdio>

void ConversationOutput::sendNumber(uint32_t value)
{
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%8u\r", unsigned(value));
    send(std::string_view(text, size_t(length)));
}
