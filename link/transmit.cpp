#include "link/transmit.h"

#include "link/error_mark.h"
#include "link/mode_command.h"
#include "link/screen_output.h"
#include "link/serial_device.h"
#include "session/session.h"

uint32_t writeTimeoutMs(uint32_t msPerByte, uint32_t length)
{
    const uint64_t total = 2000u + uint64_t(msPerByte) * length;
    return total > UINT32_MAX ? UINT32_MAX : uint32_t(total);
}

int writeBlock(Session& s, const uint8_t* data, int32_t length)
{
    if (length <= 0 || data == nullptr)
        return 0;

    SerialWriteResult result;
    uint32_t lineErrors = 0;
    {
        // One write in flight per session: a typed byte never lands inside a sector's chunk.
        std::lock_guard io(s.ioMutex);
        const int fd = s.portHandle;
        if (s.connected.load() != 1 || fd < 0)
            return 0;
        const SerialDevice& device = serialDevice();
        result = device.write(fd, data, size_t(length),
                              writeTimeoutMs(s.writeMsPerByte, uint32_t(length)));
        if (result.written != size_t(length) && !result.timedOut)
            lineErrors = device.lineErrors(fd);
    }

    if (result.written == size_t(length))
        return 1;
    if (result.timedOut)
        return 0;     // the box stopped taking bytes; nothing is resent
    const bool partWritten = result.written > 0;
    if (partWritten)
        writeErrorMark(s, systemErrorCode(result.error));
    if (lineErrors != 0 && s.displayErrors.load() == 1)
        writeErrorMark(s, lineErrors);
    return partWritten ? 1 : 0;
}

int writeBlock(Window window, const uint8_t* data, int32_t length)
{
    Session* s = sessionOf(window);
    return s ? writeBlock(*s, data, length) : 0;
}

void sendNow(Session& s, std::string_view bytes, bool typed)
{
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    if (!typed) {
        writeBlock(s, data, int32_t(bytes.size()));
        return;
    }
    for (size_t i = 0; i < bytes.size(); ++i) {
        // A long paste going out from the mode thread ends with the port.
        if (s.connected.load() == 0)
            return;
        writeBlock(s, data + i, 1);
        if (s.localEcho.load() == 1)
            screenWrite(s, data + i, 1);
    }
}

void sendFromGui(Session& s, std::string_view bytes, bool typed)
{
    {
        // The mode thread empties the queue under this lock before it lets writes go straight
        // out again, so nothing overtakes what waits.
        std::lock_guard lock(s.modeMutex);
        if (s.modeSending) {
            s.sendsAfterMode.push_back({std::string(bytes), typed});
            return;
        }
    }
    sendNow(s, bytes, typed);
}

int sendTypedChar(Window window, uint8_t ch)
{
    Session* s = sessionOf(window);
    if (!s || s->connected.load() == 0)
        return 0;
    const char byte = char(ch);
    sendFromGui(*s, std::string_view(&byte, 1), true);
    return 1;
}

std::string pastedBytes(std::string_view text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        bytes += ch == '\n' ? '\r' : ch;
    }
    return bytes;
}

bool transferHoldsPort(const Session& s)
{
    const TransferMode mode = s.transfer.mode.load();
    return s.transferActive.load() != 0 || s.downloadArmed.load() != 0
           || mode == TransferMode::transmit || mode == TransferMode::receive;
}

PasteOutcome sendPastedText(Window window, const uint8_t* text, size_t length)
{
    Session* s = sessionOf(window);
    if (!s || s->connected.load() == 0)
        return PasteOutcome::notConnected;
    if (transferHoldsPort(*s))
        return PasteOutcome::refused;
    if (text == nullptr || length == 0)
        return PasteOutcome::sent;
    std::string bytes = pastedBytes(std::string_view(reinterpret_cast<const char*>(text), length));
    // A short paste goes out at once, like typing; a long one would hold the window while the
    // line drains, so the session's mode thread sends it.
    if (bytes.size() <= kPasteSentAtOnce)
        sendFromGui(*s, bytes, true);
    else
        sendInBackground(*s, std::move(bytes));
    return PasteOutcome::sent;
}
