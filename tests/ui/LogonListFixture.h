#pragma once

// A data root in a temporary directory, an unlocked program state with scripted messages, and
// links files written by the store's own code.

#include "app/AppState.h"
#include "fs/Paths.h"
#include "store/FolderList.h"
#include "support/ScriptedPresenter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace vqx::test {

struct SetFields {
    SetFields(QString t, QString u, QString n, QString p, qint16 m = kAutoEnter,
              QString ub = QStringLiteral("login"), QString ui = {},
              QString pb = QStringLiteral("pw"), QString pi = {})
        : title(t), url(u), user(n), password(p), method(m), userBox(ub), userId(ui), passBox(pb),
          passId(pi) {}
    QString title, url, user, password;
    qint16 method;
    QString userBox, userId, passBox, passId;
};

class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        state.paths = AppPaths::forAppData(tmp.path(), joinPath(tmp.path(), "app"));
        ASSERT_TRUE(QDir().mkpath(state.paths.dataRoot));
        state.windowPassword = QStringLiteral("Tr0ub4dor&3");
        state.unlocked = true;
        state.messages.setPresenter(&presenter);
    }

    QString folder(const QString& rel) const {
        const QString p =
            rel.isEmpty() ? state.paths.dataRoot : joinPath(state.paths.dataRoot, rel);
        EXPECT_TRUE(QDir().mkpath(p));
        return p;
    }

    // Appends one set to the folder's links file; the password is encrypted as entering does.
    void addSet(const QString& dir, const SetFields& s) {
        LinksRecord r;
        r.title = s.title;
        r.url = s.url;
        r.username = s.user;
        r.method = s.method;
        r.userBox = s.userBox;
        r.userId = s.userId;
        r.passBox = s.passBox;
        r.passId = s.passId;
        if (!s.password.isEmpty()) {
            CryptSession session(state.crypt);
            r.passwordCipher = state.crypt.EncryptStr(s.password, state.windowPassword);
        }
        ASSERT_TRUE(appendRecord(dir, r, state.crypt, state.windowPassword).ok());
    }

    static QByteArray bytesOf(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir tmp;
    AppState state;
    ScriptedPresenter presenter;
};

} // namespace vqx::test
