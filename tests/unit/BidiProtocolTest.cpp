// The driven Firefox's WebDriver BiDi messages without a browser: replies, errors and events
// recorded from Firefox 153 (ids shortened, long fields cut), the values a page function gets,
// and the line the browser announces its port with.

#include "logon/BidiProtocol.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace vqx;
using namespace vqx::bidi;

namespace {

// Turns a UTF-8 literal into a QString, so the tests can compare against texts that use raw string
// literals.
QString S(const char* s) {
    return QString::fromUtf8(s);
}

// The page function's answer is a string whose value is itself JSON text; stringResult must return
// that inner text unescaped.
const char kCallReply[] =
    R"({"type":"success","id":13,"result":{"realm":"ef4c","type":"success","result":)"
    R"({"type":"string","value":"{\"ok\":true,\"r\":true}"}}})";
// An error reply: top-level type "error" with the command's id and an error code, but no result.
const char kNoSuchFrame[] =
    R"({"type":"error","id":8,"error":"no such frame","message":"Browsing Context with id )"
    R"(0000 not found","stacktrace":"RemoteError@chrome://remote/content/shared/"})";
// An event carries a method and params but no id, so it cannot be matched to a waiting command.
const char kLoad[] =
    R"({"type":"event","method":"browsingContext.load","params":{"context":"5144",)"
    R"("timestamp":1797179709552,"url":"http://127.0.0.1:40297/login","navigation":"1e73"}})";
// A reply whose result is not a script result; its object is kept as it is for the caller to read.
const char kTree[] =
    R"({"type":"success","id":3,"result":{"contexts":[{"children":null,"context":"c69f",)"
    R"("originalOpener":null,"url":"about:blank","userContext":"default","clientWindow":"3673",)"
    R"("parent":null}]}})";
// The page function threw.
const char kThrown[] =
    R"({"type":"success","id":4,"result":{"realm":"a37d","type":"exception","exceptionDetails":)"
    R"({"columnNumber":15,"exception":{"type":"error"},"lineNumber":0,"stackTrace":)"
    R"({"callFrames":[{"columnNumber":15,"functionName":"","lineNumber":0,"url":"about:blank"}]},)"
    R"("text":"TypeError: can't access property \"x\" of null"}}})";
// A tab closed while a call waited in it: the event, and the call's answer after it.
const char kDestroyed[] =
    R"({"type":"event","method":"browsingContext.contextDestroyed","params":{"children":[],)"
    R"("context":"15b6","originalOpener":null,"url":"about:blank","userContext":"default",)"
    R"("clientWindow":"6007","parent":null}})";
// The call's error arrives after the contextDestroyed event with the same "no such frame" code as
// an unknown context, so the code alone does not tell the two apart.
const char kGoneDuringCall[] =
    R"({"type":"error","id":6,"error":"no such frame","message":"DiscardedBrowsingContextError: )"
    R"(BrowsingContext does no longer exist","stacktrace":"RemoteError@chrome://remote/content/)"
    R"(shared/RemoteError.sys.mjs:8:8\n"})";

} // namespace

// The kind follows the top-level "type": "success" gives Reply, "error" gives Error, "event" gives
// Event.
TEST(BidiProtocol, RepliesErrorsAndEventsAreToldApart) {
    const Message reply = parseMessage(kCallReply);
    EXPECT_EQ(reply.kind, Message::Kind::Reply);
    EXPECT_EQ(reply.id, 13);
    EXPECT_EQ(stringResult(reply.result), S(R"({"ok":true,"r":true})"));

    const Message error = parseMessage(kNoSuchFrame);
    EXPECT_EQ(error.kind, Message::Kind::Error);
    EXPECT_EQ(error.id, 8);
    EXPECT_EQ(error.error, S("no such frame"));

    // A thrown page function is still a Reply, since the command itself succeeded; stringResult
    // gives nullopt because the inner type is "exception" and not "success" with a string.
    const Message thrown = parseMessage(kThrown);
    EXPECT_EQ(thrown.kind, Message::Kind::Reply);
    EXPECT_EQ(thrown.id, 4);
    EXPECT_EQ(stringResult(thrown.result), std::nullopt);

    const Message load = parseMessage(kLoad);
    EXPECT_EQ(load.kind, Message::Kind::Event);
    EXPECT_EQ(load.method, S("browsingContext.load"));
    // destroyedContext gives an empty string for any other event and the context id only for
    // browsingContext.contextDestroyed.
    EXPECT_EQ(destroyedContext(load), QString());
    EXPECT_EQ(destroyedContext(parseMessage(kDestroyed)), S("15b6"));
    const Message gone = parseMessage(kGoneDuringCall);
    EXPECT_EQ(gone.kind, Message::Kind::Error);
    EXPECT_EQ(gone.id, 6);
    EXPECT_EQ(gone.error, S("no such frame"));

    const Message tree = parseMessage(kTree);
    EXPECT_EQ(tree.result.value(S("contexts")).toArray().size(), 1);
    // An answer that is no string, and messages that are not the protocol's.
    EXPECT_EQ(stringResult(parseMessage(R"({"type":"success","id":1,"result":{"type":)"
                                        R"("success","result":{"type":"number","value":1}}})")
                               .result),
              std::nullopt);
    // Empty text, a non-object, a missing type, a success without an id, an event without a
    // method, and an id given as a string all give Invalid.
    for (const char* bad : {"", "[]", "{\"id\":1}", "{\"type\":\"success\"}",
                            "{\"type\":\"event\"}", "{\"type\":\"success\",\"id\":\"1\"}"})
        EXPECT_EQ(parseMessage(bad).kind, Message::Kind::Invalid) << bad;
}

// The arguments become BiDi local values, so a text that looks like script stays a plain string
// value and is never joined into the function source.
TEST(BidiProtocol, ArgumentsGoAsValuesNeverAsScript) {
    const QJsonObject args{{S("op"), S("setForm")},
                           {S("value"), S("'); alert(1); ('")},
                           {S("form"), 0},
                           {S("ok"), true},
                           {S("list"), QJsonArray{S("a"), QJsonValue()}}};
    const QJsonValue v = localValue(args);
    // An object becomes type "object" with a list of [key, value] pairs; the pairs appear in key
    // order, as QJsonObject keeps its keys sorted, and the comparison depends on that order.
    const QJsonValue want = QJsonDocument::fromJson(R"({"type":"object","value":[
        ["form",{"type":"number","value":0}],
        ["list",{"type":"array","value":[{"type":"string","value":"a"},{"type":"null"}]}],
        ["ok",{"type":"boolean","value":true}],
        ["op",{"type":"string","value":"setForm"}],
        ["value",{"type":"string","value":"'); alert(1); ('"}]]})")
                                .object();
    EXPECT_EQ(v, want);
    // buildCommand returns the JSON bytes of one command with the given id, method and params.
    const QJsonObject command =
        QJsonDocument::fromJson(buildCommand(7, S("script.callFunction"), {{S("x"), v}})).object();
    EXPECT_EQ(command.value(S("id")).toInt(), 7);
    EXPECT_EQ(command.value(S("method")).toString(), S("script.callFunction"));
    EXPECT_EQ(command.value(S("params")).toObject().value(S("x")), want);
}

TEST(BidiProtocol, OnlyTheLoopbackAnnouncementGivesThePort) {
    EXPECT_EQ(listeningPort("WebDriver BiDi listening on ws://127.0.0.1:38161"), 38161);
    EXPECT_EQ(listeningPort("WebDriver BiDi listening on ws://127.0.0.1:38161\r"), 38161);
    for (const char* line : {"WebDriver BiDi listening on ws://0.0.0.0:38161",
                             "WebDriver BiDi listening on ws://[::1]:38161",
                             "WebDriver BiDi listening on ws://127.0.0.1:0",
                             "WebDriver BiDi listening on ws://127.0.0.1:70000",
                             "console.log: WebDriver BiDi listening on ws://127.0.0.1:1234",
                             "*** You are running in headless mode."})
        EXPECT_EQ(listeningPort(line), 0) << line;
}
