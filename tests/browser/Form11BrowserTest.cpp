// The main window's internal browser with the real web engine: the address box and Go, the
// "Close" button, the text size, and the page's request to close the window.

#include "app/AppState.h"
#include "browser/BrowserFixture.h"
#include "browser/InternalBrowser.h"
#include "fs/FileIo.h"
#include "support/MainWindowFixture.h"
#include "support/ScriptedPresenter.h"
#include "ui/main/Form11.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QWebEngineView>

namespace {

using vqx::Form11;

// The main window over an empty store in a temporary directory; the program directory is the
// source tree's resources, where DefPage.htm and StopPops.htm live.
struct MainWindow {
    QTemporaryDir tmp;
    vqx::test::ScriptedPresenter presenter;
    vqx::AppState state;
    std::unique_ptr<Form11> form;

    MainWindow() {
        state.paths = vqx::AppPaths::forAppData(kResourceDir, tmp.filePath(QStringLiteral("data")));
        EXPECT_TRUE(vqx::makeOwnerDir(state.paths.dataRoot).ok());
        state.messages.setPresenter(&presenter);
        state.settings.StartState = 2;
        form = std::make_unique<Form11>(state);
        form->show();
    }
    ~MainWindow() {
        form->close();
        form.reset();
    }
    template <typename W> W* child(const char* name) const {
        return form->findChild<W*>(QString::fromLatin1(name));
    }
    // Types the address and presses Go; waits for the page.
    bool go(const QString& address) {
        QSignalSpy finished(&internalBrowserOf(*form), &vqx::InternalBrowser::pageLoadFinished);
        child<QLineEdit>("Text2")->setText(address);
        child<QPushButton>("Command9")->click();
        return finished.wait(15000) && finished.first().first().toBool();
    }
    QUrl pageUrl() const { return internalBrowserOf(*form).page()->url(); }
};

TEST(Form11Browser, TheEngineWaitsForTheFirstPage) {
    MainWindow w;
    w.form->Label1_Click(); // to the browser view and back
    w.form->Label1_Click();
    w.child<QPushButton>("Command2")->click();
    w.child<QPushButton>("Command11")->click(); // "Refresh" with no page yet
    EXPECT_EQ(w.form->internalBrowserIfMade(), nullptr);
    EXPECT_FALSE(internalBrowserOf(*w.form).created());
}

TEST(Form11Browser, EnterInTheAddressBoxGoesToTheAddress) {
    PageServer server;
    server.page(QStringLiteral("/typed"),
                "<!DOCTYPE html><html><head><title>Typed</title></head></html>");
    MainWindow w;
    w.form->Label1_Click();
    auto* box = w.child<QLineEdit>("Text2");
    box->clear();
    QTest::keyClicks(box, server.url(QStringLiteral("/typed")));
    QSignalSpy finished(&internalBrowserOf(*w.form), &vqx::InternalBrowser::pageLoadFinished);
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_TRUE(finished.wait(15000));
    EXPECT_EQ(w.pageUrl(), QUrl(server.url(QStringLiteral("/typed"))));
}

TEST(Form11Browser, GoShowsTheBlankPageByNameAndCloseEndsThePage) {
    PageServer server;
    server.page(QStringLiteral("/hello"),
                "<!DOCTYPE html><html><head><title>Hello</title></head></html>");
    MainWindow w;
    w.form->Label1_Click();
    ASSERT_TRUE(w.go(server.url(QStringLiteral("/hello"))));
    EXPECT_EQ(w.child<QLineEdit>("Text2")->text(), server.url(QStringLiteral("/hello")));

    ASSERT_TRUE(w.go(QStringLiteral("vellumark:blank")));
    EXPECT_EQ(w.pageUrl(), QUrl::fromLocalFile(w.state.paths.defPagePath));
    EXPECT_EQ(w.child<QLineEdit>("Text2")->text(), QStringLiteral("vellumark:blank"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.child<QPushButton>("Command10")->isEnabled(); },
                                5000)); // back: there is a page to go back to

    ASSERT_TRUE(w.go(server.url(QStringLiteral("/hello"))));
    QSignalSpy finished(&internalBrowserOf(*w.form), &vqx::InternalBrowser::pageLoadFinished);
    w.child<QPushButton>("Command2")->click();
    EXPECT_EQ(w.form->listShown(), 1);
    ASSERT_TRUE(finished.wait(15000));
    EXPECT_EQ(w.pageUrl(), QUrl::fromLocalFile(w.state.paths.defPagePath));
}

TEST(Form11Browser, TheTextSizeMenuZoomsThePage) {
    PageServer server;
    server.page(QStringLiteral("/hello"), "<!DOCTYPE html><html><body>Hello</body></html>");
    MainWindow w;
    w.form->Label1_Click();
    ASSERT_TRUE(w.go(server.url(QStringLiteral("/hello"))));
    QWebEnginePage* page = internalBrowserOf(*w.form).page();
    double previous = page->zoomFactor();
    for (const char* name :
         {"mnu3Smallest", "mnu3Smaller", "mnu3Medium", "mnu3Larger", "mnu3Largest"}) {
        QAction* item = w.form->textSizeMenu()->findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_NE(item, nullptr) << name;
        item->trigger();
        EXPECT_TRUE(item->isChecked()) << name;
        if (QByteArray(name) == "mnu3Medium") {
            EXPECT_DOUBLE_EQ(page->zoomFactor(), 1.0);
        } else if (QByteArray(name) != "mnu3Smallest") {
            EXPECT_GT(page->zoomFactor(), previous) << name;
        }
        previous = page->zoomFactor();
    }
}

struct CloseCase {
    const char* what;
    qint16 answer;
    bool pageStays;
};

class WindowClosingTest : public ::testing::TestWithParam<CloseCase> {};

TEST_P(WindowClosingTest, ThePageAsksAndTheAnswerDecides) {
    const CloseCase& c = GetParam();
    PageServer server;
    server.page(QStringLiteral("/closer"),
                "<!DOCTYPE html><html><head><title>Closer</title></head></html>");
    MainWindow w;
    w.form->Label1_Click();
    ASSERT_TRUE(w.go(server.url(QStringLiteral("/closer"))));
    w.presenter.answerNext(c.answer);
    evalIn(internalBrowserOf(*w.form).page(), QStringLiteral("window.close()"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.presenter.shown.empty(); }, 5000));
    EXPECT_EQ(w.presenter.texts(),
              QStringList{"The Web Page Script Is Attempting  To Close This Window. Okay?"});
    EXPECT_TRUE(w.presenter.shown.front().systemBox);
    QTest::qWait(300); // anything the answer started
    EXPECT_EQ(w.form->listShown(), c.pageStays ? 0 : 1);
    const QUrl expected = c.pageStays ? QUrl(server.url(QStringLiteral("/closer")))
                                      : QUrl::fromLocalFile(w.state.paths.defPagePath);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.pageUrl() == expected; }, 5000))
        << w.pageUrl().toString().toStdString();
    EXPECT_TRUE(internalBrowserOf(*w.form).view()->isVisibleTo(w.form.get()));
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowClosingTest,
                         ::testing::Values(CloseCase{"No", vqx::kMsgNo, true},
                                           CloseCase{"Yes", vqx::kMsgYes, false}),
                         [](const auto& info) { return std::string(info.param.what); });

} // namespace

// After an unlock the engine is started while the window is idle, so that the first sign-in
// does not wait for it, without a view (which would make the main window's window system window
// anew under the user's eyes); start-up, the other browser choice and a window without the
// option make nothing.
TEST(Form11Browser, TheEngineIsMadeAheadOnlyAfterAnUnlockWithTheInternalBrowser) {
    struct Case {
        const char* what;
        bool preload;
        qint16 localBrowser;
        bool made;
    };
    for (const Case& c : {Case{"the internal browser chosen", true, 1, true},
                          Case{"a desktop browser chosen", true, 0, false},
                          Case{"the option off", false, 1, false}}) {
        SCOPED_TRACE(c.what);
        vqx::test::MainWindowFixture f;
        f.state.settings.LocalBrowser = c.localBrowser;
        Form11& form = f.open([&](Form11& w) { w.setPreloadBrowser(c.preload); });
        QTest::qWait(2 * Form11::kBrowserPreloadDelayMs);
        EXPECT_EQ(form.internalBrowserIfMade(), nullptr); // the locked window made nothing
        const WId window = form.winId();
        f.unlock();
        if (c.made) {
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return form.internalBrowserIfMade() && internalBrowserOf(form).warmedUp(); },
                15000));
            QTest::qWait(500);
            EXPECT_FALSE(form.internalBrowserIfMade()->created()); // no view yet
            EXPECT_EQ(form.winId(), window);
        } else {
            QTest::qWait(3 * Form11::kBrowserPreloadDelayMs);
            EXPECT_EQ(form.internalBrowserIfMade(), nullptr);
        }
    }
}
