// The internal browser's module as the program loads it: the real vellumark-qx-browser.so from
// the program directory, its web engine showing a page served on 127.0.0.1. Like the program,
// this test does not link the web engine: the module brings it.

#include "browser/PageServer.h"
#include "logon/PageDocument.h"
#include "ui/main/BrowserModule.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

const QString kResourceDir = QStringLiteral(VQX_RESOURCE_DIR);

namespace {

TEST(BrowserModule, TheProgramsModuleShowsAPage) {
    PageServer server;
    server.page(QStringLiteral("/hello"), "<!DOCTYPE html><html><head><title>Hello</title></head>"
                                          "<body><form><input name=user></form></body></html>");
    QWidget container;
    container.resize(640, 480);
    container.show();
    vqx::BrowserOptions options;
    options.blankPagePath = QDir(kResourceDir).filePath(QStringLiteral("DefPage.htm"));
    options.stopPopsPath = QDir(kResourceDir).filePath(QStringLiteral("StopPops.htm"));
    QString error;
    std::unique_ptr<vqx::EmbeddedBrowser> browser =
        vqx::loadBrowserModule(QStringLiteral(VQX_PROGRAM_DIR), options, &container, error);
    ASSERT_TRUE(browser) << error.toStdString();
    // The browser comes from the module file, which brought the web engine.
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_TRUE(mapped.contains(vqx::kBrowserModuleFile));
    EXPECT_TRUE(mapped.contains("libQt6WebEngineCore"));

    int finished = 0;
    QString address;
    vqx::BrowserEvents events;
    events.pageLoadFinished = [&](bool ok) { finished += ok ? 1 : 0; };
    events.addressChanged = [&](const QString& text) { address = text; };
    browser->setEvents(std::move(events));
    EXPECT_FALSE(browser->created());
    browser->navigate(server.url(QStringLiteral("/hello")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished > 0; }, 20000));
    EXPECT_TRUE(browser->created());
    EXPECT_EQ(address, server.url(QStringLiteral("/hello")));
    vqx::PageDocument* doc = browser->document();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->url(), std::optional<QString>(server.url(QStringLiteral("/hello"))));
    const auto elements = doc->formElements();
    ASSERT_TRUE(elements.has_value());
    ASSERT_EQ(elements->size(), 1u);
    EXPECT_EQ(elements->front().name, QStringLiteral("user"));
    // A second browser comes from the module already loaded.
    EXPECT_TRUE(
        vqx::loadBrowserModule(QStringLiteral(VQX_PROGRAM_DIR), options, &container, error));
}

TEST(BrowserModule, AMissingModuleIsAnErrorNotACrash) {
    QTemporaryDir empty;
    QString error;
    QWidget container;
    EXPECT_FALSE(vqx::loadBrowserModule(empty.path(), vqx::BrowserOptions{}, &container, error));
    EXPECT_TRUE(error.contains(QLatin1String(vqx::kBrowserModuleFile))) << error.toStdString();
}

} // namespace

int main(int argc, char** argv) {
    // The engine's sandbox refuses to start as root; only a test run by root may turn it off.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    // Nothing of the web engine before the module is loaded, as in the program.
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly) || maps.readAll().contains("libQt6WebEngineCore")) {
        fprintf(stderr, "the web engine is linked into the test\n");
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
