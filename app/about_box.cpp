/*
 * Builds the fixed-size About dialog: centred text labels for the version and build date, and an
 * OK button that is the default and accepts. Escape and the close box are swallowed by reject and
 * closeEvent, and the picture is painted over the dialog background on every repaint.
 */
#include "app/about_box.h"

#include "app/artwork.h"
#include "resources/menu_texts.h"
#include "resources/strings.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace {

QRect dialogUnits(int x, int y, int width, int height)
{
    // Scales a layout rectangle into pixels, x and width by 3/2 and y and height by 8/5, with
    // integer truncation. For example, 220 x 100 gives the 330 x 160 dialog, and the point (56,
    // 30) lands at (84, 48).
    return QRect(x * 3 / 2, y * 8 / 5, width * 3 / 2, height * 8 / 5);
}

QLabel* centredText(const char* text, QRect where, QWidget* parent, const char* id)
{
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setObjectName(QLatin1String(id));
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(where);
    return label;
}

} // namespace

AboutBox::AboutBox(QWidget* owner) : QDialog(owner)
{
    setWindowTitle(QString::fromUtf8(productTitle(koreanUi)));
    setFixedSize(dialogUnits(0, 0, 220, 100).size());
    centredText(kVersionText, dialogUnits(56, 30, 100, 10), this, "530");
    centredText(kBuildDateText, dialogUnits(56, 50, 100, 10), this, "535");
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setGeometry(dialogUnits(160, 65, 50, 20));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

// QDialog calls reject on Escape, so an empty body keeps the dialog open; only accept, from OK,
// ends exec.
void AboutBox::reject() {}

void AboutBox::closeEvent(QCloseEvent* event) { event->ignore(); }

void AboutBox::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    // Painted after the base class has drawn the background, so the 64 x 64 picture sits on top of
    // it at (10, 10).
    painter.drawPixmap(10, 10, aboutPicture());
}
