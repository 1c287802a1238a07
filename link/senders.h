// The sender threads: the sector sender answers each of the box's sector requests with that
// sector of the image and its sum; the stream sender sends a whole data file once. And what
// the box's download lines do to them.
#pragma once

#include <cstdint>
#include <string>

struct Session;

constexpr uint32_t kChunkSize = 128;

// The box's download lines, as the receive path acts on them.
// A start line: a new download of `sectors` sectors (0: 256) is armed, and the session window
// is asked for the image. A sector sender of an earlier download ends at its next wake-up.
void announceDownload(Session& s, uint16_t sectors, uint32_t now);
// A sector line: the sector sender sends `sector` next.
void requestSector(Session& s, uint16_t sector);
// A stop line: the download is over; its sender ends once the sector it sends is complete.
void stopDownload(Session& s);

// Thread routines. The sector sender serves download number `download` of the session and
// ends when that download is stopped or replaced, or the port closes. 1 after their work.
// `imageName` names the image in the status line's notice of how the download ended.
int sectorSender(Session& s, uint32_t download, std::string imageName = {});
int streamSender(Session& s);
