// The set-by-set merge of a folder's file changed elsewhere with the window's change.

#include "store/SetMerge.h"
#include "store/Store.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace vqx;

namespace {

// "b:Bank" is a set titled "Bank" for logon "b" (its address and username); the same logon
// with another title is the same set edited.
LinksRecord set(const QString& shorthand) {
    // The shorthand is split at its first colon: the logon before it sets the address, username
    // and cipher, and everything after it is the title. So "b:B3" differs from "b:B" only in its
    // title.
    LinksRecord r;
    const QString logon = shorthand.section(u':', 0, 0);
    r.title = shorthand.section(u':', 1);
    r.url = QStringLiteral("https://%1.example/").arg(logon);
    r.username = QStringLiteral("user-") + logon;
    r.passwordCipher = QStringLiteral("c") + logon;
    return r;
}

std::vector<LinksRecord> sets(const QStringList& shorthands) {
    std::vector<LinksRecord> out;
    for (const QString& s : shorthands)
        out.push_back(set(s));
    return out;
}

// The base is passed to mergeSets only as keys, computed by setKeyOf from the same shorthand
// records.
std::vector<SetKey> keys(const QStringList& shorthands) {
    std::vector<SetKey> out;
    for (const LinksRecord& r : sets(shorthands))
        out.push_back(setKeyOf(r));
    return out;
}

// The three lists are shorthands for base, mine and theirs; added, removed and twice are the
// counts the result must report.
struct Case {
    const char* name;
    QStringList base, mine, theirs;
    QStringList expected; // titles in order
    int added, removed, twice;
};

} // namespace

TEST(SetMerge, Table) {
    // With an empty base, the conflict-copy cases take the union; a set edited in both gets a
    // second copy titled with " (changed elsewhere)". When mine already holds that copy, merging
    // again adds nothing.
    const Case cases[] = {
        {"a set added elsewhere, then a delete here",
         {"a:A", "b:B"},
         {"a:A"},
         {"a:A", "b:B", "c:C"},
         {"A", "C"},
         1,
         0,
         0},
        {"a set deleted elsewhere and untouched here stays deleted",
         {"a:A", "b:B"},
         {"a:A", "b:B"},
         {"a:A"},
         {"A"},
         0,
         1,
         0},
        {"a set deleted elsewhere but changed here is kept",
         {"a:A", "b:B"},
         {"a:A", "b:B2"},
         {"a:A"},
         {"A", "B2"},
         0,
         0,
         0},
        {"a set changed elsewhere but deleted here is kept",
         {"a:A", "b:B"},
         {"a:A"},
         {"a:A", "b:B3"},
         {"A", "B3"},
         1,
         0,
         0},
        {"a set changed in both places is kept twice",
         {"a:A", "b:B"},
         {"a:A", "b:B2"},
         {"a:A", "b:B3"},
         {"A", "B2", "B3 (changed elsewhere)"},
         0,
         0,
         1},
        {"the same change in both places is kept once",
         {"a:A", "b:B"},
         {"a:A", "b:B2"},
         {"a:A", "b:B2"},
         {"A", "B2"},
         0,
         0,
         0},
        {"reordered elsewhere, then a title edit here: the edited set keeps its new place",
         {"a:A", "b:B", "c:C"},
         {"a:A", "b:B2", "c:C"},
         {"c:C", "a:A", "b:B"},
         {"C", "A", "B2"},
         0,
         0,
         0},
        {"moved here, added elsewhere: our order, the new set after the one it followed",
         {"a:A", "b:B", "c:C"},
         {"c:C", "a:A", "b:B"},
         {"a:A", "b:B", "c:C", "d:D"},
         {"C", "D", "A", "B"},
         1,
         0,
         0},
        {"pasted here, added elsewhere: both where they were put",
         {"a:A", "b:B"},
         {"a:A", "x:X", "b:B"},
         {"a:A", "b:B", "d:D"},
         {"A", "X", "B", "D"},
         1,
         0,
         0},
        {"a set listed twice is counted: one removed here, one added there",
         {"a:A", "a:A"},
         {"a:A"},
         {"a:A", "a:A", "a:A"},
         {"A", "A"},
         0,
         0,
         0},
        {"a conflict copy (no base): the union, an edited set kept twice",
         {},
         {"a:A", "b:B"},
         {"a:A", "b:B3", "c:C"},
         {"A", "B", "B3 (changed elsewhere)", "C"},
         1,
         0,
         1},
        {"a conflict copy merged a second time adds nothing",
         {},
         {"a:A", "b:B", "b:B3 (changed elsewhere)", "c:C"},
         {"a:A", "b:B3", "c:C"},
         {"A", "B", "B3 (changed elsewhere)", "C"},
         0,
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The titles are joined with commas and compared as one string, so a wrong order shows the
        // whole sequence in the failure.
        const SetMergeResult r = mergeSets(keys(c.base), sets(c.mine), sets(c.theirs));
        QStringList titles;
        for (const LinksRecord& rec : r.records)
            titles << rec.title;
        EXPECT_EQ(titles.join(u','), c.expected.join(u','));
        EXPECT_EQ(r.addedElsewhere, c.added);
        EXPECT_EQ(r.removedElsewhere, c.removed);
        EXPECT_EQ(r.keptTwice, c.twice);
    }
}

// Each accepted name keeps the "VelURL" stem and the ".dab" ending; the rejected ones show that a
// plain name, another stem, a trailing ".new" or ".tmp", or a bare "(copy)" marker is not taken as
// a conflict copy.
TEST(SetMerge, ConflictCopyNames) {
    for (const char* name : {"VelURL.sync-conflict-20240101-120000-ABCDEFG.dab",
                             "VelURL (host's conflicted copy 2024-01-01).dab",
                             "VelURL (conflicted copy 2024-01-01 120000).dab"})
        EXPECT_TRUE(isConflictCopyName(QString::fromUtf8(name))) << name;
    for (const char* name : {"VelURL.dab", "VelURL.dab.new", "Other.sync-conflict-1-2-3.dab",
                             "VelURL (copy).dab", "VelURL.sync-conflict-1.dab.tmp"})
        EXPECT_FALSE(isConflictCopyName(QString::fromUtf8(name))) << name;
}
