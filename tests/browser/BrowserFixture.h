#pragma once

#include "browser/BrowserPage.h"
#include "browser/InternalBrowser.h"
#include "browser/PageServer.h"

#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEngineScript>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

// The main window's internal browser (these tests link it in), made if not yet made.
template <typename Window> vqx::InternalBrowser& internalBrowserOf(Window& form) {
    return dynamic_cast<vqx::InternalBrowser&>(*form.internalBrowser());
}

inline const QString kResourceDir = QStringLiteral(VQX_RESOURCE_DIR);

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[' << l.join(QStringLiteral(", ")).toStdString() << ']';
}

// Runs a script in the page's own world (as the page's scripts do) and returns its value;
// nothing when it does not answer.
inline QVariant evalIn(QWebEnginePage* page, const QString& script) {
    auto out = std::make_shared<std::optional<QVariant>>();
    page->runJavaScript(script, QWebEngineScript::MainWorld,
                        [out](const QVariant& v) { *out = v; });
    if (!QTest::qWaitFor([&] { return out->has_value(); }, 5000))
        return QVariant();
    return **out;
}

// An internal browser in a shown window, with switches the test sets, and a page server.
class BrowserFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.listening());
        window.resize(800, 600);
        window.show();
        vqx::BrowserOptions options;
        options.blankPagePath = kResourceDir + QStringLiteral("/DefPage.htm");
        options.stopPopsPath = kResourceDir + QStringLiteral("/StopPops.htm");
        options.allowMessages = [this] { return allowMessages; };
        options.allowPopups = [this] { return allowPopups; };
        options.offline = [this] { return offline; };
        browser = std::make_unique<vqx::InternalBrowser>(std::move(options), &window);
    }
    void TearDown() override { browser.reset(); }

    // Loads `url` and waits for the page's load to finish; returns its success.
    bool load(const QString& url) {
        QSignalSpy finished(browser.get(), &vqx::InternalBrowser::pageLoadFinished);
        browser->navigate(url);
        if (!finished.wait(15000))
            return false;
        return finished.first().first().toBool();
    }

    QVariant pageEval(const QString& script) { return evalIn(browser->page(), script); }

    PageServer server;
    QWidget window;
    bool allowMessages = false;
    bool allowPopups = false;
    bool offline = false;
    std::unique_ptr<vqx::InternalBrowser> browser;
};
