/*
 * Builds random passwords from up to four fixed ASCII classes. generatorAlphabet joins the chosen
 * classes in a fixed order. generatePassword gives each chosen class one position, fills the rest
 * from the whole alphabet and then shuffles, drawing every random index through one function.
 */
#include "app/PasswordGenerator.h"

#include <QRandomGenerator>

#include <array>
#include <utility>

namespace vqx {

namespace {

const QString kLower = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
const QString kUpper = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
const QString kDigits = QStringLiteral("0123456789");
const QString kSymbols = QStringLiteral("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~");

} // namespace

QString generatorAlphabet(bool lower, bool upper, bool digits, bool symbols) {
    if (!lower && !upper && !digits && !symbols)
        return kLower;
    return (lower ? kLower : QString()) + (upper ? kUpper : QString()) +
           (digits ? kDigits : QString()) + (symbols ? kSymbols : QString());
}

QString generatePassword(int length, const PasswordClasses& c,
                         const std::function<quint32(quint32)>& below) {
    const auto draw = [&below](quint32 n) {
        // With no below supplied, draws come from the system generator's bounded(n), in [0, n).
        return below ? below(n) : QRandomGenerator::system()->bounded(n);
    };
    std::array<const QString*, 4> chosen{};
    size_t classes = 0;
    for (const auto& [on, set] : {std::pair{c.lower, &kLower}, std::pair{c.upper, &kUpper},
                                  std::pair{c.digits, &kDigits}, std::pair{c.symbols, &kSymbols}})
        if (on)
            chosen[classes++] = set;
    // No class chosen means lower case only, the same fallback generatorAlphabet uses.
    if (classes == 0)
        chosen[classes++] = &kLower;
    const QString alphabet = generatorAlphabet(c.lower, c.upper, c.digits, c.symbols);
    // A negative length gives an empty string.
    QString out(std::max(length, 0), QLatin1Char(' '));
    // One of each class first (as far as the length goes), the rest from all of them, then
    // the places shuffled so the classes' characters stand anywhere.
    for (qsizetype k = 0; k < out.size(); ++k) {
        // With all four classes and length 2, only lower and upper case are guaranteed a
        // character.
        const QString& from = size_t(k) < classes ? *chosen[size_t(k)] : alphabet;
        out[k] = from[qsizetype(draw(quint32(from.size())))];
    }
    // Fisher–Yates: each position from the end swaps with a random index in [0, k].
    for (qsizetype k = out.size() - 1; k > 0; --k)
        std::swap(out[k], out[qsizetype(draw(quint32(k + 1)))]);
    return out;
}

} // namespace vqx
