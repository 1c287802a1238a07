/*
 * Turns the argument list into a CommandLine: Qt's parser handles --help, --version and repeated
 * --com options, then each device name is resolved to a path. The first bad argument sets the
 * error text and stops parsing. Devices stored before that point stay in the map.
 */
#include "app/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

namespace {

// An absolute path is kept as given, and an existing file is made absolute. Anything else gets
// /dev/ in front, so "ttyUSB0" with no such file here becomes "/dev/ttyUSB0", and a missing
// "sub/x" becomes "/dev/sub/x".
std::string devicePathOf(const QString& argument)
{
    if (argument.startsWith(u'/'))
        return argument.toStdString();
    const QFileInfo here(argument);
    if (here.exists())
        return here.absoluteFilePath().toStdString();
    return "/dev/" + argument.toStdString();
}

} // namespace

CommandLine parseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Service tool for set-top boxes on a serial line: one window per port, COM1 to COM4."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption com(QStringList{QStringLiteral("com")},
                                 QStringLiteral("Use DEVICE for COM port N (1 to 4) in this run; "
                                                "may be given for each port."),
                                 QStringLiteral("N=DEVICE"));
    parser.addOption(com);
    parser.addPositionalArgument(QStringLiteral("DEVICE"),
                                 QStringLiteral("Open COM1 on DEVICE (for example /dev/ttyUSB0) "
                                                "in this run."),
                                 QStringLiteral("[DEVICE]"));

    CommandLine line;
    // Taken before parsing, so the help text is there even when parsing fails.
    line.helpText = parser.helpText();
    if (!parser.parse(arguments)) {
        line.error = parser.errorText();
        return line;
    }
    line.showHelp = parser.isSet(help) || parser.isSet(QStringLiteral("help-all"));
    line.showVersion = parser.isSet(version);

    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1) {
        line.error = QStringLiteral("Only one DEVICE may stand alone (it is COM1's); name the "
                                    "others with --com N=DEVICE.");
        return line;
    }
    // An empty positional argument is ignored rather than taken as COM1's device.
    if (!positional.isEmpty() && !positional.front().isEmpty())
        line.devices[1] = devicePathOf(positional.front());

    for (const QString& value : parser.values(com)) {
        const qsizetype equals = value.indexOf(u'=');
        bool isNumber = false;
        // An '=' at position 0, or no '=' at all, leaves isNumber false, so the value is rejected.
        // "2=/dev/ttyUSB1" gives port 2 with device "/dev/ttyUSB1", while "5=x" or "2=" fails the
        // check below.
        const int port = equals > 0 ? value.left(equals).trimmed().toInt(&isNumber) : 0;
        const QString device = equals > 0 ? value.mid(equals + 1).trimmed() : QString();
        if (!isNumber || port < 1 || port > 4 || device.isEmpty()) {
            line.error = QStringLiteral("--com %1: expected N=DEVICE with N from 1 to 4, for "
                                        "example --com 2=/dev/ttyUSB1.").arg(value);
            return line;
        }
        // This also catches --com 1=... given together with a standalone DEVICE, which already
        // filled COM1.
        if (line.devices.contains(port)) {
            line.error = QStringLiteral("COM%1 is given more than one device.").arg(port);
            return line;
        }
        line.devices[port] = devicePathOf(device);
    }
    return line;
}
