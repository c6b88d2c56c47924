#pragma once

// A store on disk (settings, password file, data root) and the main window over it, for the
// tests of the window's shell (offscreen and under a real X server).

#include "app/AppState.h"
#include "base/Module1.h"
#include "base/PasswordRecord.h"
#include "fs/FileIo.h"
#include "store/FolderList.h"
#include "store/LinksRecord.h"
#include "support/ScriptedPresenter.h"
#include "ui/main/Form11.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vqx::test {

inline const QString kShellPassword = QStringLiteral("Shell Pass 7");

struct MainWindowFixture {
    QTemporaryDir tmp;
    ScriptedPresenter presenter;
    AppState state;
    std::unique_ptr<Form11> form;

    MainWindowFixture() {
        state.paths = AppPaths::forAppData(tmp.path(), tmp.filePath(QStringLiteral("data")));
        EXPECT_TRUE(makeOwnerDir(state.paths.dataRoot).ok());
        state.messages.setPresenter(&presenter);
        state.settings.StartState = 2;
        state.settings.MsgFlags = defaultMsgFlags();
        CryptSession session(state.crypt);
        EXPECT_TRUE(PasswordRecord::make(state.crypt, kShellPassword, kDefaultCheckValue)
                        .writeFile(state.paths.passwordFile)
                        .ok());
    }
    ~MainWindowFixture() {
        if (form)
            form->close();
    }
    MainWindowFixture(const MainWindowFixture&) = delete;
    MainWindowFixture& operator=(const MainWindowFixture&) = delete;

    // `prepare` runs on the window before it is shown (a browser to use, shorter waits).
    Form11& open(const std::function<void(Form11&)>& prepare = {}) {
        form = std::make_unique<Form11>(state);
        if (prepare)
            prepare(*form);
        form->show();
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->Form_Activate(); // the first activation, also where none is reported
        return *form;
    }
    template <typename W> W* child(const char* name) const {
        W* w = form->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void unlock() {
        auto* box = child<QLineEdit>("Text4");
        box->clear();
        QTest::keyClicks(box, kShellPassword);
        QTest::keyClick(box, Qt::Key_Return);
        ASSERT_TRUE(state.unlocked);
    }
    // A set appended to a folder below the data root ("" for the root), created as needed.
    QString addSet(const QString& folder, const QString& title, const QString& url,
                   const QString& user) {
        LinksRecord r;
        r.title = title;
        r.url = url;
        r.username = user;
        return addRecord(folder, r);
    }
    QString addRecord(const QString& folder, const LinksRecord& r) {
        const QString dir =
            folder.isEmpty() ? state.paths.dataRoot : joinPath(state.paths.dataRoot, folder);
        EXPECT_TRUE(makeOwnerDir(dir).ok());
        EXPECT_TRUE(appendRecord(dir, r, state.crypt, kShellPassword).ok());
        return dir;
    }
};

} // namespace vqx::test
