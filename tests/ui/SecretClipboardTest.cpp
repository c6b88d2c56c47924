#include "platform/SecretClipboard.h"

#include "crypto/Ansi.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

using namespace vqx;

namespace {

QClipboard* cb() {
    return QGuiApplication::clipboard();
}

// Lets the clear timer run out (it is set to fire at once).
bool timerRanOut(const SecretClipboard& clip) {
    return QTest::qWaitFor([&] { return !clip.timerActive(); }, 5000);
}

TEST(SecretClipboard, CopyEmptiesThenPutsTheValueWithTheHintForSecrets) {
    SecretClipboard clip;
    EXPECT_EQ(clip.interval(), 30000);
    for (const bool secret : {false, true}) {
        QMimeData* other = new QMimeData;
        other->setText(QStringLiteral("old"));
        other->setData(QStringLiteral("text/html"), "<b>old</b>");
        cb()->setMimeData(other);
        clip.copyText(QStringLiteral("value"), secret);
        const QMimeData* now = cb()->mimeData();
        EXPECT_EQ(now->text(), QStringLiteral("value"));
        EXPECT_FALSE(now->hasHtml()); // nothing of the previous content is left
        EXPECT_EQ(now->hasFormat(SecretClipboard::passwordHintFormat()), secret);
        if (secret) {
            EXPECT_EQ(now->data(SecretClipboard::passwordHintFormat()), QByteArray("secret"));
        }
        EXPECT_TRUE(clip.timerActive());
        EXPECT_TRUE(clip.holdsOurValue());
    }
    clip.clearNow();
}

TEST(SecretClipboard, TimerClearsOnlyOurValue) {
    const struct {
        bool replacedBySomeoneElse;
        QString after;
    } cases[] = {{false, QString()}, {true, QStringLiteral("theirs")}};
    for (const auto& c : cases) {
        SecretClipboard clip;
        clip.setInterval(0);
        clip.copyText(QStringLiteral("s3cret"), true);
        if (c.replacedBySomeoneElse)
            cb()->setText(QStringLiteral("theirs"));
        ASSERT_TRUE(timerRanOut(clip));
        EXPECT_EQ(cb()->text(), c.after);
    }
}

TEST(SecretClipboard, ANewCopyRestartsTheTimerAndTheTimerAloneClearsALaterValue) {
    SecretClipboard clip;
    clip.setInterval(0);
    clip.copyText(QStringLiteral("first"), false);
    clip.copyText(QStringLiteral("second"), false);
    ASSERT_TRUE(timerRanOut(clip));
    EXPECT_TRUE(cb()->text().isEmpty());

    // A click that copies nothing starts the timer; what we copied before is still ours.
    clip.setInterval(60000);
    clip.copyText(QStringLiteral("third"), false);
    clip.setInterval(0);
    clip.startClearTimer();
    ASSERT_TRUE(timerRanOut(clip));
    EXPECT_TRUE(cb()->text().isEmpty());
}

TEST(SecretClipboard, QuittingClearsOurValue) {
    SecretClipboard clip;
    clip.copyText(QStringLiteral("s3cret"), true);
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
    EXPECT_TRUE(cb()->text().isEmpty());
    EXPECT_FALSE(clip.timerActive());

    cb()->setText(QStringLiteral("theirs"));
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
    EXPECT_EQ(cb()->text(), QStringLiteral("theirs"));
}

// The clipboard gets a copy of its own: the caller wipes its text (a decrypted password) right
// after the copy, or it is a username of the list that must stay. When our value leaves the
// clipboard, the text we put there is overwritten where it is held.
TEST(SecretClipboard, HoldsItsOwnCopyAndWipesItWhenCleared) {
    for (const int clearBy : {0, 1, 2}) { // the timer, emptyClipboard, a later copy
        SCOPED_TRACE(clearBy);
        SecretClipboard clip;
        QString password = QString::fromLatin1("s3cret");
        clip.copyText(password, true);
        wipe(password);
        const QString served = cb()->mimeData()->text(); // shares the clipboard's copy
        EXPECT_EQ(served, QStringLiteral("s3cret"));
        if (clearBy == 0) {
            clip.setInterval(0);
            clip.startClearTimer();
            ASSERT_TRUE(timerRanOut(clip));
        } else if (clearBy == 1) {
            clip.emptyClipboard();
        } else {
            clip.copyText(QStringLiteral("next"), false);
        }
        EXPECT_EQ(served, QString(6, QChar(0)));
        clip.clearNow();
    }
    const QString username = QString::fromLatin1("alice");
    SecretClipboard clip;
    clip.copyText(username, false);
    clip.clearNow();
    EXPECT_EQ(username, QStringLiteral("alice"));
}

TEST(SecretClipboard, EmptyClipboardEmptiesWhateverItHolds) {
    SecretClipboard clip;
    cb()->setText(QStringLiteral("theirs"));
    clip.emptyClipboard();
    EXPECT_TRUE(cb()->text().isEmpty());
}

} // namespace
