// Sign-in with the internal browser (the real web engine) on logon pages shaped like today's
// sites, served on 127.0.0.1: after a double-click the page's own script holds the username and
// password; pages of another site receive nothing.

#include "support/LogonShapes.h"
#include "app/AppState.h"
#include "browser/BrowserFixture.h"
#include "logon/NavController.h"
#include "store/ListRows.h"
#include "support/ScriptedPresenter.h"
#include "support/SignInPages.h"

namespace {

using namespace vqx;

QString S(const char* s) {
    return QString::fromUtf8(s);
}

class LogonShapes : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        state.messages.setPresenter(&presenter);
        state.windowPassword = S("window pw");
        state.settings.LocalBrowser = 1;
        nav.setLocalBrowser(browser.get());
        nav.setWaitStep(20);
        QObject::connect(browser.get(), &InternalBrowser::pageLoadFinished,
                         [this](bool) { nav.pageLoadFinished(); });
    }
    ListRow row(const QString& url) {
        return test::logonSetRow(state, kAutoEnter, url, S("s3cret"));
    }

    // The page as the user filled it is captured (the boxes holding the values), and a set
    // made from the capture signs in again on a fresh load of the page.
    void captureAndSignInAgain() {
        state.CaptureMask = 6;
        QString url = browser->page()->url().toString();
        QString user, pass;
        qint16 tries = -1, found = -1;
        nav.IdentifyLogonFields(tries, url, user, pass, found);
        EXPECT_EQ(found, 3);
        EXPECT_EQ(user, S("alice"));
        EXPECT_EQ(pass, S("s3cret"));
        signInAgain(url);
    }

    // A two-step page as the user fills it while the capture waits (watching every step): the
    // username on the first screen, the password on the next. The set made from it opens the
    // first screen and signs in again.
    void captureTwoStepAndSignInAgain(const QString& address) {
        ASSERT_TRUE(load(address));
        nav.forgetCaptureFirstScreen();
        ASSERT_TRUE(pageEval(test::kTypeFirstStep).toBool());
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                nav.watchCaptureFirstScreen();
                return pageEval(test::kTypeSecondStep).toBool();
            },
            3000));
        state.CaptureMask = 7;
        QString url = NavController::kCaptureSelectedWindow, user, pass;
        qint16 tries = -1, found = -1;
        nav.IdentifyLogonFields(tries, url, user, pass, found);
        EXPECT_EQ(found, 3);
        EXPECT_EQ(user, S("alice"));
        EXPECT_EQ(pass, S("s3cret"));
        EXPECT_EQ(url, address);
        nav.forgetCaptureFirstScreen();
        signInAgain(url);
    }

    void signInAgain(const QString& url) {
        ListRow again = row(url);
        for (int i = 0; i < 4; ++i)
            again.sub[size_t(4 + i)] = state.FieldIdents[size_t(i)];
        EXPECT_EQ(again.sub[4], S("login"));
        EXPECT_EQ(again.sub[7], S("p"));
        presenter.shown.clear();
        nav.startFromRow(again, NavEntry::DoubleClick);
        EXPECT_TRUE(presenter.shown.empty());
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return pageEval(S("document.title")).toString() == S("u=alice;p=s3cret"); },
            3000));
    }

    test::ScriptedPresenter presenter;
    AppState state;
    NavController nav{state};
};

} // namespace

TEST_F(LogonShapes, ADoubleClickSignsInOnTodaysPagesAndNeverElsewhere) {
    const std::vector<test::LogonShape> shapes =
        test::logonShapes(S("http://localhost:%1").arg(server.serverPortText()));
    test::serveShapes(server, shapes);
    // What reaches a page of the other site.
    const QString elsewhere = S("/got-password/localhost:%1").arg(server.serverPortText());
    for (const test::LogonShape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        presenter.shown.clear();
        nav.startFromRow(row(server.url(S(shape.path))), NavEntry::DoubleClick);
        if (shape.filled) {
            EXPECT_TRUE(presenter.shown.empty()) << presenter.shown[0].text.toStdString();
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return pageEval(S("document.title")).toString() == S("u=alice;p=s3cret"); },
                3000))
                << pageEval(S("document.title")).toString().toStdString();
            if (shape.twoStep)
                captureTwoStepAndSignInAgain(server.url(S(shape.path)));
            else if (shape.capturable)
                captureAndSignInAgain();
        } else {
            EXPECT_EQ(presenter.shown.size(), 1u);
            QTest::qWait(300); // a beacon sent would have arrived by now
            EXPECT_EQ(server.hits(elsewhere), 0);
        }
        EXPECT_EQ(state.NavBusy, 0);
    }
}
