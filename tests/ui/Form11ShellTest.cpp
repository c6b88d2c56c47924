/*
 * Drives the unlocked or locked main window through its shell: the status-bar clock, tooltips,
 * help and updates pages, the focus marker, text selection, caption fitting at large fonts,
 * tooltip contrast, the find bar, and where child windows open. Each test builds a
 * MainWindowFixture, sets `state.settings` before `open()` so the window reads them at start, then
 * acts through QTest or the window's handlers and checks both widgets and settings. Some tests
 * change the application-wide font, style or palette and restore them at the end, so later tests
 * in the same process see the defaults.
 */
#include "app/OpenInBrowser.h"
#include "base/Clock.h"
#include "platform/Twips.h"
#include "support/MainWindowFixture.h"
#include "ui/dialogs/Form4.h"
#include "ui/dialogs/FrmEnterEdit.h"
#include "ui/main/FindBar.h"
#include "ui/main/StatusBar.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QToolTip>
#include <QTreeWidget>

using namespace vqx;
using vqx::test::MainWindowFixture;

namespace {

// A clock whose time is set by hand, so the panel text is fixed and a tick can be moved forward by
// an exact second.
class FixedClock : public Clock {
public:
    QDateTime at;
    QDateTime now() const override { return at; }
};

// Panels are numbered from 1; the x is the summed width of the panels before `panel` plus 10 px.
// For panel 3 that is width(1) + width(2) + 10, at half the bar's height.
QPoint panelCentre(StatusBar* bar, int panel) {
    int left = 0;
    for (int i = 1; i < panel; ++i)
        left += bar->panelWidth(i);
    return {left + 10, bar->height() / 2};
}

TEST(Form11Shell, ClockModesOffStateAndTheStatusBarMouse) {
    MainWindowFixture w;
    w.state.settings.ClockMode = 2;
    Form11& form = w.open();
    FixedClock clock;
    clock.at = QDateTime(QDate(2026, 3, 7), QTime(9, 5, 3)); // local time
    form.setClock(&clock);
    auto* bar = w.child<StatusBar>("StatusBar1");

    // Calls the tick handler directly so the panel is refreshed at once from the fixed clock,
    // without waiting for the timer.
    form.Timer3_Timer();
    // Mode 2 gives month-day-year, two spaces, the time and " LOC".
    EXPECT_EQ(bar->panelText(3), QStringLiteral("3-7-2026  09:05:03 LOC"));
    // The right button anywhere on the bar: 2 -> 0 -> 1.
    QTest::mouseClick(bar, Qt::RightButton, {}, panelCentre(bar, 1));
    EXPECT_EQ(w.state.settings.ClockMode, 0);
    // `clockText` is the formatter the panel uses; comparing against it keeps the mode 0 and 1
    // checks independent of the local zone.
    EXPECT_EQ(bar->panelText(3), clockText(0, 0, clock.at));
    QTest::mouseClick(bar, Qt::RightButton, {}, panelCentre(bar, 3));
    EXPECT_EQ(w.state.settings.ClockMode, 1);
    EXPECT_TRUE(bar->panelText(3).endsWith(QStringLiteral(" UTC")));
    EXPECT_EQ(bar->panelText(3), clockText(0, 1, clock.at));

    // Double-click on the clock panel: off at once, and it stays empty at every tick.
    QTest::mouseDClick(bar, Qt::LeftButton, {}, panelCentre(bar, 3));
    EXPECT_EQ(w.state.settings.ClockOff, 1);
    EXPECT_TRUE(bar->panelText(3).isEmpty());
    // Moving time on by one second means any text written by the tick would show up; the panel
    // must stay empty while off.
    clock.at = clock.at.addSecs(1);
    form.Timer3_Timer();
    EXPECT_TRUE(bar->panelText(3).isEmpty());
    // Right-clicking still cycles the mode while off.
    QTest::mouseClick(bar, Qt::RightButton, {}, panelCentre(bar, 2));
    EXPECT_EQ(w.state.settings.ClockMode, 2);
    EXPECT_TRUE(bar->panelText(3).isEmpty());
    // Double-click elsewhere does nothing; on the clock it turns the clock on again.
    QTest::mouseDClick(bar, Qt::LeftButton, {}, panelCentre(bar, 2));
    EXPECT_EQ(w.state.settings.ClockOff, 1);
    QTest::mouseDClick(bar, Qt::LeftButton, {}, panelCentre(bar, 3));
    EXPECT_EQ(w.state.settings.ClockOff, 0);
    // Turning the clock on again shows the advanced time, 09:05:04, in mode 2, which was reached
    // by the right-click while off.
    EXPECT_EQ(bar->panelText(3), QStringLiteral("3-7-2026  09:05:04 LOC"));
}

TEST(Form11Shell, ToolTipsFollowTipsOff) {
    // With TipsOff 1 every listed widget has an empty tooltip; with 0 it has the fixed text.
    for (const qint16 off : {0, 1}) {
        MainWindowFixture w;
        w.state.settings.TipsOff = off;
        w.open();
        const std::pair<const char*, const char*> tips[] = {
            {"Command6", "Show Main Menu"},
            {"Check3", "Show Glyphpad, Onscreen Keyboard, At Open"},
            {"Label1", "Show/Hide Vellumark Browser Or List-view (w/o Closing Web Page)"},
            {"ProgressBar1", "Click To Hide Stalled Progress Bar"}};
        for (const auto& [name, text] : tips)
            EXPECT_EQ(w.child<QWidget>(name)->toolTip(),
                      off ? QString() : QString::fromLatin1(text))
                << name;
    }
}

TEST(Form11Shell, HelpAndReleasePageGoThroughTheOpener) {
    MainWindowFixture w;
    Form11& form = w.open();
    QList<QUrl> opened;
    // Replaces the real opener so no browser starts; each address asked for is recorded and
    // reported as opened.
    form.setUrlOpener([&](const QUrl& u) {
        opened << u;
        return true;
    });
    QAction* help = form.mainMenu()->findChild<QAction*>(QStringLiteral("mnu2Help"));
    QAction* updates = form.mainMenu()->findChild<QAction*>(QStringLiteral("mnu2SecuUpdates"));
    ASSERT_TRUE(help && updates);
    EXPECT_TRUE(help->isEnabled());
    EXPECT_TRUE(updates->isEnabled());

    // No help page beside the program: said, nothing opened.
    help->trigger();
    // The help file does not exist yet, so the click gives one message and opens nothing.
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(w.presenter.shown.size(), 1u);
    EXPECT_TRUE(w.presenter.shown[0].text.contains(QStringLiteral("Help File Not Found:")));

    // An empty file at `helpPath` is enough for the help item to open it.
    QFile page(w.state.paths.helpPath);
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();
    help->trigger();
    updates->trigger();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(w.state.paths.helpPath));
    EXPECT_TRUE(opened[0].path().endsWith(QStringLiteral("/VellumarkQXHelp.htm")));
    EXPECT_EQ(opened[1].toString(), updatesPageAddress());
    // The count is unchanged: neither successful open showed a message.
    EXPECT_EQ(w.presenter.shown.size(), 1u);
}

TEST(Form11Shell, ACustomBrowserGetsTheAddressAsItsOneArgument) {
    MainWindowFixture w;
    // A real program standing in for the browser writes down its arguments.
    const QString out = w.tmp.filePath(QStringLiteral("args.txt"));
    // The space in the program's name means its path has to reach the process launcher as one
    // piece, or the script never runs.
    const QString browser = w.tmp.filePath(QStringLiteral("fake browser"));
    QFile script(browser);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script writes the argument count and the first argument to a temporary file and then
    // renames it, so the file the test waits for appears only once it is complete.
    script.write(
        "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"$0.out.tmp\" && mv \"$0.out.tmp\" \"" +
        QFile::encodeName(out) + "\"\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    w.state.settings.BrowserPath = browser;
    Form11& form = w.open();
    // With `BrowserPath` set, opening must go through that program; reaching the opener fails the
    // test.
    form.setUrlOpener([](const QUrl&) {
        ADD_FAILURE() << "the custom browser is set";
        return false;
    });
    QFile page(w.state.paths.helpPath);
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();
    form.mnu2Help_Click();
    // The program runs as a separate process, so the test polls for its output for up to ten
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 10000);
    QFile args(out);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(args.readAll()).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 2);
    // One argument only: the address was not split or joined with others.
    EXPECT_EQ(lines[0], QStringLiteral("1"));
    EXPECT_EQ(QUrl(lines[1]).toLocalFile(), w.state.paths.helpPath);
}

TEST(Form11Shell, FocusMarkOfThePasswordPanelBoxAndEnterTogglesIt) {
    MainWindowFixture w;
    Form11& form = w.open();
    auto* check3 = w.child<QCheckBox>("Check3");
    auto* marker = w.child<QLabel>("Picture9");
    check3->setFocus();
    QTRY_VERIFY(check3->hasFocus());
    ASSERT_TRUE(marker->isVisible());
    const QPoint box = check3->mapTo(form.centralWidget(), QPoint(0, 0));
    // The marker sits 60 twips left of and 15 twips below the box's top-left corner, in
    // central-widget coordinates.
    EXPECT_EQ(marker->pos(), box + QPoint(-twipsToPx(60, &form), twipsToPx(15, &form)));
    // The marker lies above the password panel, where the box is.
    const QWidget* canvas = form.centralWidget();
    // `childAt` returns the topmost child, so this shows the marker is drawn above the password
    // panel rather than hidden behind it.
    EXPECT_EQ(canvas->childAt(marker->geometry().center()), marker);
    const bool before = check3->isChecked();
    QTest::keyClick(check3, Qt::Key_Return);
    EXPECT_NE(check3->isChecked(), before);
    // Toggling the box with Enter also writes the setting, as 1 or 0.
    EXPECT_EQ(w.state.settings.CompanionWithMain, check3->isChecked() ? 1 : 0);
    w.child<QLineEdit>("Text4")->setFocus();
    QTRY_VERIFY(!marker->isVisible());
}

TEST(Form11Shell, CtrlASelectsTheWholeTextOfBothBoxes) {
    MainWindowFixture w;
    w.open();
    for (const char* name : {"Text4", "Text2"}) {
        auto* box = w.child<QLineEdit>(name);
        box->setText(QStringLiteral("some text here"));
        // Putting the cursor in the middle makes a select-all distinguishable from an empty or
        // partial selection.
        box->setCursorPosition(3);
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(box->selectionLength(), box->text().size()) << name;
    }
}

// The room a caption has in its widget, as the style draws it.
int captionRoom(const QWidget* w) {
    // A check box loses its indicator and the gap after it; a push button loses its frame on both
    // sides; any other widget keeps its contents rect.
    const QStyle* style = w->style();
    if (qobject_cast<const QCheckBox*>(w))
        return w->width() - style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, w) -
               style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, w);
    if (qobject_cast<const QPushButton*>(w))
        return w->width() - 2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w);
    return w->contentsRect().width();
}

QString captionText(const QWidget* w) {
    QString text = qobject_cast<const QAbstractButton*>(w)
                       ? static_cast<const QAbstractButton*>(w)->text()
                       : static_cast<const QLabel*>(w)->text();
    // Mnemonic markers are not drawn, so they are left out of the measured width.
    return text.remove(QLatin1Char('&'));
}

TEST(Form11Shell, LargeFontsClipNoCaptionAndOverlapNoBox) {
    const QFont before = QApplication::font();
    for (const double points : {8.0, 11.0, 14.0, 16.0}) {
        SCOPED_TRACE(points);
        QFont large = before;
        // Both the application font and the stored font size are set, so the window lays out at
        // that size.
        large.setPointSizeF(points); // the list font is the interface font
        QApplication::setFont(large);
        MainWindowFixture w;
        w.state.settings.fontSize = float(points);
        Form11& form = w.open();
        const char* captions[] = {"Command3", "Command4", "Command5", "Check3",   "Command6",
                                  "Command7", "Label2",   "Label1",   "Check2",   "Check1",
                                  "Check4",   "Check6",   "Check5",   "Command1", "Command11",
                                  "Command9", "Command2", "Command8"};
        auto* bar = form.findChild<StatusBar*>();
        // At the designer size and at the narrowest the window allows.
        for (const QSize size : {form.size(), QSize(twipsToPx(kMinOuterWidth, &form), 300)}) {
            form.resize(size);
            QApplication::processEvents();
            std::vector<const QWidget*> widgets;
            for (const char* name : captions)
                widgets.push_back(w.child<QWidget>(name));
            // More than one widget can carry this name, so each of them is checked.
            for (const QWidget* arrow : form.findChildren<QWidget*>(QStringLiteral("Command10")))
                widgets.push_back(arrow);
            for (const QWidget* wdg : widgets) {
                const std::string name = wdg->objectName().toStdString();
                const QFontMetrics fm(wdg->font());
                EXPECT_LE(fm.horizontalAdvance(captionText(wdg)), captionRoom(wdg))
                    << name << " \"" << captionText(wdg).toStdString() << "\" at width "
                    << form.width();
                EXPECT_LE(fm.height(), wdg->height()) << name;
                // A caption shrunk to fit must still be at least 5 points.
                EXPECT_GE(wdg->font().pointSizeF(), 5) << name;
            }
            // The clock in each of its modes.
            for (int mode = 0; mode < 3; ++mode) {
                // Three right-clicks cycle through all three clock modes; each mode's text must
                // fit inside the panel with a margin.
                form.StatusBar1_RightClick();
                const QString clock = bar->panelText(3);
                const QFontMetrics fm(bar->font());
                EXPECT_LE(fm.horizontalAdvance(clock) + 6, bar->panelWidth(3) - 2)
                    << "\"" << clock.toStdString() << "\" at width " << form.width();
                EXPECT_LE(fm.height(), bar->height());
            }
            // The bottom row: no two boxes shown together overlap.
            for (const auto& row : {std::array{"Check2", "Check1", "Check4"},
                                    std::array{"Check2", "Check6", "Check5"}})
                for (size_t i = 0; i + 1 < row.size(); ++i)
                    EXPECT_LE(w.child<QWidget>(row[i])->geometry().right(),
                              w.child<QWidget>(row[i + 1])->geometry().left())
                        << row[i] << " and " << row[i + 1];
        }
        // Restores the font so the next size, and any later test, starts from the original.
        QApplication::setFont(before);
    }
}

// At the default font nothing needs shrinking, so these captions keep the canvas font.
TEST(Form11Shell, CaptionsKeepTheirFontWhereTheyFit) {
    MainWindowFixture w;
    Form11& form = w.open();
    for (const char* name : {"Command3", "Check2", "Label1"})
        EXPECT_EQ(w.child<QWidget>(name)->font(), form.centralWidget()->font()) << name;
}

// Relative luminance as defined by WCAG: each channel is scaled to 0..1, linearised, then
// weighted, with green counting most.
double luminance(const QColor& c) {
    auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// Contrast ratio from 1 to 21; white on black gives (1 + 0.05) / (0 + 0.05) = 21. The test asks
// for at least 4.5.
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(Form11Shell, ToolTipsAreReadableInEveryTheme) {
    const QPalette lightPalette = QApplication::palette();
    QPalette dark = lightPalette;
    dark.setColor(QPalette::ToolTipBase, QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::ToolTipText, QColor(0xf0, 0xf0, 0xf0));
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    const QString styleBefore = QApplication::style()->name();
    // Every installed style is paired with both the default palette and an explicit dark one.
    for (const QString& styleName : QStyleFactory::keys()) {
        QApplication::setStyle(styleName);
        for (const QPalette& palette : {lightPalette, dark}) {
            QApplication::setPalette(palette);
            MainWindowFixture w;
            w.open();
            for (const char* name : {"Label1", "Label2", "Command6", "Check2"}) {
                QWidget* target = w.child<QWidget>(name);
                QToolTip::showText(target->mapToGlobal(QPoint(2, 2)),
                                   QStringLiteral("Readable tip"), target);
                QWidget* tip = nullptr;
                // The shown tooltip is a top-level widget with this object name; the visible one
                // is taken.
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (top->objectName() == QStringLiteral("qtooltip_label") && top->isVisible())
                        tip = top;
                ASSERT_NE(tip, nullptr) << name;
                // Polishing first lets the style apply its palette before the colours are read.
                tip->ensurePolished();
                const QPalette& p = tip->palette();
                EXPECT_GE(contrast(p.color(tip->foregroundRole()), p.color(tip->backgroundRole())),
                          4.5)
                    << name << " in " << styleName.toStdString() << " "
                    << p.color(tip->foregroundRole()).name().toStdString() << " on "
                    << p.color(tip->backgroundRole()).name().toStdString();
                QToolTip::hideText();
            }
        }
    }
    // Restores the style and palette changed by the loop.
    QApplication::setStyle(styleBefore);
    QApplication::setPalette(lightPalette);
}

// Four sets: one in the root folder and the rest in two named folders, one with an accented title.
// `work` holds what `addSet` returns for the Work folder, which is later compared with the
// selected folder and the list's folder.
struct FindStore : MainWindowFixture {
    QString work;
    FindStore() {
        addSet(QString(), QStringLiteral("Bank"), QStringLiteral("https://bank.example/"),
               QStringLiteral("alice"));
        work = addSet(QStringLiteral("Work"), QStringLiteral("Mail"),
                      QStringLiteral("https://mail.work/"), QStringLiteral("a.smith"));
        addSet(QStringLiteral("Work"), QStringLiteral("Wiki"), QStringLiteral("https://wiki.work/"),
               QStringLiteral("asmith"));
        addSet(QStringLiteral("Health"), QStringLiteral("\u00c4rztekammer"),
               QStringLiteral("https://aerzte.example/"), QStringLiteral("b"));
    }
};

TEST(Form11Shell, FindBarFiltersAllFoldersAndEnterSelectsInItsFolder) {
    FindStore w;
    Form11& form = w.open();
    // Locked: Ctrl+F shows nothing.
    QTest::keyClick(&form, Qt::Key_F, Qt::ControlModifier);
    // The bar is created on first use, so it may not exist yet.
    EXPECT_TRUE(!form.findBar() || !form.findBar()->isVisible()); // made on first use
    w.unlock();
    ASSERT_EQ(form.listView()->folderDir(), w.state.paths.dataRoot);

    QTest::keyClick(form.listView(), Qt::Key_F, Qt::ControlModifier);
    FindBar* bar = form.findBar();
    ASSERT_TRUE(bar && bar->isVisible());
    EXPECT_TRUE(bar->box()->hasFocus());
    EXPECT_EQ(bar->results()->count(), 4);
    EXPECT_FALSE(bar->noMatch()->isVisible());
    QTest::keyClicks(bar->box(), QStringLiteral("SMITH"));
    // The match ignores case and looks at usernames: "SMITH" finds both Work sets.
    ASSERT_EQ(bar->results()->count(), 2); // by username, in the other folder
    QTest::keyClick(bar->box(), Qt::Key_Backspace);
    // The box now reads "SMITh wiki"; no set matches that text, though one set has both words in
    // different fields.
    QTest::keyClicks(bar->box(), QStringLiteral("h wiki"));
    EXPECT_EQ(bar->results()->count(), 0);
    EXPECT_TRUE(bar->noMatch()->isVisible()); // "No set matches"
    EXPECT_EQ(bar->noMatch()->text(), QStringLiteral("No set matches"));
    bar->box()->clear();
    EXPECT_FALSE(bar->noMatch()->isVisible());
    // Plain, accented and upper-case spellings all find the one accented title.
    for (const char* typed : {"arzt", "\u00e4rzte", "ARZTE"}) {
        bar->box()->setText(QString::fromUtf8(typed));
        ASSERT_EQ(bar->results()->count(), 1) << typed; // without regard to accents
        EXPECT_TRUE(bar->results()->item(0)->text().startsWith(QStringLiteral("\u00c4rzte")));
    }
    bar->box()->clear();
    QTest::keyClicks(bar->box(), QStringLiteral("wiki.work"));
    ASSERT_EQ(bar->results()->count(), 1);
    EXPECT_TRUE(bar->results()->item(0)->text().contains(QStringLiteral("Wiki")));

    // Enter hides the bar, empties its results and selects the match in its own folder: the Work
    // folder, row 1 of that list.
    QTest::keyClick(bar->box(), Qt::Key_Return);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(bar->results()->count(), 0); // nothing of it stays
    EXPECT_EQ(form.treeView()->selectedFolder(), w.work);
    EXPECT_EQ(form.listView()->folderDir(), w.work);
    EXPECT_EQ(form.listView()->selectedRows(), std::vector<int>{1});
    EXPECT_EQ(form.listView()->currentRow(), 1);
    EXPECT_TRUE(form.isVisible());
}

TEST(Form11Shell, HiddenUsernamesStayHiddenInTheResults) {
    FindStore w;
    // The search still matches by username, but the result line must not show it.
    w.state.settings.HideUsernames = 1;
    Form11& form = w.open();
    w.unlock();
    form.openFindBar();
    QTest::keyClicks(form.findBar()->box(), QStringLiteral("alice"));
    ASSERT_EQ(form.findBar()->results()->count(), 1);
    EXPECT_FALSE(form.findBar()->results()->item(0)->text().contains(QStringLiteral("alice")));
}

TEST(Form11Shell, EscapeClosesTheFindBarBeforeTheWindow) {
    FindStore w;
    Form11& form = w.open();
    w.unlock();
    // From the box, from the results, and with the focus elsewhere in the window.
    for (int where = 0; where < 3; ++where) {
        form.openFindBar();
        ASSERT_TRUE(form.findBar()->isVisible());
        QWidget* target = where == 0   ? static_cast<QWidget*>(form.findBar()->box())
                          : where == 1 ? static_cast<QWidget*>(form.findBar()->results())
                                       : static_cast<QWidget*>(&form);
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_FALSE(form.findBar()->isVisible()) << where;
        EXPECT_TRUE(form.isVisible()) << where;
    }
    // With the bar hidden, Escape closes the window itself.
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
}

} // namespace

namespace {

TEST(Form11Shell, WindowsOpenWhollyOnTheMainWindowsScreen) {
    MainWindowFixture w;
    Form11& form = w.open();
    w.unlock();
    const QRect area = form.screen()->availableGeometry();
    // The main window partly off the screen's bottom right, then at its top left.
    for (const QPoint at : {area.bottomRight() - QPoint(100, 80), area.topLeft()}) {
        form.move(at);
        form.openOptions(false);
        QWidget* options = form.optionsWindow();
        ASSERT_NE(options, nullptr);
        // The options window lies wholly inside the available area and still overlaps the main
        // window.
        EXPECT_TRUE(area.contains(options->frameGeometry())) << "options at " << at.x();
        EXPECT_TRUE(options->frameGeometry().intersects(form.frameGeometry())); // over it
        options->close();
        // Lets the close finish before the next window is opened.
        QApplication::processEvents();
        form.mnu2EnterItems_Click();
        QWidget* enter = form.enterEditWindow();
        ASSERT_NE(enter, nullptr);
        EXPECT_TRUE(area.contains(enter->frameGeometry())) << "Enter/Edit at " << at.x();
        enter->close();
        QApplication::processEvents();
    }
}

} // namespace
