#include "app/port_settings_dialog.h"

#include "resources/menu_texts.h"
#include "session/session.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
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

PortSettingsDialog::PortSettingsDialog(Session* session, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      session_(session), portList_(new QComboBox(this)), speedList_(new QComboBox(this))
{
    setWindowTitle(QStringLiteral("Serial Port Settings"));
    portList_->setObjectName(QStringLiteral("544"));
    speedList_->setObjectName(QStringLiteral("545"));
    const QString portText = QStringLiteral("&Port:"), speedText = QStringLiteral("&Baud Rate:");

    // The dialog-unit layout, widened where the font needs it: a label as wide as its text,
    // the lists and buttons moved right by as much, every control as tall as its text.
    const QFontMetrics metrics(font());
    const QRect labelArea = dialogUnits(10, 20, 40, 10);
    const int textWidth = std::max(metrics.horizontalAdvance(QStringLiteral("Port:")),
                                   metrics.horizontalAdvance(QStringLiteral("Baud Rate:")));
    const int widen = std::max(0, textWidth + 4 - labelArea.width());
    const auto fitted = [&](QRect where, int height) {
        where.translate(widen, 0);
        if (height > where.height())
            where.adjust(0, -(height - where.height()) / 2, 0, (height - where.height() + 1) / 2);
        return where;
    };
    setFixedSize(dialogUnits(0, 0, 200, 80).size() + QSize(widen, 0));
    portList_->setGeometry(fitted(dialogUnits(55, 20, 55, 12), portList_->sizeHint().height()));
    speedList_->setGeometry(fitted(dialogUnits(55, 40, 55, 12), speedList_->sizeHint().height()));
    for (const auto& [text, list] : {std::pair{portText, portList_}, std::pair{speedText, speedList_}}) {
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
    setTabOrder(speedList_, cancel);
    setTabOrder(cancel, ok);

    if (!session_)
        return;
    for (int n = 1; n <= 4; ++n)
        portList_->addItem(QStringLiteral("%1%2").arg(QLatin1String(kPortNamePrefix)).arg(n));
    portList_->setCurrentIndex(int(session_->portNumber.load()) - 1);
    portList_->setEnabled(session_->connected.load() == 0);
    for (const SpeedChoice& speed : offeredSpeeds())
        speedList_->addItem(QString::fromLatin1(speed.text), speed.value);
    speedList_->setCurrentIndex(speedList_->findData(unsigned(session_->baudRate.load())));
}

void PortSettingsDialog::accept()
{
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
