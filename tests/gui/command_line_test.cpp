// The command line: which device each port uses for this run, and the arguments refused.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Checks how parseCommandLine maps arguments to a device for each COM port and which arguments it
// refuses with a reason. parsed() prepends a program name, so each case lists only the user's
// arguments; cases run in a loop under SCOPED_TRACE so a failure names its case. In the cases, a
// lone device goes to COM1, a bare name such as ttyACM0 lands in /dev, and --com N=DEVICE sets
// port N from 1 to 4. A name that exists as a file in the current folder becomes that file's
// absolute path.
CommandLine parsed(QStringList arguments)
{
    arguments.prepend(QStringLiteral("kestrel"));
    return parseCommandLine(arguments);
}

TEST(CommandLineTest, DevicesForThisRun)
{
    struct Case {
        const char* name;
        QStringList arguments;
        // Port number to device path; empty when no port is given a device.
        std::map<int, std::string> devices;
    };
    const Case cases[] = {
        {"nothing", {}, {}},
        {"a device alone is COM1's", {"/dev/ttyUSB0"}, {{1, "/dev/ttyUSB0"}}},
        {"a bare name is in /dev", {"ttyACM0"}, {{1, "/dev/ttyACM0"}}},
        {"--com for each port",
         {"--com", "2=/dev/ttyUSB1", "--com=4=/dev/serial/by-id/usb-Adapter-if00"},
         {{2, "/dev/ttyUSB1"}, {4, "/dev/serial/by-id/usb-Adapter-if00"}}},
        {"a device and --com together",
         {"/dev/ttyUSB0", "--com", "3 = /dev/ttyS1"},
         {{1, "/dev/ttyUSB0"}, {3, "/dev/ttyS1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLine line = parsed(c.arguments);
        EXPECT_TRUE(line.error.isEmpty()) << line.error.toStdString();
        EXPECT_EQ(line.devices, c.devices);
        EXPECT_FALSE(line.showHelp);
        EXPECT_FALSE(line.showVersion);
    }
}

TEST(CommandLineTest, BadArgumentsAreRefusedWithAReason)
{
    struct Case {
        const char* name;
        QStringList arguments;
        const char* errorNames;
    };
    const Case cases[] = {
        {"port zero", {"--com", "0=/dev/ttyUSB0"}, "--com 0=/dev/ttyUSB0"},
        {"port five", {"--com", "5=/dev/ttyUSB0"}, "N from 1 to 4"},
        {"no equals sign", {"--com", "/dev/ttyUSB0"}, "N=DEVICE"},
        {"no device", {"--com", "2="}, "N=DEVICE"},
        {"not a number", {"--com", "two=/dev/ttyUSB0"}, "N=DEVICE"},
        {"a port twice", {"/dev/ttyUSB0", "--com", "1=/dev/ttyUSB1"}, "COM1"},
        {"two devices alone", {"/dev/ttyUSB0", "/dev/ttyUSB1"}, "--com N=DEVICE"},
        {"an unknown option", {"--speed", "9600"}, "speed"},
        {"--com without a value", {"--com"}, "com"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLine line = parsed(c.arguments);
        // Only checks that the error contains the given text, not the whole message.
        EXPECT_TRUE(line.error.contains(QString::fromUtf8(c.errorNames))) << line.error.toStdString();
    }
}

TEST(CommandLineTest, HelpVersionAndARelativePath)
{
    const CommandLine help = parsed({"--help"});
    EXPECT_TRUE(help.showHelp);
    for (const char* part : {"--com <N=DEVICE>", "[DEVICE]", "--version"})
        EXPECT_TRUE(help.helpText.contains(QString::fromUtf8(part))) << part;
    EXPECT_TRUE(parsed({"--version"}).showVersion);
    EXPECT_TRUE(parsed({"-h"}).showHelp);

    // A link in the current folder (a technician's "box" pointing at the adapter) stays itself.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString before = QDir::currentPath();
    // Works in a temporary folder holding an empty file named box, and restores the old folder
    // right after parsing.
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    QFile link(QStringLiteral("box"));
    ASSERT_TRUE(link.open(QIODevice::WriteOnly));
    link.close();
    const CommandLine line = parsed({"box"});
    QDir::setCurrent(before);
    // at(1) throws if COM1 got no device; the existing file makes "box" resolve in the folder, not
    // in /dev.
    EXPECT_EQ(line.devices.at(1), (folder.path() + QStringLiteral("/box")).toStdString());
}

} // namespace
