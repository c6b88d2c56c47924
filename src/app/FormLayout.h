#pragma once

#include <QString>

namespace vqx {

// The main window's geometry, in twips (1/1440 inch). Everything here is arithmetic: the window
// turns twips into pixels and moves its controls.

struct TwipRect {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    double right() const { return left + width; }
    double bottom() const { return top + height; }
    bool operator==(const TwipRect&) const = default;
};

// Designer positions and sizes that the resize rules leave alone.
struct FormDesign {
    double bannerHeight = 600;
    double topBarTop = 660;
    double topBarHeight = 390;
    double menuLeft = 60;
    double coverToggleWidth = 2280; // Image3
    double labelTop = 375;          // "Local Browser" and the view label, on the banner
    double labelHeight = 210;
    double localLabelWidth = 1500;
    double treeLeft = 60;
    double treeTop = 1110;
    double listTop = 1110;
    double browserTop = 1110;
    double toolbarHeight = 420; // the browser panel's button row
    double addressLeft = 3900;
    double addressTop = 30;
    double addressHeight = 360;
    double coverPictureWidth = 2400; // Image4
    double coverPictureHeight = 1800;
    double passwordPanelWidth = 4500; // Picture1
    double passwordPanelHeight = 2400;
    double statusPanel1Width = 2640; // the check-box panel
    double statusPanel3Width = 2055; // the clock panel (panel 1 + panel 3 = 4695)
    double progressWidth = 1800;
    double progressHeight = 255;
    double bottomRowHeight = 270;
};

constexpr double kMinOuterWidth = 5160;
constexpr double kMinOuterHeight = 3900;
constexpr double kMinListWidth = 2400;
constexpr double kMinTreeWidth = 60;
constexpr double kMaxTreeWidth = 4500;
constexpr double kShortCaptionBelow = 6300;
constexpr double kDefaultWindowWidth = 9450;
constexpr double kDefaultWindowHeight = 7080;
// The split of a store that never stored one (tree 2550 wide).
constexpr double kDefaultLeftPaneWidth = 2730;

struct LayoutInput {
    double innerWidth = 0;
    double innerHeight = 0;
    double outerWidth = 0;
    double outerHeight = 0;
    double leftPaneWidth = kDefaultLeftPaneWidth;
    bool detailed = true;  // list mode 0: report view with column headers
    bool listShown = true; // the list view, not the browser view
    bool unlocked = false;
    double statusPanel2Width = 0; // the text panel's width now
    FormDesign design;
};

struct LayoutOutput {
    // Step 1: the outer size the window must take when it is below the minimum.
    bool snap = false;
    double snapOuterWidth = 0;
    double snapOuterHeight = 0;

    double leftPaneWidth = 0; // possibly reduced so the list keeps 2400
    TwipRect banner;
    TwipRect menuButton;    // Command6
    TwipRect coverToggle;   // Image3
    TwipRect addButton;     // Command7
    TwipRect localLabel;    // Label2
    TwipRect list;          // ListView1
    TwipRect tree;          // TreeView1
    TwipRect splitter;      // Label5 and Picture5
    TwipRect browserPanel;  // Picture4
    TwipRect browser;       // WebBrowser1, inside the panel
    TwipRect addressBox;    // Text2, inside the panel
    TwipRect coverPanel;    // Picture2
    TwipRect coverPicture;  // Image4, inside the cover panel
    TwipRect passwordPanel; // Picture1
    double statusPanel2Width = 0;
    TwipRect progressBar; // ProgressBar1
    double bottomRowTop = 0;
    double focusMarkerTop = 0;
    QString menuCaption;
    QString addCaption;
};

// The resize rules, in order; nothing is computed for a minimised window (the caller skips it).
LayoutOutput layoutForm(const LayoutInput& in);

// The cover panel over the list area (unlocked) or over everything (locked), with its picture
// centred.
TwipRect coverPanelRect(double innerWidth, double innerHeight, bool unlocked,
                        const FormDesign& design);
TwipRect centred(double outerWidth, double outerHeight, double width, double height);

// The splitter strip's place for a list rectangle and list mode (below the column headers in
// the detailed view).
TwipRect splitterRect(const TwipRect& list, bool detailed);

// Splitter drag: the pointer moved d twips since the press. Limited in this order: the tree
// keeps 60, else the list keeps 2400; then the tree never exceeds 4500.
double limitSplitterDelta(double d, double treeWidth, double listWidth);

struct SplitterState {
    double treeWidth = 0;
    double listLeft = 0;
    double listWidth = 0;
};
struct SplitterRelease {
    double treeWidth = 0;
    double listLeft = 0;
    double listWidth = 0;
    double leftPaneWidth = 0;
    double stripLeft = 0;
};
// Where tree and list end up when the left button is released d twips from the press.
SplitterRelease releaseSplitter(double d, const SplitterState& atPress, double innerWidth);

} // namespace vqx
