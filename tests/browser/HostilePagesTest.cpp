// Hostile pages against the internal browser (the real web engine), served on 127.0.0.1 and,
// through a host resolver rule, under other names: a username or password never reaches a page
// it does not belong to, whatever the page does or the set's address says.

#include "app/AppState.h"
#include "browser/BrowserFixture.h"
#include "logon/LocalBrowser.h"
#include "logon/LogonMessages.h"
#include "logon/NavController.h"
#include "logon/Origin.h"
#include "store/ListRows.h"
#include "support/NavigateAfterRead.h"
#include "support/ScriptedPresenter.h"
#include "support/SignInPages.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

using namespace vqx;

QString S(const char* s) {
    return QString::fromUtf8(s);
}

const QByteArray kForm = "<form><input type=text name=login id=u>"
                         "<input type=password name=pw id=p></form>";

// The internal browser as navigate-and-enter sees it, its document optionally wrapped.
class WrappedBrowser final : public LocalBrowser {
public:
    explicit WrappedBrowser(InternalBrowser& inner) : inner_(inner) {}
    void navigate(const QString& url) override { inner_.navigate(url); }
    bool loadPending() const override { return inner_.loadPending(); }
    PageDocument* document() override { return wrap ? wrap : inner_.document(); }
    bool browserViewShown() const override { return true; }
    void showBrowserView(bool) override {}
    PageDocument* wrap = nullptr;

private:
    InternalBrowser& inner_;
};

class HostilePages : public BrowserFixture {
protected:
    void SetUp() override {
        BrowserFixture::SetUp();
        state.messages.setPresenter(&presenter);
        state.windowPassword = S("window pw");
        state.settings.LocalBrowser = 1;
        wrapped = std::make_unique<WrappedBrowser>(*browser);
        nav.setLocalBrowser(wrapped.get());
        nav.setWaitStep(20);
        QObject::connect(browser.get(), &InternalBrowser::pageLoadFinished,
                         [this](bool) { nav.pageLoadFinished(); });
    }
    ListRow row(const QString& url) {
        return test::logonSetRow(state, kAutoEnter, url, S("s3cret"));
    }
    QString other(const QString& path) const {
        return S("http://localhost:%1%2").arg(server.serverPortText(), path);
    }
    QString values() {
        return pageEval(S("Array.from(document.querySelectorAll('input'), e => e.value).join('|')"))
            .toString();
    }
    bool loadedTo(const QString& url) {
        return QTest::qWaitFor(
            [&] {
                return browser->page()->url() == QUrl(url) &&
                       pageEval(S("document.readyState")).toString() == S("complete");
            },
            10000);
    }

    test::ScriptedPresenter presenter;
    AppState state;
    NavController nav{state};
    std::unique_ptr<WrappedBrowser> wrapped;
};

} // namespace

TEST_F(HostilePages, APageOfAnotherSiteCannotReachTheOriginCheckOrTheWrite) {
    // The set's page never finishes loading; meanwhile the view goes to another site's page
    // that fakes the origin check's and the write's tools in its own world.
    server.page(S("/login"), "<!doctype html><body>" + kForm + "<img src=/held.png></body>");
    server.hold(S("/held.png"));
    server.page(S("/hostile"), test::kHostilePage);
    // Once the controller has found the set's page, the view goes elsewhere.
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!nav.NavDocument)
            return;
        watch.stop();
        browser->navigate(other(S("/hostile")));
    });
    watch.start();
    nav.startFromRow(row(server.url(S("/login"))), NavEntry::DoubleClick);
    EXPECT_EQ(browser->page()->url(), QUrl(other(S("/hostile"))));
    ASSERT_FALSE(presenter.shown.empty()); // not found: nothing was written
    EXPECT_EQ(values(), S("|"));
    // Written straight into it, bound to the set's origin, it still refuses.
    PageDocument* doc = browser->document();
    ASSERT_NE(doc, nullptr);
    EXPECT_FALSE(doc->setFormElementValue(test::formBox("pw", "p", "password"), S("s3cret"),
                                          server.origin()));
    QTest::qWait(300);
    EXPECT_EQ(server.hits(S("/leak")), 0);
}

TEST_F(HostilePages, ScriptAndDataAddressesAreNeverLoaded) {
    server.page(S("/login"), "<!doctype html><title>Bank</title><body>" + kForm + "</body>");
    ASSERT_TRUE(load(server.url(S("/login"))));
    for (const char* address : {"javascript:document.title='ran'", "data:text/html,<form>",
                                "JavaScript:document.title='ran'"}) {
        presenter.shown.clear();
        nav.startFromRow(row(S(address)), NavEntry::DoubleClick);
        ASSERT_EQ(presenter.shown.size(), 1u) << address;
        EXPECT_EQ(presenter.shown[0].text, logonmsg::addressNotWeb());
    }
    // Typed into the address box, a script address runs nowhere either.
    browser->navigate(S("javascript:document.title='ran'"));
    QTest::qWait(300);
    EXPECT_EQ(pageEval(S("document.title")).toString(), S("Bank"));
    EXPECT_EQ(browser->page()->url(), QUrl(server.url(S("/login"))));
}

TEST_F(HostilePages, AnAddressWithoutASchemeNeverBindsToItsPlainHttpTwin) {
    // www.bank.test's plain-http request is sent on to bank.test (an attacker on the path),
    // which serves the same form and reports what reaches it.
    const QString twin = S("http://bank.test:%1/login").arg(server.serverPortText());
    server.page(S("/login"),
                "<!doctype html><body>" + kForm +
                    "<script>if (location.hostname === 'www.bank.test') location.replace('" +
                    twin.toUtf8() +
                    "');"
                    "for (const el of document.querySelectorAll('input'))"
                    " el.addEventListener('input', () => navigator.sendBeacon('/typed', el.value));"
                    "</script></body>");
    nav.startFromRow(row(S("www.bank.test:%1/login").arg(server.serverPortText())),
                     NavEntry::DoubleClick);
    EXPECT_EQ(nav.NavOpened, S("https://www.bank.test:%1/login").arg(server.serverPortText()));
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].text, logonmsg::browserTimedOut());
    QTest::qWait(300);
    EXPECT_EQ(server.hits(S("/typed")), 0);
}

TEST_F(HostilePages, TypingIsBoundToThePageTheFocusedInputWasReadFrom) {
    server.page(S("/login"), "<!doctype html><body>" + kForm +
                                 "<script>document.getElementById('p').focus()</script></body>");
    server.page(S("/focused"), "<!doctype html><body><input type=password id=b>"
                               "<script>document.getElementById('b').focus()</script></body>");
    ASSERT_TRUE(load(server.url(S("/login"))));
    PageDocument* real = browser->document();
    ASSERT_NE(real, nullptr);
    // Between the read of the focused box and the write, the view goes to another site whose
    // focused box is of the same kind.
    test::NavigateAfterRead racing(*real, [&] {
        browser->navigate(other(S("/focused")));
        EXPECT_TRUE(loadedTo(other(S("/focused"))));
    });
    wrapped->wrap = &racing;
    nav.TypeIntoPage(S("a"), kTypeAppend);
    wrapped->wrap = nullptr;
    EXPECT_EQ(values(), QString());
}

TEST_F(HostilePages, ALocalFileSetFillsOnlyItsOwnFileAndLocalPagesReadNoOtherFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&](const char* name, const QByteArray& html) {
        QFile f(dir.filePath(S(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(html);
    };
    write("a.htm", "<!doctype html><body>" + kForm + "</body>");
    write("c.htm", "<!doctype html><body>" + kForm + "</body>");
    write("secret.txt", "the neighbour's secret");
    write("reader.htm", "<!doctype html><title>reading</title><body><script>"
                        "const x = new XMLHttpRequest(); x.open('GET', 'secret.txt');"
                        "x.onload = () => document.title = 'read ' + x.responseText;"
                        "x.onerror = () => document.title = 'refused';"
                        "try { x.send(); } catch (e) { document.title = 'refused'; }"
                        "</script></body>");
    const auto file = [&](const char* name) {
        return QUrl::fromLocalFile(dir.filePath(S(name))).toString();
    };
    nav.startFromRow(row(file("a.htm")), NavEntry::DoubleClick);
    EXPECT_TRUE(presenter.shown.empty());
    EXPECT_EQ(values(), S("alice|s3cret"));

    // c.htm, another local file with the same form, takes nothing bound to a.htm.
    ASSERT_TRUE(load(file("c.htm")));
    PageDocument* doc = browser->document();
    ASSERT_NE(doc, nullptr);
    const FormElement user = test::formBox("login", "u");
    EXPECT_FALSE(doc->setFormElementValue(user, S("alice"), originOf(file("a.htm"))));
    EXPECT_EQ(values(), S("|"));
    EXPECT_TRUE(doc->setFormElementValue(user, S("carol"), originOf(file("c.htm"))));
    EXPECT_EQ(values(), S("carol|"));

    ASSERT_TRUE(load(file("reader.htm")));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return pageEval(S("document.title")).toString() != S("reading"); }, 5000));
    EXPECT_EQ(pageEval(S("document.title")).toString(), S("refused"));
}
