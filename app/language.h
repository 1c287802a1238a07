// The interface language: the settings file's "iCountry", or the system's country when it is 0.
#pragma once

#include <cstdint>

inline constexpr int32_t kCountryKorea = 82;
inline constexpr int32_t kCountryUnitedStates = 1;

// The country of a locale name "ll_CC[.encoding][@modifier]": territory KR gives 82, any other
// territory 1; no territory ("C", "POSIX", "en", empty) gives 82, the value a system without
// a country setting reports.
int32_t countryOfLocale(const char* localeName);
// The first non-empty of LC_ALL, LC_MESSAGES and LANG, as a country.
int32_t systemCountry();

// Korean exactly when the setting is 82, or when it is 0 and the system's country is 82.
bool chooseKoreanUi(int32_t countrySetting, int32_t systemCountry);
