#include "link/completion_notices.h"

#include "link/block_dispatch.h"
#include "link/commands.h"
#include "link/file_selection.h"
#include "platform/files.h"
#include "resources/strings.h"
#include "session/session.h"

#include <cstdio>

namespace {

void receiveNotice(Window frame, Session& s, intptr_t size)
{
    if (size == 0) {
        s.statusText = "Data Receiving...";
        s.statusTextLength = int32_t(s.statusText.size());
        return;
    }
    const ReceiveRole& block = s.transfer.receiver;
    char text[160];
    std::snprintf(text, sizeof text,
                  "%d bytes received\n\nChecksum is %X\n\n\nDo you want to save as a file ?",
                  int(size), unsigned(block.sum()));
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
        closeFile(s.fileHandle.exchange(-1));
        s.transferActive = 0;
        finishConversation(s);
        return;
    }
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
    if (!s)
        return;
    if (command == command::dataBlockReceived)
        receiveNotice(frame, *s, param);
    else if (command == command::dataBlockTransmitted)
        transmitNotice(frame, *s, param);
}

bool saveReceivedData(Window owner, Session& s)
{
    std::string path = s.filePath;
    for (;;) {
        if (!askFileName({}, owner, path,
                         localized("Select file to save data", "업로드할 파일 "), false))
            return false;
        s.filePath = path;
        const ReceiveRole& block = s.transfer.receiver;
        if (writeWholeFile(path, block.block(), block.receivedCount()))
            return true;
        windows().messageBox(owner,
                             localized("Failed to save the file.", "파일을 저장하지 못했습니다."),
                             localized("Kestrel Tester", "케스트럴 시험기"), MessageIcon::Warning,
                             MessageButtons::Ok);
    }
}
