/*
 * Builds the options window, which also serves as the about window, and carries its settings from
 * the shared AppState to the user and back. The constructor lays out the widgets and, outside
 * about mode, copies the saved settings into member fields; the click handlers change only those
 * copies and the widgets. save() writes what differs back to state_.settings, with side effects on
 * the keyring, the back-up directory and signals. closeEvent offers to save when changed() finds a
 * difference. Conversion of the store's form is only requested, through convertRequested.
 */
#include "ui/dialogs/Form4.h"

#include "app/OwnSettings.h"

#include "app/AppState.h"
#include "backup/BackupDirChoice.h"
#include "base/Messages.h"
#include "fs/SetSwap.h"
#include "ops/OpenStore.h"
#include "platform/SecretStore.h"
#include "platform/Twips.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace vqx {

namespace {

const QString e;
// Lower case, like exeNameOf's result, so the two compare directly; also the name saved when no
// custom browser path is kept.
const QString kDefaultExe = QStringLiteral("iexplore.exe");

// Returns the widget with its own type, so a widget can be created, named and assigned in one
// expression.
template <typename W> W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The program name that remote-browser discovery looks for: the path's last part, compared in
// lower case. The path itself keeps its case (Linux paths are case-sensitive).
QString exeNameOf(const QString& path) {
    // A path without a '/', or one ending in '/', yields "": "/opt/Web/Browser" gives "browser",
    // while "browser" gives "". save() reads "" as no custom browser.
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
    return cut < 0 ? QString() : path.mid(cut + 1).toLower();
}

} // namespace

// The window deletes itself when closed (WA_DeleteOnClose), so nothing may use the object after
// close(). Only widgets and hooks are set up before the about-mode return; settings are read only
// after it.
Form4::Form4(AppState& state, bool aboutMode, QWidget* parent)
    : QWidget(parent, Qt::Window), state_(state), aboutMode_(aboutMode) {
    setObjectName(QStringLiteral("Form4"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* grid = new QGridLayout(this);
    // Every check box gets this window as its event filter, which draws the focus mark and makes
    // Return click the box.
    auto box = [this](const char* caption, const char* name) {
        auto* b = named(new QCheckBox(QString::fromLatin1(caption), this), name);
        b->installEventFilter(this);
        return b;
    };
    grid->addWidget(new QLabel(QStringLiteral(" Settings "), this), 0, 0);
    Check2 = box("Don't Show Tips Over Buttons && Boxes", "Check2");
    Check4 = box("Hide Usernames ( Like Passwords)", "Check4");
    Check5 = box("Don't  Require -Vellumark- Password", "Check5");
    Check3 = box("Close  With  Icon  On  The  Tray", "Check3");
    Check6 = box("Re-Enable All Message Windows", "Check6");
    // Check1 and Check9 have no caption: they sit in the rows of the back-up and browser buttons
    // and show whether a directory or a custom browser is set.
    Check1 = box("", "Check1");
    Check9 = box("", "Check9");
    int row = 1;
    for (QCheckBox* b : {Check2, Check4, Check5, Check3, Check6})
        grid->addWidget(b, row++, 0, 1, 3);
    // The idle-lock row stays hidden until setOwnSettings supplies an OwnSettings; a value of 0
    // shows as "Never".
    idleLock_ = named(new QSpinBox(this), "IdleLockMinutes");
    idleLock_->setRange(0, OwnSettings::kMaxIdleMinutes);
    idleLock_->setSpecialValueText(QStringLiteral("Never"));
    idleLabel_ = new QLabel(QStringLiteral("Lock After This Many Idle Minutes"), this);
    idleLabel_->setBuddy(idleLock_);
    grid->addWidget(idleLock_, row, 0);
    grid->addWidget(idleLabel_, row++, 1, 1, 2);
    idleLock_->hide();
    idleLabel_->hide();
    // Only the copy changes; own_ is written in save().
    connect(idleLock_, &QSpinBox::valueChanged, this, [this](int v) { idleMinutes_ = v; });
    Command4 = named(new QPushButton(QStringLiteral("Back-Up Dir"), this), "Command4");
    Text1 = named(new QLineEdit(this), "Text1");
    // Read-only: the directory changes only through Command4 and by unticking Check1.
    Text1->setReadOnly(true);
    grid->addWidget(Check1, row, 0);
    grid->addWidget(Command4, row, 1);
    grid->addWidget(Text1, row++, 2);
    grid->addWidget(new QLabel(QStringLiteral(" Web  Browser "), this), row++, 0);
    Command5 = named(new QPushButton(QStringLiteral("Custom  Browser"), this), "Command5");
    Text2 = named(new QLineEdit(this), "Text2");
    Text2->setReadOnly(true);
    grid->addWidget(Check9, row, 0);
    grid->addWidget(Command5, row, 1);
    grid->addWidget(Text2, row++, 2);
    // The store's form: a line saying what it is, and the conversion to the other.
    grid->addWidget(new QLabel(QStringLiteral(" Store Format "), this), row++, 0);
    formNote_ = named(new QLabel(this), "formNote");
    formNote_->setWordWrap(true);
    formNote_->installEventFilter(this); // its height follows its width (fitNote)
    grid->addWidget(formNote_, row++, 0, 1, 3);
    Command6 = named(new QPushButton(this), "Command6");
    grid->addWidget(Command6, row++, 0, 1, 2);
    Command3 = named(new QPushButton(QStringLiteral("Exit && Save"), this), "Command3");
    Command2 = named(new QPushButton(QStringLiteral("Cancel"), this), "Command2");
    grid->addWidget(Command3, row, 1);
    grid->addWidget(Command2, row++, 2);
    aboutPanel_ = named(new QLabel(this), "aboutPanel");
    grid->addWidget(aboutPanel_, row, 0, 1, 3);
    focusMark_ = named(new QLabel(QStringLiteral("\u25B6"), this), "focusMark");
    focusMark_->hide();

    connect(Command2, &QPushButton::clicked, this, &Form4::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &Form4::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &Form4::Command4_Click);
    connect(Command5, &QPushButton::clicked, this, &Form4::Command5_Click);
    connect(Command6, &QPushButton::clicked, this, &Form4::Command6_Click);
    connect(Check1, &QCheckBox::clicked, this, &Form4::Check1_Click);
    connect(Check5, &QCheckBox::clicked, this, &Form4::Check5_Click);
    connect(Check9, &QCheckBox::clicked, this, &Form4::Check9_Click);
    // The settings keep these options as ints, so the boxes store 1 or 0 rather than a bool.
    connect(Check2, &QCheckBox::clicked, this, [this](bool on) { tipsOff_ = on ? 1 : 0; });
    connect(Check3, &QCheckBox::clicked, this, [this](bool on) { trayIconNext_ = on ? 1 : 0; });
    connect(Check4, &QCheckBox::clicked, this, [this](bool on) { hideUsernames_ = on ? 1 : 0; });

    // A save dialog stands in for a directory chooser. It opens on the current directory (or home)
    // with the settings file name filled in and overwrite confirmation off, and only the chosen
    // file's directory is returned; cancelling returns an empty path. The hook is kept in a
    // member, so the handlers reach the dialog only through it.
    chooseDirectory_ = [this](const QString& start) {
        const QString file = QFileDialog::getSaveFileName(
            this, QString(),
            QDir(start.isEmpty() ? QDir::homePath() : start).filePath(kSettingsFileName), QString(),
            nullptr, QFileDialog::DontConfirmOverwrite);
        return file.isEmpty() ? QString() : QFileInfo(file).absolutePath();
    };
    // The starting path given by the caller is ignored.
    chooseProgram_ = [this](const QString&) {
        return QFileDialog::getOpenFileName(this, QString(), QString());
    };

    // About mode returns before any setting is copied, and save() never runs for it, since
    // Command3_Click and closeEvent both test aboutMode_.
    if (aboutMode_) {
        setWindowTitle(QStringLiteral("About: Vellumark QX"));
        aboutPanel_->setText(QStringLiteral("Vellumark QX\nvs. ") + QStringLiteral(VQX_VERSION));
        formNote_->hide();
        Command6->hide();
        F4ToolT();
        return;
    }
    setWindowTitle(QStringLiteral("Option Settings"));
    aboutPanel_->hide();
    // `s` aliases state_.settings; the copies below are what the handlers change and what
    // changed() compares.
    const Settings& s = state_.settings;
    tipsOff_ = s.TipsOff;
    trayIconNext_ = s.TrayIconNext;
    hideUsernames_ = s.HideUsernames;
    noPasswordPrompt_ = s.NoPasswordPrompt;
    Check2->setChecked(tipsOff_ == 1);
    Check3->setChecked(trayIconNext_ == 1);
    Check4->setChecked(hideUsernames_ == 1);
    Check5->setChecked(noPasswordPrompt_ == 1);
    Check6->setChecked(false);
    // Re-enabling is offered only when MsgFlags holds at least one '1'.
    Check6->setEnabled(state_.messages.MsgFlags.contains(QLatin1Char('1')));
    // A back-up directory that has vanished is forgotten at once, even on Cancel.
    if (s.BackupDir.isEmpty() || !QFileInfo(s.BackupDir).isDir())
        state_.settings.BackupDir.clear();
    // Read after the clear, so a vanished directory causes no difference for changed() to report.
    backupDir_ = state_.settings.BackupDir;
    Text1->setText(backupDir_);
    Check1->setChecked(!backupDir_.isEmpty());
    browserPath_ = s.BrowserPath;
    Check9->setChecked(!browserPath_.isEmpty());
    // Command5 is usable only while a custom browser is set; ticking Check9 enables it.
    Command5->setEnabled(!browserPath_.isEmpty());
    // browserName_ stays empty until setBrowserName supplies it.
    Text2->setText(browserPath_.isEmpty() ? browserName_ : browserPath_);
    showStoreForm();
    F4ToolT();
}

// The text and the button follow the store's form on disk at the time of the call, and the button
// needs the store unlocked. A hidden note is fitted later by the Resize event filter.
void Form4::showStoreForm() {
    const bool strong = ops::isStrongStore(state_.paths);
    formNote_->setText(
        strong ? QStringLiteral("Strong Format: Memory-Hard Key And Authenticated Encryption "
                                "(The Windows Program Cannot Read It).")
               : QStringLiteral("Compatible Format: Weak, It Only Hides Your Texts From A Glance "
                                "And Finds No Changes. Click \"Convert To Strong Format...\" "
                                "To Protect Them."));
    Command6->setText(strong ? QStringLiteral("Convert To Compatible Format...")
                             : QStringLiteral("Convert To Strong Format..."));
    Command6->setEnabled(state_.unlocked);
    if (formNote_->isVisible())
        fitNote();
}

void Form4::fitNote() {
    // The grid gives a wrapped text that spans its columns less height than it needs at the
    // width it gets (the note was cut off at the normal font already): the note asks for that
    // height itself, and the window grows to give it.
    const int needed = formNote_->heightForWidth(formNote_->width());
    // Setting the minimum only when it changes keeps a resize caused by the new minimum from
    // setting the same value again; a non-positive answer is ignored.
    if (needed > 0 && needed != formNote_->minimumHeight())
        formNote_->setMinimumHeight(needed);
}

// While a conversion runs the button is off; afterwards it follows the lock state, as in
// showStoreForm.
void Form4::setConversionRunning(bool running) {
    Command6->setEnabled(!running && state_.unlocked);
}

// The direction comes from the store on disk at click time, not from the button's caption. Nothing
// is converted here: only a Yes answer emits convertRequested, and the message lines are joined
// with CR LF.
void Form4::Command6_Click() {
    const bool toStrong = !ops::isStrongStore(state_.paths);
    const QStringList text =
        toStrong ? QStringList{QStringLiteral("Confirm:"),
                               QStringLiteral("Do You Want To Convert Your Links Files"),
                               QStringLiteral("To The Strong Format?"),
                               e,
                               QStringLiteral("The Windows Program Can Not Read That Format;"),
                               QStringLiteral("You Can Convert Back In This Window.")}
                 : QStringList{QStringLiteral("Confirm:"),
                               QStringLiteral("Do You Want To Convert Your Links Files"),
                               QStringLiteral("To The Compatible Format?"),
                               e,
                               QStringLiteral("That Format Is Weak: It Only Hides Your Texts"),
                               QStringLiteral("From A Glance And Finds No Changes.")};
    if (state_.messages.ShowMsgWind(MsgStyle::YesNo, text.join(QStringLiteral("\r\n")), 0) !=
        kMsgYes)
        return;
    Q_EMIT convertRequested(toStrong);
}

// A custom path, when set, keeps its place in Text2; the tooltips are rebuilt because several of
// them name the browser.
void Form4::setBrowserName(const QString& name) {
    browserName_ = name;
    if (browserPath_.isEmpty() && !aboutMode_)
        Text2->setText(browserName_);
    F4ToolT();
}

// Reads TipsOff from the saved settings, not from tipsOff_, so ticking Check2 silences tips only
// once save() stores it and emits tipsChanged. With tips off, every tooltip is cleared.
void Form4::F4ToolT() {
    const bool off = state_.settings.TipsOff == 1;
    auto tip = [off](QWidget* w, const char* text) {
        w->setToolTip(off ? QString() : QString::fromLatin1(text));
    };
    tip(Command2, "Disregard Any Settings Changes And Exit");
    tip(Command3, "Save Any Settings Changes And Exit");
    tip(Command4,
        "Select or Change The Directory Where Vellumark Backs-Up Your Links And Settings Files");
    tip(Text1, "Your Selected Back-Up Directory For Vellumark Data Files");
    // The design's texts name the Windows browser; here they name the one the default means.
    const auto tipText = [off](QWidget* w, const QString& text) {
        w->setToolTip(off ? QString() : text);
    };
    tipText(Text2, QStringLiteral("Your Browser's .exe filename only (no path) (must be %1 Type) "
                                  "(default = iexplore.exe)")
                       .arg(browserName_));
    tip(Check1, "Remove The Check To Clear And Have No Back-Up Directory");
    tip(Check2, "Enable or Disable Tips Which Appear When Mouse Hovers Over Buttons, Boxes, Etc.");
    tip(Check3, "Close, Show, Or Hide Vellumark With Its Icon On The Tray (Notification Area Of "
                "Windows TaskBar).");
    tip(Check4, "Displays Usernames With Password Characters In The Vellumark Window List.");
    tip(Check5, "Automatically Enter Your Vellumark Window Password When Vellumark Opens.");
    tip(Check6,
        "You Can Disable Some Vellumark Message Windows, When They Appear, This Re-enables Them.");
    tipText(Check9,
            QStringLiteral("Check To Enable Selecting A Custom %1 Clone Browser (UnCheck To "
                           "Return To %1)")
                .arg(browserName_));
    tipText(Command5,
            QStringLiteral("Select or Change The .Exe File of The Custom %1 Clone You Are Using")
                .arg(browserName_));
}

// Only unticking acts, by forgetting the directory. A tick by hand is undone unless a directory is
// already chosen, so with none set the box springs back; a directory is set only through Command4.
void Form4::Check1_Click() {
    if (Check1->isChecked()) {
        Check1->setChecked(!backupDir_.isEmpty()); // ticking by hand changes nothing
        return;
    }
    backupDir_.clear();
    Text1->clear();
}

// Ticking only enables Command5; the path is set once a program is chosen. Unticking drops the
// custom path and shows the default browser's name again.
void Form4::Check9_Click() {
    Command5->setEnabled(Check9->isChecked());
    if (!Check9->isChecked()) {
        browserPath_.clear();
        Text2->setText(browserName_);
    }
}

// Refusal applies only when the option is newly turned on: if the saved setting is already 1, the
// box may be ticked again without a keyring.
void Form4::Check5_Click() {
    // The password is kept in the desktop keyring (stored on "Exit && Save"); without one it
    // would sit in the settings file, so the option is refused.
    if (Check5->isChecked() && state_.settings.NoPasswordPrompt != 1 && !secrets_) {
        Check5->setChecked(false);
        refuseRemembering();
        return;
    }
    // Unticking is always accepted; save() then removes the keyring entry when a keyring exists.
    noPasswordPrompt_ = Check5->isChecked() ? 1 : 0;
}

void Form4::refuseRemembering() {
    state_.messages.ShowMsgWind(
        MsgStyle::Okay,
        msgLines({e, e, e, QStringLiteral("No Desktop Keyring Is Available To Keep Your"),
                  QStringLiteral("Password Safely, So Vellumark Will Keep Asking"),
                  QStringLiteral("For It When It Opens.")}),
        0);
}

// Asks first, unless message 10 has been suppressed, then lets the user pick, refuses any place
// that backupDirRefusal names, and runs the access test. Nothing in the chosen directory is
// deleted here; that happens in save(). A chosen path that is not a directory leaves no directory
// set.
void Form4::Command4_Click() {
    MessageService& m = state_.messages;
    const QString verb =
        backupDir_.isEmpty() ? QStringLiteral("Select A") : QStringLiteral("Change Your");
    if (!m.suppressed(10) &&
        m.ShowMsgWind(
            MsgStyle::YesNoCheck,
            msgLines({QStringLiteral("Confirm:"),
                      QStringLiteral("Do You Want To ") + verb + QStringLiteral(" Back-Up"),
                      QStringLiteral("Directory For Your Vellumark Files?"),
                      QStringLiteral("Important:"),
                      QStringLiteral("Do Not choose a directory containing files or"),
                      QStringLiteral("subdirs, unless you know they are a good"),
                      QStringLiteral(" Vellumark back-up set, and nothing else."),
                      QStringLiteral("If the dir contains files or subdirs and no back-up"),
                      QStringLiteral("set, Vellumark will delete them when you"),
                      QStringLiteral("save the new setting, before you close this window.")}),
            10) != kMsgYes)
        return;
    const QString chosen = chooseDirectory_(backupDir_);
    if (chosen.isEmpty())
        return;
    // cleanPath removes redundant separators and "." and ".." steps, so the refusal check and the
    // comparison with the saved path see one form.
    const QString dir = QDir::cleanPath(chosen);
    if (const QString refusal = backupDirRefusal(state_.paths, dir); !refusal.isEmpty()) {
        m.ShowMsgWind(MsgStyle::Okay, refusal, 0);
        return;
    }
    // The access test never touches a file of the user's.
    if (!backupDirAccessTest(dir))
        return;
    backupDir_ = QFileInfo(dir).isDir() ? dir : QString();
    Text1->setText(backupDir_);
    Check1->setChecked(!backupDir_.isEmpty());
}

void Form4::Command5_Click() {
    MessageService& m = state_.messages;
    if (m.ShowMsgWind(MsgStyle::YesNo,
                      msgLines({e, QStringLiteral("Confirm:"),
                                QStringLiteral("You Are Not Using %1,").arg(browserName_),
                                QStringLiteral("And You Want To Select The Custom"),
                                QStringLiteral("%1 Clone Browser You Are Using?").arg(browserName_),
                                QStringLiteral("(browser must accept URL address as a command line "
                                               "argument to work properly)")}),
                      0) != kMsgYes)
        return;
    const QString chosen = chooseProgram_(QString());
    if (chosen.isEmpty())
        return;
    // Only an existing regular file is accepted as a browser.
    if (!QFileInfo(chosen).isFile()) {
        m.ShowMsgWind(MsgStyle::Okay, msgLines({e, e, e, QStringLiteral("File Must Exist")}), 0);
        return;
    }
    // Compared in lower case on the last part only, so "/opt/X/IEXPLORE.EXE" matches. The warning
    // does not stop the choice; the path is still stored below.
    if (exeNameOf(QFileInfo(chosen).absoluteFilePath()) == kDefaultExe)
        m.ShowMsgWind(
            MsgStyle::Okay,
            msgLines({e, QStringLiteral("iexplore.exe is %1 (The Default).").arg(browserName_),
                      QStringLiteral("And Selecting It  Is Usually Not Necessary."),
                      QStringLiteral("After Clicking The -Okay- Button Below,"),
                      QStringLiteral("UnCheck The -Custom Browser- Check Box,"),
                      QStringLiteral("Unless You Are Having Some Unusual Problem.")}),
            0);
    browserPath_ = QFileInfo(chosen).absoluteFilePath();
    Text2->setText(browserPath_);
}

// own_ is not owned here. With none, the idle-lock row stays hidden and changed() and save() skip
// the idle minutes; in about mode the row stays hidden as well.
void Form4::setOwnSettings(OwnSettings* own) {
    own_ = own;
    if (!own_ || aboutMode_)
        return;
    idleMinutes_ = own_->IdleLockMinutes;
    idleLock_->setValue(idleMinutes_);
    idleLock_->show();
    idleLabel_->show();
}

// A ticked Check6 counts as a change on its own, since saving it resets the message flags.
bool Form4::changed() const {
    const Settings& s = state_.settings;
    if (own_ && idleMinutes_ != own_->IdleLockMinutes)
        return true;
    return tipsOff_ != s.TipsOff || hideUsernames_ != s.HideUsernames ||
           noPasswordPrompt_ != s.NoPasswordPrompt || trayIconNext_ != s.TrayIconNext ||
           backupDir_ != s.BackupDir || browserPath_ != s.BrowserPath || Check6->isChecked();
}

// Writes only what differs from the saved settings, each with its side effect, in this order: idle
// minutes, tray icon (takes effect at the next run), remembered password, tips, optionsWindow200,
// hidden usernames, back-up directory, message flags, browser.
void Form4::save() {
    Settings& s = state_.settings;
    MessageService& m = state_.messages;
    if (own_)
        own_->IdleLockMinutes = idleMinutes_;
    if (trayIconNext_ != s.TrayIconNext) {
        s.TrayIconNext = trayIconNext_;
        m.ShowMsgWind(
            MsgStyle::Okay,
            msgLines({e, e, e, QStringLiteral("Your New Tray Icon Setting Will Take Effect"),
                      QStringLiteral("The Next Time You Run Vellumark.")}),
            0);
    }
    // Turning remembering on stores the password in the keyring first. If that fails,
    // noPasswordPrompt_ goes back to 0, so the next block does not turn the option on. The
    // settings file gets the placeholder in both outcomes.
    if (noPasswordPrompt_ == 1 && s.NoPasswordPrompt != 1) {
        // Only the keyring holds the password; the settings file keeps the placeholder.
        const Status kept = secrets_ ? secrets_->store(state_.windowPassword)
                                     : Status::failure(QStringLiteral("no keyring"));
        if (!kept) {
            qWarning("The desktop keyring refused the password: %s", qPrintable(kept.error()));
            noPasswordPrompt_ = 0;
            Check5->setChecked(false);
            refuseRemembering();
        }
        s.RememberedPassword = kRememberedPlaceholder;
    }
    if (noPasswordPrompt_ != s.NoPasswordPrompt) {
        // Turning it off removes the keyring entry when a keyring exists, with a failure only
        // logged, and offers to show the password once, since the program will ask for it at the
        // next start.
        if (noPasswordPrompt_ == 0) {
            if (secrets_) {
                if (const Status gone = secrets_->remove(); !gone)
                    qWarning("The password could not be removed from the desktop keyring: %s",
                             qPrintable(gone.error()));
            }
            // The reminder shows the password only when asked to.
            s.RememberedPassword = kRememberedPlaceholder;
            if (m.ShowMsgWind(MsgStyle::YesNoCheck,
                              msgLines({QStringLiteral("IMPORTANT: "),
                                        QStringLiteral("Don't Forget Your Password: You Will "
                                                       "Need It The Next "),
                                        QStringLiteral("Time You Run Vellumark."), e,
                                        QStringLiteral("Do You Want To See It Now?")}),
                              0) == kMsgYes)
                m.ShowMsgWind(
                    MsgStyle::Okay,
                    msgLines({QStringLiteral("Your Password Is:"), state_.windowPassword, e,
                              QStringLiteral("You Also May Change It Then, If You "
                                             "Like.")}),
                    0);
        }
        s.NoPasswordPrompt = noPasswordPrompt_;
    }
    if (tipsOff_ != s.TipsOff) {
        s.TipsOff = tipsOff_;
        Q_EMIT tipsChanged();
    }
    if (s.optionsWindow200 != 0)
        s.optionsWindow200 = 0;
    if (hideUsernames_ != s.HideUsernames) {
        s.HideUsernames = hideUsernames_;
        Q_EMIT hideUsernamesChanged();
    }
    // An empty choice is taken at once. For an existing directory, if fileSetParts reports 2 and
    // the user answers No, the directory is kept as it is; otherwise deleteFileSet must succeed. A
    // path that is no longer a directory, or a failed delete, leaves the old setting and shows a
    // message.
    if (backupDir_ != s.BackupDir) {
        bool taken = backupDir_.isEmpty();
        if (!taken && QFileInfo(backupDir_).isDir()) {
            const bool keep =
                fileSetParts(backupDir_) == 2 &&
                m.ShowMsgWind(MsgStyle::YesNo, backupDirHasFilesQuestion(), 0) == kMsgNo;
            taken = keep || deleteFileSet(backupDir_).ok();
        }
        if (taken)
            s.BackupDir = backupDir_;
        else
            m.ShowMsgWind(MsgStyle::Okay, backupDirNotSavedMessage(), 0);
    }
    // Resets every message flag to its default, re-enabling messages that were turned off.
    if (Check6->isChecked())
        m.MsgFlags = defaultMsgFlags();
    // An empty path, as left by unticking Check9, clears BrowserPath and restores the default exe
    // name; otherwise the lower-case last part is kept as the exe name.
    if (browserPath_ != s.BrowserPath) {
        const QString exe = exeNameOf(browserPath_);
        s.BrowserPath = exe.isEmpty() ? QString() : browserPath_;
        s.BrowserExeName = exe.isEmpty() ? kDefaultExe : exe;
    }
}

// closing_ makes closeEvent close without asking, so Cancel discards the changes.
void Form4::Command2_Click() {
    closing_ = true;
    close();
}

// Saves first, then closes without the save prompt.
void Form4::Command3_Click() {
    if (!aboutMode_)
        save();
    closing_ = true;
    close();
}

// Only a close not started by the buttons (such as from the title bar) asks, and only if
// changed(): Cancel keeps the window open, Yes saves, and No closes without saving.
void Form4::closeEvent(QCloseEvent* event) {
    if (!closing_ && !aboutMode_ && changed()) {
        const qint16 answer = state_.messages.ShowMsgWind(
            MsgStyle::YesCancelNo,
            msgLines({e, e, e, QStringLiteral("Do You Want To Save The Changes You Made?")}), 0);
        if (answer == kMsgCancel) {
            event->ignore();
            return;
        }
        if (answer == kMsgYes)
            save();
    }
    event->accept();
}

// Escape acts as Cancel, closing without asking.
void Form4::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Command2_Click();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The note is refitted on every resize and the event passes on. For check boxes, focus moves a
// marker beside the box, and Return clicks the box and is consumed so the box does not also handle
// it. Other objects take the default path.
bool Form4::eventFilter(QObject* watched, QEvent* event) {
    if (watched == formNote_ && event->type() == QEvent::Resize) {
        fitNote();
        return false;
    }
    auto* box = qobject_cast<QCheckBox*>(watched);
    if (!box)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        // The marker sits 60 twips left of and 15 twips below the box's top-left corner, converted
        // to pixels for this window.
        focusMark_->move(box->x() - twipsToPx(60, this), box->y() + twipsToPx(15, this));
        focusMark_->show();
        focusMark_->raise();
        break;
    case QEvent::FocusOut:
        focusMark_->hide();
        break;
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return) {
            box->click(); // toggles and runs its Click handler
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vqx
