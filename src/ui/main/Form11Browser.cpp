// The main window's internal browser: the toolbar of the browser panel, the progress bar,
// status panel 2 and the text-size menu.

#include "ui/main/Form11.h"

#include "app/AppState.h"
#include "browser/InternalBrowser.h"
#include "platform/Connection.h"
#include "ui/main/StatusBar.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>

#include <algorithm>

namespace vqx {

void Form11::buildBrowser() {
    BrowserOptions options;
    options.blankPagePath = state_.paths.defPagePath;
    options.stopPopsPath = state_.paths.stopPopsPath;
    options.allowMessages = [this] { return state_.settings.AllowBrowserMsgs != 0; };
    options.allowPopups = [this] { return state_.settings.AllowPopups != 0; };
    options.offline = [this] { return state_.offline != 0; };
    browser_ = std::make_unique<InternalBrowser>(std::move(options), WebBrowser1);
    browser_->setViewSwitch([this] { return ListShown == 0; },
                            [this](bool shown) {
                                if (shown != (ListShown == 0))
                                    Label1_Click();
                            });

    InternalBrowser* b = browser_.get();
    connect(b, &InternalBrowser::addressChanged, Text2, &QLineEdit::setText);
    connect(b, &InternalBrowser::backEnabledChanged, Command10[0], &QPushButton::setEnabled);
    connect(b, &InternalBrowser::forwardEnabledChanged, Command10[1], &QPushButton::setEnabled);
    connect(b, &InternalBrowser::progressChanged, this, &Form11::WebBrowser1_ProgressChange);
    connect(b, &InternalBrowser::statusTextChanged, this, &Form11::WebBrowser1_StatusTextChange);
    connect(b, &InternalBrowser::navigateError, this, &Form11::WebBrowser1_NavigateError);
    connect(b, &InternalBrowser::windowClosing, this, &Form11::WebBrowser1_WindowClosing);
    connect(textSizeMenu_, &QMenu::triggered, this, &Form11::mnu3TextSize_Click);
}

LocalBrowser& Form11::localBrowser() const {
    return *browser_;
}

void Form11::Command9_Click() {
    browser_->navigate(Text2->text());
}

void Form11::Command10_Click(int index) {
    if (index == 0)
        browser_->goBack();
    else
        browser_->goForward();
}

void Form11::Command11_Click() {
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
    browser_->setTextSize(item->data().toInt());
}

} // namespace vqx
