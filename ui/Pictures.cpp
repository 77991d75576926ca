#include "Pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace sigilo::ui {
namespace {

constexpr int kSize = 16;

void Page(QPainter& p)
{
    p.setPen(QColor(60, 60, 60));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygon({{3, 1}, {10, 1}, {13, 4}, {13, 14}, {3, 14}}));
    p.drawLine(10, 1, 10, 4);
    p.drawLine(10, 4, 13, 4);
}

void Lock(QPainter& p)
{
    p.setPen(QPen(QColor(90, 90, 90), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(4.5, 1.5, 7, 8), 0, 180 * 16);
    p.drawLine(QPointF(4.5, 5.5), QPointF(4.5, 7));
    p.drawLine(QPointF(11.5, 5.5), QPointF(11.5, 7));
    p.setPen(QColor(120, 90, 0));
    p.setBrush(QColor(230, 180, 40));
    p.drawRect(3, 7, 10, 8);
    p.setBrush(QColor(60, 40, 0));
    p.drawEllipse(QPointF(8, 10.5), 1.2, 1.2);
}

void Folder(QPainter& p)
{
    p.setPen(QColor(140, 100, 20));
    p.setBrush(QColor(240, 200, 90));
    p.drawPolygon(QPolygon({{1, 3}, {6, 3}, {7, 5}, {14, 5}, {14, 13}, {1, 13}}));
}

void Disk(QPainter& p)
{
    p.setPen(QColor(20, 40, 90));
    p.setBrush(QColor(60, 100, 190));
    p.drawRect(2, 2, 12, 12);
    p.setBrush(Qt::white);
    p.drawRect(4, 2, 8, 5);
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(5, 10, 6, 4);
}

void Undo(QPainter& p)
{
    p.setPen(QPen(QColor(30, 90, 160), 2));
    QPainterPath path;
    path.moveTo(4, 7);
    path.cubicTo(6, 2, 14, 3, 13, 10);
    path.lineTo(11, 13);
    p.drawPath(path);
    p.setBrush(QColor(30, 90, 160));
    p.setPen(Qt::NoPen);
    p.drawPolygon(QPolygon({{1, 7}, {7, 3}, {7, 10}}));
}

void Key(QPainter& p)
{
    p.setPen(QPen(QColor(120, 90, 0), 1.5));
    p.setBrush(QColor(230, 180, 40));
    p.drawEllipse(QPointF(5, 8), 3.5, 3.5);
    p.drawLine(QPointF(8.5, 8), QPointF(14.5, 8));
    p.drawLine(QPointF(12.5, 8), QPointF(12.5, 11));
    p.drawLine(QPointF(14.5, 8), QPointF(14.5, 11));
}

} // namespace

QIcon ImageList1(int index)
{
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
    case 3: Undo(p); break;
    case 6: Page(p); break;
    case 7: Folder(p); break;
    case 8: Disk(p); break;
    case 10: Key(p); break;
    case 18: Lock(p); break;
    default: return {};
    }
    p.end();
    return QIcon(pixmap);
}

} // namespace sigilo::ui
