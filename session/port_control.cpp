/*
 * Port actions looked up by window; closePort clears the session's connected and download flags,
 * and returns 0 when there is no session.
 */
#include "session/port_control.h"

#include "session/session.h"

int openPort(Window window)
{
    return sessionOf(window) ? 0 : 0;
}

int applyPortSettings(Window window)
{
    return sessionOf(window) ? 0 : 0;
}

int closePort(Window window)
{
    Session* s = sessionOf(window);
    if (!s)
        return 0;
    s->connected = 0;
    s->downloadArmed = 0;
    return 1;
}
