// Line settings as termios flags, and the check that a device took them. Kept apart from the
// device calls so the bit mapping can be checked without hardware.
#pragma once

#include "platform/serial_port.h"

#include <termios.h>

// The termios speed constant for a standard rate; false for any other rate.
bool speedConstant(uint32_t baudRate, speed_t* speed);

// Turns `termios` (as read from the device) into raw mode with the given settings. Returns
// false, leaving it untouched, when a setting has no termios form.
bool lineSettingsToTermios(const LineSettings& settings, termios* attributes);

// Whether the device's `actual` attributes carry every line setting of `wanted`. A
// pseudo-terminal has no wire: its driver always reports eight bits without parity, so there
// the byte size and the parity enable are not compared.
bool termiosTakesSettings(const termios& wanted, const termios& actual, bool pseudoTerminal);

// Whether `fd` is either side of a pseudo-terminal.
bool isPseudoTerminal(int fd);
