// The language of the interface, and the texts that exist in both languages. Korean texts
// are UTF-8.
#pragma once

#include <atomic>

// Chosen once at start-up from the settings file or the system's country.
extern std::atomic<bool> koreanUi;

inline const char* localized(const char* english, const char* korean)
{
    return koreanUi.load() ? korean : english;
}
