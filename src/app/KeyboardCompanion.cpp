/*
 * Finds, starts and closes the on-screen keyboard companion and handles both ends of its text
 * channel. ShowKeyboardCompanion reuses an open free keyboard through the window manager in
 * AppState. Otherwise it locates the program with findKeyboardProgram and starts it detached.
 * CloseKeyboardWindow signals a keyboard by renaming and resizing its window. The parsing helpers
 * turn the keyboard's "<*<tag>*>title" argument into its window title, and decodeTypedText maps
 * decoded channel text onto the typing modes.
 */
#include "app/KeyboardCompanion.h"

#include "app/AppState.h"
#include "base/Module1.h"
#include "base/WindowSystem.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

// VQX_HOME_PAGE comes from the build (one cache variable).

namespace vqx {

namespace {

// These markers surround the tag; the text after the closing marker is the target title.
const QString kArgOpen = QStringLiteral("<*<");
const QString kArgClose = QStringLiteral(">*>");

bool isFile(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

} // namespace

QString keyboardHomePage() {
    return QStringLiteral(VQX_HOME_PAGE);
}

QString findKeyboardProgram(const QString& programDir) {
    const QDir dir(programDir);
    const QString beside = dir.filePath(kKeyboardProgramName);
    if (isFile(beside))
        return beside;
    QDir parent(programDir);
    // A root directory has no parent, so only the path beside the program can be used there.
    if (!parent.cdUp())
        return QString();
    // Example: programDir /opt/app tries /opt/app/Glyphpad first, then /opt/Glyphpad/Glyphpad.
    const QString sibling =
        parent.filePath(kKeyboardProgramName + QLatin1Char('/') + kKeyboardProgramName);
    return isFile(sibling) ? sibling : QString();
}

QString keyboardNotFoundMessage() {
    return msgLines({QString(), QStringLiteral("Glyphpad Not Found."),
                     QStringLiteral("You can download -Glyphpad- anti-spy,"),
                     QStringLiteral("onscreen keyboard installer from the"),
                     QStringLiteral("Vellumark QX Home Page:"), keyboardHomePage(),
                     QStringLiteral("(see Vellumark QX Help)")});
}

bool ShowKeyboardCompanion(AppState& state, const QString& argument) {
    // The free keyboard already open is shown where it is.
    if (argument.isEmpty() && state.windows) {
        // This runs only with no argument; a tagged keyboard is always started anew.
        if (const WindowId open = state.windows->findWindowByTitle(kKeyboardTitleFree)) {
            state.windows->showWindow(open);
            return true;
        }
    }
    const QString program = findKeyboardProgram(state.paths.programDir);
    if (program.isEmpty()) {
        state.messages.ShowMsgWind(MsgStyle::Okay, keyboardNotFoundMessage(), 0);
        return false;
    }
    // An argument list, never a command line: the argument is one word whatever it holds.
    QStringList arguments;
    // A blank argument is dropped entirely, so the keyboard gets no arguments and parses itself as
    // the free one.
    if (!argument.trimmed().isEmpty())
        arguments << argument;
    // The working directory is the program directory, not the keyboard's own folder.
    if (!QProcess::startDetached(program, arguments, state.paths.programDir)) {
        qWarning("The on-screen keyboard could not be started: %s", qPrintable(program));
        return false;
    }
    return true;
}

void CloseKeyboardWindow(AppState& state, const QString& title) {
    if (!state.windows)
        return;
    const WindowId window = state.windows->findWindowByTitle(title);
    if (window == 0)
        return; // not open: nothing to do
    // The order is part of the close request: rename first, then 516x208, then 510x214.
    state.windows->setWindowTitle(window, kKeyboardClosingTitle);
    state.windows->resizeWindow(window, kKeyboardCloseWidth1, kKeyboardCloseHeight1);
    state.windows->resizeWindow(window, kKeyboardCloseWidth2, kKeyboardCloseHeight2);
}

QString KeyboardChannelEncode(const QString& s) {
    // Maps characters from the second alphabet onto the first, the reverse direction of SubstText.
    return SubstBetween(s, SubstSecondAlphabet(), SubstFirstAlphabet());
}

TypedKeys decodeTypedText(const QString& decoded) {
    // Only an exact match clears; the clear code inside other text is appended as typed.
    if (decoded == kKeyboardClearText)
        return {2, QString()};
    if (decoded.size() == 1 && decoded.at(0) == QChar(kKeyboardBackspace))
        return {1, QString()};
    return {0, decoded};
}

KeyboardArgument parseKeyboardArgument(const QStringList& arguments) {
    KeyboardArgument parsed;
    if (arguments.isEmpty())
        return parsed;
    // Arguments are joined with single spaces first, so a title split into several words is
    // rebuilt. Example: {"<*<Add>*>New", "Page"} gives tag "Add" and target title "New Page".
    const QString arg = arguments.join(QLatin1Char(' ')).trimmed();
    if (!arg.startsWith(kArgOpen))
        return parsed;
    // The search starts after the opening marker, so the two markers cannot overlap.
    const qsizetype close = arg.indexOf(kArgClose, kArgOpen.size());
    if (close < 0)
        return parsed;
    parsed.tag = arg.mid(kArgOpen.size(), close - kArgOpen.size());
    parsed.targetTitle = arg.mid(close + kArgClose.size());
    // The keyboard is free only when both parts are empty, as in "<*<>*>"; a tag alone or a title
    // alone is not free.
    parsed.free = parsed.tag.isEmpty() && parsed.targetTitle.isEmpty();
    return parsed;
}

QString keyboardWindowTitle(const KeyboardArgument& argument) {
    // A target title with no tag also gets the plain free title.
    if (argument.free || argument.tag.isEmpty())
        return kKeyboardTitleFree;
    return kKeyboardTitleFree + QStringLiteral(" - ") + argument.tag;
}

} // namespace vqx
