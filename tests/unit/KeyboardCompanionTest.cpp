// The keyboard companion's side of the program: starting Glyphpad (found beside the program or
// in the sibling folder, or the not-found message), showing the free keyboard already open,
// closing a keyboard by its title; and Glyphpad's own rules: its argument, its title, the
// keyboard channel's substitution and its keys.

#include "app/KeyboardCompanion.h"
#include "app/AppState.h"
#include "base/Module1.h"
#include "glyphpad/GlyphpadKeys.h"
#include "support/FakeWindowSystem.h"
#include "support/ScriptedPresenter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace vqx {
namespace {

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

const QString kNotFound =
    QStringLiteral("\r\nGlyphpad Not Found.\r\nYou can download -Glyphpad- anti-spy,\r\n"
                   "onscreen keyboard installer from the\r\nVellumark QX Home Page:\r\n%1\r\n"
                   "(see Vellumark QX Help)");

class KeyboardCompanionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        // <tmp>/bin is the program's directory; <tmp>/Glyphpad its sibling folder.
        ASSERT_TRUE(QDir(tmp.path()).mkpath(QStringLiteral("bin")));
        state.paths.programDir = tmp.filePath(QStringLiteral("bin"));
        state.messages.setPresenter(&presenter);
        state.windows = &desktop;
    }

    // A stand-in Glyphpad that writes each argument it got on a line of `out`.
    void installProgram(const QString& path, const QString& out) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done "
                               "> '%1.part'\nmv '%1.part' '%1'\n")
                    .arg(out)
                    .toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The lines the stand-in wrote, once it has run; nothing after 10 s.
    static std::optional<QStringList> argumentsWritten(const QString& out) {
        QElapsedTimer t;
        t.start();
        while (!QFile::exists(out) && t.elapsed() < 10000)
            QThread::msleep(20);
        QFile f(out);
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QTemporaryDir tmp;
    test::ScriptedPresenter presenter;
    test::FakeWindowSystem desktop;
    AppState state;
};

TEST_F(KeyboardCompanionTest, ProgramFoundBesideOrInTheSiblingFolder) {
    const QString bin = state.paths.programDir;
    const QString sibling = tmp.filePath(QStringLiteral("Glyphpad"));
    struct Case {
        const char* name;
        QString program; // where the stand-in lies ("" none)
        bool dirBeside;  // a directory named Glyphpad beside the program
    };
    const Case cases[] = {
        {"beside", bin + QStringLiteral("/Glyphpad"), false},
        {"sibling folder", sibling + QStringLiteral("/Glyphpad"), false},
        {"directory beside, file in the sibling", sibling + QStringLiteral("/Glyphpad"), true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(bin).removeRecursively();
        QDir(sibling).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(bin));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(c.program).path()));
        if (c.dirBeside) {
            ASSERT_TRUE(QDir().mkpath(bin + QStringLiteral("/Glyphpad")));
        }
        const QString out = tmp.filePath(QStringLiteral("args%1").arg(n++));
        installProgram(c.program, out);

        EXPECT_EQ(findKeyboardProgram(bin), c.program);
        EXPECT_TRUE(ShowKeyboardCompanion(state, kKeyboardArgEdit));
        // One argument, blanks and all.
        const auto args = argumentsWritten(out);
        ASSERT_TRUE(args.has_value());
        EXPECT_EQ(*args, QStringList{kKeyboardArgEdit});
        EXPECT_TRUE(presenter.shown.empty());
    }
}

TEST_F(KeyboardCompanionTest, NotFoundShowsTheMessageAndStartsNothing) {
    // Moved away: neither beside the program nor in the sibling folder (a directory of that
    // name does not count).
    ASSERT_TRUE(QDir(state.paths.programDir).mkpath(QStringLiteral("Glyphpad")));
    for (const QString& arg : {kKeyboardArgMain, QString()}) {
        presenter.shown.clear();
        EXPECT_FALSE(ShowKeyboardCompanion(state, arg));
        ASSERT_EQ(presenter.shown.size(), 1u);
        EXPECT_EQ(presenter.shown[0].style, 1);
        EXPECT_EQ(presenter.shown[0].text, kNotFound.arg(keyboardHomePage()));
    }
}

TEST_F(KeyboardCompanionTest, EmptyArgumentShowsTheFreeKeyboardAlreadyOpen) {
    desktop.add(kKeyboardTitleMain); // a serving keyboard is not the free one
    const WindowId free = desktop.add(QStringLiteral(" LLLL  GLYPHPAD"));
    desktop.windows[free].visible = false;
    EXPECT_TRUE(ShowKeyboardCompanion(state, QString()));
    EXPECT_TRUE(desktop.windows[free].visible);
    EXPECT_TRUE(desktop.windows[free].resizes.empty());
    EXPECT_TRUE(presenter.shown.empty()); // nothing was looked for (it would not be found)

    // Only the serving keyboard open: the free one is started (here: not found).
    desktop.windows.erase(free);
    EXPECT_FALSE(ShowKeyboardCompanion(state, QString()));
    EXPECT_EQ(presenter.shown.size(), 1u);
}

TEST_F(KeyboardCompanionTest, CloseRenamesThenResizesTwice) {
    const WindowId other = desktop.add(kKeyboardTitleEdit);
    const WindowId main = desktop.add(kKeyboardTitleMain);
    CloseKeyboardWindow(state, kKeyboardTitleMain);
    EXPECT_EQ(desktop.windows[main].title, kKeyboardClosingTitle);
    EXPECT_EQ(desktop.windows[main].resizes, (std::vector<QSize>{{516, 208}, {510, 214}}));
    EXPECT_EQ(desktop.windows[other].title, kKeyboardTitleEdit);
    EXPECT_TRUE(desktop.windows[other].resizes.empty());

    // Not open, or no window system: nothing happens.
    CloseKeyboardWindow(state, kKeyboardTitleAdd);
    EXPECT_EQ(desktop.windows[other].title, kKeyboardTitleEdit);
    state.windows = nullptr;
    CloseKeyboardWindow(state, kKeyboardTitleEdit);
    EXPECT_EQ(desktop.windows[other].title, kKeyboardTitleEdit);
}

TEST(GlyphpadArgument, ParsingAndTitles) {
    struct Case {
        QStringList args;
        bool free;
        QString tag;
        QString target;
        QString title;
    };
    const QString f = kKeyboardTitleFree;
    const Case cases[] = {
        {{}, true, {}, {}, f},
        {{kKeyboardArgMain},
         false,
         "Vellumark QX - Open",
         "Vellumark QX - last run:",
         kKeyboardTitleMain},
        {{kKeyboardArgEdit},
         false,
         "Vellumark QX - Edit",
         "Vellumark QX - Enter-Edit Items",
         kKeyboardTitleEdit},
        {{kKeyboardArgAdd},
         false,
         "Vellumark QX - Add",
         "Vellumark QX - New Page",
         kKeyboardTitleAdd},
        // Split by a shell into words, it is still one argument.
        {{"<*<Vellumark", "QX", "-", "Add>*>Vellumark", "QX", "-", "New", "Page"},
         false,
         "Vellumark QX - Add",
         "Vellumark QX - New Page",
         kKeyboardTitleAdd},
        {{"<*<T>*>"}, false, "T", "", f + " - T"},
        {{"<*<>*>"}, true, "", "", f},
        {{"plain words"}, true, {}, {}, f},
        {{"<*<no end"}, true, {}, {}, f},
        {{"x<*<T>*>y"}, true, {}, {}, f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char('|')).toStdString());
        const KeyboardArgument a = parseKeyboardArgument(c.args);
        EXPECT_EQ(a.free, c.free);
        EXPECT_EQ(a.tag, c.tag);
        EXPECT_EQ(a.targetTitle, c.target);
        EXPECT_EQ(keyboardWindowTitle(a), c.title);
    }
}

TEST(KeyboardChannel, SubstitutionRoundTripAndTypedModes) {
    QString printable;
    for (char16_t c = 32; c < 127; ++c)
        printable += QChar(c);
    for (const QString& s : {printable, kKeyboardClearText, QString(QChar(kKeyboardBackspace)),
                             QString(), QStringLiteral("Zz09+/")}) {
        EXPECT_EQ(SubstText(KeyboardChannelEncode(s)), s);
    }
    // The channel does change what it carries: every letter and digit is replaced.
    const QString alnum = SubstSecondAlphabet();
    const QString sent = KeyboardChannelEncode(alnum);
    for (qsizetype i = 0; i < alnum.size(); ++i)
        EXPECT_EQ(sent.at(i), SubstFirstAlphabet().at(i));

    struct Case {
        QString decoded;
        qint16 mode;
        QString text;
    };
    const Case cases[] = {
        {kKeyboardClearText, 2, {}},
        {QString(QChar(kKeyboardBackspace)), 1, {}},
        {QStringLiteral("a"), 0, QStringLiteral("a")},
        {QStringLiteral("hcsSikwo37001163"), 0, QStringLiteral("hcsSikwo37001163")},
        {QStringLiteral("\bx"), 0, QStringLiteral("\bx")},
    };
    for (const Case& c : cases) {
        const TypedKeys k = decodeTypedText(c.decoded);
        EXPECT_EQ(k.mode, c.mode);
        EXPECT_EQ(k.text, c.text);
    }
}

TEST(GlyphpadKeys, EveryPrintableCharacterHasOneKeyInsideTheWindow) {
    using namespace glyphpad;
    const QRect window(QPoint(0, 0), glyphpadSize());
    for (char16_t c = 32; c < 127; ++c) {
        bool shift = true;
        const GlyphKey* key = keyFor(QChar(c), &shift);
        ASSERT_NE(key, nullptr) << char(c);
        EXPECT_EQ(keyCharacter(*key, shift), QChar(c));
    }
    for (const char* name : {"Shift", "Back", "Clear", "Web", "Space"})
        EXPECT_NE(keyNamed(QString::fromLatin1(name)), nullptr) << name;
    const auto& keys = glyphpadKeys();
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_TRUE(window.contains(keys[i].rect)) << i;
        for (size_t j = i + 1; j < keys.size(); ++j)
            EXPECT_FALSE(keys[i].rect.intersects(keys[j].rect)) << i << " " << j;
    }
    // "&" is shown as itself, not as an access key.
    EXPECT_EQ(keyCaption(*keyFor(QLatin1Char('&')), true), QStringLiteral("&&"));
}

} // namespace
} // namespace vqx
