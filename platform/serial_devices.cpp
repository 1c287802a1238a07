/*
 * Lists serial devices from the folder entries. First come the names in <dev>/serial/by-id whose
 * links still resolve, then the numbered ttyUSB and ttyACM nodes, then the numbered ttyS nodes
 * whose sysfs type file holds a nonzero number. A set of paths drops any repeat and keeps the
 * first label. deviceGroupName finds the group that owns a node through stat and getgrgid_r.
 */
#include "platform/serial_devices.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool allDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), isDigit);
}

// Digit runs compare by value, so ttyUSB2 comes before ttyUSB10.
bool naturalLess(const std::string& a, const std::string& b)
{
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t endA = i, endB = j;
            while (endA < a.size() && isDigit(a[endA]))
                ++endA;
            while (endB < b.size() && isDigit(b[endB]))
                ++endB;
            // Leading zeros are skipped, but the last digit of a run is kept, so "007" and "7"
            // both become "7" and compare equal.
            while (i + 1 < endA && a[i] == '0')
                ++i;
            while (j + 1 < endB && b[j] == '0')
                ++j;
            // Once leading zeros are gone, a longer run is a larger number. In ttyUSB2 against
            // ttyUSB10 the runs "2" and "10" have lengths 1 and 2, so ttyUSB2 comes first.
            if (endA - i != endB - j)
                return endA - i < endB - j;
            const int order = a.compare(i, endA - i, b, j, endB - j);
            if (order != 0)
                return order < 0;
            i = endA;
            j = endB;
        } else {
            if (a[i] != b[j])
                return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
            ++i;
            ++j;
        }
    }
    // When one name runs out, the name with fewer characters left is less. Names that differ only
    // by leading zeros, such as a01 and a1, are neither less than the other.
    return a.size() - i < b.size() - j;
}

// The names of a folder's entries; none when it cannot be read.
std::vector<std::string> entryNames(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    // A read error ends the loop, and the names gathered before it are kept.
    for (; !error && it != fs::directory_iterator(); it.increment(error))
        names.push_back(it->path().filename().string());
    return names;
}

// "<prefix><digits>" names of the folder, by number.
std::vector<std::string> numberedNames(const std::vector<std::string>& names,
                                       const std::string& prefix)
{
    std::vector<std::string> chosen;
    // The name needs at least one character after the prefix, and all of them digits, so ttyUSB
    // alone and ttyUSB0.old are left out.
    for (const std::string& name : names)
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
            allDigits(name.substr(prefix.size())))
            chosen.push_back(name);
    std::sort(chosen.begin(), chosen.end(), naturalLess);
    return chosen;
}

// The port type the serial driver reports; 0 (no hardware) when it cannot be read.
bool hasHardware(const fs::path& typeFile)
{
    std::ifstream in(typeFile);
    std::string text;
    if (!(in >> text) || !allDigits(text))
        return false;
    // Any nonzero digit makes the type nonzero, while "0" or "00" means no hardware.
    return text.find_first_not_of('0') != std::string::npos;
}

} // namespace

std::vector<SerialDeviceEntry> listSerialDevices(const std::string& devFolder,
                                                 const std::string& sysFolder)
{
    std::vector<SerialDeviceEntry> devices;
    std::set<std::string> listed;
    const auto add = [&](std::string path, std::string label) {
        // Paths compare as text, so a by-id link and the node it points to are separate entries.
        if (listed.insert(path).second)
            devices.push_back({std::move(path), std::move(label)});
    };

    const fs::path dev(devFolder);
    const fs::path byId = dev / "serial" / "by-id";
    std::vector<std::string> idNames = entryNames(byId);
    // Directory order is unspecified, and sorting gives a steady byte order by name.
    std::sort(idNames.begin(), idNames.end());
    for (const std::string& name : idNames) {
        // udev's links are relative ("../../ttyUSB0"); canonical() resolves them against
        // their own folder and fails on a link whose device has gone.
        std::error_code error;
        const fs::path target = fs::canonical(byId / name, error);
        if (error)
            continue;
        add((byId / name).string(), name + " (" + target.filename().string() + ")");
    }

    const std::vector<std::string> devNames = entryNames(dev);
    for (const char* prefix : {"ttyUSB", "ttyACM"})
        for (const std::string& name : numberedNames(devNames, prefix))
            add((dev / name).string(), (dev / name).string());

    const fs::path ttyClass = fs::path(sysFolder) / "class" / "tty";
    for (const std::string& name : numberedNames(devNames, "ttyS"))
        if (hasHardware(ttyClass / name / "type"))
            add((dev / name).string(), (dev / name).string());
    return devices;
}

std::string deviceGroupName(const std::string& path)
{
    struct stat info{};
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return {};
    long hint = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    // sysconf gives -1 when it has no size to suggest, and 1024 bytes is the starting size then.
    std::vector<char> buffer(hint > 0 ? std::size_t(hint) : 1024);
    for (;;) {
        group entry{};
        group* found = nullptr;
        const int result = ::getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found);
        // A group entry too large for the buffer doubles it, for example from 1024 to 2048, up to
        // 1 MiB. An ERANGE at that size falls through and gives an empty name.
        if (result == ERANGE && buffer.size() < 1024 * 1024) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (result != 0 || !found || !found->gr_name)
            return {};
        return found->gr_name;
    }
}
