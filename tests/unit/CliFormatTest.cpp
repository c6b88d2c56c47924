#include "cli/Formats.h"
#include "cli/TransferSet.h"

#include <gtest/gtest.h>

using namespace vqx::cli;

namespace {

ImportParse parse(const QString& text) {
    return parseImport(text.toUtf8(), "in.csv");
}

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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.left(120).toStdString());
        const ImportParse p = parse(c.text);
        EXPECT_FALSE(p.ok());
        EXPECT_TRUE(p.error.startsWith(QLatin1String(c.error))) << p.error.toStdString();
        EXPECT_TRUE(p.data.sets.empty());
    }
    const QByteArray latin1 = "name,url,username,password,note\nt,u,n,caf\xe9,\n";
    EXPECT_EQ(parseImport(latin1, "x.csv").error,
              QStringLiteral("x.csv: the file is not UTF-8 text"));
}

TEST(CliFormat, MapsEachFormatsColumnsToASet) {
    struct Case {
        QString text;
        TransferSet expected;
    };
    const Case cases[] = {
        {"name,url,username,password,note\nMy Bank,https://b.example/in,al,pw,a note\n",
         set({}, "My Bank", "https://b.example/in", "al", "pw")},
        // No title in this format: the host stands in, or the whole address without one.
        {"url,username,password,httpRealm,formActionOrigin,guid,timeCreated,timeLastUsed,"
         "timePasswordChanged\nhttps://login.example.com:8080/x,al,pw,,,{g},1,2,3\n",
         set({}, "login.example.com", "https://login.example.com:8080/x", "al", "pw")},
        {"url,username,password,httpRealm,formActionOrigin,guid,timeCreated,timeLastUsed,"
         "timePasswordChanged\nnot an address,al,pw,,,,,,\n",
         set({}, "not an address", "not an address", "al", "pw")},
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
    data.folders = {{}, {"Empty"}, {"Work"}};
    data.sets.push_back(
        set({}, "Bank, \"main\"", "https://bank.example/login", "al", "p,\"w\"\nx€"));
    data.sets.push_back(set({"Work"}, "wiki.local", "http://wiki.local/", "bo", ""));
    data.sets[0].method = 1;
    data.sets[0].userBox = "user";
    data.sets[0].passId = "pid";
    const Format all[] = {Format::Json, Format::Chrome, Format::Firefox, Format::Bitwarden,
                          Format::KeePassXC};
    for (Format f : all) {
        SCOPED_TRACE(formatName(f).toStdString());
        const QByteArray text = exportText(f, data);
        const ImportParse p = parseImport(text, "x");
        ASSERT_TRUE(p.ok()) << p.error.toStdString();
        EXPECT_EQ(p.format, f);
        ASSERT_EQ(p.data.sets.size(), 2u);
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
        EXPECT_EQ(p.data.folders.size(), f == Format::Json ? 3u : 0u);
        // Writing what was read gives the same file again.
        EXPECT_EQ(exportText(f, p.data), text);
    }
}
