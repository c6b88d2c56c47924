#pragma once

#include <QWidget>

class QTimer;
class QWebEnginePage;
class QWebEngineView;

namespace vqx {

class BrowserEnvironment;
class BrowserPage;

// "Vellumark QX - Pop": the window that receives every window a page opens. With "Pops" on it
// is a small browser that stays; with "Pops" off it shows its first page briefly, then the stop
// page, and closes itself. Every close goes through the blank page first.
class PopWindow final : public QWidget {
    Q_OBJECT
public:
    explicit PopWindow(BrowserEnvironment& env);

    QWebEnginePage* page() const;
    QWebEngineView* view() const { return view_; }
    int stopStage() const { return stopStage_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void WebBrowser1_LoadFinished(bool ok);
    void Timer1_Timer(); // repaint
    void Timer2_Timer(); // stop stages
    bool onStopPage() const;

    BrowserEnvironment& env_;
    QWebEngineView* view_ = nullptr;
    BrowserPage* page_ = nullptr;
    QTimer* Timer1 = nullptr; // repaint, one-shot 1000 ms
    QTimer* Timer2 = nullptr; // stop stages, 250 ms
    int stopStage_ = 0;
    bool stopDone_ = false;
    // 0 open; 1 on the way out through the blank page; 2 the wait is over, closing for real.
    int closing_ = 0;
};

} // namespace vqx
