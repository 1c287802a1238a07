// A live session in slot 1 (and optionally more) over a recording window, freed after the test.
#pragma once

#include "recording_window.h"
#include "link/port_control.h"
#include "session/session.h"

#include <gtest/gtest.h>

#include <string>

// Ends every session still live (its port closed, its threads joined): what each test of
// sessions leaves behind for the next.
inline void destroyEverySession()
{
    for (int slot = 1; slot < kSessionSlots; ++slot)
        if (sessions[slot].inUse == 1)
            destroySession(sessions[slot].window);
}

class SessionTest : public ::testing::Test {
protected:
    RecordingWindow view;
    Window window = fakeWindow(1);

    void SetUp() override { ASSERT_EQ(initSession(window, 1), 1); }
    void TearDown() override { destroyEverySession(); }

    Session& session() { return sessions[1]; }

    std::string screenRow(int row)
    {
        std::lock_guard lock(session().screenMutex);
        return std::string(reinterpret_cast<const char*>(session().screen.rowCells(row)),
                           kScreenColumns);
    }

    void setCursor(int row, int column)
    {
        std::lock_guard lock(session().screenMutex);
        session().screen.setCursor(row, column);
    }

    std::pair<int, int> cursor()
    {
        std::lock_guard lock(session().screenMutex);
        return {session().screen.row(), session().screen.column()};
    }
};
