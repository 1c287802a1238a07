/*
 * Loads the start-up settings, from a file or from a profile already read, using the system's
 * country for the language choice. Also installs Qt's own translations.
 */
#include "app/startup.h"

#include "app/language.h"
#include "app/settings_file.h"
#include "platform/profile.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void loadStartupSettings(const std::string& settingsFile)
{
    loadStartupSettings(loadProfile(settingsFile));
}

void loadStartupSettings(const Profile& settings)
{
    loadSettings(settings, systemCountry());
}

void installQtTranslations(QApplication& app)
{
    auto* translator = new QTranslator(&app);
    // The application owns the translator. When no catalogue loads, it is deleted instead of
    // installed.
    if (translator->load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(translator);
    else
        delete translator;
}
