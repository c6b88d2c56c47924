#include "store/FolderTree.h"
#include "app/Paths.h"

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
    EXPECT_EQ(ListFolderTree({missing}, error), QStringList{missing});
    EXPECT_FALSE(error.isEmpty());
    const QString file = joinPath(tmp.path(), "f");
    ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
    EXPECT_EQ(ListFolderTree({tmp.path(), file}, error), QStringList({tmp.path(), file}));
    EXPECT_FALSE(error.isEmpty());
}
