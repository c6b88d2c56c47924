#pragma once

#include <QString>
#include <QStringList>

namespace vqx {

struct AppState;
class WindowSystem;

// Titles and arguments of the on-screen keyboard companion (Glyphpad).
inline const QString kKeyboardArgMain =
    QStringLiteral("<*<Vellumark QX - Open>*>Vellumark QX - last run:");
inline const QString kKeyboardArgEdit =
    QStringLiteral("<*<Vellumark QX - Edit>*>Vellumark QX - Enter-Edit Items");
inline const QString kKeyboardArgAdd =
    QStringLiteral("<*<Vellumark QX - Add>*>Vellumark QX - New Page");
inline const QString kKeyboardTitleFree = QStringLiteral(" llll  Glyphpad");
inline const QString kKeyboardTitleMain = QStringLiteral(" llll  Glyphpad - Vellumark QX - Open");
inline const QString kKeyboardTitleEdit = QStringLiteral(" llll  Glyphpad - Vellumark QX - Edit");
inline const QString kKeyboardTitleAdd = QStringLiteral(" llll  Glyphpad - Vellumark QX - Add");

// The keyboard program's file name, beside the program or in the sibling "Glyphpad" folder.
inline const QString kKeyboardProgramName = QStringLiteral("Glyphpad");
// The title a keyboard window is given when it is asked to close, and the two sizes it is
// then resized to, in this order.
inline const QString kKeyboardClosingTitle = QStringLiteral("(closing)");
inline constexpr int kKeyboardCloseWidth1 = 516;
inline constexpr int kKeyboardCloseHeight1 = 208;
inline constexpr int kKeyboardCloseWidth2 = 510;
inline constexpr int kKeyboardCloseHeight2 = 214;

// The keyboard channel: what the keyboard sends to clear the focused input (after SubstText),
// and the backspace character.
inline const QString kKeyboardClearText = QStringLiteral("hcsSikwo370011635");
inline constexpr char16_t kKeyboardBackspace = u'\x08';

// The project's home page, named in the not-found message.
QString keyboardHomePage();

// The keyboard program's file: beside the program, else in the sibling "Glyphpad" folder;
// empty when neither is a file.
QString findKeyboardProgram(const QString& programDir);
// The message shown when the keyboard program is not found.
QString keyboardNotFoundMessage();

// Shows the keyboard: the free one (empty argument) when it is already open, otherwise starts
// the Glyphpad program with the argument; says so when the program is not found. Returns true
// when a keyboard was shown or started.
bool ShowKeyboardCompanion(AppState& state, const QString& argument);
// Asks the keyboard window with exactly this title to close itself (rename, then resize).
void CloseKeyboardWindow(AppState& state, const QString& title);

// The keyboard side of the channel: the inverse of SubstText (the alphabets swapped), so that
// SubstText(KeyboardChannelEncode(s)) == s.
QString KeyboardChannelEncode(const QString& s);

// What the main window's typing box does with a decoded text: clear the focused input, take
// its last character off, or append the text.
struct TypedKeys {
    qint16 mode = 0; // 0 append, 1 backspace, 2 clear (the page typing modes)
    QString text;    // the text to append (mode 0)
};
TypedKeys decodeTypedText(const QString& decoded);

// The keyboard program's argument "<*<tag>*>title": the tag its title shows and the beginning
// of the title of the window it types into. Anything else (no argument, no markers) is the free
// keyboard.
struct KeyboardArgument {
    bool free = true;
    QString tag;
    QString targetTitle;
};
KeyboardArgument parseKeyboardArgument(const QStringList& arguments);
// " llll  Glyphpad - tag", or " llll  Glyphpad" for the free keyboard.
QString keyboardWindowTitle(const KeyboardArgument& argument);

} // namespace vqx
