#include "platform/SecretClipboard.h"

#include "crypto/Ansi.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

namespace vqx {

SecretClipboard::SecretClipboard(QObject* parent, QClipboard* clipboard)
    : QObject(parent), clipboard_(clipboard ? clipboard : QGuiApplication::clipboard()) {
    timer_.setSingleShot(true);
    timer_.setInterval(kDefaultIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &SecretClipboard::clearNow);
    // A value left on the clipboard would outlive the program (a clipboard manager takes over
    // what the owner still holds at exit).
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &SecretClipboard::clearNow);
}

SecretClipboard::~SecretClipboard() {
    clearNow();
}

void SecretClipboard::copyText(const QString& text, bool secret) {
    if (!clipboard_)
        return;
    wipeOurs();
    clipboard_->clear();
    auto* mime = new QMimeData; // owned by the clipboard from here on
    // A copy of its own: the caller wipes its text, and ours is wiped when it leaves the
    // clipboard (the text may be a username or title of the list, which must stay).
    mime->setText(secretCopy(text));
    if (secret)
        mime->setData(QString::fromLatin1(passwordHintFormat()), QByteArrayLiteral("secret"));
    clipboard_->setMimeData(mime);
    ours_ = mime;
    timer_.start();
}

void SecretClipboard::startClearTimer() {
    timer_.start();
}

bool SecretClipboard::holdsOurValue() const {
    return clipboard_ && !ours_.isNull() && clipboard_->mimeData() == ours_.data();
}

void SecretClipboard::wipeOurs() {
    // QMimeData::text() hands back the stored text itself (implicitly shared), so the wipe
    // reaches the copy the clipboard serves. What other programs and clipboard managers took
    // from it, and the conversions Qt made for them, are out of reach.
    if (ours_) {
        QString held = ours_->text();
        wipe(held);
    }
}

void SecretClipboard::clearNow() {
    timer_.stop();
    const bool holds = holdsOurValue();
    wipeOurs();
    if (holds)
        clipboard_->clear();
    ours_.clear();
}

void SecretClipboard::emptyClipboard() {
    wipeOurs();
    if (clipboard_)
        clipboard_->clear();
    ours_.clear();
}

} // namespace vqx
