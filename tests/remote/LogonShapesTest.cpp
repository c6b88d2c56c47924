// Sign-in with the driven Chromium on logon pages shaped like today's sites, served on
// 127.0.0.1: after a double-click the page's own script holds the username and password; pages
// of another site receive nothing.

#include "remote/RemoteFixture.h"

#include "support/LogonShapes.h"

using namespace vqx;
using namespace vqx::test;

TEST_F(RemoteFixture, ADoubleClickSignsInOnTodaysPagesAndNeverElsewhere) {
    const std::vector<LogonShape> shapes =
        logonShapes(S("http://localhost:%1").arg(server.serverPortText()));
    serveShapes(server, shapes);
    nav.setWaitStep(20);
    const QString expected = S("u=alice;p=") + S("s3cret \"pass\"");
    // What reaches a page of the other site.
    const QString elsewhere = S("/got-password/localhost:%1").arg(server.serverPortText());
    for (const LogonShape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        presenter.shown.clear();
        nav.startFromRow(row(kAutoEnter, server.url(S(shape.path))), NavEntry::DoubleClick);
        if (shape.filled) {
            EXPECT_TRUE(presenter.shown.empty()) << presenter.shown[0].text.toStdString();
            RemotePage* tab = browser->lastOpenedTab();
            ASSERT_NE(tab, nullptr);
            QString title;
            for (int i = 0; i < 30 && title != expected; ++i) {
                browser->windows(); // refreshes the titles
                title = tab->locationName().value_or(QString());
                if (title != expected)
                    WaitMs(100);
            }
            EXPECT_EQ(title, expected);
        } else {
            EXPECT_EQ(presenter.shown.size(), 1u);
            WaitMs(300); // a beacon sent would have arrived by now
            EXPECT_EQ(server.hits(elsewhere), 0);
        }
        EXPECT_EQ(state.NavBusy, 0);
    }
}
