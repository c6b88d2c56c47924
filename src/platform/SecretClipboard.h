#pragma once

#include <QMimeData>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QClipboard;

namespace vqx {

// Values copied from sets go to the system clipboard for a short time only. A copy empties
// the clipboard, puts the value on it and (re)starts the clear timer; when the timer fires, or
// the program quits, the clipboard is emptied only while it still holds what we put there, so
// something the user copied since is left alone. Secrets carry the password-manager hint that
// clipboard managers honour by not keeping a history of them.
class SecretClipboard : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultIntervalMs = 30000;

    // Without a clipboard the application's clipboard is used.
    explicit SecretClipboard(QObject* parent = nullptr, QClipboard* clipboard = nullptr);
    ~SecretClipboard() override;

    void copyText(const QString& text, bool secret);
    // Starts the clear timer without copying (a click on a header that copies nothing).
    void startClearTimer();
    // Empties the clipboard if it still holds our value; stops the timer.
    void clearNow();
    // Empties the clipboard whatever it holds (the view commands do this).
    void emptyClipboard();

    // True while the clipboard holds the value of our last copy.
    bool holdsOurValue() const;
    bool timerActive() const { return timer_.isActive(); }

    void setInterval(int ms) { timer_.setInterval(ms); }
    int interval() const { return timer_.interval(); }

    static const char* passwordHintFormat() { return "x-kde-passwordManagerHint"; }

private:
    // Overwrites the text of the data we handed over, while it still exists.
    void wipeOurs();

    QPointer<QClipboard> clipboard_; // gone once the application is
    QTimer timer_;
    // The data we handed over; the clipboard owns and deletes it when replaced. Comparing the
    // object (not the text) means no copy of a secret is kept here.
    QPointer<QMimeData> ours_;
};

} // namespace vqx
