// The web engine's page document: what it reads from a real page, and that its writes reach
// the page's own scripts and never a page of another origin.

#include "browser/BrowserFixture.h"
#include "browser/WebPageDocument.h"

#include <QJsonDocument>
#include <QWebEngineView>

namespace vqx {
bool operator==(const FormElement& a, const FormElement& b) {
    return a.form == b.form && a.element == b.element && a.type == b.type && a.name == b.name &&
           a.id == b.id && a.value == b.value;
}
void PrintTo(const FormElement& e, std::ostream* os) {
    *os << "{" << e.form << "," << e.element << "," << e.type.toStdString() << ","
        << e.name.toStdString() << "," << e.id.toStdString() << "," << e.value.toStdString() << "}";
}
} // namespace vqx

namespace {

using vqx::FormElement;

// A form named "forms" and an input named "elements" shadow the properties a plain script
// would read; the field outside every form and the frame's form are not the page's forms.
const QByteArray kLogonPage = R"(<!DOCTYPE html><html><head><title>Logon</title></head><body>
<form id="search"><input type="text" name="q" id="q" value="find"></form>
<input type="text" name="loose" id="loose" value="outside">
<iframe srcdoc="<form><input type='text' name='inner' id='inner' value='framed'></form>"></iframe>
<form name="forms" id="login">
<input type="hidden" name="elements" id="tok" value="t1">
<input type="TEXT" name="user" id="u1" value="">
<input type="password" name="pass" id="p1" value="">
<select name="lang" id="lang"><option value="en" selected>English</option></select>
<input type="submit" name="go" id="go" value="Sign in">
</form>
<script>document.getElementById('u1').focus();</script>
</body></html>)";

// Keeps each input's value in its own state, as script frameworks do: a value set through the
// element's own property is tracked, an input event that brings nothing new is ignored, and
// a change re-renders the input from the state.
const QByteArray kControlledPage = R"(<!DOCTYPE html><html><body>
<form><input type="text" name="user" id="user"><input type="password" name="pass" id="pass"></form>
<script>
const native = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value');
window.state = {user: '', pass: ''};
for (const el of document.querySelectorAll('input')) {
  let tracked = '';
  Object.defineProperty(el, 'value', {configurable: true,
    get() { return native.get.call(this); },
    set(v) { tracked = String(v); native.set.call(this, v); }});
  el.addEventListener('input', () => {
    const v = native.get.call(el);
    if (v !== tracked) { tracked = v; state[el.name] = v; }
  });
  el.addEventListener('change', () => native.set.call(el, state[el.name]));
}
</script></body></html>)";

const QByteArray kPlainForm = R"(<!DOCTYPE html><html><body>
<form><input type="text" name="user" id="user"><input type="password" name="pass" id="pass"></form>
</body></html>)";

using PageDocumentTest = BrowserFixture;

TEST_F(PageDocumentTest, ReadsTheTopLevelDocument) {
    server.page(QStringLiteral("/logon"), kLogonPage);
    ASSERT_TRUE(load(server.url(QStringLiteral("/logon"))));
    vqx::PageDocument* doc = browser->document();

    EXPECT_EQ(doc->readyState(), QStringLiteral("complete"));
    EXPECT_EQ(doc->url(), server.url(QStringLiteral("/logon")));
    const std::vector<FormElement> expected{{0, 0, "text", "q", "q", "find", {}, true},
                                            {1, 0, "hidden", "elements", "tok", "t1", {}, true},
                                            {1, 1, "text", "user", "u1", "", {}, true},
                                            {1, 2, "password", "pass", "p1", "", {}, true},
                                            {1, 3, "select-one", "lang", "lang", "en", {}, true},
                                            {1, 4, "submit", "go", "go", "Sign in", {}, true},
                                            // the group of the boxes outside every form
                                            {2, 0, "text", "loose", "loose", "outside", {}, true}};
    EXPECT_EQ(doc->formElements(), expected);
    EXPECT_EQ(doc->activeElement(), (FormElement{1, 1, "text", "user", "u1", "", {}, true}));

    pageEval(QStringLiteral("document.getElementById('loose').focus()"));
    EXPECT_EQ(doc->activeElement(),
              (FormElement{2, 0, "text", "loose", "loose", "outside", {}, true}));
    pageEval(QStringLiteral("document.activeElement.blur()"));
    EXPECT_EQ(doc->activeElement(), std::nullopt);
}

TEST_F(PageDocumentTest, ValuesReachAControlledInputsOwnState) {
    server.page(QStringLiteral("/controlled"), kControlledPage);
    ASSERT_TRUE(load(server.url(QStringLiteral("/controlled"))));
    const QString read = QStringLiteral("JSON.stringify([state.user, state.pass, "
                                        "user.value, pass.value])");
    // The page does reject a value that a plain assignment puts in.
    pageEval(QStringLiteral("user.value = 'plain'; user.dispatchEvent(new Event('input', "
                            "{bubbles: true})); user.dispatchEvent(new Event('change'))"));
    ASSERT_EQ(pageEval(read).toString(), QStringLiteral(R"(["","","",""])"));

    vqx::PageDocument* doc = browser->document();
    const std::optional<std::vector<FormElement>> elements = doc->formElements();
    ASSERT_TRUE(elements && elements->size() == 2);
    // Quotes, back-slashes, a closing script tag, a tab and the like arrive as they are.
    const QString name = QStringLiteral("ana@example.org");
    const QString pass = QStringLiteral("p'\"\\</script>\t\u00fc');alert(1);//${x}");
    const QString origin = server.origin();
    EXPECT_TRUE(doc->setFormElementValue(elements->at(0), name, origin));
    EXPECT_TRUE(doc->setFormElementValue(elements->at(1), pass, origin));

    const QStringList seen =
        QJsonDocument::fromJson(pageEval(read).toString().toUtf8()).toVariant().toStringList();
    EXPECT_EQ(seen, (QStringList{name, pass, name, pass}));
    EXPECT_EQ(doc->formElements()->at(1).value, pass);
}

TEST_F(PageDocumentTest, TheFocusedInputIsWritten) {
    server.page(QStringLiteral("/plain"), kPlainForm);
    ASSERT_TRUE(load(server.url(QStringLiteral("/plain"))));
    vqx::PageDocument* doc = browser->document();
    const QString password = QStringLiteral("password");
    EXPECT_FALSE(doc->setActiveElementValue(QStringLiteral("nobody"), QStringLiteral("text"),
                                            server.origin()));
    pageEval(QStringLiteral("pass.focus()"));
    EXPECT_TRUE(doc->setActiveElementValue(QStringLiteral("s3cret"), password, server.origin()));
    EXPECT_EQ(pageEval(QStringLiteral("user.value + '|' + pass.value")).toString(),
              QStringLiteral("|s3cret"));

    // The user clicks from the password box into the username box between the read of the
    // focused input and the write of the password: the visible box gets nothing.
    pageEval(QStringLiteral("pass.value = ''"));
    const std::optional<FormElement> focused = doc->activeElement();
    ASSERT_TRUE(focused);
    ASSERT_EQ(focused->type, password);
    pageEval(QStringLiteral("user.focus()"));
    EXPECT_FALSE(doc->setActiveElementValue(QStringLiteral("s3cret"), password, server.origin()));
    EXPECT_FALSE(doc->setActiveElementValue(QStringLiteral("s3cret"), QString(), server.origin()));
    EXPECT_EQ(pageEval(QStringLiteral("user.value + '|' + pass.value")).toString(),
              QStringLiteral("|"));
}

TEST_F(PageDocumentTest, AStaleSnapshotWritesNothing) {
    server.page(QStringLiteral("/plain"), kPlainForm);
    ASSERT_TRUE(load(server.url(QStringLiteral("/plain"))));
    vqx::PageDocument* doc = browser->document();
    const std::vector<FormElement> before = *doc->formElements();
    // The page swaps its inputs: the snapshot's password slot now holds a visible text box.
    pageEval(QStringLiteral("pass.type = 'text'; pass.name = 'comment'"));
    EXPECT_FALSE(doc->setFormElementValue(before.at(1), QStringLiteral("s3cret"), server.origin()));
    EXPECT_EQ(pageEval(QStringLiteral("pass.value")).toString(), QString());
}

// The snapshot is taken on the logon page of server A; then the page is somewhere else.
struct OriginCase {
    const char* what;
    bool redirected;  // the page went on to server B
    int requiredFrom; // 0: server A's origin, 1: server B's, 2: the literal text below
    const char* literal;
    bool written;
};

class OriginGuardTest : public BrowserFixture, public ::testing::WithParamInterface<OriginCase> {
protected:
    PageServer other;
};

TEST_P(OriginGuardTest, WritesOnlyIntoThePagesOwnOrigin) {
    const OriginCase& c = GetParam();
    ASSERT_TRUE(other.listening());
    server.page(QStringLiteral("/login"), kPlainForm);
    other.page(QStringLiteral("/login"), kPlainForm);
    ASSERT_TRUE(load(server.url(QStringLiteral("/login"))));
    vqx::PageDocument* doc = browser->document();
    const std::vector<FormElement> snapshot = *doc->formElements();
    if (c.redirected) {
        QSignalSpy finished(browser.get(), &vqx::InternalBrowser::pageLoadFinished);
        pageEval(QStringLiteral("location.href = '%1'").arg(other.url(QStringLiteral("/login"))));
        ASSERT_TRUE(finished.wait(15000));
        ASSERT_EQ(doc->url(), other.url(QStringLiteral("/login")));
    }
    QString required = c.requiredFrom == 0   ? server.origin()
                       : c.requiredFrom == 1 ? other.origin()
                                             : QString::fromUtf8(c.literal);
    required.replace(QStringLiteral("%port"), server.serverPortText());
    EXPECT_EQ(doc->setFormElementValue(snapshot.at(1), QStringLiteral("s3cret"), required),
              c.written);
    pageEval(QStringLiteral("user.focus()"));
    EXPECT_EQ(doc->setActiveElementValue(QStringLiteral("ana"), QStringLiteral("text"), required),
              c.written);
    const QString expected = c.written ? QStringLiteral("ana|s3cret") : QStringLiteral("|");
    EXPECT_EQ(pageEval(QStringLiteral("user.value + '|' + pass.value")).toString(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OriginGuardTest,
    ::testing::Values(OriginCase{"same page", false, 0, "", true},
                      OriginCase{"same origin in other letters", false, 2,
                                 "HTTP://127.0.0.1:%port/", true},
                      OriginCase{"moved to another port", true, 0, "", false},
                      OriginCase{"the new page's own origin", true, 1, "", true},
                      OriginCase{"default port", false, 2, "http://127.0.0.1", false},
                      OriginCase{"other scheme", false, 2, "https://127.0.0.1:%port", false},
                      OriginCase{"no origin", false, 2, "", false},
                      OriginCase{"opaque origin", false, 2, "null", false}),
    [](const auto& info) {
        QString n = QString::fromLatin1(info.param.what);
        n.replace(QLatin1Char(' '), QLatin1Char('_')).remove(QLatin1Char('\''));
        return n.toStdString();
    });

TEST_F(PageDocumentTest, AServerRedirectToAnotherOriginIsNotWritten) {
    PageServer other;
    ASSERT_TRUE(other.listening());
    other.page(QStringLiteral("/login"), kPlainForm);
    server.redirect(QStringLiteral("/go"), other.url(QStringLiteral("/login")));
    ASSERT_TRUE(load(server.url(QStringLiteral("/go"))));
    vqx::PageDocument* doc = browser->document();
    const std::vector<FormElement> elements = *doc->formElements();
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_FALSE(
        doc->setFormElementValue(elements.at(1), QStringLiteral("s3cret"), server.origin()));
    EXPECT_EQ(doc->formElements()->at(1).value, QString());
}

TEST_F(PageDocumentTest, AGonePageAnswersNothing) {
    server.page(QStringLiteral("/plain"), kPlainForm);
    ASSERT_TRUE(load(server.url(QStringLiteral("/plain"))));
    vqx::WebPageDocument doc(browser->page());
    browser.reset();
    EXPECT_EQ(doc.readyState(), std::nullopt);
    EXPECT_EQ(doc.formElements(), std::nullopt);
    EXPECT_FALSE(
        doc.setActiveElementValue(QStringLiteral("x"), QStringLiteral("text"), server.origin()));
}

} // namespace
