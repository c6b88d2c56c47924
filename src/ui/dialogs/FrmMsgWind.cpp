/*
 * Builds the modal message window from a style of 1 to 8 and a text. Styles pair into four button
 * groups by (style + 1) / 2: Okay; Yes/No; Yes/Cancel/No; Okay/Cancel. The even styles also show
 * the check box. A click records its answer through answerFor and then calls done. Escape and the
 * close box also end in done, and done applies the closing rules for each style. Form_Activate
 * runs on show and on each activation: only its first run fills the text and focuses the cautious
 * button, while every run puts the window on top.
 */
#include "ui/dialogs/FrmMsgWind.h"

#include "base/Messages.h"
#include "platform/Topmost.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace vqx {

QString FrmMsgWind::windowTitleText() {
    return QString(46, QLatin1Char(' ')) + QStringLiteral("Message ");
}

FrmMsgWind::FrmMsgWind(qint16 style, const QString& text, QWidget* parent)
    : QDialog(parent), style_(style < 1 || style > 8 ? 1 : style), text_(text) {
    setObjectName(QStringLiteral("frmMsgWind"));
    setWindowTitle(windowTitleText());
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The window outlives its closing, so the caller can still read MsgAnswer and dontShowTicked
    // after exec returns.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    text1_ = new QPlainTextEdit(frame);
    text1_->setObjectName(QStringLiteral("Text1"));
    text1_->setReadOnly(true);
    text1_->setFont(QFont(QStringLiteral("Lucida Sans Unicode"), 10));
    text1_->setMinimumSize(380, 180);
    // With no focus on the text, Enter always reaches a button.
    text1_->setFocusPolicy(Qt::NoFocus);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->addWidget(text1_);

    check1_ = new QCheckBox(QStringLiteral("Don't Show This Message"), this);
    check1_->setObjectName(QStringLiteral("Check1"));
    check1_->setToolTip(QStringLiteral("May Be Reconfigured To Show In App. Options Settings."));

    command1_ = new QPushButton(this);
    command2_ = new QPushButton(this);
    command3_ = new QPushButton(this);
    command1_->setObjectName(QStringLiteral("Command1"));
    command2_->setObjectName(QStringLiteral("Command2"));
    command3_->setObjectName(QStringLiteral("Command3"));
    // Enter presses the button that has the focus (Tab moves it); elsewhere, on the check box,
    // Enter presses the cautious default.
    for (QPushButton* b : {command1_, command2_, command3_}) {
        b->setAutoDefault(true);
        b->setMinimumWidth(90);
        // The lambda captures the button so that Command_Click knows which one was pressed.
        connect(b, &QPushButton::clicked, this, [this, b] { Command_Click(b); });
    }

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(command1_);
    buttons->addStretch();
    buttons->addWidget(command2_);
    buttons->addStretch();
    buttons->addWidget(command3_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addWidget(check1_);
    layout->addLayout(buttons);

    // Form_Load: captions and visibility by layout.
    const QString okay = QStringLiteral("Okay"), cancel = QStringLiteral("Cancel"),
                  yes = QStringLiteral("Yes"), no = QStringLiteral("No");
    // Example: style 5 gives (5 + 1) / 2 = 3, the Yes/Cancel/No group; styles 7 and 8 give 4 and
    // fall to the default.
    switch ((style_ + 1) / 2) {
    case 1:
        command2_->setText(okay);
        break;
    case 2:
        command1_->setText(yes);
        command3_->setText(no);
        break;
    case 3:
        command1_->setText(yes);
        command2_->setText(cancel);
        command3_->setText(no);
        break;
    default:
        command1_->setText(okay);
        command3_->setText(cancel);
        break;
    }
    for (QPushButton* b : {command1_, command2_, command3_})
        b->setVisible(!b->text().isEmpty());
    // The check box appears on styles 2, 4, 6 and 8.
    check1_->setVisible(style_ % 2 == 0);
}

bool FrmMsgWind::dontShowTicked() const {
    return check1_->isChecked();
}

// Command1 means Yes, or Okay in group 4. Command2 means Okay in group 1, else Cancel. Any other
// button means No, or Cancel in group 4.
qint16 FrmMsgWind::answerFor(QPushButton* button) const {
    const int group = (style_ + 1) / 2;
    if (button == command1_)
        return group == 4 ? kMsgOkay : kMsgYes;
    if (button == command2_)
        return group == 1 ? kMsgOkay : kMsgCancel;
    return group == 4 ? kMsgCancel : kMsgNo;
}

void FrmMsgWind::Command_Click(QPushButton* button) {
    // All buttons are disabled after the first click, so a repeated Enter or click is ignored.
    if (button->isHidden() || !button->isEnabled())
        return;
    for (QPushButton* b : {command1_, command2_, command3_})
        b->setEnabled(false);
    answer_ = answerFor(button);
    done(answer_);
}

// Styles 1–2 always answer Okay. Styles 5–8 with no answer yet answer Cancel. Styles 3–4 with no
// answer refuse to close, so the window stays up.
void FrmMsgWind::done(int r) {
    // Closing rules, whatever closed the window.
    if (style_ <= 2)
        answer_ = kMsgOkay;
    else if (style_ >= 5 && answer_ == 0)
        answer_ = kMsgCancel;
    else if (answer_ == 0)
        return; // Yes/No must be answered
    QDialog::done(r);
}

void FrmMsgWind::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Handled here instead of QDialog's reject, so the answer is set before done runs; done
        // still turns it into Okay for styles 1–2.
        answer_ = kMsgCancel;
        done(answer_);
        return;
    }
    QDialog::keyPressEvent(event);
}

void FrmMsgWind::closeEvent(QCloseEvent* event) {
    if (style_ >= 3 && style_ <= 4 && answer_ == 0) {
        event->ignore(); // the title-bar close box cannot answer a question
        return;
    }
    event->accept();
    // done applies the closing rules, so an unanswered style 5–8 window closes with Cancel.
    done(answer_);
}

void FrmMsgWind::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Form_Activate();
}

void FrmMsgWind::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Each time the window becomes active again, it is put back on top.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        Form_Activate();
}

void FrmMsgWind::Form_Activate() {
    if (!activatedOnce_) {
        activatedOnce_ = true;
        // Windows-style line ends become single newlines before display.
        text1_->setPlainText(QString(text_).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        // Styles 1–2 pick Okay (Command2), 3–4 pick No (Command3), 5–6 pick Cancel (Command2) and
        // 7–8 pick Cancel (Command3). That button becomes the default and takes the focus, so
        // Enter chooses it.
        QPushButton* cautious = style_ <= 2   ? command2_
                                : style_ <= 4 ? command3_
                                : style_ <= 6 ? command2_
                                              : command3_;
        cautious->setDefault(true);
        cautious->setFocus(Qt::OtherFocusReason);
    }
    // This runs on every activation, not only the first.
    qint16 on = 1;
    SetOnTop(this, on);
}

} // namespace vqx
