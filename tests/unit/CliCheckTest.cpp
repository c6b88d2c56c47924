/*
 * Checks settingsProblems on the never-run settings record and on copies of it damaged one way
 * each. Every case starts from the sound bytes, applies one change, and expects either no findings
 * or exactly one finding that contains the given text. A single defect must therefore not also
 * raise a second, unrelated finding.
 */
#include "base/SettingsRecord.h"
#include "ops/StoreCheck.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

using namespace vqx;
using namespace vqx::ops;

TEST(CliCheck, SettingsRecordFindings) {
    // The sound baseline: each case copies it afresh, so no change carries over into the next
    // case.
    const QByteArray sound = Settings::neverRun().toBytes();
    ASSERT_EQ(sound.size(), Settings::kSize);
    // Writes a float as little-endian bytes at the given offset, so the damaged bytes are the same
    // on any host.
    auto putFloat = [](QByteArray& b, int offset, float v) {
        v = qToLittleEndian(v);
        std::memcpy(b.data() + offset, &v, sizeof v);
    };
    struct Case {
        const char* what;
        std::function<void(QByteArray&)> change;
        const char* finding; // "" for none
    };
    const Case cases[] = {
        {"the template record", [](QByteArray&) {}, ""},
        {"empty", [](QByteArray& b) { b.clear(); }, "0 bytes, not a whole settings record"},
        {"one byte short", [](QByteArray& b) { b.chop(1); }, "1312 bytes, not a whole"},
        {"longer", [](QByteArray& b) { b.append('x'); }, "longer than one settings record"},
        {"window height NaN", [&](QByteArray& b) { putFloat(b, 12, std::nanf("")); },
         "the window height is not a number"},
        {"font size infinite", [&](QByteArray& b) { putFloat(b, 146, INFINITY); },
         "the font size is not a number"},
        {"last run date NaN", [](QByteArray& b) { std::memset(b.data() + 1259, 0xff, 8); },
         "the last run time is not a number"},
        {"browser path with NULs", [](QByteArray& b) { std::memset(b.data() + 1003, 0, 4); },
         "the browser path holds NUL characters"},
        {"message flags never written", [](QByteArray& b) { std::memset(b.data() + 763, 0, 100); },
         "the message flags are unreadable"},
        {"message flags cut short", [](QByteArray& b) { std::memset(b.data() + 813, ' ', 50); },
         "the message flags are unreadable"},
    };
    for (const Case& c : cases) {
        QByteArray bytes = sound;
        c.change(bytes);
        const QStringList found = settingsProblems(bytes);
        // The fragment is tested by its first character because contains() with an empty fragment
        // would match any finding; an empty fragment means nothing may be found.
        if (*c.finding == '\0') {
            EXPECT_TRUE(found.isEmpty()) << c.what << ": " << qPrintable(found.join('|'));
        } else {
            // Asserted rather than expected, because found[0] below is only valid once exactly one
            // finding exists.
            ASSERT_EQ(found.size(), 1) << c.what << ": " << qPrintable(found.join('|'));
            EXPECT_TRUE(found[0].contains(c.finding)) << c.what << ": " << qPrintable(found[0]);
        }
    }
}
