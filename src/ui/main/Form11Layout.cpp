// The main window's placement of its regions, the splitter, the cover and the view switch.

#include "ui/main/Form11.h"

#include "app/AppState.h"
#include "base/Clock.h"
#include "browser/EmbeddedBrowser.h"
#include "platform/Twips.h"
#include "ui/main/FindBar.h"
#include "ui/main/Form11Pictures.h"
#include "ui/main/PasswordPanel.h"
#include "ui/main/StatusBar.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace vqx {

namespace {
constexpr double kStatusBarHeight = 285;
constexpr TwipRect kViewLabel{120, 375, 900, 210}; // Label1, on the banner
} // namespace

double Form11::innerWidth() const {
    return pxToTwips(width(), this);
}
double Form11::innerHeight() const {
    return pxToTwips(height(), this);
}

void Form11::place(QWidget* w, const TwipRect& r) const {
    // Rounding the edges (not the sizes) keeps neighbours flush.
    const int left = twipsToPx(r.left, this);
    const int top = twipsToPx(r.top, this);
    const int right = twipsToPx(r.right(), this);
    const int bottom = twipsToPx(r.bottom(), this);
    w->setGeometry(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

TwipRect Form11::rectOf(const QWidget* w) const {
    const QRect g = w->geometry();
    return {pxToTwips(g.x(), this), pxToTwips(g.y(), this), pxToTwips(g.width(), this),
            pxToTwips(g.height(), this)};
}

void Form11::Form_Resize() {
    if (isMinimized() || !Picture1)
        return;
    LayoutInput in;
    in.innerWidth = innerWidth();
    in.innerHeight = innerHeight();
    const QRect outer = frameGeometry();
    in.outerWidth = pxToTwips(outer.width(), this);
    in.outerHeight = pxToTwips(outer.height(), this);
    in.leftPaneWidth = leftPaneWidth_;
    in.detailed = ListView1->listMode() == 0;
    in.listShown = ListShown == 1;
    in.unlocked = state_.unlocked;
    in.statusPanel2Width = pxToTwips(StatusBar1->panelWidth(2), this);
    layout_ = layoutForm(in);
    if (layout_.snap) {
        // Too small: grow to the minimum; that resize lays the window out again.
        resize(width() + twipsToPx(layout_.snapOuterWidth - in.outerWidth, this),
               height() + twipsToPx(layout_.snapOuterHeight - in.outerHeight, this));
        return;
    }
    leftPaneWidth_ = layout_.leftPaneWidth;

    place(Image5, layout_.banner);
    place(Command6, layout_.menuButton);
    const QSize toggleBefore = Image3->size();
    place(Image3, layout_.coverToggle);
    if (Image3->size() != toggleBefore || Image3->pixmap().isNull())
        Image3->setPixmap(coverTogglePicture(Image3->size()));
    place(Command7, layout_.addButton);
    place(Label2, layout_.localLabel);
    place(Label1, kViewLabel);

    place(ListView1, layout_.list);
    place(TreeView1, layout_.tree);
    place(Label5, layout_.splitter);
    place(Picture5, layout_.splitter);

    place(Picture4, layout_.browserPanel);
    place(WebBrowser1, layout_.browser);
    place(Text2, layout_.addressBox);

    place(Picture2, layout_.coverPanel);
    place(Image4, layout_.coverPicture);

    place(StatusBar1, {0, in.innerHeight - kStatusBarHeight, in.innerWidth, kStatusBarHeight});
    StatusBar1->setPanelWidth(1, twipsToPx(in.design.statusPanel1Width, this));
    fitStatusBar(twipsToPx(layout_.statusPanel2Width, this),
                 twipsToPx(in.design.statusPanel3Width, this));
    place(ProgressBar1, layout_.progressBar);

    for (QCheckBox* box : {Check2, Check1, Check4, Check6, Check5})
        box->move(box->x(), twipsToPx(layout_.bottomRowTop, this));
    Picture9->move(Picture9->x(), twipsToPx(layout_.focusMarkerTop, this));

    place(Picture1, layout_.passwordPanel);

    Command6->setText(layout_.menuCaption);
    Command7->setText(layout_.addCaption);
    Command7->setVisible(true);
    if (findBar_ && findBar_->isVisible())
        placeFindBar();
    fitCaptions();
    rememberNormalRect();
}

void Form11::fitStatusBar(int panel2Px, int panel3Px) {
    // A large interface font: the bar's text gets the largest size whose line fits the bar,
    // and the clock panel grows (panel 2 gives way) until the widest clock text of its mode
    // fits.
    QFont f = centralWidget()->font();
    double points = f.pointSizeF();
    while (points > 5 && QFontMetrics(f).height() + 2 > StatusBar1->height()) {
        points -= 0.5;
        f.setPointSizeF(points);
    }
    if (StatusBar1->font() != f)
        StatusBar1->setFont(f);
    const Settings& s = state_.settings;
    const QDateTime widest(QDate(2026, 12, 28), QTime(20, 58, 58));
    const int need = std::max(StatusBar1->textWidth(clockText(0, s.ClockMode, widest)),
                              StatusBar1->textWidth(StatusBar1->panelText(3)));
    const int grow = std::max(0, need - panel3Px);
    StatusBar1->setPanelWidth(2, std::max(0, panel2Px - grow));
    StatusBar1->setPanelWidth(3, panel3Px + grow);
}

// The splitter: press on the strip, drag, release.
double Form11::splitterDelta(int x) const {
    return limitSplitterDelta(pxToTwips(x, this) - dragX0_, dragStart_.treeWidth,
                              dragStart_.listWidth);
}

void Form11::Label5_MouseDown(int x) {
    dragX0_ = pxToTwips(x, this);
    const TwipRect list = rectOf(ListView1);
    dragStart_ = {rectOf(TreeView1).width, list.left, list.width};
}

void Form11::Label5_MouseMove(int x) {
    if (dragX0_ < 0)
        return;
    const TwipRect strip = rectOf(Label5);
    place(Picture5, {dragStart_.listLeft + splitterDelta(x), strip.top, strip.width, strip.height});
    Picture5->show();
    Picture5->raise();
}

void Form11::Label5_MouseUp(int x) {
    if (dragX0_ < 0)
        return;
    const SplitterRelease r =
        releaseSplitter(pxToTwips(x, this) - dragX0_, dragStart_, innerWidth());
    leftPaneWidth_ = r.leftPaneWidth;
    Picture5->hide();
    dragX0_ = -1;
    Form_Resize(); // tree, list, strip and bar take their places from the new split
}

// The cover.
void Form11::placeCoverOverList() {
    const FormDesign design;
    const TwipRect panel = coverPanelRect(innerWidth(), innerHeight(), true, design);
    place(Picture2, panel);
    place(Image4,
          centred(panel.width, panel.height, design.coverPictureWidth, design.coverPictureHeight));
}

void Form11::Image3_Click() {
    // While locked the cover hides the whole window behind the password panel; it stays.
    if (!state_.unlocked)
        return;
    if (Picture2->isVisible()) {
        Picture2->hide();
        return;
    }
    // A strong store's key does not stay in memory under the cover: covering it locks.
    if (state_.crypt.strong()) {
        lockWindow();
        return;
    }
    clearRevealedPassword(); // covered means nothing secret stays in sight below it
    placeCoverOverList();
    Picture2->show();
    Picture2->raise();
}

void Form11::Image4_Click() {
    if (state_.unlocked)
        Picture2->hide();
}

// The view switch between the list and the internal browser.
void Form11::showListView(bool list) {
    if (!list)
        clearRevealedPassword(); // panel 2 is the browser's now
    ListShown = list ? 1 : 0;
    TreeView1->setVisible(list);
    ListView1->setVisible(list);
    Label1->setText(list ? QStringLiteral("browser") : QStringLiteral("list-view"));
    Check1->setVisible(list);
    Check4->setVisible(list);
    Check6->setVisible(!list);
    Check5->setVisible(!list);
    const TwipRect panel = rectOf(Picture4);
    place(Picture4, {list ? innerWidth() + 1500 : 60, panel.top, panel.width, panel.height});
}

void Form11::Label1_Click() {
    showListView(ListShown == 0);
}

void Form11::Command2_Click() {
    nav_->mnu1CancelAutoNav(); // a waiting logon is cancelled
    // The page ends with the view; a browser that never showed one has nothing to close.
    if (browser_ && browser_->created())
        browser_->loadBlankPage();
    showListView(true);
    Form_Resize();
    // The status text of the page goes half a second later.
    nav_->startDeferredAction(2);
}

} // namespace vqx
