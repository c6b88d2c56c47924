/*
 * Covers the window-level helpers with fixed inputs: the status-bar clock text and its mode and
 * on/off cycles, the main window's tooltips, which addresses may go to a browser and how, and
 * SetFinder's search over every folder of a store. The clock and tip tests call pure functions
 * with a fixed zone, locale, current time and formatter, so no result depends on the machine
 * running them. The browser tests check the plan first and then the real call through a recording
 * opener. The SetFinder tests build a real store in a temporary directory with appendRecord and
 * load it back with the same crypt and password.
 */
#include "app/MainWindowTips.h"
#include "app/OpenInBrowser.h"
#include "base/Clock.h"
#include "crypto/ModCrypt.h"
#include "fs/Paths.h"
#include "store/FolderList.h"
#include "store/LinksRecord.h"
#include "store/SetFinder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vqx;

namespace {

// A fixed zone and a US English locale keep the expected strings independent of the machine; this
// zone is one hour ahead of UTC in winter and two in summer.
const QTimeZone kBerlin(QByteArrayLiteral("Europe/Berlin"));
const QLocale kUs(QLocale::English, QLocale::UnitedStates);

// Builds a wall-clock time in the fixed zone, so each case reads as the local time it means.
QDateTime berlin(int y, int m, int d, int h, int min, int s) {
    return QDateTime(QDate(y, m, d), QTime(h, min, s), kBerlin);
}

// In these cases mode 1 gives UTC, mode 2 gives local time in a fixed format, and any other mode
// (0 or 7) gives the locale's short date and time; off = 1 gives empty text whatever the mode.
TEST(ClockPanel, TextOfEachModeAndTheOffState) {
    struct Case {
        qint16 off;
        qint16 mode;
        QDateTime now;
        QString text;
    };
    // Worked case: a local 00:30 in summer minus two hours is 22:30 on the day before, so the UTC
    // text shows the previous date.
    const Case cases[] = {
        // Local time in the fixed format: no leading zeros in month and day, two blanks.
        {0, 2, berlin(2026, 3, 7, 9, 5, 3), QStringLiteral("3-7-2026  09:05:03 LOC")},
        {0, 2, berlin(2026, 11, 23, 23, 59, 59), QStringLiteral("11-23-2026  23:59:59 LOC")},
        // UTC: Berlin is an hour ahead in winter, two in summer; the date can change.
        {0, 1, berlin(2026, 3, 7, 9, 5, 3), QStringLiteral("3-7-2026  08:05:03 UTC")},
        {0, 1, berlin(2026, 7, 1, 0, 30, 0), QStringLiteral("6-30-2026  22:30:00 UTC")},
        // A time given in another zone still shows as local time.
        {0, 2, QDateTime(QDate(2026, 3, 7), QTime(8, 5, 3), QTimeZone::utc()),
         QStringLiteral("3-7-2026  09:05:03 LOC")},
        // Mode 0: the regional short date, two blanks, the regional time.
        {0, 0, berlin(2026, 3, 7, 9, 5, 3), QStringLiteral("3/7/26  9:05:03 AM")},
        {0, 7, berlin(2026, 3, 7, 14, 5, 3), QStringLiteral("3/7/26  2:05:03 PM")},
        // Off: empty whatever the mode.
        {1, 0, berlin(2026, 3, 7, 9, 5, 3), QString()},
        {1, 1, berlin(2026, 3, 7, 9, 5, 3), QString()},
        {1, 2, berlin(2026, 3, 7, 9, 5, 3), QString()},
    };
    for (const Case& c : cases) {
        // The regional time may use a narrow no-break space before AM/PM.
        QString text = clockText(c.off, c.mode, c.now, kUs, kBerlin);
        // Some locale data puts U+202F before AM/PM; turning it into a plain blank lets one
        // expected string match either form.
        text.replace(QChar(0x202f), QLatin1Char(' '));
        EXPECT_EQ(text, c.text) << "off " << c.off << " mode " << c.mode;
    }
}

TEST(ClockPanel, ModeCycleAndOnOff) {
    // nextClockMode steps 0 to 1 to 2 and back to 0; out-of-range values such as 3 or -1 restart
    // at 0.
    const std::pair<qint16, qint16> cycle[] = {{0, 1}, {1, 2}, {2, 0}, {3, 0}, {-1, 0}};
    for (const auto& [from, to] : cycle)
        EXPECT_EQ(nextClockMode(from), to) << from;
    // toggledClockOff turns 0 into 1 and every other listed value, including 2 and -1, into 0.
    const std::pair<qint16, qint16> toggle[] = {{0, 1}, {1, 0}, {2, 0}, {-1, 0}};
    for (const auto& [from, to] : toggle)
        EXPECT_EQ(toggledClockOff(from), to) << from;
}

// A formatter with a fixed pattern is passed to mainWindowTips, so the deletion tip's time is
// predictable on any locale.
QString fixedRegional(const QDateTime& t) {
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// A missing control records a failure but still returns a marker string, so the remaining checks
// in the test still run.
QString tipOf(const std::vector<ControlTip>& tips, const char* control) {
    for (const ControlTip& t : tips)
        if (t.control == QLatin1String(control))
            return t.text;
    ADD_FAILURE() << "no tip for " << control;
    return QStringLiteral("<none>");
}

TEST(MainWindowTips, TextsAndTipsOff) {
    const QDateTime now(QDate(2026, 3, 7), QTime(9, 0));
    // A default-constructed QDateTime is invalid and means that no deletion was recorded.
    const QDateTime never;
    const auto on = mainWindowTips(0, never, now, &fixedRegional);
    // With tips on there are 25 tips; only a sample of their texts is compared below.
    ASSERT_EQ(on.size(), 25u);
    const std::pair<const char*, const char*> expected[] = {
        {"Command1", "Current Internet Working Status - Online Or Offline (Click To Change)"},
        {"Command5", "Deletes Your Current Window Password (If You Forgot Your Password Or Files "
                     "Are Contaminated)."},
        {"Command10[0]", "Go Back"},
        {"Command10[1]", "Go Forward"},
        {"Check3", "Show Glyphpad, Onscreen Keyboard, At Open"},
        {"Check4", "Enable Vellumark' Internal Web Browser For Logons (overrides default browser "
                   "setting)"},
        {"StatusBar1.2", "Click To Clear Text"},
        {"StatusBar1.3", "Time (Dbl-Clk On/Off) (Right-Clk Def/UTC/Local)"},
        {"Label1", "Show/Hide Vellumark Browser Or List-view (w/o Closing Web Page)"},
        {"Text2", "Address Box"},
    };
    for (const auto& [control, text] : expected)
        EXPECT_EQ(tipOf(on, control), QString::fromLatin1(text)) << control;
    // Every tip must carry text while tips are on, including those the sample does not check.
    for (const ControlTip& t : on)
        EXPECT_FALSE(t.text.isEmpty()) << t.control.toStdString();

    // A deletion less than 20 years back names itself on "Delete Password".
    const QDateTime deleted(QDate(2025, 12, 24), QTime(18, 30));
    struct Case {
        qint16 tipsOff;
        QDateTime deleted;
        QString command5;
    };
    // A deletion within 20 years replaces Command5's tip with the formatter's output; one 21 years
    // back or an invalid time keeps the normal tip; tips off empties Command5 even when a deletion
    // is recorded.
    const Case cases[] = {
        {0, deleted, QStringLiteral("Password Was Deleted: 2025-12-24 18:30")},
        {0, now.addYears(-21), tipOf(on, "Command5")},
        {0, never, tipOf(on, "Command5")},
        {1, deleted, QString()}, // tips off: not even the deletion tip
        {1, never, QString()},
    };
    for (const Case& c : cases) {
        const auto tips = mainWindowTips(c.tipsOff, c.deleted, now, &fixedRegional);
        EXPECT_EQ(tipOf(tips, "Command5"), c.command5);
        // With tips off the controls are still listed, but each one's text is empty.
        if (c.tipsOff == 1) {
            for (const ControlTip& t : tips)
                EXPECT_TRUE(t.text.isEmpty()) << t.control.toStdString();
        }
    }
}

// planOpenInBrowser accepts http, https and file addresses; it refuses other schemes, an https
// address with no host, an argument-like string and an empty address, even when a browser is
// chosen.
TEST(OpenInBrowser, OnlyWebAndFileAddressesToTheChosenBrowser) {
    QTemporaryDir tmp;
    // The browser path contains a blank, so the plan must carry it as one program path.
    const QString browser = tmp.filePath(QStringLiteral("my browser"));
    QFile exe(browser);
    ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
    exe.close();
    struct Case {
        QString address;
        QString browserPath;
        bool opened;
        QString program;
    };
    // The program is the chosen browser only when that file exists; a path to a missing file still
    // opens the address, with an empty program.
    const Case cases[] = {
        {QStringLiteral("https://example.org/help"), QString(), true, QString()},
        {QStringLiteral("http://127.0.0.1:8080/x?a=1%202"), QString(), true, QString()},
        {QStringLiteral("file:///opt/Vellumark%20QX/VellumarkQXHelp.htm"), browser, true, browser},
        {QStringLiteral("https://example.org/"), tmp.filePath(QStringLiteral("gone")), true,
         QString()},
        {QStringLiteral("javascript:alert(1)"), QString(), false, QString()},
        {QStringLiteral("mailto:someone@example.org"), QString(), false, QString()},
        {QStringLiteral("ftp://example.org/"), QString(), false, QString()},
        {QStringLiteral("https://"), QString(), false, QString()},
        {QStringLiteral("--user-data-dir=/tmp/x"), browser, false, QString()},
        {QString(), QString(), false, QString()},
    };
    for (const Case& c : cases) {
        const auto plan = planOpenInBrowser(c.address, c.browserPath);
        ASSERT_EQ(plan.has_value(), c.opened) << c.address.toStdString();
        if (plan) {
            EXPECT_EQ(plan->program, c.program) << c.address.toStdString();
        }
    }
    // The desktop's opener gets the address unchanged; a refused one reaches nobody.
    QList<QUrl> opened;
    // The recording opener shows that OpenInBrowser hands an accepted address over unchanged and
    // never passes on a refused one.
    const auto opener = [&](const QUrl& u) {
        opened << u;
        return true;
    };
    EXPECT_TRUE(OpenInBrowser(QStringLiteral("https://example.org/a"), QString(), opener));
    EXPECT_FALSE(OpenInBrowser(QStringLiteral("javascript:alert(1)"), QString(), opener));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toString(), QStringLiteral("https://example.org/a"));
}

TEST(OpenInBrowser, HelpPageKeepsItsCaseAndTheReleasePageIsWeb) {
    // The directory name has a blank and mixed case: the file URL percent-encodes the blank, and
    // toLocalFile must give back the exact same path.
    const QString help = joinPath(QStringLiteral("/opt/My Programs/VellumarkQX"),
                                  QStringLiteral("VellumarkQXHelp.htm"));
    EXPECT_EQ(helpPageUrl(help).toString(QUrl::FullyEncoded),
              QStringLiteral("file:///opt/My%20Programs/VellumarkQX/VellumarkQXHelp.htm"));
    EXPECT_EQ(helpPageUrl(help).toLocalFile(), help);
    // The address of the updates page must plan as an https address.
    const auto plan = planOpenInBrowser(updatesPageAddress(), QString());
    ASSERT_TRUE(plan.has_value()) << updatesPageAddress().toStdString();
    EXPECT_EQ(plan->url.scheme(), QStringLiteral("https"));
}

// A store of three folders, sets added as the program adds them.
struct Store {
    QTemporaryDir tmp;
    // The store root has a blank in its name and is created only when dir() first runs.
    QString root = tmp.filePath(QStringLiteral("Vellumark QX"));
    ModCrypt crypt;
    const QString password = QStringLiteral("Find Pass 1");

    // An empty rel means the store root itself; otherwise mkpath also creates any missing parent
    // folders, as for "Work/Old".
    QString dir(const QString& rel) {
        const QString d = rel.isEmpty() ? root : joinPath(root, rel);
        EXPECT_TRUE(QDir().mkpath(d));
        return d;
    }
    void add(const QString& rel, const QString& title, const QString& url, const QString& user) {
        LinksRecord r;
        r.title = title;
        r.url = url;
        r.username = user;
        // Every set gets the same cipher text, so the "pw-" search case shows that the filter
        // never looks at the password field.
        r.passwordCipher = QStringLiteral("pw-cipher");
        ASSERT_TRUE(appendRecord(dir(rel), r, crypt, password).ok());
    }
};

// Rows are numbered per folder in the order sets are added, so in Work, Mail is row 0 and Wiki is
// row 1.
TEST(SetFinder, FiltersTheSetsOfAllFoldersByTitleUsernameOrAddress) {
    Store s;
    s.add(QString(), QStringLiteral("Bank"), QStringLiteral("https://bank.example/login"),
          QStringLiteral("alice"));
    s.add(QStringLiteral("Work"), QStringLiteral("Mail"), QStringLiteral("https://mail.work/"),
          QStringLiteral("a.smith"));
    s.add(QStringLiteral("Work"), QStringLiteral("Wiki"), QStringLiteral("https://wiki.work/"),
          QStringLiteral("asmith"));
    s.add(QStringLiteral("Work/Old"), QStringLiteral("Forum"),
          QStringLiteral("https://forum.example/"), QStringLiteral("bob"));

    const SetFinder finder = SetFinder::load(s.root, s.crypt, s.password);
    ASSERT_EQ(finder.sets().size(), 4u);
    EXPECT_TRUE(finder.problems().isEmpty());
    // Renders each match as relative folder, row and title; the store root itself shows as ".".
    auto found = [&](const QString& text) {
        QStringList where;
        for (const int i : finder.filter(text)) {
            const FoundSet& f = finder.sets()[size_t(i)];
            where << QDir(s.root).relativeFilePath(f.folder) + QLatin1Char(':') +
                         QString::number(f.row) + QLatin1Char(':') + f.title;
        }
        return where.join(QLatin1Char(' '));
    };
    struct Case {
        const char* text;
        const char* found;
    };
    // Empty text matches every set, listed with the root folder first, then Work, then Work/Old;
    // the match ignores case and the blanks around the text.
    const Case cases[] = {
        {"", ".:0:Bank Work:0:Mail Work:1:Wiki Work/Old:0:Forum"},
        {"wiki", "Work:1:Wiki"},                  // title, any case
        {"SMITH", "Work:0:Mail Work:1:Wiki"},     // username
        {"example", ".:0:Bank Work/Old:0:Forum"}, // address
        {"  bob ", "Work/Old:0:Forum"},           // blanks around the text
        {"pw-", ""},                              // never the password
        {"nothing like it", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(found(QString::fromLatin1(c.text)), QString::fromLatin1(c.found)) << c.text;
}

// One unreadable folder must not hide the others: the root's set is still found, the damaged
// folder is named in problems(), and clear() empties the list.
TEST(SetFinder, ADamagedFolderIsNamedAndTheOthersAreFound) {
    Store s;
    s.add(QString(), QStringLiteral("Bank"), QStringLiteral("https://bank.example/"),
          QStringLiteral("alice"));
    const QString bad = s.dir(QStringLiteral("Bad"));
    // A links file that cannot be opened for reading (a directory in its place).
    ASSERT_TRUE(QDir().mkpath(linksFilePath(bad)));
    SetFinder finder = SetFinder::load(s.root, s.crypt, s.password);
    ASSERT_EQ(finder.sets().size(), 1u);
    EXPECT_EQ(finder.sets()[0].username, QStringLiteral("alice"));
    EXPECT_FALSE(finder.problems().isEmpty());
    finder.clear();
    EXPECT_TRUE(finder.sets().empty());
}

} // namespace
