#include "app/FormLayout.h"

namespace vqx {

namespace {
// Rows measured from the window's bottom edge: the list ends 285 above it (the status bar's
// height), its top sits 1110 below the window's top.
constexpr double kBelowTop = 1395;
constexpr double kStatusBarHeight = 285;
constexpr double kStripWidth = 60;
constexpr double kMargin = 60;
} // namespace

TwipRect centred(double outerWidth, double outerHeight, double width, double height) {
    return {(outerWidth - width) / 2, (outerHeight - height) / 2, width, height};
}

TwipRect coverPanelRect(double innerWidth, double innerHeight, bool unlocked,
                        const FormDesign& design) {
    if (unlocked)
        return {kMargin, design.listTop, innerWidth - 2 * kMargin, innerHeight - kBelowTop};
    return {0, 0, innerWidth, innerHeight};
}

TwipRect splitterRect(const TwipRect& list, bool detailed) {
    // In the detailed view the strip starts below the column headers.
    if (detailed)
        return {list.left - kStripWidth, list.top + 285, kStripWidth, list.height - 345};
    return {list.left - kStripWidth, list.top + 15, kStripWidth, list.height - 30};
}

LayoutOutput layoutForm(const LayoutInput& in) {
    const FormDesign& d = in.design;
    const double w = in.innerWidth;
    const double h = in.innerHeight;
    LayoutOutput out;

    // 1. Minimum size.
    if (in.outerWidth < kMinOuterWidth || in.outerHeight < kMinOuterHeight) {
        out.snap = true;
        out.snapOuterWidth = in.outerWidth < kMinOuterWidth ? kMinOuterWidth : in.outerWidth;
        out.snapOuterHeight = in.outerHeight < kMinOuterHeight ? kMinOuterHeight : in.outerHeight;
    }

    // 2. Banner.
    out.banner = {0, 0, w, d.bannerHeight};

    // 3. Top bar: a third of the spare width for the menu button, two thirds for the add button.
    out.menuButton = {d.menuLeft, d.topBarTop, (w - 2865) * 0.333, d.topBarHeight};
    out.coverToggle = {out.menuButton.right() + 240, d.topBarTop, d.coverToggleWidth,
                       d.topBarHeight};
    out.addButton = {out.coverToggle.right() + 225, d.topBarTop, (w - 2865) * 0.666,
                     d.topBarHeight};
    out.localLabel = {out.addButton.left, d.labelTop, d.localLabelWidth, d.labelHeight};

    // 4. The list is never narrower than 2400.
    out.leftPaneWidth = in.leftPaneWidth;
    if (w - out.leftPaneWidth < kMinListWidth)
        out.leftPaneWidth = w - kMinListWidth;

    // 5, 6. List on the right (60 from the edge), tree on the left.
    out.list = {out.leftPaneWidth - 60, d.listTop, w - out.leftPaneWidth, h - kBelowTop};
    out.tree = {d.treeLeft, d.treeTop, out.leftPaneWidth - 180, out.list.height};

    // 7. Splitter strip and drag bar.
    out.splitter = splitterRect(out.list, in.detailed);

    // 8. Browser panel: in the list view it sits beyond the right edge, out of sight.
    const double panelLeft = in.listShown ? w + 1500 : kMargin;
    out.browserPanel = {panelLeft, d.browserTop, w - 2 * kMargin, h - kBelowTop};
    out.browser = {0, d.toolbarHeight, out.browserPanel.width,
                   out.browserPanel.height - d.toolbarHeight};
    out.addressBox = {d.addressLeft, d.addressTop, out.browserPanel.width - d.addressLeft,
                      d.addressHeight};

    // 9. Cover panel and its picture.
    out.coverPanel = coverPanelRect(w, h, in.unlocked, d);
    out.coverPicture = centred(out.coverPanel.width, out.coverPanel.height, d.coverPictureWidth,
                               d.coverPictureHeight);

    // 10. Status bar: the text panel takes what the check-box and clock panels leave.
    out.statusPanel2Width = in.statusPanel2Width;
    if (w - (d.statusPanel1Width + d.statusPanel3Width) > 120)
        out.statusPanel2Width = w - (d.statusPanel1Width + d.statusPanel3Width) - 120;
    out.progressBar = {d.statusPanel1Width + out.statusPanel2Width + 120, h - kStatusBarHeight,
                       d.progressWidth, d.progressHeight};

    // 11. Bottom row of check boxes and their focus marker.
    out.bottomRowTop = h - kStatusBarHeight;
    out.focusMarkerTop = out.bottomRowTop + 15;

    // 12. Password panel, centred.
    out.passwordPanel = centred(w, h, d.passwordPanelWidth, d.passwordPanelHeight);

    // 13. Captions by outer width.
    if (in.outerWidth < kShortCaptionBelow) {
        out.menuCaption = QStringLiteral("Menu");
        out.addCaption = QStringLiteral("Add");
    } else {
        out.menuCaption = QStringLiteral("== Menu ==");
        out.addCaption = QStringLiteral("== Add  New  Logon  Page ==");
    }
    return out;
}

double limitSplitterDelta(double d, double treeWidth, double listWidth) {
    if (treeWidth - kMinTreeWidth < -d)
        d = -(treeWidth - kMinTreeWidth);
    else if (listWidth - kMinListWidth < d)
        d = listWidth - kMinListWidth;
    if (treeWidth + d > kMaxTreeWidth)
        d = kMaxTreeWidth - treeWidth;
    return d;
}

SplitterRelease releaseSplitter(double d, const SplitterState& atPress, double innerWidth) {
    d = limitSplitterDelta(d, atPress.treeWidth, atPress.listWidth);
    SplitterRelease r;
    r.treeWidth = atPress.treeWidth + d;
    r.listLeft = atPress.listLeft + d;
    r.listWidth = atPress.listWidth - d;
    r.leftPaneWidth = innerWidth - r.listWidth;
    r.stripLeft = r.listLeft - kStripWidth;
    return r;
}

} // namespace vqx
