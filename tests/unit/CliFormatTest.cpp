/*
 * Tests how parseImport recognises a file's format from its header or JSON shape, maps each
 * format's columns onto a TransferSet, and refuses bad input with a message naming the file and
 * the line, set or item. With skipping on, it drops bad rows and lists them in skipped, except
 * when the file cannot be read as a whole. exportText is checked both ways: what each format
 * writes must read back with what that format can hold and write again to the same text. The JSON
 * export must also equal the document Qt's JSON writer gives.
 */
#include "transfer/Formats.h"
#include "transfer/TransferSet.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace vqx::transfer;

namespace {

// Every input is named in.csv, so each expected message starts with that name; JSON cases are
// still read as JSON, so the format comes from the content, not the file name.
ImportParse parse(const QString& text) {
    return parseImport(text.toUtf8(), "in.csv");
}

// Builds the expected set from the five compared fields; everything else stays as a
// default-constructed TransferSet has it.
TransferSet set(QStringList folder, QString title, QString url, QString user, QString pw) {
    TransferSet s;
    s.folder = std::move(folder);
    s.title = std::move(title);
    s.url = std::move(url);
    s.username = std::move(user);
    s.password = std::move(pw);
    return s;
}

} // namespace

TEST(CliFormat, RecognisesEachFormatByItsHeader) {
    struct Case {
        QString text;
        std::optional<Format> format;
    };
    // Each text is a header line or an empty JSON export, so recognition yields a format and no
    // sets; quoted columns ending in CRLF, a leading byte-order mark and blanks before the JSON
    // are all accepted.
    const Case cases[] = {
        {"name,url,username,password,note\n", Format::Chrome},
        {"\"url\",\"username\",\"password\",\"httpRealm\",\"formActionOrigin\",\"guid\","
         "\"timeCreated\",\"timeLastUsed\",\"timePasswordChanged\"\r\n",
         Format::Firefox},
        {"folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,"
         "login_password,login_totp\n",
         Format::Bitwarden},
        {"\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\","
         "\"Last Modified\",\"Created\"\n",
         Format::KeePassXC},
        {QString(QChar(0xfeff)) + "name,url,username,password,note\n", Format::Chrome},
        {"  {\"format\":\"vellumark-qx\",\"version\":1,\"sets\":[]}", Format::Json},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const ImportParse p = parse(c.text);
        EXPECT_TRUE(p.ok()) << p.error.toStdString();
        EXPECT_EQ(p.format, c.format);
        EXPECT_TRUE(p.data.sets.empty());
    }
}

TEST(CliFormat, RefusesWhatItCannotImportNamingFileAndLine) {
    const QString chrome = "name,url,username,password,note\n";
    const QString bw = "folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,"
                       "login_password,login_totp\n";
    // KeePassXC header; the first group of a path is the database's root and is dropped, so
    // Root/.. is reported as folder "..".
    const QString kp = "Group,Title,Username,Password,URL,Notes,TOTP,Icon,Last Modified,Created\n";
    struct Case {
        QString text;
        const char* error; // the start of the message
    };
    const Case cases[] = {
        {"name,url,user,password\n", "in.csv:1: unknown header line"},
        {"", "in.csv: the file is empty"},
        {chrome + "a,b,c,d,e\na,b,c,d\n", "in.csv:3: 4 fields, expected 5"},
        {chrome + "a,b,c,d,e\n\"a\n,b,c,d,e\n", "in.csv:3: unterminated quoted field"},
        {chrome + "t,u,n," + QString(248, 'p') + ",\n", "in.csv:2: password is 248 characters"},
        {chrome + QString(504, 't') + ",u,n,p,\n", "in.csv:2: title is 504 characters"},
        {chrome + "t," + QString(2040, 'u') + ",n,p,\n", "in.csv:2: URL is 2040 characters"},
        {chrome + "t,u," + QString(502, 'n') + ",p,\n", "in.csv:2: username is 502 characters"},
        {chrome + "t,u,n,\u0142,\n", "in.csv:2: password holds a character that Windows-1252"},
        {bw + ",,login,t,,,0,u,n,p,\n../evil,,login,t,,,0,u,n,p,\n",
         "in.csv:3: folder \"../evil\""},
        {bw + "a//b,,login,t,,,0,u,n,p,\n", "in.csv:2: folder \"a//b\""},
        {bw + "/etc,,login,t,,,0,u,n,p,\n", "in.csv:2: folder \"/etc\""},
        {kp + "Root/..,t,n,p,u,,,0,,\n", "in.csv:2: folder \"..\""},
        {"{\"format\":\"vellumark-qx\",\"version\":1,\n\"sets\":[}", "in.csv:2:"},
        {"{\"format\":\"other\",\"version\":1,\"sets\":[]}", "in.csv: not a Vellumark QX export"},
        {"{\"format\":\"vellumark-qx\",\"version\":1,\"sets\":[{},{\"method\":4}]}",
         "in.csv: set 2: \"method\" must be 1, 2 or 3"},
        {"{\"format\":\"vellumark-qx\",\"version\":1,\"sets\":[{\"folder\":\"..\"}]}",
         "in.csv: set 1: folder \"..\""},
        {"{\"format\":\"vellumark-qx\",\"version\":1,\"sets\":[{\"userBox\":\"" + QString(65, 'b') +
             "\"}]}",
         "in.csv: set 1: user box is 65 characters"},
        // A folder name must fit the file system's 255 bytes, counted in UTF-8.
        {bw + QString(256, 'f') + ",,login,t,,,0,u,n,p,\n", "in.csv:2: folder"},
        {bw + "Work/" + QString(128, QChar(0xe9)) + ",,login,t,,,0,u,n,p,\n", "in.csv:2: folder"},
        {"{\"encrypted\":true,\"encKeyValidation_DO_NOT_EDIT\":\"2.x\",\"items\":[]}",
         "in.csv: this Bitwarden export is encrypted"},
        {"{\"encrypted\":false,\"folders\":[],\"items\":[{\"type\":1,\"folderId\":\"f9\"}]}",
         "in.csv: item 1: folder id \"f9\" is not in the file's folder list"},
        {"{\"encrypted\":false,\"folders\":[{\"id\":\"f1\",\"name\":\"../up\"}],\"items\":[{"
         "\"type\":1},{\"type\":1,\"folderId\":\"f1\"}]}",
         "in.csv: item 2: folder \"../up\" is not allowed"},
        {"{\"encrypted\":false,\"items\":[{\"type\":1,\"login\":{\"password\":\"\u0142\"}}]}",
         "in.csv: item 1: password holds a character that Windows-1252"},
        {"{\"encrypted\":false,\"items\":[{\"name\":\"no type\"}]}",
         "in.csv: item 1: \"type\" must be a number"},
        // An address is opened in a browser: only web addresses and local files are kept.
        {chrome + "t,javascript:alert(document.cookie),n,p,\n",
         "in.csv:2: the address is not a web address (http, https or a local file)"},
        {chrome + "t,\"data:text/html,<script>alert(1)</script>\",n,p,\n",
         "in.csv:2: the address is not a web address"},
        {chrome + "t,ftp://files.example/,n,p,\n", "in.csv:2: the address is not a web address"},
        {chrome + "t,https://,n,p,\n", "in.csv:2: the address is not a web address"},
        {kp + "Root,t,n,p,JavaScript:void(0),,,0,,\n", "in.csv:2: the address is not a web"},
        {"{\"format\":\"vellumark-qx\",\"version\":1,\"sets\":[{\"url\":\"javascript:x()\"}]}",
         "in.csv: set 1: the address is not a web address"},
        {"{\"encrypted\":false,\"items\":[{\"type\":1,\"login\":{\"uris\":[{\"uri\":"
         "\"data:,x\"}]}}]}",
         "in.csv: item 1: the address is not a web address"},
    };
    // A refused file hands on no sets at all, whatever was read before the bad row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.left(120).toStdString());
        const ImportParse p = parse(c.text);
        EXPECT_FALSE(p.ok());
        EXPECT_TRUE(p.error.startsWith(QLatin1String(c.error))) << p.error.toStdString();
        EXPECT_TRUE(p.data.sets.empty());
    }
    // The longest name that fits is taken.
    EXPECT_TRUE(parse(bw + QString(255, 'f') + ",,login,t,,,0,u,n,p,\n").ok());
    // \xe9 on its own is not a valid UTF-8 sequence, so the whole file is refused, with no line
    // number in the message.
    const QByteArray latin1 = "name,url,username,password,note\nt,u,n,caf\xe9,\n";
    EXPECT_EQ(parseImport(latin1, "x.csv").error,
              QStringLiteral("x.csv: the file is not UTF-8 text"));
}

TEST(CliFormat, MapsEachFormatsColumnsToASet) {
    struct Case {
        QString text;
        TransferSet expected;
    };
    // Firefox has no title column, so the title is the host without its port (login.example.com
    // from :8080), or the whole address for a local file. Bitwarden's Work/Mail splits into two
    // folder levels, and KeePassXC drops its root group, Passwords or Root. Of the international
    // hosts only the one whose Unicode form fits Windows-1252 gets that form as its title.
    const Case cases[] = {
        {"name,url,username,password,note\nMy Bank,https://b.example/in,al,pw,a note\n",
         set({}, "My Bank", "https://b.example/in", "al", "pw")},
        // No title in this format: the host stands in, or the whole address without one.
        {"url,username,password,httpRealm,formActionOrigin,guid,timeCreated,timeLastUsed,"
         "timePasswordChanged\nhttps://login.example.com:8080/x,al,pw,,,{g},1,2,3\n",
         set({}, "login.example.com", "https://login.example.com:8080/x", "al", "pw")},
        {"url,username,password,httpRealm,formActionOrigin,guid,timeCreated,timeLastUsed,"
         "timePasswordChanged\n/home/al/logon.htm,al,pw,,,,,,\n",
         set({}, "/home/al/logon.htm", "/home/al/logon.htm", "al", "pw")},
        // Without a scheme an address is a web address (opened over https), kept as written.
        {"name,url,username,password,note\nShop,www.example.com/login,al,pw,\n",
         set({}, "Shop", "www.example.com/login", "al", "pw")},
        {"folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,"
         "login_password,login_totp\nWork/Mail,1,login,Mail,,,0,https://m/,al,pw,\n",
         set({"Work", "Mail"}, "Mail", "https://m/", "al", "pw")},
        // The group path starts with the exporting database's root group.
        {"Group,Title,Username,Password,URL,Notes,TOTP,Icon,Last Modified,Created\n"
         "Passwords/Work,Wiki,al,pw,http://w/,,,0,,\n",
         set({"Work"}, "Wiki", "http://w/", "al", "pw")},
        {"Group,Title,Username,Password,URL,Notes,TOTP,Icon,Last Modified,Created\n"
         "Root,Top,al,pw,http://t/,,,0,,\n",
         set({}, "Top", "http://t/", "al", "pw")},
        // Chrome's older export, without the note column.
        {"name,url,username,password\nOld,https://o/,al,pw\n",
         set({}, "Old", "https://o/", "al", "pw")},
        // An international host: its Unicode form as the title when Windows-1252 holds it,
        // else its ASCII form (Qt shows these hosts in Unicode).
        {"url,username,password,httpRealm,formActionOrigin,guid,timeCreated,timeLastUsed,"
         "timePasswordChanged\nhttps://xn--e1afmkfd.xn--p1ai/login,al,pw,,,,,,\n",
         set({}, "xn--e1afmkfd.xn--p1ai", "https://xn--e1afmkfd.xn--p1ai/login", "al", "pw")},
        {"url,username,password,httpRealm,formActionOrigin,guid,timeCreated,timeLastUsed,"
         "timePasswordChanged\nhttps://xn--r8jz45g.jp/,al,pw,,,,,,\n",
         set({}, "xn--r8jz45g.jp", "https://xn--r8jz45g.jp/", "al", "pw")},
        {"url,username,password,httpRealm,formActionOrigin,guid,timeCreated,timeLastUsed,"
         "timePasswordChanged\nhttps://xn--bcher-kva.de/,al,pw,,,,,,\n",
         set({}, "b\u00fccher.de", "https://xn--bcher-kva.de/", "al", "pw")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const ImportParse p = parse(c.text);
        ASSERT_TRUE(p.ok()) << p.error.toStdString();
        ASSERT_EQ(p.data.sets.size(), 1u);
        const TransferSet& s = p.data.sets[0];
        EXPECT_EQ(s.folder, c.expected.folder);
        EXPECT_EQ(s.title, c.expected.title);
        EXPECT_EQ(s.url, c.expected.url);
        EXPECT_EQ(s.username, c.expected.username);
        EXPECT_EQ(s.password, c.expected.password);
        EXPECT_EQ(s.method, 2); // no captured field names: Direct-Enter
        EXPECT_EQ(s.line, 2);
    }
}

TEST(CliFormat, BitwardenItemsThatAreNotLoginsAreSkippedWithAWarning) {
    const ImportParse p =
        parse("folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,"
              "login_password,login_totp\n,,note,Secret note,text,,0,,,,\n"
              ",,login,Site,,,0,http://s/,u,p,JBSWY3DP\n");
    ASSERT_TRUE(p.ok()) << p.error.toStdString();
    ASSERT_EQ(p.data.sets.size(), 1u);
    EXPECT_EQ(p.data.sets[0].title, QStringLiteral("Site"));
    EXPECT_EQ(p.data.sets[0].line, 3);
    EXPECT_EQ(p.data.warnings.size(), 2); // one TOTP secret dropped, one note item skipped
}

TEST(CliFormat, EveryFormatReadsBackWhatItWrote) {
    TransferData data;
    // The root folder, an empty list, and Empty, which no set uses: only JSON writes folders that
    // hold no sets.
    data.folders = {{}, {"Empty"}, {"Work"}};
    // Commas, quotes, a line break and € inside the title and password test each format's
    // escaping.
    data.sets.push_back(
        set({}, "Bank, \"main\"", "https://bank.example/login", "al", "p,\"w\"\nx€"));
    // An empty password must survive too, and this set sits in a folder.
    data.sets.push_back(set({"Work"}, "wiki.local", "http://wiki.local/", "bo", ""));
    // A non-default method and field names on the first set, which only JSON keeps.
    data.sets[0].method = 1;
    data.sets[0].userBox = "user";
    data.sets[0].passId = "pid";
    const Format all[] = {Format::Json, Format::Chrome, Format::Firefox, Format::Bitwarden,
                          Format::KeePassXC};
    for (Format f : all) {
        SCOPED_TRACE(formatName(f).toStdString());
        const QByteArray text = exportText(f, data);
        // The name x gives no hint, so the format must come from the exported text alone.
        const ImportParse p = parseImport(text, "x");
        ASSERT_TRUE(p.ok()) << p.error.toStdString();
        EXPECT_EQ(p.format, f);
        ASSERT_EQ(p.data.sets.size(), 2u);
        // Chrome and Firefox have no folder column, so their sets come back at the root.
        const bool keepsFolders =
            f == Format::Json || f == Format::Bitwarden || f == Format::KeePassXC;
        for (size_t k = 0; k < 2; ++k) {
            const TransferSet& got = p.data.sets[k];
            const TransferSet& want = data.sets[k];
            EXPECT_EQ(got.password, want.password);
            EXPECT_EQ(got.username, want.username);
            EXPECT_EQ(got.url, want.url);
            if (f != Format::Firefox) { // it has no titles
                EXPECT_EQ(got.title, want.title);
            }
            EXPECT_EQ(got.folder, keepsFolders ? want.folder : QStringList());
        }
        // Only the lossless format keeps the method, the field names and empty folders.
        EXPECT_EQ(p.data.sets[0].method, f == Format::Json ? 1 : 2);
        EXPECT_EQ(p.data.sets[0].userBox, f == Format::Json ? "user" : "");
        EXPECT_EQ(p.data.sets[0].passId, f == Format::Json ? "pid" : "");
        // JSON gives back all three folders, the root and Empty included; the other formats list
        // none.
        EXPECT_EQ(p.data.folders.size(), f == Format::Json ? 3u : 0u);
        // Writing what was read gives the same file again.
        EXPECT_EQ(exportText(f, p.data), text);
    }
}

TEST(CliFormat, BitwardenJsonGivesItsLoginsAndCountsTheRest) {
    const QString text = R"({"encrypted": false,
      "folders": [{"id": "f1", "name": "Work/Mail"}, {"id": "f2", "name": "Empty"}],
      "items": [
        {"id": "a", "type": 2, "name": "A secure note", "notes": "text", "secureNote": {"type": 0}},
        {"id": "b", "type": 1, "name": "Mail", "folderId": "f1", "notes": "a note",
         "fields": [{"name": "pin", "value": "1", "type": 0}],
         "login": {"username": "al", "password": "pw", "totp": "JBSWY3DP",
                   "uris": [{"match": null, "uri": "https://mail.example/"},
                            {"match": null, "uri": "https://other.example/"}]}},
        {"id": "c", "type": 3, "name": "A card", "card": {"number": "4111"}},
        {"id": "d", "type": 1, "name": "Bare", "folderId": null,
         "login": {"username": null, "password": null, "uris": null, "totp": null}}
      ]})";
    // Items a and c are not logins and give no set. Item b gives one set from its first address,
    // and d, whose login fields are all null, gives a set of empty strings.
    const ImportParse p = parseImport(text.toUtf8(), "bw.json");
    ASSERT_TRUE(p.ok()) << p.error.toStdString();
    EXPECT_EQ(p.format, Format::Bitwarden);
    ASSERT_EQ(p.data.sets.size(), 2u);
    const TransferSet& mail = p.data.sets[0];
    // The folder is found through folderId f1, and its name Work/Mail is split at '/'.
    EXPECT_EQ(mail.folder, QStringList({"Work", "Mail"}));
    EXPECT_EQ(mail.title, QStringLiteral("Mail"));
    EXPECT_EQ(mail.url, QStringLiteral("https://mail.example/"));
    EXPECT_EQ(mail.username, QStringLiteral("al"));
    EXPECT_EQ(mail.password, QStringLiteral("pw"));
    EXPECT_EQ(mail.method, 2);
    EXPECT_EQ(mail.line, 2); // the item's number, for messages
    const TransferSet& bare = p.data.sets[1];
    EXPECT_TRUE(bare.folder.isEmpty());
    EXPECT_EQ(bare.title, QStringLiteral("Bare"));
    EXPECT_TRUE(bare.url.isEmpty() && bare.username.isEmpty() && bare.password.isEmpty());
    const QString warnings = p.data.warnings.join('\n');
    // Every kind of dropped data is counted: b's note, TOTP secret, custom fields and second
    // address, and the two non-login items a and c.
    for (const char* w : {"1 note(s)", "1 TOTP secret(s)", "1 custom field list(s)",
                          "1 address(es) beyond", "2 item(s) that are not logins"})
        EXPECT_TRUE(warnings.contains(QLatin1String(w))) << w << "\n" << warnings.toStdString();
}

TEST(CliFormat, SkipInvalidLeavesOutEachBadRowAndNamesIt) {
    const QString chrome = "name,url,username,password,note\n";
    struct Case {
        QString text;
        QStringList titles;  // the sets that stay, in order
        QStringList skipped; // the start of each message
    };
    const Case cases[] = {
        {chrome + "One,https://1/,u,p,\nBad \u0142,https://2/,u,p,\nShort,https://3/\n"
                  "Two,https://4/,u,p,\n",
         {"One", "Two"},
         {"in.csv:3: title holds a character", "in.csv:4: 2 fields, expected 5"}},
        {"folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,"
         "login_password,login_totp\n../x,,login,Up,,,0,u,n,p,\n,,login,Kept,,,0,u,n,p,\n",
         {"Kept"},
         {"in.csv:2: folder \"../x\""}},
        {"{\"format\":\"vellumark-qx\",\"version\":1,\"folders\":[\"ok\",\"..\"],"
         "\"sets\":[{\"title\":\"A\"},{\"title\":\"B\",\"method\":9},{\"title\":\"C\"},"
         "{\"title\":\"D\",\"method\":1e59}]}",
         {"A", "C"},
         {"in.csv: folder 2: folder \"..\"", "in.csv: set 2: \"method\" must be 1, 2 or 3",
          "in.csv: set 4: \"method\" must be 1, 2 or 3"}},
        {"{\"encrypted\":false,\"items\":[{\"type\":1,\"name\":\"" + QString(504, 't') +
             "\"},{\"type\":1,\"name\":\"Fine\"}]}",
         {"Fine"},
         {"in.csv: item 1: title is 504 characters"}},
        // Addresses that are not web addresses; an empty one and one without a scheme stay.
        {chrome + "Script,javascript:alert(1),u,p,\nNone,,u,p,\n"
                  "Data,\"data:text/html;base64,PGI+\",u,p,\nPlain,www.example.com/login,u,p,\n",
         {"None", "Plain"},
         {"in.csv:2: the address is not a web address", "in.csv:4: the address is not a web"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.left(120).toStdString());
        // The third argument turns on skipping: the parse succeeds, the good sets stay in order,
        // and each bad row's message goes to skipped as the strict parse would give it.
        const ImportParse p = parseImport(c.text.toUtf8(), "in.csv", true);
        ASSERT_TRUE(p.ok()) << p.error.toStdString();
        QStringList titles;
        for (const TransferSet& s : p.data.sets)
            titles << s.title;
        EXPECT_EQ(titles, c.titles);
        ASSERT_EQ(p.skipped.size(), c.skipped.size()) << p.skipped.join('\n').toStdString();
        for (qsizetype k = 0; k < c.skipped.size(); ++k)
            EXPECT_TRUE(p.skipped[k].startsWith(c.skipped[k])) << p.skipped[k].toStdString();
        // Without the option the first of them refuses the whole file.
        const ImportParse strict = parseImport(c.text.toUtf8(), "in.csv");
        // Strict mode stops at the first bad row, so its error is the first skipped message.
        EXPECT_TRUE(strict.error.startsWith(c.skipped.first())) << strict.error.toStdString();
        EXPECT_TRUE(strict.data.sets.empty());
    }
    // A file that cannot be read as a whole is refused even so.
    const ImportParse broken =
        parseImport((chrome + "ok,u,n,p,\n\"open,u,n,p,\n").toUtf8(), "in.csv", true);
    // An unterminated quote leaves no record boundary to resume from, so skipping cannot apply and
    // nothing is handed on.
    EXPECT_TRUE(broken.error.startsWith("in.csv:3: unterminated")) << broken.error.toStdString();
    EXPECT_TRUE(broken.data.sets.empty());
}

// The JSON export is written set by set; the text must be exactly the one document a JSON
// writer gives for the whole store (no sets, one, several with escapes and non-ASCII text).
TEST(CliFormat, JsonWrittenInPartsIsTheWholeDocument) {
    // Reference output: the whole store as one QJsonDocument, with folders and set folders joined
    // by '/', all ten set keys, and indented text.
    auto whole = [](const TransferData& data) {
        QJsonArray folders, sets;
        for (const QStringList& f : data.folders)
            folders.append(f.join('/'));
        for (const TransferSet& s : data.sets)
            sets.append(QJsonObject{{"folder", s.folder.join('/')},
                                    {"title", s.title},
                                    {"url", s.url},
                                    {"username", s.username},
                                    {"password", s.password},
                                    {"method", s.method},
                                    {"userBox", s.userBox},
                                    {"userId", s.userId},
                                    {"passBox", s.passBox},
                                    {"passId", s.passId}});
        // QJsonObject keeps its keys sorted, so the set-by-set writer must give keys in sorted
        // order, not in the order listed here.
        return QJsonDocument(QJsonObject{{"format", "vellumark-qx"},
                                         {"version", 1},
                                         {"folders", folders},
                                         {"sets", sets}})
            .toJson(QJsonDocument::Indented);
    };
    TransferData data;
    // For an empty store both arrays must still be written, empty.
    EXPECT_EQ(exportText(Format::Json, data), whole(data));
    // The root folder becomes an empty string, and a quote inside a folder name must be escaped as
    // Qt escapes it.
    data.folders = {{}, {"Work", "Deep \"quoted\""}};
    EXPECT_EQ(exportText(Format::Json, data), whole(data));
    data.sets.push_back(set({}, "Bank", "https://bank.example/", "al", "pw"));
    EXPECT_EQ(exportText(Format::Json, data), whole(data));
    // Quotes, a newline, a backslash, a tab and non-ASCII text in one set, then a set of empty
    // strings.
    data.sets.push_back(
        set({"Work", "Deep \"quoted\""}, "T\u00e9l\u00e9 \"x\"\n\\", "u", "", "p\t\u20ac"));
    data.sets.push_back(set({}, "", "", "", ""));
    // A non-default method and passId, so the written values are not only defaults.
    data.sets[1].method = 1;
    data.sets[1].passId = "pid";
    EXPECT_EQ(exportText(Format::Json, data), whole(data));
}
