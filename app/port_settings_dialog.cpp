#include "app/port_settings_dialog.h"

#include "platform/profile.h"
#include "platform/serial_devices.h"
#include "platform/settings_location.h"
#include "resources/menu_texts.h"
#include "session/session.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QScrollBar>
#include <QCompleter>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <string>
#include <utility>

namespace {

// One dialog unit of the layout: about 1.5 px across and 1.6 px down.
QRect dialogUnits(int x, int y, int width, int height)
{
    return QRect(x * 3 / 2, y * 8 / 5, width * 3 / 2, height * 8 / 5);
}

QLabel* label(const QString& text, QWidget* buddy, QRect where, QWidget* parent)
{
    auto* shown = new QLabel(text, parent);
    shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    shown->setBuddy(buddy);
    shown->setGeometry(where);
    return shown;
}

} // namespace

PortSettingsDialog::PortSettingsDialog(Session* session, QWidget* owner, PortSettingsPlaces places)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      session_(session),
      settingsFile_(places.settingsFile.empty() ? settingsFilePath() : places.settingsFile),
      portList_(new QComboBox(this)), speedList_(new QComboBox(this)),
      deviceList_(new QComboBox(this))
{
    setWindowTitle(QStringLiteral("Serial Port Settings"));
    portList_->setObjectName(QStringLiteral("544"));
    speedList_->setObjectName(QStringLiteral("545"));
    deviceList_->setObjectName(QStringLiteral("device"));
    // A typed path stays typed text: Enter must not turn it into a list item, and device
    // names differ by case.
    deviceList_->setEditable(true);
    deviceList_->setInsertPolicy(QComboBox::NoInsert);
    deviceList_->completer()->setCaseSensitivity(Qt::CaseSensitive);
    const QString portText = QStringLiteral("&Port:"), speedText = QStringLiteral("&Baud Rate:"),
                  deviceText = QStringLiteral("&Device:");

    // The dialog-unit layout, widened where the font needs it: a label as wide as its text,
    // the lists and buttons moved right by as much, every control as tall as its text.
    const QFontMetrics metrics(font());
    const QRect labelArea = dialogUnits(10, 20, 40, 10);
    const int textWidth = std::max({metrics.horizontalAdvance(QStringLiteral("Port:")),
                                    metrics.horizontalAdvance(QStringLiteral("Baud Rate:")),
                                    metrics.horizontalAdvance(QStringLiteral("Device:"))});
    const int widen = std::max(0, textWidth + 4 - labelArea.width());
    const auto fitted = [&](QRect where, int height) {
        where.translate(widen, 0);
        if (height > where.height())
            where.adjust(0, -(height - where.height()) / 2, 0, (height - where.height() + 1) / 2);
        return where;
    };
    setFixedSize(dialogUnits(0, 0, 200, 90).size() + QSize(widen, 0));
    portList_->setGeometry(fitted(dialogUnits(55, 20, 55, 12), portList_->sizeHint().height()));
    speedList_->setGeometry(fitted(dialogUnits(55, 40, 55, 12), speedList_->sizeHint().height()));
    // Device paths are long: the list reaches the buttons' right edge.
    deviceList_->setGeometry(
        fitted(dialogUnits(55, 60, 125, 12), deviceList_->sizeHint().height()));
    for (const auto& [text, list] : {std::pair{portText, portList_}, std::pair{speedText, speedList_},
                                     std::pair{deviceText, deviceList_}}) {
        QRect where(labelArea.left(), 0, labelArea.width() + widen, std::max(labelArea.height(), metrics.height()));
        where.moveCenter(QPoint(where.center().x(), list->geometry().center().y()));
        label(text, list, where, this);
    }

    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("2"));
    cancel->setGeometry(fitted(dialogUnits(140, 20, 40, 14), cancel->sizeHint().height()));
    auto* ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setGeometry(fitted(dialogUnits(140, 40, 40, 14), ok->sizeHint().height()));
    // Enter cancels unless a button has the focus: then it presses that button, so Tab to Ok
    // and Enter keeps the change.
    cancel->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &PortSettingsDialog::accept);
    setTabOrder(portList_, speedList_);
    setTabOrder(speedList_, deviceList_);
    setTabOrder(deviceList_, cancel);
    setTabOrder(cancel, ok);

    if (!session_)
        return;
    for (int n = 1; n <= 4; ++n)
        portList_->addItem(QStringLiteral("%1%2").arg(QLatin1String(kPortNamePrefix)).arg(n));
    // Listed afresh each time: adapters come and go between two openings.
    for (const SerialDeviceEntry& device : listSerialDevices(places.devFolder, places.sysFolder))
        deviceList_->addItem(QString::fromStdString(device.label),
                             QString::fromStdString(device.path));
    // The by-id names are long: the open list shows them whole, wider than the field if need be.
    deviceList_->view()->setMinimumWidth(deviceList_->view()->sizeHintForColumn(0) +
                                         deviceList_->view()->verticalScrollBar()->sizeHint().width());
    portList_->setCurrentIndex(int(session_->portNumber.load()) - 1);
    showDeviceOf(portList_->currentIndex() + 1);
    connect(portList_, &QComboBox::currentIndexChanged, this,
            [this](int index) { showDeviceOf(index + 1); });
    // The open port keeps its device until it is disconnected, like its port number.
    portList_->setEnabled(session_->connected.load() == 0);
    deviceList_->setEnabled(session_->connected.load() == 0);
    for (const SpeedChoice& speed : offeredSpeeds())
        speedList_->addItem(QString::fromLatin1(speed.text), speed.value);
    speedList_->setCurrentIndex(speedList_->findData(unsigned(session_->baudRate.load())));
}

void PortSettingsDialog::showDeviceOf(int portNumber)
{
    const QString path = QString::fromStdString(serialDevicePath(portNumber, settingsFile_));
    const int index = deviceList_->findData(path);
    deviceList_->setCurrentIndex(index);
    if (index < 0)
        deviceList_->setEditText(path);
}

std::string PortSettingsDialog::chosenDevice() const
{
    const QString text = deviceList_->currentText().trimmed();
    const int index = deviceList_->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    return (index >= 0 ? deviceList_->itemData(index).toString() : text).toStdString();
}

void PortSettingsDialog::accept()
{
    const int portNumber = portList_->currentIndex() + 1;
    if (session_ && portNumber >= 1 && deviceList_->isEnabled()) {
        // Only a change is written: a port on its default device gets no [Ports] entry.
        const std::string device = chosenDevice();
        if (!device.empty() && device != serialDevicePath(portNumber, settingsFile_)) {
            if (!writeProfileString(settingsFile_, "Ports", "Com" + std::to_string(portNumber),
                                    device)) {
                QMessageBox::warning(
                    this, windowTitle(),
                    settingsFile_.empty()
                        ? QStringLiteral("The device could not be saved: there is no home "
                                         "folder for the settings file.")
                        : QStringLiteral("The device could not be saved in %1.")
                              .arg(QString::fromStdString(settingsFile_)));
                return;
            }
            // The technician's choice here outlasts a device named on the command line.
            setDeviceOverride(portNumber, "");
        }
    }
    if (session_) {
        if (portList_->currentIndex() >= 0) {
            session_->portNumber = uint8_t(portList_->currentIndex() + 1);
            lastPortNumber = session_->portNumber;
        }
        // No speed selected (the session runs at one the list does not offer): keep it.
        if (speedList_->currentIndex() >= 0)
            session_->baudRate = speedList_->currentData().toUInt();
        lastBaudRate = session_->baudRate;
    }
    QDialog::accept();
}

int runPortSettingsDialog(QWidget* owner, Session* session)
{
    PortSettingsDialog dialog(session, owner);
    dialog.exec();
    return 1;
}
