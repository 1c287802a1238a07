/*
 * Keeps the recent image list, updated by addRecentFile and removeRecentFile.
 */
#include "download/recent_files.h"

#include <algorithm>

std::vector<std::string> recentFiles;

void addRecentFile(const std::string& path)
{
    const auto found = std::find(recentFiles.begin(), recentFiles.end(), path);
    if (found != recentFiles.end()) {
        // The found entry moves to the front and the others keep their order: [a,b,c] with c gives
        // [c,a,b].
        std::rotate(recentFiles.begin(), found, found + 1);
        return;
    }
    recentFiles.insert(recentFiles.begin(), path);
    if (recentFiles.size() > size_t(kMaxRecentFiles))
        recentFiles.resize(kMaxRecentFiles);
}

int removeRecentFile(const std::string& path)
{
    const auto found = std::find(recentFiles.begin(), recentFiles.end(), path);
    if (found == recentFiles.end())
        return -1;
    const int index = int(found - recentFiles.begin());
    recentFiles.erase(found);
    return index;
}
