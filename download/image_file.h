// Checking and describing the files a transfer sends.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

constexpr uint32_t kSectorSize = 4096;

// Images are exactly 16384 or 262144 bytes, or 1 MiB to 8 MiB in steps of 64 KiB.
bool isValidImageSize(uint64_t size);
// Data files for the stream are at least 32768 bytes (and their size fits 32 bits).
bool isValidDataSize(uint64_t size);

// 1048576 -> "1,048,576".
std::string formatThousands(uint64_t value);

// "main.img  2003-7-7  9:05:03  1,048,576": the file's name (no folder), its last-write time
// in local time and its size.
std::string transferStatusText(const std::string& path, std::time_t lastWrite, uint64_t size);

// Everything up to the last '/', or empty.
std::string folderOf(const std::string& path);
// Everything after the last '/': "name.img" of "/folder/name.img".
std::string fileNameOf(const std::string& path);
// `name` in `folder` ("/logs" or "/logs/" and "a.log" give "/logs/a.log").
std::string pathInFolder(const std::string& folder, const std::string& name);
// "20261213-094107": the local time of `now`, for the names of files the program proposes.
std::string fileNameStamp(std::time_t now);
