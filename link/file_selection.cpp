#include "link/file_selection.h"

#include "download/image_file.h"
#include "download/recent_files.h"
#include "link/block_dispatch.h"
#include "link/port_control.h"
#include "link/sender_pacing.h"
#include "link/session_logging.h"
#include "link/senders.h"
#include "link/transmit.h"
#include "platform/files.h"
#include "platform/thread_start.h"
#include "resources/strings.h"
#include "session/session.h"

std::string lastImageFolder;
std::string lastDataFolder;

namespace {

// The image and data dialogs' types, in this order.
std::vector<FileFilter> transferFilters()
{
    return {{"Software(*.img)", "*.img;*.bin"},
            {"Data(*.dat)", "*.ird;*.tp;*.dat"},
            {"All Files(*.*)", "*.*"}};
}
constexpr size_t kDataFilter = 1;

// A sender that could not start leaves nothing behind: the file is closed, the session is
// idle again and its port is given up cleanly.
void abandonStart(Session& s, Window window)
{
    closeFile(s.fileHandle.exchange(-1));
    s.downloadArmed = 0;
    windows().setWindowBusy(window, false);
    stopShowingTransfer(s);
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
                 const char* title, bool mustExist, size_t selectedFilter)
{
    FileRequest request;
    request.title = title;
    request.filters = transferFilters();
    request.selectedFilter = selectedFilter;
    request.initialFolder = startFolder;
    request.proposedPath = path;
    request.mustExist = mustExist;
    const std::string chosen = windows().askFileName(owner, request);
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
    if (!s.hasPendingImage
        && !askFileName(lastImageFolder, window, s.filePath,
                        localized("File to upload", "업로드할 파일 "), true)) {
        leaveDownloadMode(s);
        return 0;
    }

    const OpenedFile file = openTransferFile(s.filePath);
    s.fileSize = 0;
    s.sectorCount = s.announcedSectors != 0 ? s.announcedSectors.load() : 256u;
    if (file.fd < 0)
        return 0;     // the session stays armed: Upload... can be chosen again
    s.fileSize = uint32_t(file.size);
    if (!isValidImageSize(file.size)) {
        closeFile(file.fd);
        // The next round must ask instead of taking the same file again without end.
        s.hasPendingImage = false;
        showInvalidSize(window);
        return 1;
    }

    s.hasPendingImage = false;
    addRecentFile(s.filePath);
    lastImageFolder = folderOf(s.filePath);
    beginShowingTransfer(s, s.filePath, file);
    logNote(s, portName(s) + ": download of " +
                   fileNameOf(s.filePath) + " started, " + formatThousands(file.size) + " bytes");

    joinEnded(s.senderThreadA);
    // A data file offered and never asked for is closed, not left behind.
    closeFile(s.fileHandle.exchange(file.fd));
    const uint32_t download = s.downloadNumber;
    s.senderDownload = download;
    s.senderRun = 1;
    s.senderThreadIdA = newThreadId();
    std::string imageName = fileNameOf(s.filePath);
    if (!startThread(s.senderThreadA, [&s, download, imageName] {
            sectorSender(s, download, imageName);
        })) {
        s.senderThreadIdA = 0;
        abandonStart(s, window);
        leaveDownloadMode(s);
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
    // The session's last data file, never its image: a firmware image streamed as channel
    // data would be taken by the box as its channel list.
    std::string path = s.dataFilePath;
    const std::string folder = path.empty() ? lastDataFolder : folderOf(path);
    if (!askFileName(folder, window, path,
                     localized("Select data file to send", "전송할 데이터 파일을 선택하세요"), true,
                     kDataFilter))
        return;
    s.dataFilePath = path;
    lastDataFolder = folderOf(path);
    const OpenedFile file = openTransferFile(path);
    if (file.fd < 0)
        return;
    closeFile(s.fileHandle.exchange(file.fd));
    s.fileSize = uint32_t(file.size);
    offerDataBlock(window);
}

void offerDataBlock(Window window)
{
    Session* s = sessionOf(window);
    if (!s)
        return;
    // A finished conversation or download leaves nothing that would keep the box's answer
    // from being noticed.
    if (!s->transfer.conversationRunning())
        finishConversation(*s);
    static constexpr char kOffer[] = "\x1b\xda\xaa" "h:down_data";
    // After a mode string still going out, as the technician chose them.
    sendFromGui(*s, std::string_view(kOffer, sizeof kOffer - 1), false);
}

int startStreamDownload(Window window)
{
    Session* found = sessionOf(window);
    if (!found)
        return 0;
    Session& s = *found;
    const int fd = s.fileHandle;
    if (fd < 0)
        return 0;
    const OpenedFile file = describeOpenFile(fd);
    s.fileSize = uint32_t(file.size);
    if (!isValidDataSize(file.size)) {
        closeFile(s.fileHandle.exchange(-1));
        showInvalidSize(window);
        return 1;
    }
    beginShowingTransfer(s, s.dataFilePath, file);
    logNote(s, portName(s) + ": sending " +
                   fileNameOf(s.dataFilePath) + ", " + formatThousands(file.size) + " bytes");

    joinEnded(s.senderThreadB);
    s.senderRun = 1;
    s.transfer.streamHandedOver = false;
    s.senderThreadIdB = newThreadId();
    if (!startThread(s.senderThreadB, [&s] { streamSender(s); })) {
        s.senderThreadIdB = 0;
        abandonStart(s, window);
        finishConversation(s);
        return 0;
    }
    windows().setWindowBusy(window, true);
    return 0;
}

void handleUploadCommand(Window window)
{
    Session* s = sessionOf(window);
    if (!s)
        return;
    // The sender of the download the box just stopped may still be finishing its sector. The
    // answer waits for it: whichever of the two comes second goes on (the sender posts this
    // command again as it ends).
    if (s->senderThreadIdA.load() != 0 && s->senderDownload.load() != s->downloadNumber.load()) {
        s->uploadWaiting = true;
        if (s->senderThreadIdA.load() != 0 || !s->uploadWaiting.exchange(false))
            return;
    }
    if (s->transferActive.load() == 1)
        return;
    while (prepareSectorDownload(window) != 0) {
    }
}
