// The internal browser's own behaviour with the real web engine: page dialogs, pop-up
// windows, the offline switch and the address box's names.

#include "browser/AddressText.h"
#include "browser/BrowserEnvironment.h"
#include "browser/BrowserFixture.h"
#include "browser/PopWindow.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWebEngineView>

namespace {

// Answers every modal message box that appears, counting them.
class DialogAnswerer {
public:
    // Every 20 ms the timer checks the active modal widget and counts only message boxes. The
    // answer is Ok when the box has that button, otherwise accept(). The On case below expects
    // confirm to come back true, so each answer has to accept.
    DialogAnswerer() {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // A box that was just clicked can still be the active modal widget on the next tick;
            // without the check against last_ it would be counted and answered twice.
            if (!box || box == last_)
                return;
            last_ = box;
            texts.append(box->text());
            if (QAbstractButton* ok = box->button(QMessageBox::Ok))
                ok->click();
            else
                box->accept();
        });
        timer_.start();
    }
    QStringList texts;

private:
    QTimer timer_;
    // As a QPointer it turns null once the box is deleted, so a later box created at the same
    // address is not mistaken for the old one.
    QPointer<QMessageBox> last_;
};

// shown lists the box texts the answerer should see, in order; allowMessages is copied to the
// fixture before the page loads.
struct DialogCase {
    const char* what;
    bool allowMessages;
    QStringList shown;
    const char* title; // what the page's script went on to write
};

class ScriptDialogTest : public BrowserFixture, public ::testing::WithParamInterface<DialogCase> {};

// With messages off no box appears, confirm comes back false and the title becomes "after false".
// With them on, both texts are answered in order and confirm comes back true.
TEST_P(ScriptDialogTest, DialogsShowOnlyWithMsgsTicked) {
    const DialogCase& c = GetParam();
    allowMessages = c.allowMessages;
    server.page(QStringLiteral("/dialogs"), R"(<!DOCTYPE html><html><body><script>
setTimeout(() => { alert('Hello'); const ok = confirm('Sure?'); document.title = 'after ' + ok; }, 0);
</script></body></html>)");
    // The answerer is created before the load, so a box that appears while loading is already
    // being watched.
    DialogAnswerer answerer;
    ASSERT_TRUE(load(server.url(QStringLiteral("/dialogs"))));
    // Waiting only for the "after" prefix lets the exact comparison below report a wrong confirm
    // answer rather than time out.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return browser->page()->title().startsWith("after"); }, 10000));
    EXPECT_EQ(browser->page()->title(), QString::fromLatin1(c.title));
    EXPECT_EQ(answerer.texts, c.shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptDialogTest,
                         ::testing::Values(DialogCase{"Off", false, {}, "after false"},
                                           DialogCase{
                                               "On", true, {"Hello", "Sure?"}, "after true"}),
                         [](const auto& info) { return std::string(info.param.what); });

struct PopCase {
    const char* what;
    bool allowPopups;
};

class PopupTest : public BrowserFixture, public ::testing::WithParamInterface<PopCase> {};

// The opener's window opens /pop, which opens /pop2 from inside the pop-up.
TEST_P(PopupTest, PopUpsCloseThemselvesUnlessAllowed) {
    const PopCase& c = GetParam();
    allowPopups = c.allowPopups;
    server.page(QStringLiteral("/opener"),
                "<!DOCTYPE html><html><body><script>window.open('/pop')</script></body></html>");
    server.page(QStringLiteral("/pop"),
                "<!DOCTYPE html><html><head><title>Pop</title></head>"
                "<body><script>window.open('/pop2')</script></body></html>");
    server.page(QStringLiteral("/pop2"),
                "<!DOCTYPE html><html><head><title>Pop2</title></head><body></body></html>");
    // Entries turn null when their window is deleted, which is how the blocked case sees the
    // pop-ups close. visited[i] collects the addresses that pop-up i passed through.
    QList<QPointer<vqx::PopWindow>> windows;
    QList<QStringList> visited;
    QObject::connect(
        &browser->environment(), &vqx::BrowserEnvironment::popupOpened, [&](vqx::PopWindow* w) {
            windows.append(w);
            visited.append(QStringList());
            const qsizetype i = visited.size() - 1;
            QObject::connect(w->page(), &QWebEnginePage::urlChanged, [&visited, i](const QUrl& u) {
                // Local files are recorded by file name, so the stop page shows as StopPops.htm;
                // served pages are recorded by path.
                visited[i].append(u.isLocalFile() ? u.fileName() : u.path());
            });
        });
    ASSERT_TRUE(load(server.url(QStringLiteral("/opener"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows.size() == 2; }, 10000));
    for (const QPointer<vqx::PopWindow>& w : windows)
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Vellumark QX - Pop"));

    if (!c.allowPopups) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !windows[0] && !windows[1]; }, 15000));
        // Each showed its page, then the stop page (and left through the blank page).
        for (qsizetype i : {0, 1}) {
            // Only the first two addresses are compared; whatever the window loads after the stop
            // page is not checked.
            EXPECT_EQ(visited[i].mid(0, 2),
                      (QStringList{i == 0 ? "/pop" : "/pop2", "StopPops.htm"}));
        }
        return;
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return windows[1] && windows[1]->page()->title() == QStringLiteral("Pop2"); },
        10000));
    // If the stop stages ran anyway, each window would have moved on to the stop page, so each
    // list must still hold exactly its one page.
    QTest::qWait(1500); // three times the stop stages' time
    ASSERT_TRUE(windows[0] && windows[1]);
    EXPECT_TRUE(windows[0]->isVisible());
    EXPECT_EQ(visited[0], QStringList{"/pop"});
    EXPECT_EQ(visited[1], QStringList{"/pop2"});

    // A page script closes its pop-up without a question; the other one stays.
    evalIn(windows[1]->page(), QStringLiteral("window.close()"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !windows[1]; }, 10000));
    EXPECT_TRUE(windows[0]);
}

INSTANTIATE_TEST_SUITE_P(Cases, PopupTest,
                         ::testing::Values(PopCase{"PopsOff", false}, PopCase{"PopsOn", true}),
                         [](const auto& info) { return std::string(info.param.what); });

// close() only starts a closing wait, so the pop-up still exists right afterwards. Destroying the
// browser must delete it at once, and the following second lets any pending closing timer fire
// against a window that is already gone.
TEST_F(BrowserFixture, APopUpInItsClosingWaitGoesWithTheBrowser) {
    allowPopups = true;
    server.page(QStringLiteral("/opener"),
                "<!DOCTYPE html><html><body><script>window.open('about:blank')</script></body>"
                "</html>");
    QPointer<vqx::PopWindow> pop;
    QObject::connect(&browser->environment(), &vqx::BrowserEnvironment::popupOpened,
                     [&](vqx::PopWindow* w) { pop = w; });
    ASSERT_TRUE(load(server.url(QStringLiteral("/opener"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pop.isNull(); }, 10000));
    pop->close(); // starts the closing wait
    ASSERT_TRUE(pop);
    browser.reset(); // the main window goes meanwhile
    EXPECT_TRUE(pop.isNull());
    QTest::qWait(1000); // the closing timer died with the window
}

// loads is the expected result of load(), and hits is how many requests for /page the server must
// receive.
struct OfflineCase {
    const char* what;
    bool offline;
    bool served; // true: a page of the server; false: the blank page file
    bool loads;
    int hits;
};

class OfflineTest : public BrowserFixture, public ::testing::WithParamInterface<OfflineCase> {};

TEST_P(OfflineTest, OfflineRefusesTheNetworkOnly) {
    const OfflineCase& c = GetParam();
    offline = c.offline;
    server.page(QStringLiteral("/page"),
                "<!DOCTYPE html><html><head><title>Served</title></head></html>");
    // The blank page is a local file, so it loads even offline. A refused network page shows zero
    // hits, which means the request was stopped before it was sent.
    const bool ok = load(c.served ? server.url(QStringLiteral("/page")) : vqx::kBlankPageName);
    EXPECT_EQ(ok, c.loads);
    EXPECT_EQ(server.hits(QStringLiteral("/page")), c.hits);
    if (c.served) {
        EXPECT_EQ(browser->page()->title() == QStringLiteral("Served"), c.loads);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OfflineTest,
                         ::testing::Values(OfflineCase{"OnlineServed", false, true, true, 1},
                                           OfflineCase{"OfflineRefused", true, true, false, 0},
                                           OfflineCase{"OfflineBlankPage", true, false, true, 0}),
                         [](const auto& info) { return std::string(info.param.what); });

// The blank page file is shown under its vellumark:blank alias even when the path differs in
// letter case. Other local files are shown as their decoded path with spaces, web addresses appear
// unchanged, and an empty URL gives empty text.
TEST(AddressText, NamesPagesAsTheBoxShowsThem) {
    const QString blank = QStringLiteral("/opt/Vellumark QX/DefPage.htm");
    struct Row {
        QUrl url;
        QString shown;
    } rows[] = {
        {QUrl::fromLocalFile(blank), QStringLiteral("vellumark:blank")},
        {QUrl(QStringLiteral("file:///OPT/Vellumark%20QX/defpage.htm")),
         QStringLiteral("vellumark:blank")},
        {QUrl(QStringLiteral("file:///home/ana/My%20Pages/a.htm")),
         QStringLiteral("/home/ana/My Pages/a.htm")},
        {QUrl(QStringLiteral("https://example.org/login?x=1")),
         QStringLiteral("https://example.org/login?x=1")},
        {QUrl(), QString()},
    };
    for (const Row& r : rows)
        EXPECT_EQ(vqx::addressBoxText(r.url, blank), r.shown) << r.url.toString().toStdString();
    EXPECT_EQ(vqx::addressFromBox(QStringLiteral("vellumark:blank"), blank),
              QUrl::fromLocalFile(blank));
    EXPECT_EQ(vqx::addressFromBox(QStringLiteral("example.org"), blank),
              QUrl(QStringLiteral("http://example.org")));
}

} // namespace
