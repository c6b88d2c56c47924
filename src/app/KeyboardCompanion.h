#pragma once

#include <QString>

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

// Shows the keyboard: the free one (empty argument) when it is already open, otherwise starts
// the Glyphpad program with the argument; says so when the program is not found.
void ShowKeyboardCompanion(AppState& state, const QString& argument);
// Asks the keyboard window with exactly this title to close itself (rename, then resize).
void CloseKeyboardWindow(AppState& state, const QString& title);

} // namespace vqx
