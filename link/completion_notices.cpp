/*
 * Handles the data-block notices 619 and 620 on the GUI thread. A receive notice of size 0 only
 * updates the status text and log. A nonzero size records the block, asks whether to save it, then
 * ends the conversation. A nonzero transmit notice starts the stream, ending the conversation if
 * that fails. A zero one records the totals, shows them, closes the data file and ends the
 * conversation.
 */
#include "link/completion_notices.h"

#include "download/image_file.h"
#include "link/block_dispatch.h"
#include "link/commands.h"
#include "link/session_logging.h"
#include "link/file_selection.h"
#include "link/sender_pacing.h"
#include "link/status_line.h"
#include "platform/files.h"
#include "platform/settings_location.h"
#include "resources/menu_texts.h"
#include "resources/strings.h"
#include "session/session.h"

#include <cstdio>
#include <ctime>

std::string lastBlockFolder;

namespace {

void receiveNotice(Window frame, Session& s, intptr_t size)
{
    // Zero means the offer was taken and no block has arrived yet, so the conversation keeps
    // running.
    if (size == 0) {
        s.statusText = "Data Receiving...";
        s.statusTextLength = int32_t(s.statusText.size());
        clearOutcome(s);
        logNote(s, portName(s) + ": receiving a block from the box");
        return;
    }
    const ReceiveRole& block = s.transfer.receiver;
    TransferOutcome received;
    received.kind = TransferOutcome::Kind::blockReceived;
    received.done = uint32_t(size);
    received.sum = block.sum();
    recordOutcome(s, received);
    char text[160];
    std::snprintf(text, sizeof text,
                  "%d bytes received\n\nChecksum is %X\n\n\nDo you want to save as a file ?",
                  int(size), unsigned(block.sum()));
    // The save is offered only on Yes, but the conversation ends either way.
    if (windows().messageBox(frame, text, "Data Receiving Done", MessageIcon::Question,
                             MessageButtons::YesNo)
        == MessageAnswer::Yes)
        saveReceivedData(frame, s);
    // Only now may a new offer overwrite the block.
    finishConversation(s);
}

void transmitNotice(Window frame, Session& s, intptr_t size)
{
    if (size != 0) {
        // The box asks for the data: the session's window starts the stream. When it cannot,
        // the conversation ends, so the box's later lines show on the screen again.
        if (startStreamDownload(s.window) == 0 && s.senderThreadIdB.load() != 0)
            return;
        // Swapping in -1 leaves the session without the handle once it is closed here.
        closeFile(s.fileHandle.exchange(-1));
        stopShowingTransfer(s);
        finishConversation(s);
        return;
    }
    // Zero means the box confirmed the data; the totals come from the counters carryOut zeroed
    // when the data was asked for.
    TransferOutcome sent;
    sent.kind = TransferOutcome::Kind::dataSent;
    sent.file = fileNameOf(s.dataFilePath);
    sent.done = s.transfer.bytesTransmitted.load();
    sent.sum = s.transfer.checksum.load();
    recordOutcome(s, sent);
    char text[96];
    std::snprintf(text, sizeof text, "%d bytes transmitted\n\nChecksum is %X",
                  int(s.transfer.bytesTransmitted.load()), unsigned(s.transfer.checksum.load()));
    windows().messageBox(frame, text, "Data Transmitting Done", MessageIcon::Warning,
                         MessageButtons::Ok);
    closeFile(s.fileHandle.exchange(-1));
    finishConversation(s);
}

} // namespace

void handleDataBlockNotice(Window frame, Window sessionWindow, int command, intptr_t param)
{
    Session* s = sessionOf(sessionWindow);
    // A window with no session is ignored.
    if (!s)
        return;
    if (command == command::dataBlockReceived)
        receiveNotice(frame, *s, param);
    else if (command == command::dataBlockTransmitted)
        transmitNotice(frame, *s, param);
}

std::string freshBlockName(std::time_t now)
{
    return "block-" + fileNameStamp(now) + ".bin";
}

bool saveReceivedData(Window owner, Session& s)
{
    // A save dialog of its own: a new name in the last block's folder, never the session's
    // image, which a hasty Enter would otherwise replace with the block.
    FileRequest request;
    request.title = localized("Select file to save data", "업로드할 파일 ");
    request.filters = {{"All files (*)", "*"}};
    // The home folder is used until a first block has been saved.
    request.initialFolder = lastBlockFolder.empty() ? homeFolder() : lastBlockFolder;
    request.proposedPath = freshBlockName(std::time(nullptr));
    request.forSaving = true;
    // Loops until a write succeeds or the dialog is cancelled (empty path, false); a failed write
    // warns and asks again from the same folder, proposing the same path.
    for (;;) {
        const std::string path = windows().askFileName(owner, request);
        if (path.empty())
            return false;
        // The folder is remembered before the write, so a failed attempt still sets where the next
        // dialog opens.
        lastBlockFolder = folderOf(path);
        const ReceiveRole& block = s.transfer.receiver;
        // Writes exactly receivedCount bytes of the role's block.
        if (writeWholeFile(path, block.block(), block.receivedCount()))
            return true;
        windows().messageBox(owner,
                             localized("Failed to save the file.", "파일을 저장하지 못했습니다."),
                             productTitle(koreanUi), MessageIcon::Warning,
                             MessageButtons::Ok);
        request.initialFolder = lastBlockFolder;
        request.proposedPath = path;
    }
}
