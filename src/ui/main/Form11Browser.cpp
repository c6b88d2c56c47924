// The main window's internal browser: the toolbar of the browser panel, the progress bar,
// status panel 2 and the text-size menu.

#include "ui/main/Form11.h"

#include "app/AppState.h"
#include "platform/Connection.h"
#include "ui/main/BrowserModule.h"
#include "ui/main/StatusBar.h"

#include <QAction>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>

namespace vqx {

void Form11::buildBrowser() {
    // The browser itself is made the first time a page is wanted (internalBrowser()).
    connect(textSizeMenu_, &QMenu::triggered, this, &Form11::mnu3TextSize_Click);
}

EmbeddedBrowser* Form11::internalBrowser(bool userWaits) {
    if (browser_ || browserLoadFailed_)
        return browser_.get();
    BrowserOptions options;
    options.blankPagePath = state_.paths.defPagePath;
    options.stopPopsPath = state_.paths.stopPopsPath;
    options.allowMessages = [this] { return state_.settings.AllowBrowserMsgs != 0; };
    options.allowPopups = [this] { return state_.settings.AllowPopups != 0; };
    options.offline = [this] { return state_.offline != 0; };
    QString error;
    {
        // Loading the web engine's libraries takes a moment, once.
        if (userWaits)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        browser_ = embeddedBrowserFactory()(std::move(options), WebBrowser1, error);
        if (userWaits)
            QGuiApplication::restoreOverrideCursor();
    }
    if (!browser_) {
        if (!userWaits)
            return nullptr; // told when the user asks for a page
        browserLoadFailed_ = true;
        state_.messages.ShowMsgWind(
            MsgStyle::Okay,
            QStringLiteral("The Internal Browser Could Not Be Started.\n\n") + error, 0);
        return nullptr;
    }
    browser_->setViewSwitch([this] { return ListShown == 0; },
                            [this](bool shown) {
                                if (shown != (ListShown == 0))
                                    Label1_Click();
                            });
    browser_->setTextSize(browserTextSize_);
    BrowserEvents events;
    events.addressChanged = [this](const QString& text) { Text2->setText(text); };
    events.backEnabledChanged = [this](bool on) { Command10[0]->setEnabled(on); };
    events.forwardEnabledChanged = [this](bool on) { Command10[1]->setEnabled(on); };
    events.progressChanged = [this](int percent) { WebBrowser1_ProgressChange(percent); };
    events.statusTextChanged = [this](const QString& text) { WebBrowser1_StatusTextChange(text); };
    events.navigateError = [this] { WebBrowser1_NavigateError(); };
    events.windowClosing = [this] { WebBrowser1_WindowClosing(); };
    // A wait for the page ends as soon as the page has loaded.
    events.pageLoadFinished = [this](bool) { nav_->pageLoadFinished(); };
    browser_->setEvents(std::move(events));
    return browser_.get();
}

void Form11::Command9_Click() {
    if (EmbeddedBrowser* b = internalBrowser())
        b->navigate(Text2->text());
}

void Form11::Command10_Click(int index) {
    if (!browser_)
        return; // no page yet, nothing to go back or forward to
    if (index == 0)
        browser_->goBack();
    else
        browser_->goForward();
}

void Form11::Command11_Click() {
    if (browser_)
        browser_->reload();
}

void Form11::WebBrowser1_ProgressChange(int percent) {
    if (percent < 1) {
        ProgressBar1->setValue(0);
        ProgressBar1->hide();
        return;
    }
    ProgressBar1->setMaximum(100);
    ProgressBar1->setValue(std::min(percent, 100));
    ProgressBar1->show();
    ProgressBar1->raise();
}

void Form11::WebBrowser1_StatusTextChange(const QString& text) {
    if (ListShown == 0 && !Text2->text().isEmpty())
        StatusBar1->setPanelText(2, text);
}

void Form11::WebBrowser1_NavigateError() {
    // A page that cannot be reached on a computer without a connection takes the program
    // offline, once a run, so later pages fail at once instead of waiting on the network.
    if (offlineAfterError_ || state_.offline != 0 || !NoNetworkConnection())
        return;
    offlineAfterError_ = true;
    state_.offline = GoOffline(state_) ? -1 : 0;
    showConnectionState();
}

void Form11::WebBrowser1_WindowClosing() {
    MessagePresenter* presenter = state_.messages.presenter();
    const QString question =
        QStringLiteral("The Web Page Script Is Attempting  To Close This Window. Okay?");
    // Yes closes the browser view (and with it the page); the control itself never closes.
    if (presenter && presenter->showSystemBox(3, question) == kMsgYes)
        Command2->click();
}

void Form11::mnu3TextSize_Click(QAction* item) {
    item->setChecked(true); // the group takes the mark off the others
    browserTextSize_ = item->data().toInt();
    if (browser_)
        browser_->setTextSize(browserTextSize_);
}

} // namespace vqx
