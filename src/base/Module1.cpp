/*
 * Shared helpers for stored records and text. They cover a digit code that hides a short string as
 * decimal character codes, a fixed character substitution and address normalising into file URLs.
 * They also test path kinds with stat, keep a wrapping millisecond tick with an event-pumping
 * wait, and read and write the nine-digit length prefix of fixed-width fields. The prefix routines
 * work in caller buffers of at least width bytes, and LeadingNumber is the lenient parser behind
 * DigitDecode and any damaged prefix.
 */
#include "base/Module1.h"

#include "crypto/Ansi.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTimer>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <thread>

namespace vqx {

// Negative numbers and numbers needing ten digits give an empty string; 42 gives "000000042".
QString PadNine(qint64 n) {
    if (n < 0 || n >= 1000000000)
        return {};
    return QStringLiteral("%1").arg(n, 9, 10, QLatin1Char('0'));
}

QString DigitEncode(const QString& s, int& width) {
    // The length takes two digits, so longer strings are cut to 99. For example, "ab" with width 4
    // gives "02", "097", "098" and two random codes.
    const int len = static_cast<int>(std::min<qsizetype>(s.size(), 99));
    if (width < len)
        width = len;
    QString out = QStringLiteral("%1").arg(len, 2, 10, QLatin1Char('0'));
    out.reserve(2 + 3 * width);
    auto* rng = QRandomGenerator::global();
    for (int i = 0; i < width; ++i) {
        int code;
        if (i < len) {
            code = ansiCode(s.at(i));
            // A negative code from ansiCode is stored as a blank (32).
            if (code < 0)
                code = 32;
        } else {
            // Filler codes are random in 32..126. DigitDecode reads only the counted codes, so
            // filler never comes back.
            code = 32 + static_cast<int>(rng->bounded(95));
        }
        out += QStringLiteral("%1").arg(code, 3, 10, QLatin1Char('0'));
    }
    return out;
}

QString DigitDecode(const QString& code) {
    // An empty field is read as three blank codes, which trim to an empty string.
    const QString c = code.isEmpty() ? QStringLiteral("03032032032") : code;
    const qint64 n = LeadingNumber(c.left(2).toLatin1());
    QByteArray bytes;
    for (qint64 k = 1; k <= n; ++k) {
        // The length digits take positions 0 and 1, so code k starts at 3k-1: k=1 at 2, k=2 at 5.
        const qsizetype pos = 3 * k - 1; // 0-based start of the k-th code
        if (pos + 3 > c.size())
            break; // a cut field: keep what was there
        const qint64 value = LeadingNumber(c.mid(pos, 3).toLatin1());
        // Values outside 0..255 become '?'. LeadingNumber skips blanks, so " 65" still reads 65.
        bytes.append(static_cast<char>(value >= 0 && value <= 255 ? value : '?'));
    }
    // Only blanks are trimmed: a tab or line break is part of the remembered password.
    return TrimBlanks(fromAnsi(bytes));
}

const QString& SubstFirstAlphabet() {
    static const QString a = QStringLiteral("q7Wm2Zt") + QStringLiteral("Hc+Ld0Ry9") +
                             QStringLiteral("Ns4Vk/Jf6Ep") + QStringLiteral("BxO1Ug5Ia8") +
                             QStringLiteral("YwQnK3Ti") + QStringLiteral("GzXbM") +
                             QStringLiteral("rCvSlFoDuAePjh");
    return a;
}

const QString& SubstSecondAlphabet() {
    static const QString a = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ") +
                             QStringLiteral("abcdefghijklmnopqrstuvwxyz") +
                             QStringLiteral("0123456789") + QStringLiteral("+/");
    return a;
}

QString SubstText(const QString& s) {
    // SubstBetween indexes `to` with a position found in `from`. Both alphabets hold 64
    // characters, and the second must never be shorter than the first.
    return SubstBetween(s, SubstFirstAlphabet(), SubstSecondAlphabet());
}

QString SubstBetween(const QString& s, const QString& from, const QString& to) {
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        // indexOf finds the first match, so a character repeated in `from` always maps to its
        // first partner.
        const qsizetype p = from.indexOf(c);
        out += p >= 0 ? to.at(p) : c;
    }
    return out;
}

QString FixURL(const QString& url) {
    if (url.isEmpty())
        return url;
    const QString lower = url.toLower();
    // An address with an http or https scheme, matched case-insensitively, is returned unchanged.
    // The length tests require something after the scheme.
    if ((url.size() > 8 && lower.startsWith(QLatin1String("https://"))) ||
        (url.size() > 7 && lower.startsWith(QLatin1String("http://"))))
        return url;
    if (url.size() > 4 && lower.startsWith(QLatin1String("www.")))
        return QStringLiteral("http://") + url.mid(4);

    QString path;
    if (url.startsWith(QLatin1Char('/')) && !url.startsWith(QLatin1String("//"))) {
        // An absolute local path on this system ("/home/a b/x.htm").
        path = url;
    } else if (url.contains(QLatin1Char('\\'))) {
        path = url;
        if (path.size() > 7 && path.toLower().startsWith(QLatin1String("file://")) &&
            path.at(7) != QLatin1Char('/'))
            path.remove(0, 7);
        if (path.size() > 8 && path.toLower().startsWith(QLatin1String("file:///")))
            path.remove(0, 8);
    } else {
        // Anything else, such as a relative name, a host or another scheme, passes through
        // unchanged.
        return url;
    }
    path.replace(QLatin1Char(' '), QLatin1String("%20"));
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return QStringLiteral("file:///") + path;
}

QString CutAtNul(const QString& s) {
    // Keeps the text before the first NUL; with no NUL the string is returned whole.
    const qsizetype p = s.indexOf(QChar(0));
    return p < 0 ? s : s.left(p);
}

QString TrimBlanks(const QString& s) {
    qsizetype from = 0;
    qsizetype to = s.size();
    while (from < to && s.at(from) == QLatin1Char(' '))
        ++from;
    while (to > from && s.at(to - 1) == QLatin1Char(' '))
        --to;
    // The original is returned when nothing was trimmed, and an all-blank string gives an empty
    // one.
    return (from == 0 && to == s.size()) ? s : s.mid(from, to - from);
}

namespace {
int pathKind(const QString& path, bool wantDir) {
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    // An empty path reports ENOENT without calling stat. Otherwise a failing stat gives its errno.
    if (path.isEmpty() || ::stat(native.constData(), &st) != 0)
        return path.isEmpty() ? ENOENT : errno;
    // stat follows symbolic links, so a link to a directory counts as a directory.
    return S_ISDIR(st.st_mode) == wantDir ? 0 : kWrongKind;
}
} // namespace

int DirMissing(const QString& path) {
    return pathKind(path, true);
}
int FileMissing(const QString& path) {
    return pathKind(path, false);
}

QString GetWinDir() {
    return QDir::rootPath();
}

quint32 SystemTick() {
    // The timer starts on the first call, so the first tick is 0. The cast keeps the low 32 bits,
    // which wrap about every 49.7 days.
    static QElapsedTimer since;
    if (!since.isValid())
        since.start();
    return static_cast<quint32>(since.elapsed());
}

qint64 TickElapsed(quint32 start, quint32 now) {
    // For example, start 4294967000 and now 200 give -4294966800 + 4294967296 = 496.
    qint64 e = qint64(now) - qint64(start);
    if (e < 0)
        e += qint64(1) << 32;
    return e;
}

void WaitMs(qint32 ms, const TickSource& tick) {
    WaitMsOrUntil(ms, {}, tick);
}

bool WaitMsOrUntil(qint32 ms, const std::function<bool()>& wake, const TickSource& tick) {
    // A wait of zero or less returns at once without asking wake.
    if (ms < 1)
        return false;
    const quint32 start = tick();
    auto* app = QCoreApplication::instance();
    // A short repeating timer wakes the event loop so the deadline is checked while idle.
    QTimer ticker;
    // Each pass ends within about 20 ms. Without an application object there is no event loop, so
    // the thread sleeps instead.
    ticker.setInterval(std::min(ms, 20));
    if (app)
        ticker.start();
    // The test is inclusive, so the loop ends only after more than ms ticks.
    while (TickElapsed(start, tick()) <= ms) {
        if (wake && wake())
            return true;
        if (app)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 20)));
    }
    // One last check after timing out, so a condition that came true in the final pass still
    // counts as a wake.
    return wake && wake();
}

qint64 LeadingNumber(const QByteArray& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skipBlanks = [&] {
        while (i < n && (text[i] == ' ' || text[i] == '\t'))
            ++i;
    };
    skipBlanks();
    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    qint64 value = 0;
    // Blanks between digits are skipped, so " 1 2x" reads 12.
    for (; i < n; ++i) {
        if (text[i] == ' ' || text[i] == '\t')
            continue; // blanks inside a number are passed over
        if (text[i] < '0' || text[i] > '9')
            break;
        // Past 2^50 further digits are read but not added, so very long numbers stop growing
        // instead of overflowing.
        if (value < (qint64(1) << 50))
            value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

PrefixedSpan ReadPrefixedSpan(const char* field, int width) {
    // Read in place, the first eight characters tested at once: this runs for every field of
    // every record loaded, and nine digits are the usual case.
    constexpr std::uint64_t kEach = 0x0101010101010101;
    std::uint64_t first8;
    std::memcpy(&first8, field, 8);
    const char last = field[8];
    // Nine blanks mean the field was never written: length 0, not damaged.
    if (first8 == ' ' * kEach && last == ' ')
        return {}; // never written: empty
    // A byte is a digit when its high half is 3 and adding 6 leaves it so (0x30..0x39).
    const bool numeric = (first8 & 0xF0 * kEach) == 0x30 * kEach &&
                         ((first8 + 0x06 * kEach) & 0xF0 * kEach) == 0x30 * kEach && last >= '0' &&
                         last <= '9';
    // room is the number of value bytes after the prefix. Width must be at least 9.
    const int room = width - 9;
    if (numeric) {
        qint64 digits = 0;
        for (int i = 0; i < 9; ++i)
            digits = digits * 10 + (field[i] - '0');
        // For example, width 512 with prefix "000000600" gives length 503, marked damaged.
        return {std::min<qint64>(digits, room), digits > room};
    }
    // A prefix that is not nine digits is read leniently, clamped to 0..room and always marked
    // damaged. For example, "   12    " gives 12, damaged.
    const qint64 len = LeadingNumber(QByteArray::fromRawData(field, 9));
    return {std::clamp<qint64>(len, 0, room), true};
}

PrefixedField ReadPrefixedField(const char* field, int width) {
    const PrefixedSpan span = ReadPrefixedSpan(field, width);
    return {QByteArray(field + 9, span.length), span.damaged};
}

void WritePrefixedField(char* field, int width, const QByteArray& value) {
    // Longer values are cut without notice. The field is blanked first, so the tail is blank
    // padding.
    const qsizetype len = std::min<qsizetype>(value.size(), width - 9);
    std::memset(field, ' ', width);
    // The nine digits PadNine gives, written in place (this runs for every field saved).
    qsizetype rest = len;
    // Digits are written from the right, dividing by ten each step, so length 37 gives
    // "000000037".
    for (int i = 8; i >= 0; --i, rest /= 10)
        field[i] = static_cast<char>('0' + rest % 10);
    std::memcpy(field + 9, value.constData(), len);
}

void WritePlainField(char* field, int width, const QByteArray& value) {
    // Longer values are cut to the width; shorter ones are followed by blanks, with no prefix.
    const qsizetype len = std::min<qsizetype>(value.size(), width);
    std::memset(field, ' ', width);
    std::memcpy(field, value.constData(), len);
}

} // namespace vqx
