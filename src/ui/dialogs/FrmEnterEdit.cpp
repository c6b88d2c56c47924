/*
 * Runs the window for typing or loading a logon set: title, username, password and URL boxes, a
 * logon method choice, a password generator, and buttons to load, clear, add or replace sets.
 * Command3 copies the main list's selected row into the boxes, and each password buffer is wiped
 * when it is given up. The on-top state and the keyboard companion follow the AppState settings.
 * The first activation applies fonts, tips and the current list item, and a close is refused while
 * running_ is set. The generator's controls write straight into an OwnSettings, either the one
 * given through setGeneratorSettings or the window's own.
 */
#include "ui/dialogs/FrmEnterEdit.h"

#include "app/AppState.h"
#include "app/KeyboardCompanion.h"
#include "app/PasswordGenerator.h"
#include "base/Messages.h"
#include "base/Module1.h"
#include "crypto/Ansi.h"
#include "logon/NavController.h"
#include "platform/Topmost.h"
#include "platform/Twips.h"
#include "store/SetEntry.h"
#include "ui/main/LogonListView.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace vqx {

namespace {

// Sets the object name and hands the same pointer back, so a widget can be created, named and
// stored in one expression.
template <typename W> W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// The password box while hidden: "o" for every character, in Arial Black, bold, 8 point.
const QString kHiddenPasswordStyle = QStringLiteral("lineedit-password-character: 111;");

} // namespace

FrmEnterEdit::FrmEnterEdit(AppState& state, LogonListView* list, NavController* nav,
                           QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Window), state_(state), list_(list), nav_(nav) {
    setObjectName(QStringLiteral("FrmEnterEdit"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Vellumark QX - Enter-Edit Items"));
    // The keyboard start and close go through these stored functions; Check1_Click and closeEvent
    // test them before calling.
    showKeyboard_ = [this] { ShowKeyboardCompanion(state_, kKeyboardArgEdit); };
    closeKeyboard_ = [this] { CloseKeyboardWindow(state_, kKeyboardTitleEdit); };
    buildControls();
    // Creation: "On  Top" from the window's on-top state.
    Check2->setChecked(state_.settings.EditOnTop != 0);
}

FrmEnterEdit::~FrmEnterEdit() = default;

void FrmEnterEdit::buildControls() {
    auto* top = new QVBoxLayout(this);
    Frame1 = named(new QGroupBox(QStringLiteral("Enter-Edit  List  Items"), this), "Frame1");
    auto* grid = new QGridLayout(Frame1);
    const char* captions[] = {"Page Title", "Username", "Password", "URL Address"};
    const char* labelNames[] = {"Label1", "Label2", "Label3", "Label4"};
    const char* boxNames[] = {"Text1", "Text2", "Text3", "Text4"};
    // Each box's maxLength is the matching store limit, in the same order as the captions.
    const int limits[] = {kMaxTitle, kMaxUsername, kMaxPassword, kMaxUrl};
    std::array<QLineEdit*, 4> boxes{};
    for (int i = 0; i < 4; ++i) {
        Label[size_t(i)] =
            named(new QLabel(QString::fromLatin1(captions[i]), Frame1), labelNames[i]);
        boxes[size_t(i)] = named(new QLineEdit(Frame1), boxNames[i]);
        boxes[size_t(i)]->setMaxLength(limits[i]);
        grid->addWidget(Label[size_t(i)], i, 0);
        grid->addWidget(boxes[size_t(i)], i, 1);
    }
    Text1 = boxes[0];
    Text2 = boxes[1];
    Text3 = boxes[2];
    Text4 = boxes[3];
    // The password box starts masked.
    hidePassword();
    // buildGenerator reads Text3->maxLength(), so it must run after the boxes exist.
    buildGenerator(grid);
    // A click on the Password label toggles the mask through eventFilter.
    Label[2]->setCursor(Qt::PointingHandCursor);
    Label[2]->installEventFilter(this);
    top->addWidget(Frame1);

    Frame2 = named(new QGroupBox(QStringLiteral(" Logon  Method"), this), "Frame2");
    auto* methods = new QHBoxLayout(Frame2);
    const char* methodCaptions[] = {"Auto-Enter", "Direct-Enter", "Manual-Enter"};
    const char* optionNames[] = {"Option1_0", "Option1_1", "Option1_2"};
    for (int i = 0; i < 3; ++i) {
        Option1[size_t(i)] =
            named(new QRadioButton(QString::fromLatin1(methodCaptions[i]), Frame2), optionNames[i]);
        methods->addWidget(Option1[size_t(i)]);
    }
    // Auto-Enter is preselected, and selectedMethod maps the three options to 1, 2 and 3.
    Option1[0]->setChecked(true);
    top->addWidget(Frame2);

    auto* checks = new QHBoxLayout;
    Check3 = named(new QCheckBox(QStringLiteral("Replace  Logon  Method"), this), "Check3");
    Check1 = named(new QCheckBox(QStringLiteral("Glyphpad"), this), "Check1");
    Check2 = named(new QCheckBox(QStringLiteral("On  Top"), this), "Check2");
    // The filter moves the focus marker to each box and lets Enter toggle it.
    for (QCheckBox* box : {Check3, Check1, Check2}) {
        box->installEventFilter(this);
        checks->addWidget(box);
    }
    top->addLayout(checks);

    auto* buttons = new QGridLayout;
    Command1 = named(new QPushButton(QStringLiteral("==  Add  New  Set  =="), this), "Command1");
    Command2 =
        named(new QPushButton(QStringLiteral("== Replace  Selected  Set =="), this), "Command2");
    Command3 = named(new QPushButton(QStringLiteral("Load  Boxes"), this), "Command3");
    Command4 = named(new QPushButton(QStringLiteral("Clear  Boxes"), this), "Command4");
    buttons->addWidget(Command1, 0, 0);
    buttons->addWidget(Command2, 0, 1);
    buttons->addWidget(Command3, 1, 0);
    buttons->addWidget(Command4, 1, 1);
    top->addLayout(buttons);

    Text5 = named(new QLineEdit(this), "Text5");
    Text5->setReadOnly(true);
    top->addWidget(Text5);

    Picture1 = named(new QLabel(this), "Picture1");
    // A 45 by 180 twip bar that stays hidden until one of the check boxes gets focus.
    Picture1->resize(twipsToPx(45, this), twipsToPx(180, this));
    Picture1->setStyleSheet(QStringLiteral("background: #c89b3c;"));
    Picture1->hide();

    connect(Command1, &QPushButton::clicked, this, &FrmEnterEdit::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &FrmEnterEdit::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &FrmEnterEdit::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, &FrmEnterEdit::Command4_Click);
    connect(Check1, &QCheckBox::clicked, this, &FrmEnterEdit::Check1_Click);
    connect(Check2, &QCheckBox::clicked, this, &FrmEnterEdit::Check2_Click);
}

// ---- the password generator ---------------------------------------------------------------

void FrmEnterEdit::buildGenerator(QGridLayout* grid) {
    generate_ = named(new QToolButton(Frame1), "generatePassword");
    generate_->setText(QStringLiteral("Generate"));
    generate_->setPopupMode(QToolButton::MenuButtonPopup);
    grid->addWidget(generate_, 2, 2);
    auto* menu = new QMenu(generate_);
    auto* panel = new QWidget(menu);
    auto* rows = new QVBoxLayout(panel);
    auto* lengthRow = new QHBoxLayout;
    genLength_ = named(new QSpinBox(panel), "genLength");
    // The top of the range is the smaller of the generator maximum and the password box limit, so
    // a generated password always fits the box.
    genLength_->setRange(OwnSettings::kMinGeneratedLength,
                         std::min(OwnSettings::kMaxGeneratedLength, Text3->maxLength()));
    auto* lengthLabel = new QLabel(QStringLiteral("Length"), panel);
    lengthLabel->setBuddy(genLength_);
    lengthRow->addWidget(lengthLabel);
    lengthRow->addWidget(genLength_);
    rows->addLayout(lengthRow);
    const char* captions[] = {"Lower Case a-z", "Upper Case A-Z", "Digits 0-9",
                              "Symbols !#$%&*..."};
    const char* names[] = {"genLower", "genUpper", "genDigits", "genSymbols"};
    for (size_t i = 0; i < genClasses_.size(); ++i) {
        genClasses_[i] = named(new QCheckBox(QString::fromLatin1(captions[i]), panel), names[i]);
        rows->addWidget(genClasses_[i]);
        // Each box writes its own flag into the current generator settings, with i picking the
        // flag in caption order.
        connect(genClasses_[i], &QCheckBox::toggled, this, [this, i](bool on) {
            bool* flags[] = {&generator_->GenLower, &generator_->GenUpper, &generator_->GenDigits,
                             &generator_->GenSymbols};
            *flags[i] = on;
            // One class stays: the last one cannot be taken off.
            if (!on && !generator_->GenLower && !generator_->GenUpper && !generator_->GenDigits &&
                !generator_->GenSymbols)
                genClasses_[i]->setChecked(true);
        });
    }
    // The length is written back on every change, including the changes showGeneratorChoice makes.
    connect(genLength_, &QSpinBox::valueChanged, this,
            [this](int v) { generator_->GenLength = v; });
    auto* action = new QWidgetAction(menu);
    action->setDefaultWidget(panel);
    menu->addAction(action);
    generate_->setMenu(menu);
    // The boxes are reloaded from the settings each time the menu opens, in case the settings have
    // changed since.
    connect(menu, &QMenu::aboutToShow, this, &FrmEnterEdit::showGeneratorChoice);
    connect(generate_, &QToolButton::clicked, this, &FrmEnterEdit::generatePassword_Click);
    showGeneratorChoice();
}

void FrmEnterEdit::setGeneratorSettings(OwnSettings* generator) {
    // A null argument falls back to the window's own copy, so the handlers always have a target to
    // write to.
    generator_ = generator ? generator : &ownGenerator_;
    showGeneratorChoice();
}

void FrmEnterEdit::showGeneratorChoice() {
    const OwnSettings chosen = *generator_; // the boxes' handlers write back as they change
    genLength_->setValue(chosen.GenLength);
    const bool flags[] = {chosen.GenLower, chosen.GenUpper, chosen.GenDigits, chosen.GenSymbols};
    for (size_t i = 0; i < genClasses_.size(); ++i)
        genClasses_[i]->setChecked(flags[i]);
    for (size_t i = 0; i < genClasses_.size(); ++i)
        genClasses_[i]->setChecked(flags[i]); // a class the first pass had to keep on
}

void FrmEnterEdit::generatePassword_Click() {
    const OwnSettings& g = *generator_;
    // The stored length is clamped to the spin box's range again, so a value below the minimum
    // yields the minimum and one above the box limit yields the limit.
    const int length = std::clamp(g.GenLength, OwnSettings::kMinGeneratedLength,
                                  std::min(OwnSettings::kMaxGeneratedLength, Text3->maxLength()));
    if (passwordShown())
        hidePassword(); // a new password comes masked; the label shows it
    // The box takes the only copy (a wipe here would reach its shared text); a new text drops
    // the box's undo history with the old one.
    Text3->setText(generatePassword(length, {g.GenLower, g.GenUpper, g.GenDigits, g.GenSymbols}));
}

// ---- activation, closing, keys ------------------------------------------------------------

void FrmEnterEdit::Form_Activate() {
    // Only the first activation does this setup; later activations only reapply the on-top state
    // below.
    if (!activated_) {
        activated_ = true;
        applyFonts();
        setTips();
        showCurrentItem();
        // The main window's OnTop can only turn this window's On Top box on, not off.
        if (state_.settings.OnTop != 0)
            Check2->setChecked(true);
        if (state_.settings.CompanionWithEdit == 1) {
            Check1->setChecked(true);
            // Called directly because setChecked emits no clicked.
            Check1_Click();
        }
    }
    // Every activation writes EditOnTop from the box and applies it, so the stored state follows
    // the box.
    qint16 flag = Check2->isChecked() ? 1 : 0;
    state_.settings.EditOnTop = flag;
    SetOnTop(this, flag);
}

bool FrmEnterEdit::event(QEvent* event) {
    // The base handler runs first, and the activation work does not change what is returned.
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::WindowActivate)
        Form_Activate();
    return handled;
}

void FrmEnterEdit::closeEvent(QCloseEvent* event) {
    // The window's own add or replace waits on a page: it must finish with its window.
    if (running_) {
        event->ignore();
        return;
    }
    // The keyboard is closed here only when the setting ties it to this window.
    if (state_.settings.CompanionWithEdit == 1 && closeKeyboard_)
        closeKeyboard_();
    // text() shares the box's buffer, so wiping this copy overwrites the typed password before the
    // box is emptied.
    QString password = Text3->text();
    wipe(password);
    Text3->clear();
    // Listeners get closed before the base handler accepts the close.
    Q_EMIT closed();
    QWidget::closeEvent(event);
}

bool FrmEnterEdit::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == Label[2] && type == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        Label3_Click();
        return true;
    }
    // Only the three check boxes install this filter, so any check box seen here is one of them.
    if (auto* box = qobject_cast<QCheckBox*>(watched)) {
        if (type == QEvent::FocusIn) {
            // The marker stands 60 twips left of the box, 15 below its top.
            const QPoint at = box->mapTo(this, QPoint(0, 0));
            // At 96 dpi, 60 twips are 4 px and 15 twips 1 px, so a box at (200, 100) puts the
            // marker at (196, 101).
            Picture1->move(at.x() - twipsToPx(60, this), at.y() + twipsToPx(15, this));
            Picture1->show();
            Picture1->raise();
        } else if (type == QEvent::FocusOut) {
            Picture1->hide();
        } else if (type == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                box->click(); // Enter toggles the box
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- fonts, tips, check boxes -------------------------------------------------------------

void FrmEnterEdit::applyFonts() {
    const Settings& s = state_.settings;
    // An empty font name falls back to the application's family, and a size of 0 or less becomes 8
    // before the cap: 8 stays 8, and 14 gives 12.
    QFont f(s.fontName.isEmpty() ? QApplication::font().family() : s.fontName);
    f.setBold(s.fontBold != 0);
    const double size = s.fontSize > 0 ? s.fontSize : 8;
    f.setPointSizeF(size > 12.25 ? 12 : size);
    for (QLineEdit* box : {Text1, Text2, Text4})
        box->setFont(f);
    // The password box takes this font only while it is shown; masked, it keeps the Arial Black of
    // hidePassword.
    if (passwordShown())
        Text3->setFont(f);
}

void FrmEnterEdit::setTips() {
    // Tips are cleared only when TipsOff is exactly 1.
    const bool off = state_.settings.TipsOff == 1;
    auto tip = [off](QWidget* w, const char* text) {
        w->setToolTip(off ? QString() : QString::fromLatin1(text));
    };
    tip(Command1, "Adds The New List Item Set Which Will Use Selected Logon Method");
    tip(Command2, "Replaces The Main Window's Selected List Item Set With The Items Entered Above "
                  "(default: keeps old logon method).");
    tip(Command3,
        "Loads The Text Boxes With The Main Window's Selected List Item Set (highlighted)");
    tip(Command4, "Clears The Text Boxes");
    tip(Text1, "Enter Anything You Like As A Title For This Page");
    tip(Text2, "Enter Your Logon Username For The Web Page You Are Adding To The List");
    tip(Text3, "Enter Your Logon Password For The Web Page You Are Adding To The List");
    tip(Text4, "Enter The URL Address For The Logon Web Page You Are Adding To The List");
    tip(Text5, "Currently Selected Main Window List Item (scrollable)");
    tip(Check1, "Show -Glyphpad.exe- On-Screen Keyboard At Window Open");
    tip(Check3, "When Replacing A Set, Change To Use Selected Logon Method (Auto-Enter needs page "
                "access)");
    tip(Check2, "Keep This Window On Top Of Other Windows");
    tip(Label[2], "Click To Show/Hide Password");
    tip(Option1[0], "When Navigating To Logon Web Pages, Automatically Enters Your Username And "
                    "Password In Input Text Boxes");
    tip(Option1[1], "When Navigating To Logon Web Pages, Enters Your Username And Password In "
                    "Input Text Boxes When You Click The Box");
    tip(Option1[2], "When Navigating To Logon Web Pages, You Manually Enter Your Username And "
                    "Password In Input Text Boxes Using Copy-Paste");
}

bool FrmEnterEdit::passwordShown() const {
    // Normal echo means the password is visible, while hidePassword sets Password echo.
    return Text3->echoMode() == QLineEdit::Normal;
}

// The password box masked: "o" glyphs in Arial Black, bold, 8 points.
void FrmEnterEdit::hidePassword() {
    Text3->setEchoMode(QLineEdit::Password);
    Text3->setStyleSheet(kHiddenPasswordStyle);
    QFont hidden(QStringLiteral("Arial Black"));
    hidden.setBold(true);
    hidden.setPointSizeF(8);
    Text3->setFont(hidden);
}

void FrmEnterEdit::Label3_Click() {
    if (passwordShown()) {
        hidePassword();
        return;
    }
    // The echo mode has to change before applyFonts, because applyFonts gives Text3 the settings
    // font only when passwordShown is true.
    Text3->setEchoMode(QLineEdit::Normal);
    Text3->setStyleSheet(QString());
    applyFonts();
}

void FrmEnterEdit::Check1_Click() {
    if (Check1->isChecked()) {
        state_.settings.CompanionWithEdit = 1;
        // The first start after ticking waits 100 ms, and keyboardStarted_ keeps it to a single
        // start while the box stays ticked.
        if (!keyboardStarted_) {
            WaitMs(100);
            keyboardStarted_ = true;
            if (showKeyboard_)
                showKeyboard_();
        }
        return;
    }
    state_.settings.CompanionWithEdit = 0;
    keyboardStarted_ = false;
    if (closeKeyboard_)
        closeKeyboard_();
}

void FrmEnterEdit::Check2_Click() {
    // The same step the activation ends with, run on a click.
    qint16 flag = Check2->isChecked() ? 1 : 0;
    state_.settings.EditOnTop = flag;
    SetOnTop(this, flag);
}

// ---- the boxes -------------------------------------------------------------------------------

void FrmEnterEdit::retarget(const QString& folderDir) {
    // Stores the folder and refreshes the shown list item.
    targetFolder_ = folderDir;
    showCurrentItem();
}

void FrmEnterEdit::showCurrentItem() {
    // No list, no current row or a row out of range leaves Text5 empty.
    const int r = list_ ? list_->currentRow() : -1;
    const std::vector<ListRow>* rows = list_ ? &list_->rows() : nullptr;
    Text5->setText(rows && r >= 0 && r < int(rows->size()) ? (*rows)[size_t(r)].text : QString());
    // The cursor goes to the start, so a long item shows its beginning.
    Text5->setCursorPosition(0);
}

qint16 FrmEnterEdit::selectedMethod() const {
    // The first checked option gives 1 to 3, and kAutoEnter is returned when none is checked.
    for (int i = 0; i < 3; ++i)
        if (Option1[size_t(i)]->isChecked())
            return qint16(i + 1);
    return kAutoEnter;
}

void FrmEnterEdit::loadRow(const ListRow& row, QString& clearPassword) {
    Text1->setText(row.text);
    // The row's tag fills the username box, and its sub entries give the URL and four field names
    // starting at kUserBox.
    Text2->setText(row.tag);
    // The box gets a copy of its own: setText would share the buffer wiped next.
    Text3->setText(secretCopy(clearPassword));
    wipe(clearPassword);
    Text4->setText(row.sub[LogonListView::kUrl]);
    for (int i = 0; i < 4; ++i)
        fieldNames_[size_t(i)] = row.sub[size_t(LogonListView::kUserBox + i)];
    // Icons 1 to 3 pick the matching method option, and any other icon leaves the current choice.
    if (row.icon >= 1 && row.icon <= 3)
        Option1[size_t(row.icon - 1)]->setChecked(true);
}

void FrmEnterEdit::Command3_Click() {
    if (!list_)
        return;
    const int r = list_->currentRow();
    // Nothing comes back when there is no current row, so r is a valid index past this check.
    std::optional<QString> password = list_->currentPassword(); // no row or a malformed key
    if (!password)
        return;
    const ListRow copy = list_->rows()[size_t(r)];
    loadRow(copy, *password);
}

void FrmEnterEdit::Command4_Click() {
    // Empties the four boxes and forgets the field names that a loaded row brought in.
    for (QLineEdit* box : {Text1, Text2, Text3, Text4})
        box->clear();
    for (QString& name : fieldNames_)
        name.clear();
}

void FrmEnterEdit::trimBoxes() {
    for (QLineEdit* box : {Text1, Text2, Text3, Text4}) {
        QString text = box->text();
        // A box whose text trimming leaves unchanged is skipped.
        const QString trimmed = TrimBlanks(text);
        if (trimmed == text)
            continue; // the box keeps its buffer (a wipe would blank the box)
        box->setText(trimmed);
        // The password box's old buffer is held here alone now. The other boxes' may still be
        // shared with the list's row they were loaded from.
        if (box == Text3)
            wipe(text);
    }
}

} // namespace vqx
