/*
 * Checks the walk that lists a store's folders. ListFolderTree returns each start, then their
 * subfolders level by level, and each level is sorted by name without regard to case. It never
 * enters a symbolic link and never lists a file. Its error text is reset on each call and names
 * unreadable starts, which still appear in the result. An optional list collects links that point
 * at a folder or at nothing, and subDirectories gives one folder's direct children.
 */
#include "fs/FolderTree.h"
#include "fs/Paths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vqx;

TEST(FolderTree, ListFolderTreeIsBreadthFirstAndSortedByName) {
    QTemporaryDir tmp, outside;
    const QString root = tmp.path();
    ASSERT_TRUE(QDir(outside.path()).mkpath("far"));
    for (const char* d : {"b", "A/y", "A/x/deep", "C/z"})
        ASSERT_TRUE(QDir(root).mkpath(d));
    ASSERT_TRUE(QFile(joinPath(root, "b/VelURL.dab")).open(QIODevice::WriteOnly)); // a file
    // A link is not followed: it could lead outside the store or around in a circle.
    ASSERT_TRUE(QFile::link(outside.path(), joinPath(root, "A/link")));
    ASSERT_TRUE(QFile::link(joinPath(root, "A"), joinPath(root, "A/x/loop")));

    QString error = "stale";
    const QStringList got = ListFolderTree({root}, error);
    // Level one is A, b, C because the sort ignores case. Level two is A/x, A/y, C/z, and only
    // then comes A/x/deep. A/link, A/x/loop and the file b/VelURL.dab never appear.
    const QStringList want = {root,
                              joinPath(root, "A"),
                              joinPath(root, "b"),
                              joinPath(root, "C"),
                              joinPath(root, "A/x"),
                              joinPath(root, "A/y"),
                              joinPath(root, "C/z"),
                              joinPath(root, "A/x/deep")};
    EXPECT_EQ(got, want);
    EXPECT_EQ(error, QString());
    EXPECT_EQ(subDirectories(joinPath(root, "A")),
              QStringList({joinPath(root, "A/x"), joinPath(root, "A/y")}));
}

TEST(FolderTree, UnreadableStartIsReported) {
    QTemporaryDir tmp;
    QString error;
    const QString missing = joinPath(tmp.path(), "gone");
    // A missing start is still returned as given, and its failure goes to error.
    EXPECT_EQ(ListFolderTree({missing}, error), QStringList{missing});
    EXPECT_FALSE(error.isEmpty());
    const QString file = joinPath(tmp.path(), "f");
    ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
    // A file given as a start counts as unreadable, yet keeps its place after the real folder.
    EXPECT_EQ(ListFolderTree({tmp.path(), file}, error), QStringList({tmp.path(), file}));
    EXPECT_FALSE(error.isEmpty());
}

TEST(FolderTree, WhatTheWalkLeavesOutIsReportedToThoseWhoAsk) {
    QTemporaryDir tmp, outside;
    const QString root = tmp.path();
    for (const char* d : {"A", ".dot/in"})
        ASSERT_TRUE(QDir(root).mkpath(d));
    ASSERT_TRUE(QFile::link(outside.path(), joinPath(root, "A/ToDir")));
    ASSERT_TRUE(QFile::link(joinPath(root, "gone"), joinPath(root, "Dangling")));
    ASSERT_TRUE(QFile(joinPath(root, "file")).open(QIODevice::WriteOnly));
    ASSERT_TRUE(QFile::link(joinPath(root, "file"), joinPath(root, "ToFile")));     // not a folder
    ASSERT_TRUE(QFile::link(joinPath(root, "file"), joinPath(root, "VelURL.dab"))); // not a folder

    QString error;
    QStringList skipped;
    const QStringList got = ListFolderTree({root}, error, &skipped);
    // A name starting with "." is an ordinary folder; the links stay out of the walk.
    EXPECT_EQ(got, QStringList({root, joinPath(root, ".dot"), joinPath(root, "A"),
                                joinPath(root, ".dot/in")}));
    EXPECT_EQ(error, QString());
    // Links to a file are dropped without a report. The two reports follow the walk's order, so
    // the root's Dangling comes before A's ToDir.
    ASSERT_EQ(skipped.size(), 2) << qPrintable(skipped.join('\n'));
    EXPECT_TRUE(skipped[0].startsWith(joinPath(root, "Dangling") + " is a symbolic link"));
    EXPECT_TRUE(skipped[1].startsWith(joinPath(root, "A/ToDir") + " is a symbolic link"));

    // The tree view asks for nothing more and gets the same folders.
    EXPECT_EQ(ListFolderTree({root}, error), got);

    // Every unreadable directory is named, not only the first.
    skipped.clear();
    const QString file = joinPath(root, "file");
    ListFolderTree({joinPath(root, "missing"), file}, error, &skipped);
    EXPECT_EQ(skipped.size(), 2);
    // Both bad starts are listed in skipped, while the error text need only name the first.
    EXPECT_TRUE(error.contains("missing"));
}
