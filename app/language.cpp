/*
 * Finds a country code by cutting any encoding or modifier from a locale name and reading the
 * territory after the first '_'. systemCountry passes it the first non-empty locale variable, and
 * chooseKoreanUi lets a non-zero setting override the system.
 */
#include "app/language.h"

#include <cstdlib>
#include <string_view>

int32_t countryOfLocale(const char* localeName)
{
    std::string_view name = localeName ? localeName : "";
    // "ko_KR.UTF-8" becomes "ko_KR", with territory "KR" giving 82; "en_US@euro" becomes "en_US",
    // giving 1.
    name = name.substr(0, name.find_first_of(".@"));
    const std::size_t underscore = name.find('_');
    // A trailing underscore such as "en_" counts as having no territory.
    if (underscore == std::string_view::npos || underscore + 1 >= name.size())
        return kCountryKorea;
    const std::string_view territory = name.substr(underscore + 1);
    return territory == "KR" || territory == "kr" ? kCountryKorea : kCountryUnitedStates;
}

int32_t systemCountry()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return countryOfLocale(value);
    }
    return countryOfLocale(nullptr);
}

bool chooseKoreanUi(int32_t countrySetting, int32_t systemCountryCode)
{
    if (countrySetting != 0)
        return countrySetting == kCountryKorea;
    return systemCountryCode == kCountryKorea;
}
