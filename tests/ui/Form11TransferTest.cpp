// Import and export from the main menu: each peer format through the window into the folder
// shown, the report of refused rows and dropped values, the list and tree afterwards, the
// window's event loop running while the work runs, and the export's clear-text warning.

#include "support/ListViewRows.h"
#include "support/MainWindowFixture.h"
#include "ui/dialogs/TransferWindow.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

using namespace vqx;

namespace {

QString S(const char* s) {
    return QString::fromUtf8(s);
}

struct TransferWindowFixture : test::MainWindowFixture {
    Form11& openUnlocked() {
        Form11& f = open();
        unlock();
        return f;
    }
    QString put(const char* name, const QByteArray& bytes) {
        const QString path = tmp.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(writeFileAtomic(path, bytes).ok());
        return path;
    }
    QStringList titles() const {
        QStringList out;
        const LogonListView& list = *form->listView();
        for (int r = 0; r < list.model()->rowCount(); ++r)
            out << test::rowText(list, r, 0);
        return out;
    }
    void trigger(const char* item) const {
        form->mainMenu()->findChild<QAction*>(QString::fromLatin1(item))->trigger();
    }
    QString summary() const {
        return form->transferWindow()->findChild<QLabel*>(S("summary"))->text();
    }
    QString report() const {
        return form->transferWindow()->findChild<QPlainTextEdit*>(S("report"))->toPlainText();
    }
};

} // namespace

// Each format the command-line tool reads, with a row the store cannot hold (a script
// address) and a value it has no place for: the good row lands in the folder shown, the
// window names the refused row by its line and the dropped values.
TEST(Form11Transfer, ImportsEachPeerFormatIntoTheFolderShownWithItsReport) {
    struct Case {
        const char* file;
        const char* text;
        const char* format;
        const char* title; // of the good row
        const char* refusedLine;
        const char* dropped; // "" when the format has nothing to drop
    };
    const Case cases[] = {
        {"chrome.csv",
         "name,url,username,password,note\n"
         "Bank,https://bank.example/login,al,pw1,a note\n"
         "Bad,javascript:alert(1),al,pw2,\n",
         "chrome", "Bank", "chrome.csv:3:", "1 note(s) not imported"},
        {"firefox.csv",
         "\"url\",\"username\",\"password\",\"httpRealm\",\"formActionOrigin\",\"guid\","
         "\"timeCreated\",\"timeLastUsed\",\"timePasswordChanged\"\n"
         "\"https://mail.example/\",\"al\",\"pw1\",,\"https://mail.example\",\"{g1}\",\"1\","
         "\"1\",\"1\"\n"
         "\"javascript:alert(1)\",\"al\",\"pw2\",,\"\",\"{g2}\",\"1\",\"1\",\"1\"\n",
         "firefox", "mail.example", "firefox.csv:3:", ""},
        {"bitwarden.csv",
         "folder,favorite,type,name,notes,fields,reprompt,login_uri,login_username,"
         "login_password,login_totp\n"
         ",,login,Shop,a note,,0,https://shop.example/,al,pw1,\n"
         ",,login,Bad,,,0,javascript:alert(1),al,pw2,\n",
         "bitwarden", "Shop", "bitwarden.csv:3:", "1 note(s) not imported"},
        {"bitwarden.json",
         R"J({"encrypted": false, "folders": [], "items": [
             {"id": "a", "type": 1, "name": "Forum", "notes": "a note",
              "login": {"username": "al", "password": "pw1",
                        "uris": [{"match": null, "uri": "https://forum.example/"}]}},
             {"id": "b", "type": 1, "name": "Bad",
              "login": {"username": "al", "password": "pw2",
                        "uris": [{"match": null, "uri": "javascript:alert(1)"}]}}]})J",
         "bitwarden", "Forum", "bitwarden.json: item 2:", "1 note(s) not imported"},
        {"keepassxc.csv",
         "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\","
         "\"Last Modified\",\"Created\"\n"
         "\"Root\",\"Wiki\",\"al\",\"pw1\",\"https://wiki.example/\",\"a note\",\"\",\"0\","
         "\"2024-01-01\",\"2024-01-01\"\n"
         "\"Root\",\"Bad\",\"al\",\"pw2\",\"javascript:alert(1)\",\"\",\"\",\"0\","
         "\"2024-01-01\",\"2024-01-01\"\n",
         "keepassxc", "Wiki", "keepassxc.csv:3:", "1 note(s) not imported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TransferWindowFixture w;
        w.addSet(S("Target"), S("Old"), S("https://old.example/"), S("bo"));
        Form11& form = w.openUnlocked();
        const QString target = joinPath(w.state.paths.dataRoot, S("Target"));
        w.form->treeView()->rebuild(target); // the folder shown
        ASSERT_EQ(w.titles(), QStringList{S("Old")});
        const QString file = w.put(c.file, QByteArray(c.text));
        form.setImportChooser([&] { return file; });
        w.trigger("mnu2Import");
        ASSERT_NE(form.transferWindow(), nullptr);
        EXPECT_FALSE(form.transferWindow()->running());
        EXPECT_TRUE(w.summary().startsWith(
            QStringLiteral("Imported 1 set(s) from %1 (%2) into the folder /Target.")
                .arg(S(c.file), S(c.format))))
            << w.summary().toStdString();
        const QString report = w.report();
        EXPECT_TRUE(report.contains(S("Refused rows (not imported):\n  ") + S(c.refusedLine)))
            << report.toStdString();
        if (*c.dropped) {
            EXPECT_TRUE(report.contains(S(c.dropped))) << report.toStdString();
        }
        // The list of the folder shown, reloaded from its file.
        EXPECT_EQ(w.form->treeView()->selectedFolder(), target);
        EXPECT_EQ(w.titles(), (QStringList{S("Old"), S(c.title)}));
    }
}

TEST(Form11Transfer, ImportRunsWhileTheWindowLivesAndRefusesWhatCannotBeRead) {
    TransferWindowFixture w;
    Form11& form = w.openUnlocked();
    QByteArray big = "name,url,username,password,note\n";
    for (int n = 0; n < 3000; ++n)
        big += QStringLiteral("Site %1,https://s%1.example/,u%1,p%1,\n").arg(n).toUtf8();
    const QString file = w.put("big.csv", big);
    form.setImportChooser([&] { return file; });
    // The event loop runs while the import does: a timer of the window fires meanwhile.
    bool sawItRunning = false;
    QTimer::singleShot(0, &form, [&] {
        sawItRunning = form.transferWindow() && form.transferWindow()->running() &&
                       !form.centralWidget()->isEnabled();
    });
    w.trigger("mnu2Import");
    EXPECT_TRUE(sawItRunning);
    EXPECT_TRUE(form.centralWidget()->isEnabled());
    EXPECT_EQ(w.titles().size(), 3000);
    EXPECT_TRUE(w.summary().startsWith(S("Imported 3000 set(s) from big.csv (chrome)")));

    // A file in no known format: nothing is imported, the reason is in the report.
    const QString odd = w.put("odd.txt", "just text\n");
    form.setImportChooser([&] { return odd; });
    w.trigger("mnu2Import");
    EXPECT_EQ(w.summary(), S("Nothing was imported."));
    EXPECT_FALSE(w.report().isEmpty());
    EXPECT_EQ(w.titles().size(), 3000);
}

TEST(Form11Transfer, ExportWarnsOfClearTextThenWritesTheWholeStore) {
    TransferWindowFixture w;
    w.addSet(QString(), S("Top"), S("https://top.example/"), S("al"));
    w.addSet(S("Sub"), S("Below"), S("https://below.example/"), S("bo"));
    Form11& form = w.openUnlocked();
    const QString out = w.tmp.filePath(S("out.csv"));
    int asked = 0;
    form.setExportChooser([&] {
        ++asked;
        return Form11::ExportChoice{out, S("chrome")};
    });
    // No to the warning: no file is asked for.
    w.trigger("mnu2Export");
    ASSERT_EQ(w.presenter.shown.size(), 1u);
    EXPECT_TRUE(w.presenter.texts()[0].contains(S("Every Password\r\nIn Clear Text.")));
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(QFileInfo::exists(out));

    w.presenter.answerNext(kMsgYes);
    w.trigger("mnu2Export");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(w.summary(), S("Exported 2 set(s) to ") + out +
                               S(" (chrome). It holds the passwords in clear text: delete it "
                                 "when done."));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.startsWith(S("name,url,username,password,note"))) << text.toStdString();
    EXPECT_TRUE(text.contains(S("Top,https://top.example/,al,")));
    EXPECT_TRUE(text.contains(S("Below,https://below.example/,bo,")));

    // Never into the application-data directory.
    const QString inside = joinPath(w.state.paths.appDataDir, S("x.csv"));
    form.setExportChooser([&] { return Form11::ExportChoice{inside, S("chrome")}; });
    w.presenter.answerNext(kMsgYes);
    w.trigger("mnu2Export");
    EXPECT_TRUE(w.presenter.texts().last().contains(S("The Export Was Refused:")));
    EXPECT_FALSE(QFileInfo::exists(inside));
}
