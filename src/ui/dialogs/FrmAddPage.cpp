/*
 * Runs the window that collects the user's answer while a capture waits. It shows instructions,
 * the selected browser's title, and username and password boxes, and it writes the outcome into
 * the shared AppState. Construction sets CaptureWaiting to 1. Okay stores AddPageUser, a separate
 * copy of the password in AddPagePass and AddPageResult 1, and leaves the window open. Cancel, a
 * close, or destruction without a close turns a result still at 0 into 7 and sets CaptureWaiting
 * back to 0. The first Show or activation loads the fonts, tips and keyboard companion once, and
 * the password box is wiped and emptied when the window closes or is destroyed.
 */
#include "ui/dialogs/FrmAddPage.h"

#include "app/AppState.h"
#include "app/KeyboardCompanion.h"
#include "crypto/Ansi.h"
#include "platform/Topmost.h"
#include "ui/dialogs/WindowPlacement.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>

namespace vqx {

namespace {

// Latin-1 conversion for the fixed texts below.
QString L(const char* text) {
    return QString::fromLatin1(text);
}

// Sets the object name and hands the same pointer back, so a widget can be created, named and
// stored in one expression.
template <typename W> W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// A one-based position in MsgFlags, so closeEvent writes index 17.
constexpr qint16 kFlagAddPageOff = 18;

} // namespace

// Twelve entries joined by msgLines, and only the second takes the browser name: "Chromium" gives
// "remote Chromium browser, uncheck the".
QString FrmAddPage::instructions(const QString& browserName) {
    return msgLines({L("1. If you are adding a new logon page from your"),
                     QStringLiteral("remote %1 browser, uncheck the").arg(browserName),
                     L("-Local- checkbox in Vellumark window, now."),
                     L("Then click the browser window to select it."),
                     L(" 2. If not done already, Navigate to the logon page"),
                     L("and enter your Username and Password in the"),
                     L("input text boxes on the login web page."),
                     L("Do Not click the -Logon- or -Submit- button."),
                     L("3. If you have had a problem adding this page,   "),
                     L(" also, enter your Username and Password, "),
                     L("below, the same as in the logon web page."),
                     L("4. Then Click -Okay- to add the new logon page.")});
}

// A top-level window with WA_DeleteOnClose, so the object is gone once it closes and no caller may
// keep its pointer past that.
FrmAddPage::FrmAddPage(AppState& state, QWidget* parent)
    : QWidget(parent, Qt::Window), state_(state) {
    setObjectName(QStringLiteral("frmAddPage"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kCaption);

    Text1 = named(new QPlainTextEdit(this), "Text1");
    Text1->setReadOnly(true);
    Text1->setFont(QFont(QStringLiteral("Lucida Sans Unicode")));
    Text1->setMinimumSize(420, 260);
    Text2 = named(new QLineEdit(this), "Text2");
    Text2->setReadOnly(true);
    Label4 = named(new QLabel(L("Error"), this), "Label4");
    Label4->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
    Label4->hide();
    Text3 = named(new QLineEdit(this), "Text3");
    Text4 = named(new QLineEdit(this), "Text4");
    Label7 = named(new QLabel(L("o o o"), this), "Label7");
    Label7->setCursor(Qt::PointingHandCursor);
    Label7->installEventFilter(this);
    Check1 = named(new QCheckBox(L("Glyphpad"), this), "Check1");
    Check2 = named(new QCheckBox(L("Don't Show This Message"), this), "Check2");
    Command1 = named(new QPushButton(L("Okay"), this), "Command1");
    Command2 = named(new QPushButton(L("Cancel"), this), "Command2");
    // Starts masked, so the password shows only when the label is pressed.
    setPasswordMasked(true);

    auto* grid = new QGridLayout(this);
    grid->addWidget(Text1, 0, 0, 1, 4);
    grid->addWidget(named(new QLabel(L("Selected  Browser:"), this), "Label3"), 1, 0);
    grid->addWidget(Text2, 1, 1, 1, 2);
    grid->addWidget(Label4, 1, 3);
    grid->addWidget(named(new QLabel(L("Username"), this), "Label5"), 2, 0);
    grid->addWidget(Text3, 2, 1, 1, 2);
    grid->addWidget(named(new QLabel(L("Password"), this), "Label6"), 3, 0);
    grid->addWidget(Text4, 3, 1, 1, 2);
    grid->addWidget(Label7, 3, 3);
    grid->addWidget(Check1, 4, 0);
    grid->addWidget(Check2, 4, 1, 1, 2);
    grid->addWidget(Command1, 5, 1);
    grid->addWidget(Command2, 5, 2);

    connect(Command1, &QPushButton::clicked, this, &FrmAddPage::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &FrmAddPage::Command2_Click);
    connect(Check1, &QCheckBox::clicked, this, &FrmAddPage::Check1_Click);
    // The error label goes away once a browser title arrives or either box is edited.
    connect(Text2, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!text.isEmpty())
            Label4->hide();
    });
    for (QLineEdit* box : {Text3, Text4})
        connect(box, &QLineEdit::textChanged, Label4, &QWidget::hide);

    // Form_Load
    state_.CaptureWaiting = 1;
}

// The password box is wiped first. The capture bookkeeping runs only when closeEvent never did,
// because closeEvent has already done it otherwise.
FrmAddPage::~FrmAddPage() {
    clearPasswordBox();
    // A window destroyed without closing still gives up its capture.
    if (!closed_) {
        if (state_.AddPageResult == 0)
            state_.AddPageResult = 7;
        state_.CaptureWaiting = 0;
    }
}

bool FrmAddPage::event(QEvent* event) {
    // The first showing counts as the activation too: a window manager that prevents focus
    // stealing may never activate the window, and its boxes must be ready before Okay.
    if (event->type() == QEvent::Show)
        Form_Activate();
    // Every activation puts the window on top again, while Form_Activate's own work runs once.
    if (event->type() == QEvent::WindowActivate) {
        Form_Activate();
        qint16 onTop = 1;
        SetOnTop(this, onTop);
    }
    return QWidget::event(event);
}

void FrmAddPage::Form_Activate() {
    // Show and the WindowActivate after it both call this, and activated_ keeps the work to one
    // run.
    if (activated_)
        return;
    activated_ = true;
    // Filling the browser box here also hides the error label through Text2's textChanged handler.
    if (state_.settings.LocalBrowser == 1)
        Text2->setText(kLocalBrowserText);
    setInstructionText(instructions(browserName_));
    QFont f(state_.settings.fontName);
    f.setBold(state_.settings.fontBold != 0);
    const float size = state_.settings.fontSize;
    // A size of 0 or less keeps the family's default size, and anything above 12.25 is capped at
    // 12: 14 gives 12, while 12.2 stays 12.2.
    if (size > 0)
        f.setPointSizeF(size > 12.25f ? 12 : size);
    Text3->setFont(f);
    setTips();
    // Called directly because setChecked does not emit clicked, and the handler starts the
    // keyboard.
    if (state_.settings.AddPageKeyboard == 1) {
        Check1->setChecked(true);
        Check1_Click(true);
    }
    // The fonts above may have made it taller than when it was placed: in again if need be.
    if (parentWidget())
        placeOnAnchorScreen(this, parentWidget(), pos());
}

void FrmAddPage::setTips() {
    // Tips are shown unless TipsOff is exactly 1.
    const bool on = state_.settings.TipsOff != 1;
    const auto tip = [on](QWidget* w, const char* text) {
        w->setToolTip(on ? QString::fromLatin1(text) : QString());
    };
    tip(Command1, "Click Only If You Entered Complete Address Of Page, Username And Password To "
                  "Match On Page.");
    tip(Command2, "Click To Skip Entering Items Here, And Try To Find Address, Username And "
                  "Password On Page.");
    tip(Text3, "Enter Your Logon Username For The Web Page You Are Adding To The List");
    tip(Text4, "Enter Your Logon Password For The Web Page You Are Adding To The List");
    tip(Check1, "Show -Glyphpad.exe- On-Screen Keyboard At Window Open");
    tip(Label7, "Hold Mouse Down To Show Password");
    // Text2's tip is only set when tips are on, and Check2's tip is set whatever TipsOff holds.
    if (on)
        Text2->setToolTip(L("Window Title Of Currently Selected Browser"));
    Check2->setToolTip(L("May Be Reconfigured To Show In App. Options Settings."));
}

void FrmAddPage::setInstructionText(const QString& text) {
    QString shown = text;
    // The texts use CRLF line ends, which become LF for the plain text box.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Text1->setPlainText(shown);
}

void FrmAddPage::showProblem(const QString& text) {
    setInstructionText(text);
    Label4->show();
}

void FrmAddPage::setBrowserName(const QString& name) {
    browserName_ = name;
}

void FrmAddPage::setSelectedBrowser(const QString& title) {
    Text2->setText(title);
}

void FrmAddPage::Command1_Click() {
    // Without a selected browser, Okay only explains what to do: AddPageResult stays 0 and the
    // window stays open.
    if (Text2->text().isEmpty()) {
        setInstructionText(QStringLiteral("\r\n\r\nClick The Browser Window To Select It.\r\n\r\n"
                                          "It's Title  Bar Text  Should Then Appear\r\n"
                                          "In The -Selected Browser- Box, Below."));
        Label4->show();
        return;
    }
    Label4->hide();
    // The username is trimmed, and the previous password copy is wiped before it is replaced.
    state_.AddPageUser = Text3->text().trimmed();
    wipe(state_.AddPagePass);
    // A copy of its own: the capture wipes it, while the box keeps what was typed for another
    // try (text() and trimmed() hand back the box's own buffer).
    state_.AddPagePass = secretCopy(Text4->text().trimmed());
    // Setting 1 does not close the window, so the boxes keep their text in case another try is
    // needed.
    state_.AddPageResult = 1;
}

void FrmAddPage::Command2_Click() {
    state_.AddPageResult = 7;
    close();
}

void FrmAddPage::closeEvent(QCloseEvent* event) {
    // Ticking "Don't Show This Message" writes '1' into the flag, and a MsgFlags string shorter
    // than 18 characters is left as it is.
    if (Check2->isChecked()) {
        QString& flags = state_.messages.MsgFlags;
        if (flags.size() >= kFlagAddPageOff)
            flags[kFlagAddPageOff - 1] = QLatin1Char('1');
    }
    // A close after Okay keeps 1, and any other close reports 7.
    if (state_.AddPageResult == 0)
        state_.AddPageResult = 7;
    if (state_.settings.AddPageKeyboard == 1)
        CloseKeyboardWindow(state_, kKeyboardTitleAdd);
    state_.CaptureWaiting = 0;
    // Marked before the wipe so the destructor skips the bookkeeping done here, though it still
    // wipes the box again.
    closed_ = true;
    clearPasswordBox();
    event->accept();
}

void FrmAddPage::clearPasswordBox() {
    // The typed password goes with the window: its buffer is overwritten where the box holds
    // it (text() shares it), and setText drops the undo history too, which clear() would keep
    // (Ctrl+Z would bring the password back; its commands hold each character).
    QString typed = Text4->text();
    wipe(typed);
    Text4->setText(QString());
}

bool FrmAddPage::eventFilter(QObject* watched, QEvent* event) {
    // Only a left press on the "o o o" label toggles the mask, and that press is consumed.
    if (watched == Label7 && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        Label_ShowPassword_Click();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void FrmAddPage::Label_ShowPassword_Click() {
    // Masks the box when it is shown and shows it when it is masked.
    setPasswordMasked(Text4->echoMode() != QLineEdit::Password);
}

void FrmAddPage::setPasswordMasked(bool masked) {
    if (masked) {
        // The mask character is "o" (code 111).
        Text4->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 111; }"));
        QFont f(QStringLiteral("Arial Black"));
        f.setBold(true);
        f.setPointSizeF(8);
        Text4->setFont(f);
        Text4->setEchoMode(QLineEdit::Password);
        return;
    }
    Text4->setStyleSheet(QString());
    Text4->setEchoMode(QLineEdit::Normal);
    // Unmasked, the box takes the username box's font, which Form_Activate set from the settings.
    Text4->setFont(Text3->font());
}

void FrmAddPage::Check1_Click(bool checked) {
    // The tick is stored in the settings at once, and Form_Activate reads it on the next window's
    // first activation.
    state_.settings.AddPageKeyboard = checked ? 1 : 0;
    if (!checked) {
        // Unticking resets the start guard, so ticking again starts the keyboard anew.
        keyboardStarted_ = false;
        CloseKeyboardWindow(state_, kKeyboardTitleAdd);
        return;
    }
    // Started once while ticked.
    if (keyboardStarted_)
        return;
    keyboardStarted_ = true;
    ShowKeyboardCompanion(state_, kKeyboardArgAdd);
}

} // namespace vqx
