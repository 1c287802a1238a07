// Choosing, checking and opening the file a transfer sends, then starting its sender.
// GUI thread only.
#pragma once

#include "platform/window.h"

#include <string>

// The folder of the last image taken; where the image dialog starts.
extern std::string lastImageFolder;
// The folder of the last data file taken; where a session without one starts its dialog.
extern std::string lastDataFolder;

// Shows the image and data file dialog offering `path` (in its folder, or in `startFolder`
// when given), with the type list's entry `selectedFilter` shown (0 the images, 1 the data
// files). true with `path` set to the choice; false when cancelled.
bool askFileName(const std::string& startFolder, Window owner, std::string& path,
                 const char* title, bool mustExist, size_t selectedFilter = 0);

// The box announced a download: take the pending recent image or ask for one, check it and
// start the sector sender. 1 after an invalid size (the caller asks again), else 0.
int prepareSectorDownload(Window window);
// Asks for a data file (proposing the session's last one, never its image), opens it and
// offers it to the box.
void chooseDataFile(Window window);
// Offers the session's open data file to the box: ESC 0xDA 0xAA "h:down_data".
void offerDataBlock(Window window);
// The box asked for the offered data: check the open data file and start the stream sender.
// 1 after an invalid size, else 0.
int startStreamDownload(Window window);

// The command that answers the box's announcement: prepares the download again for as long as
// the chosen image has an invalid size. Nothing while a transfer runs.
void handleUploadCommand(Window window);
