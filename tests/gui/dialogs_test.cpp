// The "Serial Port Settings" dialog and the About box.
#include "shell_fixture.h"

#include "app/about_box.h"
#include "app/frame_window.h"
#include "app/port_settings_dialog.h"
#include "app/session_window.h"
#include "resources/strings.h"
#include "views/terminal_view.h"
#include "session/session.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <termios.h>

namespace {

// Drives the settings dialog once it is up: `choose` sets the lists, then the named button
// ("1" Ok, "2" Cancel) is clicked.
void driveSettingsDialog(BoxAnswerer& driver, std::function<void(PortSettingsDialog*)> choose,
                         const char* button)
{
    // The callback is kept by the driver after this function returns, so `choose` and `button` are
    // captured by value. It returns false for any widget that is not the settings dialog or is not
    // yet visible, which leaves the driver looking. It returns true once the lists are set and the
    // button is clicked.
    driver.other = [choose, button](QWidget* widget) {
        auto* dialog = qobject_cast<PortSettingsDialog*>(widget);
        if (!dialog || !dialog->isVisible())
            return false;
        choose(dialog);
        // Buttons are found by object name, "1" for Ok and "2" for Cancel, so `button` must be one
        // of those two names.
        dialog->findChild<QPushButton*>(QLatin1String(button))->click();
        return true;
    };
}

// Reads the output speed of the terminal behind `fd` as a termios speed constant, so callers
// compare it with values such as B115200 rather than with plain numbers.
speed_t outputSpeed(int fd)
{
    termios settings{};
    tcgetattr(fd, &settings);
    return cfgetospeed(&settings);
}

} // namespace

using SettingsDialogTest = ShellTest;

TEST_F(SettingsDialogTest, OpensOnTheSessionsPortAndSpeed)
{
    start();
    SessionWindow* window = openPort(2);
    // Command 603 disconnects the window that openPort left connected, so the port list is enabled
    // for the checks below.
    window->handleCommand(603, 0);
    PortSettingsDialog dialog(&sessions[2], window);
    // The dialog opens on the session's own port, COM2, out of four listed ports.
    EXPECT_EQ(dialog.portList()->currentText(), QStringLiteral("COM2"));
    EXPECT_EQ(dialog.portList()->count(), 4);
    EXPECT_TRUE(dialog.portList()->isEnabled());
    EXPECT_EQ(dialog.speedList()->currentText(), QStringLiteral("115200"));
    // 230400 is not offered, while 115200 is listed and selected.
    EXPECT_EQ(dialog.speedList()->findText(QStringLiteral("230400")), -1);
    // Cancel, not Ok, is the default button.
    EXPECT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("2"))->isDefault());

    // A null session gives a dialog with an empty port list, which is then accepted like any
    // other.
    PortSettingsDialog none(nullptr, window);
    EXPECT_EQ(none.portList()->count(), 0);
    none.accept();
}

// Enter presses the focused button (Tab to Ok, Enter: the change is kept); with the focus on
// a list, Cancel stays the default.
TEST_F(SettingsDialogTest, EnterPressesTheFocusedButtonElseCancels)
{
    start();
    SessionWindow* window = openPort(1);
    window->handleCommand(603, 0);
    {
        PortSettingsDialog dialog(&sessions[1], window);
        dialog.show();
        // Index 0 of the speed list is 38400, as the check below shows, so Ok applies a change
        // from the starting 115200.
        dialog.speedList()->setCurrentIndex(0);
        auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("1"));
        ok->setFocus();
        // Return on the focused Ok button accepts, and the session takes the new speed at once.
        QTest::keyClick(ok, Qt::Key_Return);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(sessions[1].baudRate.load(), 38400u);
    }
    {
        PortSettingsDialog dialog(&sessions[1], window);
        dialog.show();
        // With the focus on the list, Return goes to the default Cancel, so the change to index 1
        // is dropped and the 38400 kept from the first block stays.
        dialog.speedList()->setCurrentIndex(1);
        dialog.speedList()->setFocus();
        QTest::keyClick(dialog.speedList(), Qt::Key_Return);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(sessions[1].baudRate.load(), 38400u);
    }
}

// Every label shows its whole text beside its list, at the default font and at 1.25 times it.
TEST_F(SettingsDialogTest, EveryLabelFitsItsText)
{
    start();
    const QFont original = QApplication::font();
    // Each pass sets the application font first and then builds a new dialog, so the layout is
    // worked out at that size.
    for (const double scale : {1.0, 1.25}) {
        SCOPED_TRACE(scale);
        QFont font = original;
        font.setPointSizeF(original.pointSizeF() * scale);
        QApplication::setFont(font);
        PortSettingsDialog dialog(&sessions[0], nullptr);
        const auto labels = dialog.findChildren<QLabel*>();
        // Exactly three labels are expected, each checked against all three lists below.
        ASSERT_EQ(labels.size(), 3);
        for (QLabel* label : labels) {
            // The '&' that marks a mnemonic is not drawn, so it is removed before the text is
            // measured.
            const QString text = QString(label->text()).remove(u'&');
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(text))
                << text.toStdString();
            EXPECT_GE(label->height(), label->fontMetrics().height()) << text.toStdString();
            EXPECT_GE(label->x(), 0);
            // No label may overlap the port, speed or device list.
            for (QWidget* other : {static_cast<QWidget*>(dialog.portList()),
                                   static_cast<QWidget*>(dialog.speedList()),
                                   static_cast<QWidget*>(dialog.deviceList())})
                EXPECT_FALSE(label->geometry().intersects(other->geometry())) << text.toStdString();
            // No label may run past the dialog's right edge either.
            EXPECT_LE(label->geometry().right(), dialog.width());
        }
    }
    // The font is restored so that later tests start at the default size.
    QApplication::setFont(original);
}

TEST_F(SettingsDialogTest, OkOnAnOpenPortStoresTheSpeedAndAppliesIt)
{
    start();
    SessionWindow* window = openPort(1);
    // The speed is read back from the terminal itself, so the check covers the port as set up and
    // not only the stored value.
    EXPECT_EQ(outputSpeed(ports[0].slave), speed_t(B115200));
    BoxAnswerer driver(QMessageBox::Ok);
    // It starts true, so a false at the end can only come from the dialog.
    bool portListEnabled = true;
    driveSettingsDialog(driver, [&](PortSettingsDialog* dialog) {
        portListEnabled = dialog->portList()->isEnabled();
        dialog->speedList()->setCurrentIndex(0);
    }, "1");
    // Unlike the other tests, the window is still connected here, so the port list must be
    // disabled while the speed can still change.
    window->handleCommand(602, 0);
    EXPECT_FALSE(portListEnabled);
    EXPECT_EQ(sessions[1].baudRate.load(), 38400u);
    // The chosen speed is also kept as the last one used.
    EXPECT_EQ(lastBaudRate, 38400u);
    EXPECT_EQ(outputSpeed(ports[0].slave), speed_t(B38400));
    // No message box came up along the way.
    EXPECT_TRUE(driver.texts.isEmpty());
}

TEST_F(SettingsDialogTest, CancelStoresNothing)
{
    start();
    SessionWindow* window = openPort(1);
    window->handleCommand(603, 0);
    BoxAnswerer driver(QMessageBox::Ok);
    driveSettingsDialog(driver, [](PortSettingsDialog* dialog) {
        // Index 3 is COM4. With Cancel, neither this port nor the speed is stored.
        dialog->portList()->setCurrentIndex(3);
        dialog->speedList()->setCurrentIndex(0);
    }, "2");
    window->handleCommand(602, 0);
    EXPECT_EQ(sessions[1].portNumber.load(), 1);
    EXPECT_EQ(sessions[1].baudRate.load(), 115200u);
}

TEST_F(SettingsDialogTest, OkWithoutASelectedSpeedKeepsTheSpeed)
{
    start();
    SessionWindow* window = openPort(1);
    window->handleCommand(603, 0);
    // 9600 matches none of the listed speeds, so the list opens with no current item.
    sessions[1].baudRate = 9600;
    BoxAnswerer driver(QMessageBox::Ok);
    int selected = 0;
    driveSettingsDialog(driver, [&](PortSettingsDialog* dialog) {
        selected = dialog->speedList()->currentIndex();
    }, "1");
    window->handleCommand(602, 0);
    // Index -1 shows that nothing was selected, and Ok with no selection leaves the 9600 as it
    // was.
    EXPECT_EQ(selected, -1);
    EXPECT_EQ(sessions[1].baudRate.load(), 9600u);
}

TEST_F(SettingsDialogTest, AnotherChoiceChangesOnlyItsOwnSessionWhileOthersPaint)
{
    start();
    SessionWindow* first = openPort(1);
    SessionWindow* second = openPort(2);
    first->handleCommand(603, 0);
    BoxAnswerer driver(QMessageBox::Ok);
    driveSettingsDialog(driver, [&](PortSettingsDialog* dialog) {
        // The other window paints (and looks its session up) while the dialog is open.
        second->view()->viewport()->repaint();
        // The second window's session is looked up while the dialog is open on the first; the
        // checks below show that neither session was disturbed.
        findSessionByWindow(second->handle());
        // Index 2 is COM3 and speed index 1 is 57600, as the checks below confirm.
        dialog->portList()->setCurrentIndex(2);
        dialog->speedList()->setCurrentIndex(1);
    }, "1");
    first->handleCommand(602, 0);
    EXPECT_EQ(sessions[1].portNumber.load(), 3);
    EXPECT_EQ(sessions[1].baudRate.load(), 57600u);
    // The second session keeps COM2 and 115200.
    EXPECT_EQ(sessions[2].portNumber.load(), 2);
    EXPECT_EQ(sessions[2].baudRate.load(), 115200u);

    // The window of COM1 now connects to COM3's device, and stays COM1's window.
    second->close();
    // Command 603 reconnects the first window, which now opens COM3's device.
    first->handleCommand(603, 0);
    EXPECT_EQ(sessions[1].connected.load(), 1);
    QTest::keyClicks(first->view(), QStringLiteral("x"));
    // ports[2] is the pseudo-terminal behind COM3, so a key typed in COM1's window that arrives
    // there proves the new device is in use.
    EXPECT_EQ(ports[2].read(1), "x");
    EXPECT_EQ(frame->sessionWindowOfPort(1), first);
}

namespace {

// A /dev and /sys of our own beside the shell's settings, and a settings file that holds only
// the ports' devices.
class DeviceFieldTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // Every path is built under the fixture's configuration folder.
        const std::string root = configFolder.path().toStdString();
        dev = root + "/dev";
        sys = root + "/sys";
        // These are the three places handed to each dialog: the device folder, the sysfs-like
        // tree, and the settings file it writes.
        places = {dev, sys, root + "/devices.ini"};
        namespace fs = std::filesystem;
        fs::create_directories(dev + "/serial/by-id");
        // Four device nodes, each a one-byte plain file. ttyUSB10 and ttyUSB2 check that numbers
        // sort as numbers.
        for (const char* name : {"ttyUSB10", "ttyUSB2", "ttyS0", "ttyS1"})
            std::ofstream(dev + "/" + name).put('\0');
        // A by-id link whose relative target, two folders up, is ttyUSB2.
        fs::create_symlink("../../ttyUSB2", dev + "/serial/by-id/" + byIdName);
        // Each serial port gets a type file. The listing test shows that ttyS0 (type 4) is listed
        // and ttyS1 (type 0) is not.
        for (const auto& [name, type] : {std::pair{"ttyS0", "4"}, std::pair{"ttyS1", "0"}}) {
            fs::create_directories(sys + "/class/tty/" + name);
            std::ofstream(sys + "/class/tty/" + name + "/type") << type << "\n";
        }
    }

    // Replaces the whole text of the settings file.
    void putDevices(const std::string& text) { std::ofstream(places.settingsFile) << text; }
    std::string devices() const
    {
        // The file is read in binary so that it compares byte for byte with the expected text.
        std::ifstream file(places.settingsFile, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // The session of COM `portNumber` with its window open but not connected.
    Session* idleSession(int portNumber)
    {
        // Command 603 disconnects the window that openPort left connected.
        openPort(portNumber)->handleCommand(603, 0);
        return &sessions[portNumber];
    }

    const std::string byIdName = "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    std::string dev, sys;
    PortSettingsPlaces places;
};

// Collects each item's data for `role`: DisplayRole gives the shown labels and UserRole the stored
// paths.
QStringList itemTexts(const QComboBox* list, int role)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemData(i, role).toString();
    return texts;
}

} // namespace

TEST_F(DeviceFieldTest, ListsTheDevicesPresentAndShowsEachPortsDevice)
{
    // COM2 names a node in the test tree, while COM3 names a path that is not in it.
    putDevices("[Ports]\nCom2=" + dev + "/ttyUSB10\nCom3=/dev/kestrel-typed\n");
    start();
    Session* session = idleSession(2);
    PortSettingsDialog dialog(session, nullptr, places);
    QComboBox* device = dialog.deviceList();
    EXPECT_EQ(device->objectName(), QStringLiteral("device"));
    EXPECT_TRUE(device->isEditable());
    EXPECT_TRUE(device->isEnabled());
    const QString d = QString::fromStdString(dev);
    const QString byId = QString::fromStdString(byIdName);
    EXPECT_EQ(itemTexts(device, Qt::DisplayRole),
              (QStringList{byId + " (ttyUSB2)", d + "/ttyUSB2", d + "/ttyUSB10", d + "/ttyS0"}));
    // Each item's data is the path stored when it is chosen; the by-id item keeps the link's own
    // path, not its target.
    EXPECT_EQ(itemTexts(device, Qt::UserRole),
              (QStringList{d + "/serial/by-id/" + byId, d + "/ttyUSB2", d + "/ttyUSB10",
                           d + "/ttyS0"}));
    // Index 2 is ttyUSB10, COM2's configured device.
    EXPECT_EQ(device->currentIndex(), 2);

    // The field follows the port: a listed device is selected, any other path is typed text.
    struct Row {
        int port;
        int index;
        QString text;
    };
    // COM3's path is not listed, so it shows as text with no index. COM1 has no entry and shows
    // /dev/ttyS0, which is not one of this tree's paths. Back on COM2, the listed item is selected
    // again.
    for (const Row& row : {Row{3, -1, QStringLiteral("/dev/kestrel-typed")},
                           Row{1, -1, QStringLiteral("/dev/ttyS0")},
                           Row{2, 2, d + "/ttyUSB10"}}) {
        SCOPED_TRACE(row.port);
        dialog.portList()->setCurrentIndex(row.port - 1);
        EXPECT_EQ(device->currentIndex(), row.index);
        EXPECT_EQ(device->currentText(), row.text);
    }

    // Below the other rows, reaching the buttons' right edge; Cancel still the default.
    auto* cancel = dialog.findChild<QPushButton*>(QStringLiteral("2"));
    auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("1"));
    EXPECT_GT(device->y(), dialog.speedList()->geometry().bottom());
    EXPECT_EQ(device->x(), dialog.portList()->x());
    // QRect::right is one less than left plus width, hence the +1 when comparing right edges.
    EXPECT_GE(device->geometry().right() + 1, ok->geometry().right());
    EXPECT_LE(device->geometry().bottom(), dialog.height());
    EXPECT_TRUE(cancel->isDefault());

    // Tab walks port, speed, device, Cancel, Ok.
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialog.portList()->setFocus();
    for (QWidget* next : {static_cast<QWidget*>(dialog.speedList()), static_cast<QWidget*>(device),
                          static_cast<QWidget*>(cancel), static_cast<QWidget*>(ok)}) {
        // Each Tab is sent to whichever widget holds the focus now.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        // The editable device list passes the focus to its line edit, which is a child of the
        // list, so an ancestor match counts.
        EXPECT_TRUE(focused == next || next->isAncestorOf(focused))
            << next->objectName().toStdString();
    }
    dialog.reject();
}

// What Ok and Cancel leave in [Ports]: the chosen device of the chosen port, and only a change.
TEST_F(DeviceFieldTest, OkStoresAChangedDeviceForTheChosenPort)
{
    // Before each row only COM3 has an entry, and rows that store nothing expect this text back
    // unchanged.
    const std::string before = "[Ports]\nCom3=/dev/kestrel-typed\n";
    struct Row {
        const char* what;
        int port;
        std::function<void(QComboBox*)> edit;
        const char* button;
        std::string after;
    };
    const std::string byIdPath = dev + "/serial/by-id/" + byIdName;
    // A listed device is stored by its path, which for the by-id item is the link. Typing that
    // item's label maps to the same path. A typed path is trimmed and replaces COM3's entry in
    // place. Choosing the port's own device, retyping the configured path, a blank field, or
    // Cancel each leave the file as it was.
    const Row rows[] = {
        {"a listed device", 2, [](QComboBox* d) { d->setCurrentIndex(0); }, "1",
         before + "Com2=" + byIdPath + "\n"},
        {"a listed device's label typed", 4,
         [&](QComboBox* d) { d->setEditText(QString::fromStdString(byIdName + " (ttyUSB2)")); },
         "1", before + "Com4=" + byIdPath + "\n"},
        {"a typed path, trimmed", 3,
         [](QComboBox* d) { d->setEditText(QStringLiteral("  /dev/ttyACM5 ")); }, "1",
         "[Ports]\nCom3=/dev/ttyACM5\n"},
        {"the port's own device", 1, [](QComboBox*) {}, "1", before},
        {"the configured path typed again", 3,
         [](QComboBox* d) { d->setEditText(QStringLiteral("/dev/kestrel-typed")); }, "1", before},
        {"nothing", 2, [](QComboBox* d) { d->setEditText(QStringLiteral("  ")); }, "1", before},
        {"Cancel", 2, [](QComboBox* d) { d->setCurrentIndex(0); }, "2", before},
    };
    start();
    Session* session = idleSession(1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row starts from the same file and from COM1, since an Ok moves the session to the
        // chosen port.
        putDevices(before);
        session->portNumber = 1;
        PortSettingsDialog dialog(session, nullptr, places);
        // The port list's index is the COM number less one.
        dialog.portList()->setCurrentIndex(row.port - 1);
        row.edit(dialog.deviceList());
        dialog.findChild<QPushButton*>(QLatin1String(row.button))->click();
        EXPECT_EQ(devices(), row.after);
        // Ok moves the session to the row's port; Cancel leaves it on COM1.
        EXPECT_EQ(session->portNumber.load(), row.button[0] == '1' ? row.port : 1);
    }
}

TEST_F(DeviceFieldTest, AConnectedPortKeepsItsDevice)
{
    putDevices("");
    start();
    // This window stays connected, so the device list is disabled.
    openPort(2);
    PortSettingsDialog dialog(&sessions[2], nullptr, places);
    EXPECT_FALSE(dialog.deviceList()->isEnabled());
    // A selection made in code on the disabled list is not stored on accept: the file stays empty.
    dialog.deviceList()->setCurrentIndex(0);
    dialog.accept();
    EXPECT_EQ(devices(), "");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// A device that cannot be stored is said, and the dialog stays open with nothing applied.
TEST_F(DeviceFieldTest, ADeviceThatCannotBeStoredIsReported)
{
    start();
    Session* session = idleSession(1);
    // A plain file stands where a folder would be, so a settings file beneath it cannot be
    // written.
    const std::string blocker = configFolder.path().toStdString() + "/not-a-folder";
    std::ofstream(blocker) << "x";
    places.settingsFile = blocker + "/kestrel.ini";
    PortSettingsDialog dialog(session, nullptr, places);
    dialog.show();
    // COM3, with the first listed device.
    dialog.portList()->setCurrentIndex(2);
    dialog.deviceList()->setCurrentIndex(0);
    BoxAnswerer driver(QMessageBox::Ok);
    dialog.accept();
    // Exactly one message comes up, and it names the settings file that could not be written.
    ASSERT_EQ(driver.texts.size(), 1);
    EXPECT_TRUE(driver.texts[0].contains(QString::fromStdString(places.settingsFile)));
    // The dialog stays open, and the session keeps COM1 although COM3 was chosen.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(session->portNumber.load(), 1);
    dialog.reject();
}

using AboutBoxTest = ShellTest;

TEST_F(AboutBoxTest, OnlyOkClosesIt)
{
    start();
    AboutBox about(frame.get());
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    EXPECT_EQ(about.windowTitle(), QStringLiteral("Kestrel Tester"));
    // The version and build labels are found by their object names.
    EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("530"))->text(), QStringLiteral("Version 1.40R"));
    EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("535"))->text(), QStringLiteral("Jul  7 2003"));

    // Escape and close() both leave the box shown. Only the button named "1" closes it, with the
    // result Accepted.
    QTest::keyClick(&about, Qt::Key_Escape);
    EXPECT_TRUE(about.isVisible());
    about.close();
    EXPECT_TRUE(about.isVisible());
    about.findChild<QPushButton*>(QStringLiteral("1"))->click();
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

TEST_F(AboutBoxTest, ShowsItsPictureAtTenTen)
{
    start();
    AboutBox about(frame.get());
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    const QImage shot = about.grab().toImage();
    // The pixel at (5,5) is taken as the background. The picture must cover (11,11) and (72,72)
    // but not reach (80,80).
    const QColor background = shot.pixelColor(5, 5);
    EXPECT_NE(shot.pixelColor(11, 11), background);
    EXPECT_NE(shot.pixelColor(72, 72), background);
    EXPECT_EQ(shot.pixelColor(80, 80), background);
    about.accept();
}

TEST_F(AboutBoxTest, TheCaptionFollowsTheLanguage)
{
    // iCountry=82 in the settings file selects the Korean texts, as it does for the frame's title.
    writeSettings("[Settings]\niCountry=82\n");
    start();
    AboutBox about(frame.get());
    EXPECT_EQ(about.windowTitle(), QStringLiteral("케스트럴 시험기"));
}
