// The command line: which device each COM port uses for this run, and the usual --help and
// --version. Nothing of it is written to the settings file.
#pragma once

#include <QStringList>

#include <map>
#include <string>

struct CommandLine {
    std::map<int, std::string> devices;   // COM port number -> device path, for this run
    bool showHelp = false;
    bool showVersion = false;
    QString helpText;                     // what --help prints
    QString error;                        // a bad argument: the program says so and ends
};

// `kestrel [DEVICE] [--com N=DEVICE]...`: DEVICE alone is COM1's. A name without a folder
// ("ttyUSB0") is taken from /dev unless such a file exists in the current folder. Needs a
// QCoreApplication (or QApplication) for the program's name and version.
CommandLine parseCommandLine(const QStringList& arguments);
