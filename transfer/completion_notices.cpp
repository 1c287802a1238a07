/*
 * Handles, on the GUI thread, the notices the conversation posts about a data block.
 * handleDataBlockNotice dispatches on the command. For a received block, a zero size only updates
 * the owner's status text, and a nonzero one asks whether to save and then ends the conversation.
 * For a transmitted block, a nonzero size starts the owner's stream and zero shows the final
 * totals. Both roles find the owner through conversationOwner and end with finishConversation,
 * which lets a new offer in.
 */
#include "transfer/completion_notices.h"

#include "download/file_selection.h"
#include "download/image_file.h"
#include "resources/strings.h"
#include "session/commands.h"
#include "session/session.h"
#include "transfer/conversation.h"
#include "transfer/transfer_state.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

Session* ownerSession()
{
    const int32_t slot = conversationOwner.load();
    // Slot 0 means no conversation; a slot out of range or not in use gives null, and every caller
    // then skips the session work.
    return slot > 0 && slot < kSessionSlots && sessions[slot].inUse == 1 ? &sessions[slot] : nullptr;
}

bool writeAll(int fd, const uint8_t* data, size_t length)
{
    size_t done = 0;
    // Loops over partial writes and retries on EINTR; an error or a zero-byte write gives false.
    while (done < length) {
        const ssize_t n = ::write(fd, data + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Creates (or replaces) `path` with the received block. A file that could not be written
// whole is removed, so no cut block is ever mistaken for a saved one.
bool writeReceivedBlock(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, receiveBuffer, receivedCount);
    // A failed close also counts as a failed save, and the file is then removed.
    const bool closed = ::close(fd) == 0;
    if (written && closed)
        return true;
    std::remove(path.c_str());
    return false;
}

void receiveNotice(Window frame, intptr_t size)
{
    if (size == 0) {
        if (Session* s = ownerSession()) {
            s->statusText = "Data Receiving...";
            s->statusTextLength = int32_t(s->statusText.size());
        }
        return;
    }
    char text[160];
    std::snprintf(text, sizeof text,
                  "%d bytes received\n\nChecksum is %X\n\n\nDo you want to save as a file ?",
                  int(size), unsigned(transferChecksum.load()));
    if (windows().messageBox(frame, text, "Data Receiving Done", MessageIcon::Question,
                             MessageButtons::YesNo)
        == MessageAnswer::Yes)
        saveReceivedData(frame);
    // Only now may a new offer overwrite the block.
    finishConversation();
}

void transmitNotice(Window frame, intptr_t size)
{
    Session* s = ownerSession();
    if (size != 0) {
        // The box asks for the data: the owner's window starts the stream. When it cannot,
        // the conversation ends, so the box's later lines show on the screen again.
        if (s && startStreamDownload(s->window) == 0 && s->senderThreadIdB.load() != 0)
            return;
        // Reaching here means the stream did not start: there is no owner, the call returned
        // nonzero, or no sender thread id was set.
        if (s) {
            // Exchanging in -1 leaves no handle behind for a second close.
            closeFile(s->fileHandle.exchange(-1));
            s->transferActive = 0;
        }
        finishConversation();
        return;
    }
    char text[96];
    std::snprintf(text, sizeof text, "%d bytes transmitted\n\nChecksum is %X",
                  int(bytesTransmitted.load()), unsigned(transferChecksum.load()));
    windows().messageBox(frame, text, "Data Transmitting Done", MessageIcon::Warning,
                         MessageButtons::Ok);
    if (s)
        closeFile(s->fileHandle.exchange(-1));
    finishConversation();
}

} // namespace

void handleDataBlockNotice(Window frame, int command, intptr_t param)
{
    if (command == command::dataBlockReceived)
        receiveNotice(frame, param);
    else if (command == command::dataBlockTransmitted)
        transmitNotice(frame, param);
}

bool saveReceivedData(Window owner)
{
    Session* s = ownerSession();
    // The dialog starts from the session's last path, and each chosen path is stored even when its
    // write fails, so the retry dialog offers the same name again.
    std::string path = s ? s->filePath : std::string();
    for (;;) {
        if (!askFileName({}, owner, path,
                         localized("Select file to save data", "업로드할 파일 "), false))
            return false;
        if (s)
            s->filePath = path;
        if (writeReceivedBlock(path))
            return true;
        windows().messageBox(owner,
                             localized("Failed to save the file.", "파일을 저장하지 못했습니다."),
                             localized("Kestrel Tester", "케스트럴 시험기"), MessageIcon::Warning,
                             MessageButtons::Ok);
    }
}
