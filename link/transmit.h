// Everything sent to the box goes through writeBlock: typed characters, mode commands,
// sectors and streams, and the data-block replies.
#pragma once

#include "platform/window.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct Session;

// Writes all `length` bytes to the session's port, one writer at a time per session.
// 1: every byte was taken, or the device failed part-way (marked on the screen);
// 0: not connected, failed at once, or the write time-out ran out.
int writeBlock(Session& s, const uint8_t* data, int32_t length);
// The same for the session of `window`; 0 without one.
int writeBlock(Window window, const uint8_t* data, int32_t length);
// Sends one typed character and echoes it when local echo is on. 0 without a session or
// without a connection (the character is dropped), else 1. While a mode string is going out
// the character waits behind it, so it never lands inside the string.
int sendTypedChar(Window window, uint8_t ch);
// Pasted text (already in the session's code page) as the box is sent it: every line end,
// CR LF, LF or CR, becomes one CR, as the Enter key sends it.
std::string pastedBytes(std::string_view text);
// A transfer holds the port: a download armed or running, a data-block conversation, a stream.
// Typed text in the middle of one would break it.
bool transferHoldsPort(const Session& s);
enum class PasteOutcome { sent, refused, notConnected };
// A paste longer than this goes out from the session's mode thread, not the GUI's.
constexpr size_t kPasteSentAtOnce = 256;
// Sends pasted text the way typed characters go (behind a mode string, echoed when local echo
// is on). Refused, with nothing sent, while a transfer holds the port.
PasteOutcome sendPastedText(Window window, const uint8_t* text, size_t length);
// Sends bytes from the GUI: at once, or, while a mode string is going out, right after it.
// `typed`: each byte is echoed like a typed key when local echo is on.
void sendFromGui(Session& s, std::string_view bytes, bool typed);
// Writes now, echoing `typed` bytes as sendFromGui says.
void sendNow(Session& s, std::string_view bytes, bool typed);

// The write time-out of a block: 2000 ms plus the per-byte time fixed when the port opened.
uint32_t writeTimeoutMs(uint32_t msPerByte, uint32_t length);
