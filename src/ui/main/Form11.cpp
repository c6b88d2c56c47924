/*
 * Builds and runs the main window: the constructor creates the child widgets through the build
 * helpers in stacking order, wires their signals, then calls Form_Load to apply the stored
 * settings and show the locked cover with the password panel. Choosing a folder in the tree loads
 * the logon list and clears any password shown in the status bar; a single-shot timer also clears
 * that password after the clipboard's interval. Closing passes closeEvent's checks (tray hiding,
 * store work, a waiting logon) before Form_Unload, which runs once, saves geometry and list
 * settings and drops the store key. Designer sizes are in twips, converted to pixels against this
 * window.
 */
#include "ui/main/Form11.h"
#include "ui/dialogs/FrmEnterEdit.h"

#include "app/AppState.h"
#include "app/PasswordChange.h"
#include "base/OleDate.h"
#include "browser/EmbeddedBrowser.h"
#include "crypto/Ansi.h"
#include "platform/KeyboardRelay.h"
#include "platform/SecretClipboard.h"
#include "platform/SecretStore.h"
#include "platform/Twips.h"
#include "ui/main/FindBar.h"
#include "ui/main/Form11Edit.h"
#include "ui/main/Form11Pictures.h"
#include "ui/main/MainWindowBrowser.h"
#include "ui/main/PasswordPanel.h"
#include "ui/main/StatusBar.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace vqx {

namespace {

// Sets the object name and hands back the same pointer, so a widget can be created, named and
// stored in one expression.
template <typename W> W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Designer places of the bottom row (left, width); their top follows the window's height.
struct BoxPlace {
    // Both values are twips, converted with twipsToPx when the box is placed.
    double left;
    double width;
};
constexpr BoxPlace kCheck2{75, 960};
constexpr BoxPlace kCheck1{1065, 690};
constexpr BoxPlace kCheck4{1830, 780};
// Size in twips of the small marker label Picture9, which starts hidden.
constexpr double kMarkerWidth = 45;
constexpr double kMarkerHeight = 240;

// One colour of a widget's palette (a background fills the widget). Palettes, not style sheets:
// the first style sheet of a process costs the CSS machinery's start-up before the first paint.
void setColour(QWidget* w, QPalette::ColorRole role, const QColor& colour) {
    // Works on a copy of the palette and sets it back, since palette() returns a copy.
    QPalette p = w->palette();
    p.setColor(role, colour);
    w->setPalette(p);
    if (role == QPalette::Window)
        w->setAutoFillBackground(true);
}

} // namespace

// unlock_ is built from the same AppState before the body runs, so every build helper can already
// rely on it.
Form11::Form11(AppState& state, QWidget* parent)
    : QMainWindow(parent), state_(state), unlock_(state) {
    setObjectName(QStringLiteral("Form11"));
    auto* canvas = new QWidget(this);
    canvas->setObjectName(QStringLiteral("Form11Client"));
    setCentralWidget(canvas);

    // Creation order is stacking order: the cover and the password panel lie on top.
    Image5 = new BannerPicture(canvas);
    // The helpers run in this order because each later widget stacks above the earlier ones;
    // buildCoverAndPasswordPanel comes after the list, browser panel and bottom row so the cover
    // hides them.
    buildTopBar();
    buildListArea();
    buildBrowserPanel();
    StatusBar1 = new StatusBar(canvas);
    ProgressBar1 = named(new QProgressBar(canvas), "ProgressBar1");
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();
    // The progress bar's events go through this window's eventFilter, like those of Image3,
    // Label1, Label5 and the check boxes.
    ProgressBar1->installEventFilter(this);
    buildBottomRow();
    buildCoverAndPasswordPanel();
    buildMenus();
    buildBrowser();
    buildLogon();
    buildEnterEdit();
    buildShell();
    buildLock();
    // The drawn icon waits until the window has been painted.
    QTimer::singleShot(0, this, &Form11::ensureWindowIcon);
    buildCapture();

    connect(StatusBar1, &StatusBar::panelClicked, this, &Form11::StatusBar1_PanelClick);
    // Ticks once a second; it starts only at the end of Form_Load and stops first in Form_Unload.
    Timer3 = named(new QTimer(this), "Timer3");
    Timer3->setInterval(1000);
    connect(Timer3, &QTimer::timeout, this, &Form11::Timer3_Timer);

    // Runs last, once every widget exists, because it fills the check boxes, list, menu and
    // password panel from the settings.
    Form_Load();
}

// Stops the strong unlock, forgets the store key and wipes the held key password even when
// Form_Unload never ran; the first two are repeated from there.
Form11::~Form11() {
    stopStrongUnlock();
    state_.crypt.forgetStrongStore();
    wipe(heldKeyPassword_);
}

void Form11::ensureWindowIcon() {
    // An icon already set is kept; the drawn logo is only a fallback.
    if (windowIcon().isNull())
        setWindowIcon(QIcon(plainLogoPicture(QSize(64, 64))));
}

void Form11::buildTopBar() {
    QWidget* canvas = centralWidget();
    Command6 = named(new QPushButton(QStringLiteral("== Menu =="), canvas), "Command6");
    connect(Command6, &QPushButton::clicked, this, &Form11::Command6_Click);
    Image3 = named(new QLabel(canvas), "Image3");
    Image3->setCursor(Qt::PointingHandCursor);
    Image3->installEventFilter(this);
    Command7 =
        named(new QPushButton(QStringLiteral("== Add  New  Logon  Page =="), canvas), "Command7");
    Label2 = named(new QLabel(QStringLiteral("Local Browser"), canvas), "Label2");
    Label1 = named(new QLabel(QStringLiteral("browser"), canvas), "Label1");
    for (QLabel* label : {Label1, Label2}) {
        // Light text through the label's own palette: a style sheet colour would also reach
        // the label's tool tip, light on the tip's pale ground.
        setColour(label, QPalette::WindowText, QColor(0xf4, 0xf1, 0xe6));
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    Label1->setCursor(Qt::PointingHandCursor);
    Label1->installEventFilter(this);
}

void Form11::buildListArea() {
    QWidget* canvas = centralWidget();
    // The clipboard is created before ListView1 because the list holds a reference to it.
    TreeView1 = new FolderTreeView(state_, canvas);
    clipboard_ = new SecretClipboard(this);
    ListView1 = new LogonListView(state_, *clipboard_, canvas);
    Label5 = named(new QLabel(canvas), "Label5");
    Label5->setCursor(Qt::SplitHCursor);
    Label5->installEventFilter(this);
    Picture5 = named(new QLabel(canvas), "Picture5");
    setColour(Picture5, QPalette::Window, QColor(0x40, 0x40, 0x40));
    Picture5->hide();
    // A password revealed below the list goes with the folder it belongs to.
    connect(TreeView1, &FolderTreeView::folderChosen, this, &Form11::clearRevealedPassword);
    connect(TreeView1, &FolderTreeView::folderChosen, ListView1, &LogonListView::loadFolder);
    // The edit commands work on both the list and the tree, so they are created once both exist.
    edit_ = new EditCommands(state_, ListView1, TreeView1, this);
    revealTimer_ = new QTimer(this);
    revealTimer_->setSingleShot(true);
    connect(revealTimer_, &QTimer::timeout, this, &Form11::clearRevealedPassword);
    // Plain text simply replaces status panel 2. A secret is shown there and the single-shot timer
    // is restarted with the clipboard's interval, so each new secret gets the full time before
    // clearRevealedPassword removes it.
    connect(ListView1, &LogonListView::statusText, this, [this](const QString& text, bool secret) {
        if (!secret) {
            StatusBar1->setPanelText(2, text);
            return;
        }
        StatusBar1->setPanelSecret(2, text);
        revealTimer_->start(clipboard_->interval());
    });
}

void Form11::buildBrowserPanel() {
    Picture4 = named(new QWidget(centralWidget()), "Picture4");
    // Every button sits 30 twips from the top of Picture4 and is 360 twips high; only its left
    // edge and width differ.
    auto button = [this](const QString& caption, const char* name, double left, double width) {
        auto* b = named(new QPushButton(caption, Picture4), name);
        b->setGeometry(twipsToPx(left, this), twipsToPx(30, this), twipsToPx(width, this),
                       twipsToPx(360, this));
        return b;
    };
    Command1 = button(QStringLiteral("Offline"), "Command1", 0, 780);
    Command11 = button(QStringLiteral("Refresh"), "Command11", 810, 780);
    // Both arrows share the object name "Command10" and are told apart by their "index" property,
    // 0 for back and 1 for forward, which is also the value passed to Command10_Click.
    Command10[0] = button(QStringLiteral("<"), "Command10", 1620, 330);
    Command10[1] = button(QStringLiteral(">"), "Command10", 1980, 330);
    Command9 = button(QStringLiteral("Go"), "Command9", 2340, 420);
    Command2 = button(QStringLiteral("Close"), "Command2", 2790, 540);
    Command8 = button(QStringLiteral("Text"), "Command8", 3360, 510);
    Command10[0]->setProperty("index", 0);
    Command10[1]->setProperty("index", 1);
    // Back and forward wait until the page reports it has somewhere to go.
    Command10[0]->setEnabled(false);
    Command10[1]->setEnabled(false);
    Text2 = named(new QLineEdit(Picture4), "Text2");
    // Return in the address field acts like clicking Go.
    connect(Text2, &QLineEdit::returnPressed, Command9, &QPushButton::click);
    WebBrowser1 = named(new QWidget(Picture4), "WebBrowser1");
    connect(Command1, &QPushButton::clicked, this, &Form11::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Form11::Command2_Click);
    connect(Command8, &QPushButton::clicked, this, &Form11::Command8_Click);
    connect(Command9, &QPushButton::clicked, this, &Form11::Command9_Click);
    connect(Command10[0], &QPushButton::clicked, this, [this] { Command10_Click(0); });
    connect(Command10[1], &QPushButton::clicked, this, [this] { Command10_Click(1); });
    connect(Command11, &QPushButton::clicked, this, &Form11::Command11_Click);
}

void Form11::buildCoverAndPasswordPanel() {
    Picture2 = named(new QWidget(centralWidget()), "Picture2");
    Picture2->setAutoFillBackground(true);
    Image4 = named(new QLabel(Picture2), "Image4");
    // A default FormDesign supplies the designer's sizes in twips.
    const FormDesign design;
    Image4->resize(twipsToPx(design.coverPictureWidth, this),
                   twipsToPx(design.coverPictureHeight, this));
    // The cover picture is drawn at the label's pixel size, so it matches the screen's scaling
    // without being stretched.
    Image4->setPixmap(coverPicture(Image4->size()));
    Image4->installEventFilter(this);

    Picture1 = new PasswordPanel(centralWidget());
    connect(Picture1->Command3(), &QPushButton::clicked, this, &Form11::Command3_Click);
    connect(Picture1->Command4(), &QPushButton::clicked, this, &Form11::Command4_Click);
    connect(Picture1->Command5(), &QPushButton::clicked, this, &Form11::Command5_Click);
    // Return in the password field does what the Enter button does.
    connect(Picture1->Text4(), &QLineEdit::returnPressed, this, &Form11::Command3_Click);
    connect(Picture1, &PasswordPanel::enterRightPressed, this, &Form11::Command3_RightPress);
    connect(Picture1, &PasswordPanel::hintDoubleClicked, this, &Form11::Image1_DblClick);
    connect(Picture1->Check3(), &QCheckBox::clicked, this, &Form11::Check3_Click);
    Picture1->Check3()->installEventFilter(this);
}

void Form11::buildBottomRow() {
    QWidget* canvas = centralWidget();
    const FormDesign design;
    // Each box starts at top 0 and is moved down by the layout; its click goes to
    // bottomCheckClicked together with the box itself, so one handler serves all five.
    auto box = [&](const QString& caption, const char* name, BoxPlace at) {
        auto* b = named(new QCheckBox(caption, canvas), name);
        // The designer's place; a large interface font makes the caption smaller instead of
        // the box wider (fitCaptions), so neighbours never overlap.
        b->setGeometry(twipsToPx(at.left, this), 0, twipsToPx(at.width, this),
                       twipsToPx(design.bottomRowHeight, this));
        b->installEventFilter(this);
        connect(b, &QCheckBox::clicked, this, [this, b](bool on) { bottomCheckClicked(b, on); });
        return b;
    };
    Check2 = box(QStringLiteral("On Top"), "Check2", kCheck2);
    Check1 = box(QStringLiteral("Click"), "Check1", kCheck1);
    Check4 = box(QStringLiteral("Local"), "Check4", kCheck4);
    // Check6 and Check5 take the places of Check1 and Check4 and start hidden.
    Check6 = box(QStringLiteral("Msgs"), "Check6", kCheck1);
    Check5 = box(QStringLiteral("Pops"), "Check5", kCheck4);
    Check6->hide();
    Check5->hide();
    Picture9 = named(new QLabel(canvas), "Picture9");
    Picture9->resize(twipsToPx(kMarkerWidth, this), twipsToPx(kMarkerHeight, this));
    setColour(Picture9, QPalette::Window, QColor(0xc8, 0x9b, 0x3c));
    Picture9->hide();
}

void Form11::buildMenus() {
    mainMenu_ = named(new QMenu(this), "mnu2");
    // Item names come from Latin-1 literals and are what findChild looks for later, as with
    // "mnu2LvView" in Form_Load.
    auto item = [this](const QString& caption, const char* name, bool enabled) {
        QAction* a = mainMenu_->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        a->setEnabled(enabled);
        return a;
    };
    // Items of later work are present and disabled.
    connect(item(QStringLiteral("&Enter Items Window"), "mnu2EnterItems", true),
            &QAction::triggered, this, &Form11::mnu2EnterItems_Click);
    connect(item(QStringLiteral("&Glyphpad (on screen keyboard)"), "mnu2VirtualKeys", true),
            &QAction::triggered, this, &Form11::mnu2VirtualKeys_Click);
    connect(item(QStringLiteral("&Option Settings Window"), "mnu2ApSettings", true),
            &QAction::triggered, this, [this] { openOptions(false); });
    mainMenu_->addSeparator();
    QAction* view = item(QStringLiteral("View - &Detailed List"), "mnu2LvView", true);
    view->setCheckable(true);
    connect(view, &QAction::triggered, this, &Form11::mnu2LvView_Click);
    connect(item(QStringLiteral("&Text Fonts"), "mnu2Font", true), &QAction::triggered, this,
            &Form11::mnu2Font_Click);
    mainMenu_->addSeparator();
    connect(item(QStringLiteral("&Back-Up Your Links Files"), "mnu2BUfiles", true),
            &QAction::triggered, this, &Form11::mnu2BUfiles_Click);
    connect(item(QStringLiteral("&Restore w/ Back-Up Files"), "mnu2BURestore", true),
            &QAction::triggered, this, &Form11::mnu2BURestore_Click);
    // Kept in a member and hidden until a restore has happened, unlike the other items, which are
    // reached only through their signals.
    mnu2BUundo = item(QStringLiteral("&Undo Previous Restore"), "mnu2BUundo", true);
    mnu2BUundo->setVisible(false);
    connect(mnu2BUundo, &QAction::triggered, this, &Form11::mnu2BUundo_Click);
    connect(item(QStringLiteral("Import\u2026"), "mnu2Import", true), &QAction::triggered, this,
            &Form11::mnu2Import_Click);
    connect(item(QStringLiteral("Export\u2026"), "mnu2Export", true), &QAction::triggered, this,
            &Form11::mnu2Export_Click);
    mainMenu_->addSeparator();
    connect(item(QStringLiteral("Upgrades && &Security Alerts"), "mnu2SecuUpdates", true),
            &QAction::triggered, this, &Form11::mnu2SecuUpdates_Click);
    connect(item(QStringLiteral("&About"), "mnu2About", true), &QAction::triggered, this,
            [this] { openOptions(true); });
    connect(item(QStringLiteral("&Help"), "mnu2Help", true), &QAction::triggered, this,
            &Form11::mnu2Help_Click);

    textSizeMenu_ = named(new QMenu(this), "mnu3");
    // The action group makes the five checkable sizes exclusive, so checking one unchecks the
    // rest.
    auto* sizes = new QActionGroup(textSizeMenu_);
    const std::pair<const char*, const char*> levels[] = {{"Larg&est", "mnu3Largest"},
                                                          {"&Larger", "mnu3Larger"},
                                                          {"&Medium", "mnu3Medium"},
                                                          {"&Smaller", "mnu3Smaller"},
                                                          {"Sm&allest", "mnu3Smallest"}};
    // Counts down as the items are added: Largest gets 4, Larger 3, Medium 2, Smaller 1 and
    // Smallest 0.
    int zoom = 4;
    for (const auto& [caption, name] : levels) {
        QAction* a = textSizeMenu_->addAction(QString::fromLatin1(caption));
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(true);
        a->setData(zoom--); // the browser's text zoom level
        sizes->addAction(a);
    }
}

void Form11::Form_Load() {
    Settings& s = state_.settings;

    // The caption names the last run when it lies less than ten years back.
    const QDateTime now = QDateTime::currentDateTime();
    // LastRun is stored as an OLE date. A run three years ago appears in the caption; one twelve
    // years ago, or an invalid value, leaves just the name. The value is then replaced with now
    // for the next start.
    const QDateTime lastRun = fromOleDate(s.LastRun);
    QString caption = QStringLiteral("Vellumark QX");
    if (lastRun.isValid() && lastRun > now.addYears(-10))
        caption += QStringLiteral(" - last run: ") + regionalDateTime(lastRun);
    setWindowTitle(caption);
    s.LastRun = toOleDate(now);

    // The negated test also catches NaN, which fails every comparison, and isfinite catches
    // infinity; so 0, 100, NaN or infinity all fall back to the default width.
    if (!(s.LeftPaneWidth >= 240) || !std::isfinite(s.LeftPaneWidth))
        s.LeftPaneWidth = float(kDefaultLeftPaneWidth); // never stored: the designer split
    leftPaneWidth_ = s.LeftPaneWidth;
    ListView1->setListMode(s.ListMode);
    // A store that never stored its column widths keeps the designer's.
    if (std::all_of(s.columnWidths.begin(), s.columnWidths.end(), [](float w) { return w > 0; }))
        ListView1->applyColumnWidthsTwips(s.columnWidths);
    // Whenever the list switches mode, the menu's check mark follows it (mode 0 is the detailed
    // list) and the window is laid out again.
    connect(ListView1, &LogonListView::listModeChanged, this, [this](qint16 mode) {
        mainMenu_->findChild<QAction*>(QStringLiteral("mnu2LvView"))->setChecked(mode == 0);
        Form_Resize();
    });
    mainMenu_->findChild<QAction*>(QStringLiteral("mnu2LvView"))
        ->setChecked(ListView1->listMode() == 0);

    // The settings keep these flags as numbers; any nonzero value counts as on.
    Check2->setChecked(s.OnTop != 0);
    Check1->setChecked(s.SingleClick != 0);
    Check4->setChecked(s.LocalBrowser != 0);
    Check6->setChecked(s.AllowBrowserMsgs != 0);
    Check5->setChecked(s.AllowPopups != 0);
    Picture1->Check3()->setChecked(s.CompanionWithMain != 0);
    Label2->hide(); // it names the browser of a capture while one runs
    Picture1->setMasked(true, s.fontName, s.fontSize, s.fontBold != 0);
    setTips();
    showConnectionState();

    setMinimumSize(twipsToPx(kMinOuterWidth, this), twipsToPx(kMinOuterHeight, this));
    restoreWindowRect();

    // Locked: the cover hides everything behind the password panel.
    Picture2->show();
    Picture1->show();
    Form_Resize();
    Timer3->start();
}

void Form11::restoreWindowRect() {
    Settings& s = state_.settings;
    const auto& w = s.window;
    // A first start (StartState 0), or a stored width or height that is not positive or is NaN,
    // gives the default size at the default place; StartState then becomes 1.
    if (s.StartState == 0 || !(w[2] > 0) || !(w[3] > 0)) {
        resize(twipsToPx(kDefaultWindowWidth, this), twipsToPx(kDefaultWindowHeight, this));
        if (s.StartState == 0)
            s.StartState = 1;
    } else {
        move(twipsToPx(w[0], this), twipsToPx(w[1], this));
        resize(twipsToPx(w[2], this), twipsToPx(w[3], this));
        fixFrameOnActivate_ = true; // the stored size counts the frame in
    }
    // Records the place just set as the normal rectangle, so a close before any move or resize
    // still saves it.
    normalRect_ = {float(pxToTwips(x(), this)), float(pxToTwips(y(), this)),
                   float(pxToTwips(width(), this)), float(pxToTwips(height(), this))};
}

void Form11::rememberNormalRect() {
    // A minimized, maximized or full-screen window does not overwrite the rectangle, so the saved
    // one stays the normal one.
    if (windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    // frameGeometry includes the title bar and border, matching how the stored size is read back.
    const QRect outer = frameGeometry();
    normalRect_ = {float(pxToTwips(outer.x(), this)), float(pxToTwips(outer.y(), this)),
                   float(pxToTwips(outer.width(), this)), float(pxToTwips(outer.height(), this))};
}

// The checks run in this order and each refusal ignores the event, so the window stays open and
// Form_Unload is not reached.
void Form11::closeEvent(QCloseEvent* event) {
    // In tray mode the title bar's close only hides the window.
    if (closeHidesWindow(event)) {
        event->ignore();
        lockWindow();
        hide();
        return;
    }
    // A re-encryption in progress finishes first; the window closes after it.
    if (storeWorkRefusesClose()) {
        event->ignore();
        return;
    }
    // A logon that waits ends silently first; Timer2 then closes the window.
    if (!nav_->mayCloseMainWindow()) {
        event->ignore();
        return;
    }
    Form_Unload();
    event->accept();
    // The quit is queued on the application, so it runs only after this close event has finished.
    if (quitAfterUnload_)
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

void Form11::clearRevealedPassword() {
    // Either member may be null, and each is only touched when set.
    if (revealTimer_)
        revealTimer_->stop();
    if (StatusBar1)
        StatusBar1->clearSecret(2);
}

void Form11::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // The base handler runs first; a minimized window then drops a revealed password from its
    // status bar.
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        clearRevealedPassword();
}

void Form11::hideEvent(QHideEvent* event) {
    clearRevealedPassword(); // to the tray, or closing
    QMainWindow::hideEvent(event);
}

void Form11::Form_Unload() {
    // The flag makes every later call return at once, so the settings are saved and the helpers
    // closed only once.
    if (unloaded_)
        return;
    unloaded_ = true;
    // The one-second timer stops before anything is torn down, so its handler cannot run on closed
    // parts.
    Timer3->stop();
    stopStrongUnlock();
    if (enterEdit_)
        enterEdit_->close();
    clearRevealedPassword();
    if (findBar_)
        findBar_->closeBar();
    removeTrayIcon();
    if (browser_)
        browser_->closePopups();
    Settings& s = state_.settings;
    // The rectangle is refreshed before it is copied into the settings, so the last position and
    // size are the ones saved.
    rememberNormalRect();
    s.window = normalRect_;
    // Column widths are taken only in the detailed mode (0) and when not minimized; otherwise the
    // stored widths are kept.
    if (ListView1->listMode() == 0 && !isMinimized())
        s.columnWidths = ListView1->columnWidthsTwips();
    s.ListMode = ListView1->listMode();
    s.LeftPaneWidth = float(leftPaneWidth_);
    s.MsgFlags = state_.messages.MsgFlags;
    discardUndoSetAtClose();
    // A failure to write the program's own settings only goes to the log, while a failure to write
    // the main settings file is shown to the user below.
    if (const Status own = own_.writeFile(ownSettingsPath(state_.paths.appDataDir)); !own)
        qWarning("The program's own settings could not be saved: %s", qPrintable(own.error()));
    closeMainKeyboard();
    if (relay_)
        relay_->close();
    state_.crypt.forgetStrongStore(); // the store key does not outlive the window
    // The settings file is replaced in one step, so a failed write keeps the previous one;
    // the user is told rather than finding old settings at the next start.
    if (const Status written = s.writeFile(state_.paths.settingsFile); !written)
        state_.messages.ShowMsgWind(
            MsgStyle::Okay,
            msgLines({QString(), QString(), QString(),
                      QStringLiteral("   Error, Unable To Save Your Settings"), written.error(),
                      QStringLiteral("(SavSetts).")}),
            0);
}

void Form11::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    Form_Resize();
}

void Form11::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    rememberNormalRect();
}

void Form11::keyPressEvent(QKeyEvent* event) {
    // Escape reaching the window itself closes it, and with it the program.
    if (event->key() == Qt::Key_Escape) {
        if (findBar_ && findBar_->isVisible()) {
            findBar_->closeBar(); // an open find bar takes the first Escape
            return;
        }
        close();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

bool Form11::event(QEvent* event) {
    // Form_Activate runs before the base class handles the activation, and the event is still
    // passed on.
    if (event->type() == QEvent::WindowActivate)
        Form_Activate();
    return QMainWindow::event(event);
}

} // namespace vqx
