// The recent image files, most recent first, at most nine. GUI thread only.
#pragma once

#include <string>
#include <vector>

constexpr int kMaxRecentFiles = 9;

extern std::vector<std::string> recentFiles;

// Puts `path` at the top: an entry already listed moves up, a new one pushes the oldest of
// nine out. Paths compare byte for byte: Linux names are case-sensitive, and taking "A.img"
// for "a.img" would flash the wrong image.
void addRecentFile(const std::string& path);
// Removes the first entry equal to `path`; its index, or -1.
int removeRecentFile(const std::string& path);
