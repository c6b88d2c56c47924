#pragma once

#include <QString>

#include <functional>

namespace vqx {

// The character classes a generated password draws from. Only printable ASCII: every
// character fits a Windows-1252 store, and no blank (blanks at either end are trimmed).
struct PasswordClasses {
    bool lower = true;
    bool upper = true;
    bool digits = true;
    bool symbols = true;
};
// Every character the chosen classes may give (lower case alone when none is chosen).
QString generatorAlphabet(bool lower, bool upper, bool digits, bool symbols);

// A password of `length` characters (at least one class is used: lower case when none is
// chosen) holding at least one character of each chosen class where the length allows.
// `below(n)` gives a uniform number in [0, n); by default the system's cryptographic source.
QString generatePassword(int length, const PasswordClasses& classes,
                         const std::function<quint32(quint32)>& below = {});

} // namespace vqx
