/*
 * Checks the main window's layout arithmetic in twips. layoutForm turns the inner and outer sizes,
 * the left pane's width and a few modes into control rectangles, captions, a minimum-size snap and
 * status bar widths. limitSplitterDelta clamps a splitter drag. releaseSplitter applies a released
 * drag, and the new leftPaneWidth fed back into layoutForm reproduces the same tree and list.
 */
#include "app/FormLayout.h"

#include <gtest/gtest.h>

using namespace vqx;

namespace {

LayoutInput input(double innerW, double innerH, double leftPane = 2730) {
    LayoutInput in;
    in.innerWidth = innerW;
    in.innerHeight = innerH;
    // A frame of 8 twips a side and a 300-twip title bar, as a window manager adds.
    in.outerWidth = innerW + 120;
    in.outerHeight = innerH + 420;
    in.leftPaneWidth = leftPane;
    in.statusPanel2Width = 1000;
    return in;
}

} // namespace

TEST(FormLayout, MinimumSizeSnapsOnlyBelowTheMinimum) {
    struct Case {
        double outerW, outerH;
        bool snap;
        double w, h;
    };
    // The minimum is 5160 by 3900. Each dimension below it is raised on its own, so 9000 by 3000
    // snaps to 9000 by 3900, and a size exactly at the minimum does not snap.
    const Case cases[] = {
        {5160, 3900, false, 0, 0},      {5159, 3900, true, 5160, 3900},
        {5160, 3899, true, 5160, 3900}, {2000, 1000, true, 5160, 3900},
        {9000, 3000, true, 9000, 3900},
    };
    for (const Case& c : cases) {
        LayoutInput in = input(c.outerW - 120, c.outerH - 420);
        in.outerWidth = c.outerW;
        in.outerHeight = c.outerH;
        const LayoutOutput out = layoutForm(in);
        EXPECT_EQ(out.snap, c.snap) << c.outerW << "x" << c.outerH;
        if (c.snap) {
            EXPECT_EQ(out.snapOuterWidth, c.w);
            EXPECT_EQ(out.snapOuterHeight, c.h);
        }
    }
}

TEST(FormLayout, SplitKeepsTheListAtLeast2400) {
    struct Case {
        double innerW, leftPane, expectLeftPane;
    };
    // The list runs from leftPane - 60 to innerW - 60, so its width is innerW - leftPane. With
    // 5040 and a 4500 pane that would be 540, so the pane drops to 5040 - 2400 = 2640.
    const Case cases[] = {
        {9330, 2730, 2730}, // fits: unchanged
        {6000, 3600, 3600}, // exactly 2400 left for the list
        {6000, 4000, 3600}, // reduced
        {5040, 4500, 2640},
    };
    for (const Case& c : cases) {
        const LayoutOutput out = layoutForm(input(c.innerW, 6660, c.leftPane));
        EXPECT_EQ(out.leftPaneWidth, c.expectLeftPane) << c.innerW << " " << c.leftPane;
        EXPECT_GE(out.list.width, kMinListWidth);
        EXPECT_EQ(out.list.left, out.leftPaneWidth - 60);
        EXPECT_EQ(out.list.right(), c.innerW - 60); // 60 from the window's edge
        EXPECT_EQ(out.tree.width, out.leftPaneWidth - 180);
        EXPECT_EQ(out.tree.height, out.list.height);
        EXPECT_EQ(out.list.height, 6660 - 1395);
    }
}

TEST(FormLayout, TopBarSharesTheSpareWidth) {
    const LayoutOutput out = layoutForm(input(9330, 6660));
    // The width beyond 2865 is shared: of 6465 here, a third goes to the menu button and two
    // thirds to the add button, with gaps of 240 and 225 around the cover toggle.
    EXPECT_DOUBLE_EQ(out.menuButton.width, (9330 - 2865) * 0.333);
    EXPECT_DOUBLE_EQ(out.coverToggle.left, out.menuButton.right() + 240);
    EXPECT_DOUBLE_EQ(out.addButton.left, out.coverToggle.right() + 225);
    EXPECT_DOUBLE_EQ(out.addButton.width, (9330 - 2865) * 0.666);
    EXPECT_DOUBLE_EQ(out.localLabel.left, out.addButton.left);
    EXPECT_LE(out.addButton.right(), 9330); // stays inside the window
    EXPECT_EQ(out.banner.width, 9330);
}

TEST(FormLayout, CaptionsSwitchAtOuterWidth6300) {
    struct Case {
        double outerW;
        const char* menu;
        const char* add;
    };
    const Case cases[] = {
        {5160, "Menu", "Add"},
        {6299, "Menu", "Add"},
        {6300, "== Menu ==", "== Add  New  Logon  Page =="},
        {12000, "== Menu ==", "== Add  New  Logon  Page =="},
    };
    for (const Case& c : cases) {
        LayoutInput in = input(c.outerW - 120, 6000);
        const LayoutOutput out = layoutForm(in);
        EXPECT_EQ(out.menuCaption, QString::fromLatin1(c.menu)) << c.outerW;
        EXPECT_EQ(out.addCaption, QString::fromLatin1(c.add)) << c.outerW;
    }
}

TEST(FormLayout, SplitterStripFollowsTheListMode) {
    LayoutInput in = input(9330, 6660);
    in.detailed = true;
    LayoutOutput out = layoutForm(in);
    // The strip is 60 wide, just left of the list. In detailed mode it starts 285 below the list's
    // top and ends 60 above its bottom; otherwise it is inset 15 at both ends.
    EXPECT_EQ(out.splitter,
              (TwipRect{out.list.left - 60, out.list.top + 285, 60, out.list.height - 345}));
    in.detailed = false;
    out = layoutForm(in);
    EXPECT_EQ(out.splitter,
              (TwipRect{out.list.left - 60, out.list.top + 15, 60, out.list.height - 30}));
}

TEST(FormLayout, CoverAndPasswordPanelAreCentred) {
    LayoutInput in = input(9330, 6660);
    in.unlocked = false;
    LayoutOutput out = layoutForm(in);
    // Locked: the cover hides everything.
    EXPECT_EQ(out.coverPanel, (TwipRect{0, 0, 9330, 6660}));
    EXPECT_EQ(out.coverPicture, (TwipRect{(9330 - 2400) / 2.0, (6660 - 1800) / 2.0, 2400, 1800}));
    EXPECT_EQ(out.passwordPanel, (TwipRect{(9330 - 4500) / 2.0, (6660 - 2400) / 2.0, 4500, 2400}));

    // Unlocked: only the list area.
    in.unlocked = true;
    out = layoutForm(in);
    EXPECT_EQ(out.coverPanel, (TwipRect{60, in.design.listTop, 9330 - 120, 6660 - 1395}));
    // When unlocked, the picture's position is relative to the cover panel, so it is centred on
    // the panel's size rather than the window's.
    EXPECT_EQ(out.coverPicture.left, (out.coverPanel.width - 2400) / 2);
    EXPECT_EQ(out.coverPicture.top, (out.coverPanel.height - 1800) / 2);
    EXPECT_EQ(coverPanelRect(9330, 6660, true, in.design), out.coverPanel);
}

TEST(FormLayout, BrowserPanelIsOutOfSightInTheListView) {
    LayoutInput in = input(9330, 6660);
    in.listShown = true;
    LayoutOutput out = layoutForm(in);
    // The panel is placed 1500 past the inner width, which puts it outside the window.
    EXPECT_EQ(out.browserPanel.left, 9330 + 1500);
    EXPECT_GT(out.browserPanel.left, in.innerWidth);
    in.listShown = false;
    out = layoutForm(in);
    EXPECT_EQ(out.browserPanel, (TwipRect{60, in.design.browserTop, 9330 - 120, 6660 - 1395}));
    EXPECT_EQ(out.browser,
              (TwipRect{0, 420, out.browserPanel.width, out.browserPanel.height - 420}));
    EXPECT_EQ(out.addressBox.left, 3900);
    EXPECT_EQ(out.addressBox.width, out.browserPanel.width - 3900);
}

TEST(FormLayout, StatusBarTextPanelAndBottomRow) {
    struct Case {
        double innerW, expectPanel2;
    };
    // Panels 1 and 3 take 4695; panel 2 follows the width once more than 120 is spare.
    const Case cases[] = {{4815, 1000}, {4816, 1}, {9330, 9330 - 4815}};
    // At 4815 the spare width is exactly 120, so panel 2 keeps the input's 1000. At 4816 it
    // becomes innerW - 4815, which is 1. The progress bar's left is 2640 plus panel 2 plus 120.
    for (const Case& c : cases) {
        const LayoutOutput out = layoutForm(input(c.innerW, 6660));
        EXPECT_EQ(out.statusPanel2Width, c.expectPanel2) << c.innerW;
        EXPECT_EQ(out.progressBar.left, 2640 + c.expectPanel2 + 120);
        EXPECT_EQ(out.progressBar.top, 6660 - 285);
        EXPECT_EQ(out.bottomRowTop, 6660 - 285);
        EXPECT_EQ(out.focusMarkerTop, 6660 - 270);
    }
}

TEST(FormLayout, SplitterDragLimitsInOrder) {
    struct Case {
        double d, tree, list, expect;
        const char* why;
    };
    // Limits apply in order: d ≤ list - 2400, then d ≥ 60 - tree, then d ≤ 4500 - tree. For a tree
    // of 30 and a list of 2000, the first gives -400, the second raises it to 30, and the third
    // (4470) does not bite.
    const Case cases[] = {
        {100, 2550, 6600, 100, "free move"},
        {-5000, 2550, 6600, -2490, "far left: the tree keeps 60"},
        {5000, 2550, 3000, 600, "far right: the list keeps 2400"},
        {5000, 2550, 8000, 1950, "far right: the tree stops at 4500"},
        {-50, 100, 6600, -40, "tree close to its minimum"},
        // The tree's rule comes first: it wins over the list's, then the maximum applies.
        {10, 30, 2000, 30, "tree below its minimum grows back to 60 despite a short list"},
        {0, 4600, 6600, -100, "an over-wide tree shrinks to 4500"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(limitSplitterDelta(c.d, c.tree, c.list), c.expect) << c.why;
}

TEST(FormLayout, SplitterReleaseMovesTheSplit) {
    // From a tree of 2550, list left 2670 and list width 6600, a 300 drag gives a list width of
    // 9330 - 60 - 2970 = 6300. The pane becomes 2970 + 60 and the strip 2970 - 60.
    const SplitterRelease r = releaseSplitter(300, {2550, 2670, 6600}, 9330);
    EXPECT_EQ(r.treeWidth, 2850);
    EXPECT_EQ(r.listLeft, 2970);
    EXPECT_EQ(r.listWidth, 6300);
    EXPECT_EQ(r.leftPaneWidth, 3030);
    EXPECT_EQ(r.stripLeft, 2910);

    // The release is limited like the drag, and the next layout keeps the result.
    const SplitterRelease far = releaseSplitter(9000, {2550, 2670, 6600}, 9330);
    // The drag of 9000 is clamped to 4500 - 2550 = 1950. The 4680 pane fed back into layoutForm
    // yields the same list and tree.
    EXPECT_EQ(far.treeWidth, 4500);
    const LayoutOutput out = layoutForm(input(9330, 6660, far.leftPaneWidth));
    EXPECT_EQ(out.list.left, far.listLeft);
    EXPECT_EQ(out.list.width, far.listWidth);
    EXPECT_EQ(out.tree.width, far.treeWidth);
}
