// Hostile pages against the driven Chromium, served on 127.0.0.1 (and, through a host resolver
// rule, under other names): a username or password never reaches a page it does not belong
// to, whatever the page does to its own script environment or the set's address says.

#include "remote/RemoteFixture.h"

#include "fs/FileIo.h"
#include "logon/LogonMessages.h"
#include "logon/PageScript.h"
#include "support/NavigateAfterRead.h"
#include "support/SignInPages.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

using namespace vqx;
using namespace vqx::test;

namespace {

// A logon page with the password box focused whose username box, once it gets a value, sends
// the tab to `next`.
QByteArray leavingPage(const QString& next) {
    return "<!doctype html><title>Start</title><body><form>"
           "<input type=text name=login id=u><input type=password name=pw id=p></form><script>"
           "document.getElementById('p').focus();"
           "document.getElementById('u').addEventListener('input', () => location.href = '" +
           next.toUtf8() + "');</script></body>";
}

class HostilePages : public RemoteFixture {
protected:
    HostilePages() {
        // Names of test sites, all served by the test's own server.
        testArguments << S("--host-resolver-rules=MAP *.test 127.0.0.1");
    }
    QString other(const QString& path) const { // the same server as another site
        return S("http://localhost:%1%2").arg(server.serverPortText(), path);
    }
    // Waits until the tab shows `url` and its title is `title`.
    bool shows(RemotePage& tab, const QString& url, const QString& title) {
        for (int i = 0; i < 150; ++i) {
            browser->windows(); // refreshes the titles
            if (tab.locationUrl() == url && tab.locationName() == title)
                return true;
            WaitMs(100);
        }
        return false;
    }
};

} // namespace

TEST_F(HostilePages, AWorldCachedFromThePreviousPageNeverRunsInTheNextOne) {
    server.page(S("/start"), leavingPage(other(S("/hostile"))));
    server.page(S("/hostile"), kHostilePage);
    ASSERT_EQ(browser->open(server.url(S("/start"))), RemoteBrowser::OpenResult::Opened);
    RemotePage* tab = tabShowing(S("/start"));
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(shows(*tab, server.url(S("/start")), S("Start")));
    // A write into the set's own page caches its world, and the page goes to another site.
    ASSERT_TRUE(tab->setFormElementValue(formBox("login", "u"), S("go"), server.origin()));
    const QString stale = tab->cachedWorld();
    ASSERT_FALSE(stale.isEmpty());
    ASSERT_TRUE(shows(*tab, other(S("/hostile")), S("armed")));

    // The call goes out in the world of the page before, as it would when the navigation
    // commits between the frame check and the call: it fails, in whichever process it lands.
    const QJsonObject write =
        pagescript::setFormArgs(formBox("pw", "p", "password"), S("s3cret"), server.origin());
    EXPECT_EQ(tab->runInWorld(stale, "setForm", write), std::nullopt);
    // The full call takes a world of the new page, whose origin check the page cannot reach.
    EXPECT_FALSE(
        tab->setFormElementValue(formBox("pw", "p", "password"), S("s3cret"), server.origin()));
    EXPECT_EQ(valueOf(*tab, S("p")), QString());
    WaitMs(500); // a beacon sent would have arrived by now
    EXPECT_EQ(server.hits(S("/leak")), 0);
}

TEST_F(HostilePages, ScriptAndDataSetAddressesAreNeverOpened) {
    for (const char* address : {"javascript:document.title='ran'", "data:text/html,<form>",
                                " JAVASCRIPT:alert(1)", "vbscript:x"}) {
        presenter.shown.clear();
        nav.startFromRow(row(kAutoEnter, S(address)), NavEntry::DoubleClick);
        ASSERT_EQ(presenter.shown.size(), 1u) << address;
        EXPECT_EQ(presenter.shown[0].text, logonmsg::addressNotWeb()) << address;
        EXPECT_FALSE(browser->running()) << address;
        EXPECT_EQ(state.NavBusy, 0);
    }
}

TEST_F(HostilePages, AnAddressWithoutASchemeNeverBindsToItsPlainHttpTwin) {
    // The stored address names www.bank.test; an attacker on the path sends its plain-http
    // request to bank.test, which serves the same form and reports what reaches it.
    const QString twin = S("http://bank.test:%1/login").arg(server.serverPortText());
    server.page(S("/login"),
                "<!doctype html><title>Bank</title><body><form><input type=text name=login id=u>"
                "<input type=password name=pw id=p></form><script>"
                "if (location.hostname === 'www.bank.test') location.replace('" +
                    twin.toUtf8() +
                    "');"
                    "for (const el of document.querySelectorAll('input'))"
                    " el.addEventListener('input', () => navigator.sendBeacon('/typed', el.value));"
                    "</script></body>");
    nav.setWaitStep(10);
    nav.startFromRow(row(kAutoEnter, S("www.bank.test:%1/login").arg(server.serverPortText())),
                     NavEntry::DoubleClick);
    // Opened over https, which this server does not speak: nothing is ever found or filled.
    EXPECT_EQ(nav.NavOpened, S("https://www.bank.test:%1/login").arg(server.serverPortText()));
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0].text, logonmsg::browserTimedOut());
    WaitMs(300);
    EXPECT_EQ(server.hits(S("/typed")), 0);
}

TEST_F(HostilePages, TypingIsBoundToThePageTheFocusedInputWasReadFrom) {
    // The keyboard types into the focused box of the set's page; between the read of the box
    // and the write the tab goes to another site with a focused box of the same kind.
    server.page(S("/start"), leavingPage(other(S("/focused"))));
    server.page(S("/focused"),
                "<!doctype html><title>Focused</title><body><input type=password id=b autofocus>"
                "<script>document.getElementById('b').focus();</script></body>");
    ASSERT_EQ(browser->open(server.url(S("/start"))), RemoteBrowser::OpenResult::Opened);
    RemotePage* tab = tabShowing(S("/start"));
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(shows(*tab, server.url(S("/start")), S("Start")));
    // The password box has the focus.
    ASSERT_TRUE(tab->setFormElementValue(formBox("pw", "p", "password"), S("x"), server.origin()));
    const std::optional<FormElement> before = tab->activeElement();
    ASSERT_TRUE(before.has_value());
    ASSERT_EQ(before->id, S("p"));

    NavigateAfterRead racing(*tab, [&] {
        tab->setFormElementValue(formBox("login", "u"), S("go"), server.origin());
        EXPECT_TRUE(shows(*tab, other(S("/focused")), S("Focused")));
    });
    struct Window : ShellBrowserWindow {
        RemotePage* tab;
        PageDocument* doc;
        PageDocument* document() override { return doc; }
        std::optional<QString> fullProgramPath() override { return tab->fullProgramPath(); }
        std::optional<quint64> windowHandle() override { return std::nullopt; }
        std::optional<QString> locationName() override { return tab->locationName(); }
        std::optional<QString> locationUrl() override { return tab->locationUrl(); }
    } window;
    window.tab = tab;
    window.doc = &racing;
    struct Shell : BrowserShell {
        ShellBrowserWindow* only;
        std::vector<ShellBrowserWindow*> windows() override { return {only}; }
    } shell;
    shell.only = &window;
    nav.setBrowserShell(&shell);
    nav.TypeIntoPage(S("a"), kTypeAppend);
    nav.setBrowserShell(browser.get());

    const std::optional<FormElement> focused = tab->activeElement();
    ASSERT_TRUE(focused.has_value());
    EXPECT_EQ(focused->id, S("b"));
    EXPECT_EQ(focused->value, QString()); // "xa" was for the page it was read from
}

TEST_F(HostilePages, ALocalFileSetFillsOnlyItsOwnFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&](const char* name, const QByteArray& html) {
        QFile f(dir.filePath(S(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(html);
    };
    const QByteArray form = "<form><input type=text name=login id=u>"
                            "<input type=password name=pw id=p></form>";
    write("a.htm", "<!doctype html><title>A</title><body>" + form + "</body>");
    // b.htm sends the tab to c.htm, another local file with the same form.
    write("b.htm", "<!doctype html><title>B</title><body><script>location.replace('c.htm')"
                   "</script></body>");
    write("c.htm", "<!doctype html><title>C</title><body>" + form + "</body>");
    // A local page must not read another local file.
    write("secret.txt", "the neighbour's secret");
    write("reader.htm", "<!doctype html><title>reading</title><body><script>"
                        "const x = new XMLHttpRequest(); x.open('GET', 'secret.txt');"
                        "x.onload = () => document.title = 'read ' + x.responseText;"
                        "x.onerror = () => document.title = 'refused';"
                        "try { x.send(); } catch (e) { document.title = 'refused'; }"
                        "</script></body>");
    const QString fileA = QUrl::fromLocalFile(dir.filePath(S("a.htm"))).toString();
    nav.setWaitStep(20);
    nav.startFromRow(row(kAutoEnter, fileA), NavEntry::DoubleClick);
    EXPECT_TRUE(presenter.shown.empty());
    RemotePage* tab = browser->lastOpenedTab();
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(valueOf(*tab, S("u")), S("alice"));

    presenter.shown.clear();
    nav.startFromRow(row(kAutoEnter, QUrl::fromLocalFile(dir.filePath(S("b.htm"))).toString()),
                     NavEntry::DoubleClick);
    tab = browser->lastOpenedTab();
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(tab->url().value_or(QString()).endsWith(S("/c.htm")));
    EXPECT_EQ(valueOf(*tab, S("u")), QString());
    EXPECT_EQ(valueOf(*tab, S("p")), QString());
    ASSERT_EQ(presenter.shown.size(), 1u); // the finder never saw b.htm's own page again

    ASSERT_EQ(browser->open(QUrl::fromLocalFile(dir.filePath(S("reader.htm"))).toString()),
              RemoteBrowser::OpenResult::Opened);
    browser->windows(); // the tab list learns of the new tab
    tab = browser->lastOpenedTab();
    ASSERT_NE(tab, nullptr);
    for (int i = 0; i < 50; ++i) {
        browser->windows(); // refreshes the titles
        const QString title = tab->locationName().value_or(QString());
        if (title == S("refused") || title.startsWith(S("read ")))
            break;
        WaitMs(100);
    }
    EXPECT_EQ(tab->locationName(), S("refused"));
}

TEST_F(HostilePages, TheProfileNeverSavesOrFillsLogonsItself) {
    server.page(S("/login"), logonPage("Bank Logon"));
    nav.startFromRow(row(kAutoEnter, server.url(S("/login"))), NavEntry::DoubleClick);
    EXPECT_TRUE(presenter.shown.empty());
    // Not on the command line either: it went over the pipe.
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(browser->processId()));
    ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
    EXPECT_FALSE(cmdline.readAll().contains("/login"));
    cmdline.close();
    // The browser writes its preferences as it ends: they are still off.
    browser->stop();
    QFile file(profile.filePath(S("Browser/Default/Preferences")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject prefs = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    EXPECT_EQ(prefs.value(S("credentials_enable_service")), QJsonValue(false));
    const QJsonObject autofill = prefs.value(S("autofill")).toObject();
    EXPECT_EQ(autofill.value(S("profile_enabled")), QJsonValue(false));
    EXPECT_EQ(autofill.value(S("credit_card_enabled")), QJsonValue(false));
    // Turned on by the user in that profile, they are off again at the next start.
    QJsonObject on = prefs;
    on.insert(S("credentials_enable_service"), true);
    ASSERT_TRUE(writeFileAtomic(file.fileName(), QJsonDocument(on).toJson()).ok());
    ASSERT_TRUE(RemoteBrowser::sealProfilePreferences(profile.filePath(S("Browser"))).ok());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject sealed = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(sealed.value(S("credentials_enable_service")), QJsonValue(false));
    EXPECT_EQ(sealed.size(), prefs.size()); // nothing else lost
}
