#include "browser/PopWindow.h"

#include "browser/BrowserEnvironment.h"
#include "browser/BrowserOptions.h"
#include "browser/BrowserPage.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace vqx {

namespace {
constexpr int kClosingWaitMs = 750;
}

PopWindow::PopWindow(BrowserEnvironment& env) : QWidget(nullptr, Qt::Window), env_(env) {
    setObjectName(QStringLiteral("frmPop"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Vellumark QX - Pop"));
    resize(800, 600);
    auto* layout = new QVBoxLayout(this); // the browser fills the whole client area
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new QWebEngineView(this);
    view_->setObjectName(QStringLiteral("WebBrowser1"));
    page_ = new BrowserPage(env_, view_);
    view_->setPage(page_);
    layout->addWidget(view_);

    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &PopWindow::Timer1_Timer);
    Timer2 = new QTimer(this);
    Timer2->setInterval(250);
    connect(Timer2, &QTimer::timeout, this, &PopWindow::Timer2_Timer);

    connect(page_, &QWebEnginePage::loadFinished, this, &PopWindow::WebBrowser1_LoadFinished);
    // The page's script closes a pop-up without a question.
    connect(page_, &QWebEnginePage::windowCloseRequested, this, &QWidget::close,
            Qt::QueuedConnection);
    connect(page_, &QWebEnginePage::geometryChangeRequested, this, [this](const QRect& r) {
        if (r.width() > 0 && r.height() > 0)
            resize(r.size());
    });
}

QWebEnginePage* PopWindow::page() const {
    return page_;
}

bool PopWindow::onStopPage() const {
    const QString stop = QFileInfo(env_.options().stopPopsPath).fileName();
    return page_->title().compare(stop, Qt::CaseInsensitive) == 0 ||
           (page_->url().isLocalFile() &&
            QFileInfo(page_->url().toLocalFile()).fileName().compare(stop, Qt::CaseInsensitive) ==
                0);
}

void PopWindow::WebBrowser1_LoadFinished(bool) {
    if (closing_ != 0)
        return;
    // The download is complete.
    if (!env_.options().allowPopups()) {
        stopStage_ = 1;
        Timer2->start();
    }
    // The document is complete.
    if (env_.options().allowPopups()) {
        if (!(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)))
            Timer1->start();
    } else if (onStopPage() && !stopDone_) {
        stopDone_ = true;
        Timer2->stop();
        close();
    }
}

void PopWindow::Timer2_Timer() {
    if (stopStage_ < 2) {
        if (stopStage_ == 1 && !env_.options().allowPopups())
            stopStage_ = 2; // one more tick
        else
            Timer2->stop(); // pop-ups were allowed meanwhile: the window stays
        return;
    }
    Timer2->stop();
    page_->load(QUrl::fromLocalFile(env_.options().stopPopsPath));
}

void PopWindow::Timer1_Timer() {
    // Some pages lay themselves out only when the window's size changes.
    resize(width() + 1, height());
    resize(width() - 1, height());
}

void PopWindow::closeEvent(QCloseEvent* event) {
    if (closing_ == 2) {
        event->accept(); // WA_DeleteOnClose deletes the window later
        return;
    }
    event->ignore();
    if (closing_ == 1)
        return;
    // Leave through the blank page so the page's own unload runs while the window still
    // exists; finish from a timer rather than a nested wait.
    closing_ = 1;
    Timer1->stop();
    Timer2->stop();
    page_->load(QUrl::fromLocalFile(env_.options().blankPagePath));
    QTimer::singleShot(kClosingWaitMs, this, [this] {
        closing_ = 2;
        close();
    });
}

} // namespace vqx
