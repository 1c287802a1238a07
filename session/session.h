// The per-port session record and the table of sessions. One record per COM port; slot 0
// never holds a session, so index 0 stands for "no session". Records live in static storage
// and are reused by the next window of the same port.
//
// Threads: the GUI thread owns the record; the session's receive thread and its sender thread
// read and write some fields. Every field that two threads touch is atomic, or is guarded by
// one of the session's mutexes (screen cells and cursor by screenMutex, the descriptor's writes
// by ioMutex). Each session owns its transfer, so four ports can each download, receive or send
// a block at the same time.
#pragma once

#include "log/session_log.h"
#include "platform/semaphore.h"
#include "platform/window.h"
#include "screen/screen_cells.h"
#include "session/session_transfer.h"
#include "session/transfer_outcome.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

constexpr int kSessionSlots = 5;     // slot 0 unused, then COM1..COM4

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
    ScreenCells screen;                        // cells and cursor; guarded by screenMutex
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
    std::string filePath;                      // the image of the session's downloads
    std::string dataFilePath;                  // its last data file (GUI thread only)
    std::string statusText;
    std::atomic<int> fileHandle{-1};
    std::atomic<uint32_t> fileSize{0};
    std::atomic<uint32_t> sectorCount{0};
    std::atomic<int32_t> downloadArmed{0};
    int32_t statusTextLength = 0;
    Rect windowRect;
    std::atomic<uint16_t> requestedSector{0};
    std::atomic<uint16_t> announcedSectors{0};
    std::atomic<uint16_t> sectorsSent{0};

    // Per session, so one port's download or close never disturbs another's.
    SaturatingSemaphore sectorSemaphore{true};
    std::atomic<int32_t> senderRun{0};         // 0: the port closes, every sender ends
    std::atomic<int32_t> receiveRun{0};        // 0: the port closes, the receive thread ends
    // Each start line begins a new download; its stop line (or a newer start) ends it. A
    // sector sender serves exactly one download, so a stop and the next start in one burst
    // still end the old sender before the new one is asked for.
    std::atomic<uint32_t> downloadNumber{0};   // the download the box announced last
    std::atomic<uint32_t> stoppedDownload{0};  // the download the box ended last
    std::atomic<uint32_t> senderDownload{0};   // the download the sector sender serves
    // Set by the GUI when it answers an announcement while the previous download's sender is
    // still finishing; whichever of the two comes second starts the new download.
    std::atomic<bool> uploadWaiting{false};
    // The mode string goes out from a thread of its own, paced 50 ms a byte; what the GUI
    // sends meanwhile (typed keys, a data-block offer) waits behind it, in order (guarded by
    // modeMutex).
    struct QueuedSend {
        std::string bytes;
        bool typed;                            // echoed like a typed key
    };
    std::thread modeThread;
    std::mutex modeMutex;
    std::condition_variable modeWake;
    bool modeSending = false;
    bool modeCancelled = false;
    std::vector<QueuedSend> sendsAfterMode;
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

    // What the port's conversations are doing: the mode, the machines and the counters.
    SessionTransfer transfer;

    // How the last transfer ended (written by the sender at its end or by the GUI thread).
    std::mutex outcomeMutex;
    TransferOutcome outcome;                   // guarded by outcomeMutex
    std::atomic<bool> portWasLost{false};      // the port closes because the device went away

    // The serial link's own state.
    std::string devicePath;                    // the port's device: open, or opened next (GUI thread)
    std::atomic<int> wakeHandle{-1};           // ends the receive thread's wait; made at open
    uint32_t writeMsPerByte = 0;               // write time-out per byte, fixed at open
    std::string openFailure;                   // why the last openPort failed: device and reason
    int openFailureError = 0;                  // the errno behind it when the device refused
    bool readFailing = false;                  // receive thread only: a failure run is marked once

    // After the device went away: a thread of the session's own waits for its path to come
    // back and asks the window to reopen the port.
    std::thread reconnectThread;
    std::atomic<int> reconnectWake{-1};        // ends the watch
    std::atomic<bool> reconnectWaiting{false}; // the port was lost and its device is watched for
    std::string reconnectPath;                 // the device watched for (GUI thread)

    // The session's log, while one runs: the receive thread hands it the box's output while
    // the GUI thread starts and stops it (guarded by logMutex).
    mutable std::mutex logMutex;
    std::unique_ptr<SessionLog> log;
};

extern Session sessions[kSessionSlots];

// The session last looked up by window on this thread (0 = none). Everything else is given
// the session it works on.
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
// Wakes the session's sender threads (and a mode string going out) with the stop flag down and
// joins them. A sender ends within one chunk: its writes are bounded by the write time-out.
void stopSenders(Session& s);
// No conversation, no download: what a port that has just opened (or closed) listens with.
// Only while the session's receive thread is not running.
void resetTransfer(Session& s);

// Where the session's progress panel lies in its window.
inline Rect progressPanelRect(const Session& s)
{
    const int32_t left = s.panelLeft, top = s.panelTop;
    return Rect{left, top, left + s.panelWidth, top + s.panelHeight};
}

// A nonzero identifier for a thread about to start; its "running" field holds it until the
// thread ends.
uint32_t newThreadId();
