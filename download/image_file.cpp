/*
 * Checks file sizes for the two kinds of transfer and builds the text shown about a file, its
 * name, last-write time and size, along with helpers that split and join paths at '/'.
 */
#include "download/image_file.h"

#include <cstdio>

bool isValidImageSize(uint64_t size)
{
    constexpr uint64_t MiB = 1024 * 1024;
    // 1 MiB + 64 KiB (1114112) passes; 1 MiB + 4096 fails the 65536 step.
    return size == 16384 || size == 262144
           || (size >= 1 * MiB && size <= 8 * MiB && size % 65536 == 0);
}

bool isValidDataSize(uint64_t size) { return size >= 32768 && size <= UINT32_MAX; }

std::string formatThousands(uint64_t value)
{
    const std::string digits = std::to_string(value);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit with a multiple of three digits after it: for "1048576"
        // (7 digits), before indices 1 and 4.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // "name.img" and "/name.img" both give an empty folder.
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string fileNameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string pathInFolder(const std::string& folder, const std::string& name)
{
    // An empty folder gives "/name".
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string fileNameStamp(std::time_t now)
{
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return stamp;
}

std::string transferStatusText(const std::string& path, std::time_t lastWrite, uint64_t size)
{
    const std::string name = fileNameOf(path);
    std::tm local{};
    localtime_r(&lastWrite, &local);
    char when[64];
    // Month, day and hour are unpadded; minutes and seconds take two digits.
    std::snprintf(when, sizeof when, "%u-%u-%u  %u:%02u:%02u", unsigned(local.tm_year + 1900),
                  unsigned(local.tm_mon + 1), unsigned(local.tm_mday), unsigned(local.tm_hour),
                  unsigned(local.tm_min), unsigned(local.tm_sec));
    return name + "  " + when + "  " + formatThousands(size);
}
