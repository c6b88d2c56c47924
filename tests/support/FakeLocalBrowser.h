#pragma once

// The internal browser for tests: one fake page, the view switch as a flag, and the addresses
// it was sent to. By default a navigation shows the address at once, loaded; a test that needs
// a slower or stranger browser sets onNavigate.

#include "logon/LocalBrowser.h"
#include "support/FakePageDocument.h"

#include <QStringList>

#include <functional>

namespace vqx::test {

class FakeLocalBrowser : public LocalBrowser {
public:
    FakePageDocument page;
    bool hasDocument = true;
    bool viewShown = false;
    QStringList navigations;
    std::function<void(FakeLocalBrowser&, const QString& url)> onNavigate;

    void navigate(const QString& url) override {
        navigations << url;
        if (onNavigate) {
            onNavigate(*this, url);
            return;
        }
        page.pageUrl = url;
        page.state = QStringLiteral("complete");
    }
    PageDocument* document() override { return hasDocument ? &page : nullptr; }
    bool browserViewShown() const override { return viewShown; }
    void showBrowserView(bool shown) override { viewShown = shown; }
};

} // namespace vqx::test
