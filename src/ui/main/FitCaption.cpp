#include "ui/main/FitCaption.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QStyle>

#include <algorithm>

namespace vqx {

namespace {

constexpr double kSmallestPoints = 5;

QString captionOf(const QWidget* w) {
    QString text;
    if (const auto* b = qobject_cast<const QAbstractButton*>(w))
        text = b->text();
    else if (const auto* l = qobject_cast<const QLabel*>(w))
        text = l->text();
    // "&" marks the access key and takes no room; "&&" shows one.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// The room a caption has inside the widget, in pixels, by the widget's style.
QSize roomFor(const QWidget* w) {
    const QStyle* style = w->style();
    if (qobject_cast<const QCheckBox*>(w)) {
        const int indicator = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w);
        const int spacing = style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, w);
        return {w->width() - indicator - spacing - 2, w->height()};
    }
    if (qobject_cast<const QAbstractButton*>(w)) {
        const int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w);
        const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w);
        return {w->width() - 2 * frame - margin, w->height() - 2 * frame};
    }
    return w->contentsRect().size();
}

bool fits(const QFont& font, const QString& text, QSize room) {
    const QFontMetrics fm(font);
    return fm.horizontalAdvance(text) <= room.width() && fm.height() <= room.height();
}

} // namespace

void fitCaption(QWidget* w) {
    if (!w)
        return;
    const QString text = captionOf(w);
    const QFont inherited = w->parentWidget() ? w->parentWidget()->font() : w->font();
    const QSize room = roomFor(w);
    QFont f = inherited;
    double points = inherited.pointSizeF();
    if (text.isEmpty() || points <= 0 || fits(f, text, room)) {
        if (w->testAttribute(Qt::WA_SetFont))
            w->setFont(QFont()); // follows its parent's font again
        return;
    }
    // Half a point at a time: the result is the largest size that fits.
    while (points > kSmallestPoints) {
        points = std::max(kSmallestPoints, points - 0.5);
        f.setPointSizeF(points);
        if (fits(f, text, room))
            break;
    }
    if (w->font() != f)
        w->setFont(f);
}

} // namespace vqx
