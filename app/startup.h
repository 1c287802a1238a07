// What happens before the frame opens: the settings are read once, the language is chosen,
// and Qt's own texts (dialog buttons) follow the system's language.
#pragma once

#include <string>

class QApplication;
struct Profile;

// Reads kestrel.ini's section "Settings" (a missing file gives the defaults).
void loadStartupSettings(const std::string& settingsFile);
// The same from settings read already.
void loadStartupSettings(const Profile& settings);
// Qt's translations for the system's locale, when installed.
void installQtTranslations(QApplication& app);
