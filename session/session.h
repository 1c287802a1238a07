// The per-port session record and the table of sessions. One record per COM port; slot 0
// never holds a session, so index 0 stands for "no session". Records live in static storage
// and are reused by the next window of the same port.
//
// Threads: the GUI thread owns the record; the session's receive thread and its sender thread
// read and write some fields. Every field that two threads touch is atomic, or is guarded by
// one of the session's mutexes (screen cells and cursor by screenMutex, the descriptor's writes
// by ioMutex).
#pragma once

#include "platform/semaphore.h"
#include "platform/window.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

constexpr int kSessionSlots = 5;     // slot 0 unused, then COM1..COM4
constexpr int kScreenRows = 35;
constexpr int kScreenColumns = 80;
constexpr int kScreenCells = kScreenRows * kScreenColumns;
constexpr int kLineBufferSize = 80;

// The description of the screen font, as stored per session.
struct LogFont {
    int32_t height = 18;
    int32_t width = 0;
    int32_t escapement = 0;
    int32_t orientation = 0;
    int32_t weight = 0;
    uint8_t italic = 0;
    uint8_t underline = 0;
    uint8_t strikeOut = 0;
    uint8_t charSet = 255;           // OEM
    uint8_t outPrecision = 0;
    uint8_t clipPrecision = 0;
    uint8_t quality = 0;
    uint8_t pitchAndFamily = 0x31;   // fixed pitch, modern family
    std::string faceName = "Terminal";
};

struct FontObject;                   // opaque: owned by the screen view
using FontHandle = FontObject*;

struct Session {
    std::atomic<int32_t> inUse{0};
    std::atomic<int> portHandle{-1};           // serial descriptor, -1 = none
    std::atomic<uint8_t> portNumber{0};
    uint8_t screen[kScreenCells]{};            // guarded by screenMutex
    std::atomic<int32_t> connected{0};
    std::atomic<int32_t> localEcho{0};
    std::atomic<int32_t> newLine{0};
    std::atomic<int32_t> autoWrap{0};
    std::atomic<int32_t> displayErrors{0};
    uint8_t byteSize = 0;
    uint8_t flowControl = 0;
    uint8_t parity = 0;
    uint8_t stopBits = 0;
    std::atomic<uint32_t> baudRate{0};
    int16_t caretShown = 0;
    FontHandle font = nullptr;
    LogFont logFont;
    uint32_t textColor = 0;
    std::atomic<int32_t> clientWidth{0};
    std::atomic<int32_t> clientHeight{0};
    std::atomic<int32_t> hScrollMax{0};
    std::atomic<int32_t> vScrollMax{0};
    std::atomic<int32_t> hScrollPos{0};
    std::atomic<int32_t> vScrollPos{0};
    int32_t column = 0;                        // guarded by screenMutex
    int32_t row = 0;                           // guarded by screenMutex
    std::atomic<int32_t> charWidth{0};
    std::atomic<int32_t> charHeight{0};
    std::atomic<int32_t> transferActive{0};
    std::thread receiveThread;                 // joined by closePort
    std::thread senderThreadA;                 // sector sender; joined by its owner
    std::thread senderThreadB;                 // stream sender; joined by its owner
    std::atomic<Window> window{nullptr};
    std::atomic<uint32_t> receiveThreadId{0};  // nonzero exactly while the receive thread runs
    std::atomic<uint32_t> senderThreadIdA{0};
    std::atomic<uint32_t> senderThreadIdB{0};
    std::atomic<int32_t> progressPercent{0};
    std::atomic<uint32_t> startTick{0};
    std::string filePath;
    std::string statusText;
    std::atomic<int> fileHandle{-1};
    std::atomic<uint32_t> fileSize{0};
    std::atomic<uint32_t> sectorCount{0};
    std::atomic<int32_t> downloadArmed{0};
    int32_t statusTextLength = 0;
    Rect windowRect;
    int32_t lineLength = 0;                    // receive thread only
    uint8_t lineBuffer[kLineBufferSize + 1]{}; // receive thread only; +1 for the terminating zero
    std::atomic<uint16_t> requestedSector{0};
    uint16_t sectorLineLength = 0;             // set at open, before the receive thread starts
    uint16_t startLineLength = 0;
    uint16_t stopLineLength = 0;
    std::atomic<uint16_t> announcedSectors{0};
    std::atomic<uint16_t> sectorsSent{0};

    // Per session, so one port's download or close never disturbs another's.
    SaturatingSemaphore sectorSemaphore{true};
    std::atomic<int32_t> senderRun{0};
    std::atomic<int32_t> receiveRun{0};
    std::mutex screenMutex;
    std::mutex ioMutex;

    // The progress panel's rectangle in the window, kept by the view.
    std::atomic<int32_t> panelLeft{0};
    std::atomic<int32_t> panelTop{0};
    std::atomic<int32_t> panelWidth{0};
    std::atomic<int32_t> panelHeight{0};
    // The recent image the next download takes instead of asking (GUI thread only).
    std::string pendingImageFile;
    bool hasPendingImage = false;

    // The data-block escape detector of this port (receive thread only).
    int32_t escapeActive = 0;
    uint32_t escapeStartTick = 0;
    int32_t escapeLength = 0;
    uint8_t escapeBuffer[32]{};

    // The serial link's own state.
    std::atomic<int> wakeHandle{-1};           // ends the receive thread's wait; made at open
    uint32_t writeMsPerByte = 0;               // write time-out per byte, fixed at open
    std::string openFailure;                   // why the last openPort failed: device and reason
    bool readFailing = false;                  // receive thread only: a failure run is marked once
};

extern Session sessions[kSessionSlots];

// The session last looked up on this thread (0 = none). Worker threads hold the session
// they were started for.
extern thread_local int32_t currentSlot;

// Program-wide values that the settings file keeps.
extern uint8_t lastPortNumber;
extern uint32_t lastBaudRate;

// The slot 1..4 of the live session of `window` (also made current), or 0.
int findSessionByWindow(Window window);
// The same lookup, as a pointer; nullptr when the window has no session.
Session* sessionOf(Window window);

// 1 when the slot now holds a fresh session for `window`; -1 for a slot outside 1..4 or a
// slot that is still live.
int initSession(Window window, int slot);
// Wakes the session's sender threads with the stop flag down and joins them. A sender ends
// within one chunk: its writes are bounded by the write time-out.
void stopSenders(Session& s);

// Where the session's progress panel lies in its window.
inline Rect progressPanelRect(const Session& s)
{
    const int32_t left = s.panelLeft, top = s.panelTop;
    return Rect{left, top, left + s.panelWidth, top + s.panelHeight};
}

// A nonzero identifier for a thread about to start; its "running" field holds it until the
// thread ends.
uint32_t newThreadId();

// Closes the port if it is open, saves the window's rectangle, frees the slot. 0 without a session.
int destroySession(Window window);
