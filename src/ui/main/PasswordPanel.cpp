/*
 * Builds the password panel of the locked window and turns some of its mouse and focus events into
 * signals. The constructor makes and names each child, lays them out in twips converted to pixels
 * against the panel, and installs the panel as event filter on the hint picture, "Enter" and
 * "Delete Password"; eventFilter then handles those three children. setMasked switches the
 * password box between the masked look and the interface font, and showDefaultHint swaps which of
 * the two same-sized pictures is visible.
 */
#include "ui/main/PasswordPanel.h"

#include "platform/Twips.h"
#include "ui/main/Form11Pictures.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QPushButton>

namespace vqx {

namespace {
// Sets the object name the window later finds the child by and returns the widget, so each child
// is named inside the initializer list.
template <typename W> W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}
// The masked password box shows "o" (code 111) for each character. A style of its own rather
// than a style sheet: the first style sheet of a process costs the CSS machinery's start-up,
// which the locked window would otherwise pay before it first shows.
class MaskCharacterStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    // Only the password-character hint is answered here; every other hint comes from the wrapped
    // style.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return 111;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Converts against the parent widget, so the widget must already have its parent (here the panel)
// when placed.
void place(QWidget* w, double left, double top, double width, double height) {
    const QWidget* ref = w->parentWidget();
    w->setGeometry(twipsToPx(left, ref), twipsToPx(top, ref), twipsToPx(width, ref),
                   twipsToPx(height, ref));
}
} // namespace

PasswordPanel::PasswordPanel(QWidget* parent)
    : QFrame(parent), text4_(named(new QLineEdit(this), "Text4")),
      command3_(named(new QPushButton(QStringLiteral("Enter"), this), "Command3")),
      command4_(named(new QPushButton(QStringLiteral("Change Password"), this), "Command4")),
      command5_(named(new QPushButton(QStringLiteral("Delete Password"), this), "Command5")),
      check3_(named(new QCheckBox(QStringLiteral("Glyphpad"), this), "Check3")),
      image1_(named(new QLabel(this), "Image1")), image2_(named(new QLabel(this), "Image2")) {
    setObjectName(QStringLiteral("Picture1"));
    // Owned by the panel and made after the box, so it outlives the box that uses it.
    auto* maskStyle = new MaskCharacterStyle();
    maskStyle->setParent(this);
    text4_->setStyle(maskStyle);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    setAutoFillBackground(true);
    // The panel's own size comes from the twips constants of the header, in the same unit as the
    // children's places below.
    resize(twipsToPx(kWidthTwips, this), twipsToPx(kHeightTwips, this));

    place(image1_, 120, 120, 4260, 600);
    place(image2_, 120, 120, 4260, 600);
    // The pictures are made at the label sizes that place has just set, so placing must come
    // first.
    image1_->setPixmap(defaultHintPicture(image1_->size()));
    image2_->setPixmap(plainLogoPicture(image2_->size()));
    image1_->hide();
    // Image1 starts hidden; the filter catches a double-click on it once showDefaultHint shows it.
    image1_->installEventFilter(this);

    place(text4_, 120, 870, 2940, 375);
    place(command3_, 3180, 840, 1200, 420);
    place(command4_, 120, 1410, 2070, 390);
    place(command5_, 2310, 1410, 2070, 390);
    place(check3_, 120, 1950, 3600, 300);
    command3_->installEventFilter(this);
    command5_->installEventFilter(this);
    setTabOrder(text4_, command3_);
}

bool PasswordPanel::masked() const {
    return text4_->echoMode() == QLineEdit::Password;
}

void PasswordPanel::setMasked(bool masked, const QString& fontName, float fontSize, bool bold) {
    if (masked) {
        QFont f(QStringLiteral("Arial Black"));
        f.setBold(true);
        f.setPointSizeF(8);
        text4_->setFont(f);
        text4_->setEchoMode(QLineEdit::Password);
        return;
    }
    text4_->setEchoMode(QLineEdit::Normal);
    QFont f(fontName);
    f.setBold(bold);
    // Example: size 14 gives 12, 12.25 stays 12.25, 10 stays 10, and 0 or a negative size gives 8.
    f.setPointSizeF(fontSize > 12.25f ? 12 : (fontSize > 0 ? fontSize : 8));
    text4_->setFont(f);
}

void PasswordPanel::showDefaultHint(bool hint) {
    image1_->setVisible(hint);
    image2_->setVisible(!hint);
}

bool PasswordPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == command3_ && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        Q_EMIT enterRightPressed();
        // Returning true consumes the press, so the button itself never sees the right-button
        // press.
        return true;
    }
    if (watched == image1_ && event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        Q_EMIT hintDoubleClicked();
        return true;
    }
    // "Delete Password" never keeps the focus: it goes back to the password box.
    if (watched == command5_ && event->type() == QEvent::FocusOut && command5_->isVisible())
        text4_->setFocus();
    return QFrame::eventFilter(watched, event);
}

} // namespace vqx
