/*
 * Picks and opens the file a transfer sends, then starts the sender thread that sends it. For the
 * box's sector download, prepareSectorDownload uses a pending recent image or asks for one, checks
 * its size, fills the session's transfer fields and starts sectorSender. handleUploadCommand
 * repeats it while it reports a rejected size. For the data stream, chooseDataFile opens the file
 * and offers it, and startStreamDownload later checks that handle and starts streamSender on it. A
 * start that fails closes the file, clears the session's flags and gives up the port.
 */
#include "download/file_selection.h"

#include "download/image_file.h"
#include "download/recent_files.h"
#include "download/senders.h"
#include "platform/thread_start.h"
#include "platform/tick.h"
#include "resources/strings.h"
#include "session/port_control.h"
#include "session/session.h"
#include "transfer/conversation.h"
#include "transfer/data_block.h"
#include "transfer/transfer_state.h"

// The folder of the last image taken; the next image dialog opens there.
std::string lastImageFolder;

namespace {

constexpr char kInvalidSizeText[] = "Size of the file is invalid !";
constexpr char kInvalidSizeCaption[] = "Please AC PLUG OFF and ON to continue";

std::vector<FileFilter> transferFilters()
{
    return {{"Software(*.img)", "*.img;*.bin"},
            {"Data(*.dat)", "*.ird;*.tp;*.dat"},
            {"All Files(*.*)", "*.*"}};
}

void showInvalidSize(Window window)
{
    windows().messageBox(window, kInvalidSizeText, kInvalidSizeCaption, MessageIcon::Stop,
                         MessageButtons::Ok);
}

void leaveDownloadMode()
{
    int32_t expected = transfer_mode::download;
    // Only a receive path still in download mode goes idle; a mode set meanwhile by another path
    // is left as it is.
    transferMode.compare_exchange_strong(expected, transfer_mode::idle);
}

// A sender that could not start leaves nothing behind: the file is closed, the session is
// idle again and its port is given up cleanly.
void abandonStart(Session& s, Window window)
{
    // The handle is swapped for -1 before it is closed, so the session never keeps a closed
    // handle.
    closeFile(s.fileHandle.exchange(-1));
    s.transferActive = 0;
    s.downloadArmed = 0;
    windows().setWindowBusy(window, false);
    closePort(window);
}

// The sender of the previous transfer has reached its end once transferActive is 0; it is
// joined before its thread object is reused.
void joinEnded(std::thread& thread)
{
    if (thread.joinable())
        thread.join();
}

// Takes the session's pending recent image into filePath; a vanished one leaves the list.
void takePendingImage(Session& s)
{
    if (!s.hasPendingImage)
        return;
    // A listed file that no longer exists is dropped and the flag cleared, so the caller asks for
    // a file instead.
    if (!isExistingFile(s.pendingImageFile)) {
        removeRecentFile(s.pendingImageFile);
        s.hasPendingImage = false;
        return;
    }
    s.filePath = s.pendingImageFile;
    lastImageFolder = folderOf(s.filePath);
}

} // namespace

bool askFileName(const std::string& startFolder, Window owner, std::string& path,
                 const char* title, bool mustExist)
{
    FileRequest request;
    request.title = title;
    request.filters = transferFilters();
    request.initialFolder = startFolder;
    request.proposedPath = path;
    request.mustExist = mustExist;
    const std::string chosen = windows().askFileName(owner, request);
    // An empty answer means the dialog was cancelled; path then keeps its old value.
    if (chosen.empty())
        return false;
    path = chosen;
    return true;
}

int prepareSectorDownload(Window window)
{
    Session* found = sessionOf(window);
    if (!found)
        return 0;
    Session& s = *found;

    takePendingImage(s);
    // A pending image taken above is used without a dialog; otherwise cancelling the dialog
    // disarms the download and leaves download mode.
    if (!s.hasPendingImage
        && !askFileName(lastImageFolder, window, s.filePath,
                        localized("File to upload", "업로드할 파일 "), true)) {
        s.downloadArmed = 0;
        leaveDownloadMode();
        return 0;
    }

    const OpenedFile file = openTransferFile(s.filePath);
    s.fileSize = 0;
    // The start line's announced count is the total for the progress; with none, 256 sectors are
    // assumed, so 128 sent shows 50%.
    s.sectorCount = s.announcedSectors != 0 ? s.announcedSectors.load() : 256u;
    if (file.fd < 0)
        return 0;     // the session stays armed: Upload... can be chosen again
    s.fileSize = uint32_t(file.size);
    // A rejected size returns 1, which makes handleUploadCommand call again and so ask for another
    // file.
    if (!isValidImageSize(file.size)) {
        closeFile(file.fd);
        // The next round must ask instead of taking the same file again without end.
        s.hasPendingImage = false;
        showInvalidSize(window);
        return 1;
    }

    s.hasPendingImage = false;
    addRecentFile(s.filePath);
    s.statusText = transferStatusText(s.filePath, file.lastWrite, file.size);
    s.statusTextLength = int32_t(s.statusText.size());
    lastImageFolder = folderOf(s.filePath);
    s.sectorsSent = 0;
    s.progressPercent = 0;
    s.transferActive = 1;
    s.startTick = tickCount();

    joinEnded(s.senderThreadA);
    // The handle is stored before the thread starts, since the sender reads its sectors through
    // it.
    s.fileHandle = file.fd;
    // The slot is copied into the thread's routine, which finds its session by that index.
    const int slot = currentSlot;
    s.senderThreadIdA = newThreadId();
    if (!startThread(s.senderThreadA, [slot] { sectorSender(slot); })) {
        s.senderThreadIdA = 0;
        abandonStart(s, window);
        leaveDownloadMode();
        return 0;
    }
    windows().setWindowBusy(window, true);
    return 0;
}

void chooseDataFile(Window window)
{
    Session* found = sessionOf(window);
    if (!found)
        return;
    Session& s = *found;
    if (!askFileName({}, window, s.filePath,
                     localized("Select data file to send", "전송할 데이터 파일을 선택하세요"),
                     false))
        return;
    const OpenedFile file = openTransferFile(s.filePath);
    if (file.fd < 0)
        return;
    // The new handle takes the place of any previous one, which is closed.
    closeFile(s.fileHandle.exchange(file.fd));
    s.fileSize = uint32_t(file.size);
    offerDataBlock(window);
}

int startStreamDownload(Window window)
{
    Session* found = sessionOf(window);
    if (!found)
        return 0;
    Session& s = *found;
    // The stream sends the file chooseDataFile left open; without one nothing starts.
    const int fd = s.fileHandle;
    if (fd < 0)
        return 0;
    const OpenedFile file = describeOpenFile(fd);
    s.fileSize = uint32_t(file.size);
    // A data file under 32768 bytes is closed and refused with 1.
    if (!isValidDataSize(file.size)) {
        closeFile(s.fileHandle.exchange(-1));
        showInvalidSize(window);
        return 1;
    }
    s.statusText = transferStatusText(s.filePath, file.lastWrite, file.size);
    s.statusTextLength = int32_t(s.statusText.size());
    s.startTick = tickCount();
    s.sectorsSent = 0;
    s.progressPercent = 0;
    s.transferActive = 1;

    joinEnded(s.senderThreadB);
    // senderRun is set before the thread starts, since the stream sender stops once it reads 0.
    s.senderRun = 1;
    const int slot = currentSlot;
    s.senderThreadIdB = newThreadId();
    if (!startThread(s.senderThreadB, [slot] { streamSender(slot); })) {
        s.senderThreadIdB = 0;
        s.senderRun = 0;
        abandonStart(s, window);
        // A stream that cannot start also ends the port's conversation.
        endConversationOf(slot);
        return 0;
    }
    windows().setWindowBusy(window, true);
    return 0;
}

void handleUploadCommand(Window window)
{
    Session* s = sessionOf(window);
    // A transfer already running ignores the command.
    if (!s || s->transferActive.load() == 1)
        return;
    // Each round that rejects a file's size asks again; any other outcome returns 0 and ends the
    // loop.
    while (prepareSectorDownload(window) != 0) {
    }
}
