// "Serial Port Settings": the port and the line speed of one session. The dialog is given
// the session it edits, so windows painting meanwhile cannot redirect it.
#pragma once

#include <QDialog>

class QComboBox;
struct Session;

class PortSettingsDialog final : public QDialog {
    Q_OBJECT
public:
    // `session` may be nullptr: both lists stay empty and Ok stores nothing.
    PortSettingsDialog(Session* session, QWidget* owner);

    QComboBox* portList() const { return portList_; }
    QComboBox* speedList() const { return speedList_; }

    // Ok: stores the chosen port and speed (a speed only when one is selected).
    void accept() override;

private:
    Session* session_;
    QComboBox* portList_;
    QComboBox* speedList_;
};

// Runs the dialog modally; 1 for Ok and for Cancel alike.
int runPortSettingsDialog(QWidget* owner, Session* session);
