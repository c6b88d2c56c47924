/*
 * Draws the main window's pictures with QPainter at whatever size is asked. The banner widget
 * repaints its gradient, mark and title on each paint event. The four free functions each return a
 * new pixmap for the cover toggle, the cover, the default-password hint and the password panel's
 * logo. All of them share three colours, the folded-sheet mark of drawSheet, and fitText, which
 * picks a font size that fits. Nothing is cached, so a caller must ask again when a size changes.
 */
#include "ui/main/Form11Pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace vqx {

namespace {

const QColor kInk(0x1f, 0x3a, 0x5f);
const QColor kPaper(0xf4, 0xf1, 0xe6);
const QColor kGold(0xc8, 0x9b, 0x3c);

// expandedTo(1,1) gives an empty or negative size a valid 1x1 pixmap that a painter can open. The
// transparent fill lets the parent show outside rounded outlines.
QPixmap blank(QSize size) {
    QPixmap pm(size.expandedTo(QSize(1, 1)));
    pm.fill(Qt::transparent);
    return pm;
}

// The font starts at 70% of the box height, but never below 8 px; a 20 px box starts at 14 px. It
// then shrinks one pixel at a time until the text's width fits or the size reaches 7. Height is
// not checked again.
void fitText(QPainter& p, const QRectF& r, const QString& text, int flags, bool bold) {
    QFont f = p.font();
    f.setBold(bold);
    f.setPixelSize(std::max(8, int(r.height() * 0.7)));
    p.setFont(f);
    // Shrink until the text fits the width.
    while (f.pixelSize() > 7 && p.fontMetrics().horizontalAdvance(text) > r.width()) {
        f.setPixelSize(f.pixelSize() - 1);
        p.setFont(f);
    }
    p.drawText(r, flags, text);
}

// A sheet of vellum with a folded corner: the program's mark.
void drawSheet(QPainter& p, const QRectF& r) {
    // The fold is 30% of the width; a 20 px sheet has a 6 px cut. The outline runs along the top,
    // diagonally down the cut, then round the other three corners.
    const double fold = r.width() * 0.3;
    QPainterPath sheet;
    sheet.moveTo(r.topLeft());
    sheet.lineTo(r.right() - fold, r.top());
    sheet.lineTo(r.right(), r.top() + fold);
    sheet.lineTo(r.bottomRight());
    sheet.lineTo(r.bottomLeft());
    sheet.closeSubpath();
    p.setPen(QPen(kInk, 1));
    p.setBrush(kPaper);
    p.drawPath(sheet);
    // The gold triangle fills the cut corner, and its right angle points into the sheet.
    p.setBrush(kGold);
    p.drawPolygon(
        QPolygonF({QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold),
                   QPointF(r.right(), r.top() + fold)}));
    p.setPen(QPen(kInk, 1));
    // Three ruled lines sit at 43%, 61% and 79% of the height, inset 18% of the width on each
    // side.
    for (int i = 1; i <= 3; ++i) {
        const double y = r.top() + r.height() * (0.25 + 0.18 * i);
        p.drawLine(QPointF(r.left() + r.width() * 0.18, y),
                   QPointF(r.right() - r.width() * 0.18, y));
    }
}

} // namespace

BannerPicture::BannerPicture(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Image5"));
}

void BannerPicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, width(), 0);
    g.setColorAt(0, kInk);
    g.setColorAt(1, kInk.lighter(180));
    p.fillRect(rect(), g);
    const double h = height();
    // The mark's size follows the banner's height: 0.45h wide and 0.5h tall, starting 6 px from
    // the left. The title starts 8 px past the mark's right edge.
    drawSheet(p, QRectF(6, h * 0.1, h * 0.45, h * 0.5));
    p.setPen(kPaper);
    fitText(p, QRectF(h * 0.45 + 14, 0, width() * 0.6, h * 0.62), QStringLiteral("Vellumark QX"),
            Qt::AlignLeft | Qt::AlignVCenter, true);
}

QPixmap coverTogglePicture(QSize size) {
    QPixmap pm = blank(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Shrinking by one pixel keeps the 1-pixel outline inside the pixmap.
    const QRectF r = pm.rect().adjusted(0, 0, -1, -1);
    p.setPen(QPen(kInk, 1));
    p.setBrush(kPaper);
    p.drawRoundedRect(r, 4, 4);
    drawSheet(p, QRectF(4, r.height() * 0.15, r.height() * 0.6, r.height() * 0.7));
    p.setPen(kInk);
    // The text starts 4 px past the mark, which runs from x=4 and is 0.6 of the height wide.
    fitText(p, r.adjusted(r.height() * 0.6 + 8, 2, -4, -2), QStringLiteral("cover / uncover"),
            Qt::AlignCenter, false);
    return pm;
}

QPixmap coverPicture(QSize size) {
    QPixmap pm = blank(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = pm.rect();
    // A padlock over a sheet.
    drawSheet(p, QRectF(r.width() * 0.3, r.height() * 0.05, r.width() * 0.4, r.height() * 0.55));
    const QRectF body(r.width() * 0.38, r.height() * 0.42, r.width() * 0.24, r.height() * 0.26);
    // Qt angles are in sixteenths of a degree, so 0 to 180*16 draws the upper half-ellipse of the
    // shackle. The pen is 4% of the height wide. The body is drawn afterwards and covers the arc's
    // lower ends.
    p.setPen(QPen(kGold.darker(140), r.height() * 0.04));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(body.left() + body.width() * 0.18, body.top() - body.height() * 0.55,
                     body.width() * 0.64, body.height() * 1.1),
              0, 180 * 16);
    p.setPen(QPen(kInk, 1));
    p.setBrush(kGold);
    p.drawRoundedRect(body, 3, 3);
    p.setPen(kInk);
    fitText(p, QRectF(0, r.height() * 0.74, r.width(), r.height() * 0.22),
            QStringLiteral("Vellumark QX"), Qt::AlignCenter, true);
    return pm;
}

QPixmap defaultHintPicture(QSize size) {
    QPixmap pm = blank(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = pm.rect().adjusted(0, 0, -1, -1);
    p.setPen(QPen(kGold.darker(130), 1));
    p.setBrush(QColor(0xff, 0xf6, 0xd5));
    p.drawRoundedRect(r, 5, 5);
    p.setPen(kInk);
    // The upper half holds the bold line and the lower half the plain one, each inset 6 px on both
    // sides.
    fitText(p, QRectF(r.left() + 6, r.top() + 2, r.width() - 12, r.height() / 2 - 2),
            QStringLiteral("The default password is in force."), Qt::AlignCenter, true);
    fitText(p, QRectF(r.left() + 6, r.center().y(), r.width() - 12, r.height() / 2 - 2),
            QStringLiteral("Double-click here to enter it, then change it."), Qt::AlignCenter,
            false);
    return pm;
}

QPixmap plainLogoPicture(QSize size) {
    QPixmap pm = blank(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = pm.rect().adjusted(0, 0, -1, -1);
    drawSheet(p, QRectF(4, r.height() * 0.1, r.height() * 0.7, r.height() * 0.8));
    p.setPen(kInk);
    fitText(p, r.adjusted(r.height() * 0.7 + 12, 4, -4, -4),
            QStringLiteral("Enter Your Window Password"), Qt::AlignLeft | Qt::AlignVCenter, true);
    return pm;
}

} // namespace vqx
