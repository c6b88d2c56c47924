/*
 * Draws the main window's three-panel status bar by hand and reports clicks, double-clicks and
 * tooltips per panel. Widths, texts, secret flags and tips sit in parallel arrays indexed by panel
 * minus one; the public setters and getters ignore panels outside 1..3. panelRect derives each
 * panel's place from the widths, and painting, panelAt, the mouse handlers and the tooltip all go
 * through it. A text marked secret is wiped from memory when cleared or replaced.
 */
#include "ui/main/StatusBar.h"

#include "crypto/Ansi.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFrame>
#include <QToolTip>

namespace vqx {

StatusBar::StatusBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("StatusBar1"));
    // Panel 3's stored width is not used for its place, as panelRect gives it the rest of the bar.
    widths_ = {176, 200, 137};
}

void StatusBar::setPanelWidth(int panel, int px) {
    if (panel < 1 || panel > 3)
        return;
    widths_[panel - 1] = std::max(0, px);
    update();
}

int StatusBar::panelWidth(int panel) const {
    return panel >= 1 && panel <= 3 ? widths_[panel - 1] : 0;
}

void StatusBar::setPanelText(int panel, const QString& text) {
    if (panel < 1 || panel > 3)
        return;
    // The secret is wiped before the new text is set, even an equal one, so a revealed password
    // never stays in the array.
    if (secret_[panel - 1]) {
        clearSecret(panel);
    }
    if (texts_[panel - 1] == text)
        return;
    texts_[panel - 1] = text;
    // Only this panel's rectangle is repainted.
    update(panelRect(panel));
}

void StatusBar::setPanelSecret(int panel, const QString& text) {
    if (panel < 1 || panel > 3)
        return;
    clearSecret(panel);
    // A copy of its own, set even when the panel shows the same text: clearSecret wipes it,
    // and neither the caller's text nor an earlier one (a username of the list) may go with it.
    texts_[panel - 1] = secretCopy(text);
    secret_[panel - 1] = true;
    update(panelRect(panel));
}

bool StatusBar::panelHoldsSecret(int panel) const {
    return panel >= 1 && panel <= 3 && secret_[panel - 1];
}

void StatusBar::clearSecret(int panel) {
    if (!panelHoldsSecret(panel))
        return;
    secret_[panel - 1] = false;
    wipe(texts_[panel - 1]);
    texts_[panel - 1].clear();
    update(panelRect(panel));
}

QString StatusBar::panelText(int panel) const {
    return panel >= 1 && panel <= 3 ? texts_[panel - 1] : QString();
}

void StatusBar::setPanelToolTip(int panel, const QString& tip) {
    if (panel >= 1 && panel <= 3)
        tips_[panel - 1] = tip;
}

// Example: widths 176, 200 and 137 in a 600 px bar give panel 1 at 0 width 176, panel 2 at 176
// width 200, panel 3 at 376 width 224.
QRect StatusBar::panelRect(int panel) const {
    int left = 0;
    for (int i = 1; i < panel; ++i)
        left += widths_[i - 1];
    // The last panel takes what is left of the bar.
    const int width = panel == 3 ? std::max(0, this->width() - left) : widths_[panel - 1];
    return {left, 0, width, height()};
}

int StatusBar::panelAt(const QPoint& pos) const {
    for (int panel = 1; panel <= 3; ++panel)
        if (panelRect(panel).contains(pos))
            return panel;
    return 0;
}

int StatusBar::textWidth(const QString& text) const {
    return fontMetrics().horizontalAdvance(text) + 8; // the frame's and the text's margins
}

void StatusBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    for (int panel = 1; panel <= 3; ++panel) {
        // Each frame is shrunk by one pixel on every side so neighbouring panels' frames do not
        // touch.
        const QRect r = panelRect(panel).adjusted(1, 1, -1, -1);
        QStyleOptionFrame frame;
        frame.initFrom(this);
        frame.rect = r;
        frame.lineWidth = 1;
        frame.state |= QStyle::State_Sunken;
        style()->drawPrimitive(QStyle::PE_Frame, &frame, &p, this);
        p.drawText(r.adjusted(4, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, texts_[panel - 1]);
    }
}

void StatusBar::mousePressEvent(QMouseEvent* event) {
    const int panel = panelAt(event->position().toPoint());
    // A right click anywhere on the bar, even outside the panels, emits rightClicked; a left click
    // counts only on a panel.
    if (event->button() == Qt::RightButton)
        Q_EMIT rightClicked();
    else if (event->button() == Qt::LeftButton && panel != 0)
        Q_EMIT panelClicked(panel);
}

void StatusBar::mouseDoubleClickEvent(QMouseEvent* event) {
    const int panel = panelAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && panel != 0)
        Q_EMIT panelDoubleClicked(panel);
}

bool StatusBar::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int panel = panelAt(help->pos());
        if (panel != 0 && !tips_[panel - 1].isEmpty())
            QToolTip::showText(help->globalPos(), tips_[panel - 1], this);
        else
            QToolTip::hideText();
        // The event is taken even with no tip, so the widget's own tooltip is never shown, and a
        // tip of another panel is hidden.
        return true;
    }
    return QWidget::event(event);
}

} // namespace vqx
