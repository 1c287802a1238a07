// "Serial Port Settings": the port, the line speed and the port's device of one session. The
// dialog is given the session it edits, so windows painting meanwhile cannot redirect it.
#pragma once

#include <QDialog>

#include <string>

class QComboBox;
struct Session;

// Where the dialog looks for devices and keeps the port's device; the program uses the
// defaults.
struct PortSettingsPlaces {
    std::string devFolder = "/dev";
    std::string sysFolder = "/sys";
    std::string settingsFile;  // empty: settingsFilePath()
};

class PortSettingsDialog final : public QDialog {
    Q_OBJECT
public:
    // `session` may be nullptr: every list stays empty and Ok stores nothing.
    PortSettingsDialog(Session* session, QWidget* owner, PortSettingsPlaces places = {});

    QComboBox* portList() const { return portList_; }
    QComboBox* speedList() const { return speedList_; }
    // Editable: the serial devices present, or any path typed in.
    QComboBox* deviceList() const { return deviceList_; }

    // Ok: stores the chosen port and speed (a speed only when one is selected), and the
    // port's device in the settings file when it differs from the one the port has now.
    // A device that cannot be stored is reported and the dialog stays open.
    void accept() override;

private:
    void showDeviceOf(int portNumber);
    std::string chosenDevice() const;

    Session* session_;
    std::string settingsFile_;
    QComboBox* portList_;
    QComboBox* speedList_;
    QComboBox* deviceList_;
};

// Runs the dialog modally; 1 for Ok and for Cancel alike.
int runPortSettingsDialog(QWidget* owner, Session* session);
