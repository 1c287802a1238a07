#include "app/artwork.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// A set-top box seen from the front with a lead curling out to a plug, and a small bird in
// flight above it: the tester's own emblem.
void drawEmblem(QPainter& p, int size)
{
    const qreal u = size / 64.0;
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRectF(0, 0, size, size), QColor(0x00, 0x00, 0x80));

    // The box.
    p.setPen(QPen(QColor(0xC0, 0xC0, 0xC0), u));
    p.setBrush(QColor(0x80, 0x80, 0x80));
    p.drawRect(QRectF(6 * u, 34 * u, 44 * u, 16 * u));
    p.setBrush(QColor(0x00, 0xFF, 0x00));
    p.setPen(Qt::NoPen);
    p.drawRect(QRectF(10 * u, 40 * u, 4 * u, 3 * u));              // power light
    p.setBrush(QColor(0xFF, 0x00, 0x00));
    p.drawRect(QRectF(30 * u, 39 * u, 16 * u, 6 * u));             // display
    p.setBrush(QColor(0x80, 0x00, 0x00));
    p.drawRect(QRectF(32 * u, 41 * u, 3 * u, 2 * u));
    p.drawRect(QRectF(37 * u, 41 * u, 3 * u, 2 * u));
    p.drawRect(QRectF(42 * u, 41 * u, 3 * u, 2 * u));

    // The lead to the plug.
    QPainterPath lead;
    lead.moveTo(50 * u, 42 * u);
    lead.cubicTo(60 * u, 42 * u, 60 * u, 56 * u, 50 * u, 58 * u);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0xFF, 0xFF, 0x00), 2 * u));
    p.drawPath(lead);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0xFF, 0x00));
    p.drawRect(QRectF(40 * u, 55 * u, 10 * u, 6 * u));

    // The bird: two swept wings and a tail.
    QPainterPath bird;
    bird.moveTo(14 * u, 18 * u);
    bird.lineTo(30 * u, 22 * u);
    bird.lineTo(46 * u, 8 * u);
    bird.lineTo(36 * u, 24 * u);
    bird.lineTo(52 * u, 26 * u);
    bird.lineTo(34 * u, 28 * u);
    bird.lineTo(24 * u, 30 * u);
    bird.closeSubpath();
    p.setBrush(QColor(0xFF, 0xFF, 0xFF));
    p.drawPath(bird);
}

QPixmap emblem(int size)
{
    QPixmap pixmap(size, size);
    QPainter painter(&pixmap);
    drawEmblem(painter, size);
    return pixmap;
}

} // namespace

QPixmap aboutPicture() { return emblem(64); }

QIcon applicationIcon()
{
    QIcon icon;
    for (const int size : {16, 32, 48, 64})
        icon.addPixmap(emblem(size));
    return icon;
}
