#include "glyphpad/GlyphpadWindow.h"

#include "glyphpad/XTestTyper.h"
#include "platform/KeyboardRelay.h"

#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QToolTip>

namespace vqx::glyphpad {

namespace {

const QString kWebTip = QStringLiteral("Type into the page of the Vellumark QX browser");
constexpr int kRefusalTipMs = 10000;
// How often the title is read from the X server while the window is shown.
constexpr int kClosingPollMs = 400;

} // namespace

GlyphpadWindow::GlyphpadWindow(const KeyboardArgument& argument, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      argument_(argument), typer_(std::make_unique<XTestTyper>()) {
    setObjectName(QStringLiteral("Glyphpad"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(keyboardWindowTitle(argument_));
    for (const GlyphKey& key : glyphpadKeys()) {
        auto* b = new QPushButton(this);
        b->setFocusPolicy(Qt::NoFocus);
        b->setGeometry(key.rect);
        b->setAutoDefault(false);
        b->setCheckable(key.kind == KeyKind::Shift || key.kind == KeyKind::Web);
        if (key.kind == KeyKind::Web) {
            b->setToolTip(kWebTip);
            webButton_ = b;
        }
        connect(b, &QPushButton::clicked, this, [this, &key] { press(key); });
        buttons_.emplace_back(&key, b);
    }
    showCaptions();
    resize(glyphpadSize());
    // Resizable, so that a resize asked by the program reaches it.
    setMinimumSize(glyphpadSize() / 2);
    // The two resizes the program asks for may reach the window together and cancel out (the
    // second size can be the one it had), so no resize is seen: the title is also read now and
    // then.
    auto* closingPoll = new QTimer(this);
    closingPoll->setInterval(kClosingPollMs);
    connect(closingPoll, &QTimer::timeout, this, [this] { closeIfAsked(); });
    closingPoll->start();
}

GlyphpadWindow::~GlyphpadWindow() = default;

void GlyphpadWindow::showCaptions() {
    for (const auto& [key, button] : buttons_) {
        button->setText(keyCaption(*key, shift_));
        if (key->kind == KeyKind::Shift)
            button->setChecked(shift_);
        if (key->kind == KeyKind::Web)
            button->setChecked(web_);
    }
}

void GlyphpadWindow::press(const GlyphKey& key) {
    switch (key.kind) {
    case KeyKind::Shift:
        shift_ = !shift_;
        showCaptions();
        return;
    case KeyKind::Web:
        web_ = !web_;
        showCaptions();
        return;
    case KeyKind::Backspace:
        send(KeyKind::Backspace, QString());
        return;
    case KeyKind::Clear:
        send(KeyKind::Clear, QString());
        return;
    case KeyKind::Character:
    case KeyKind::Space:
        send(KeyKind::Character, QString(keyCharacter(key, shift_)));
        if (shift_ && key.kind == KeyKind::Character) {
            shift_ = false; // one character, as a keyboard's shift
            showCaptions();
        }
        return;
    }
}

void GlyphpadWindow::send(KeyKind kind, const QString& text) {
    if (web_) {
        QString plain = kind == KeyKind::Backspace ? QString(QChar(kKeyboardBackspace))
                        : kind == KeyKind::Clear   ? kKeyboardClearText
                                                   : text;
        const Status sent = sendToKeyboardRelay(KeyboardChannelEncode(plain));
        showRelayRefusal(sent ? QString() : sent.error());
        return;
    }
    if (!typer_->available()) {
        qWarning("This display cannot take typed keys (no XTest).");
        return;
    }
    // The window served gets the keys; the free keyboard types where the focus is.
    if (!argument_.free) {
        const unsigned long target = typer_->findWindow(argument_.targetTitle, winId());
        if (target == 0 || !typer_->focus(target)) {
            qWarning("The window to type into is not open.");
            return;
        }
    }
    if (kind == KeyKind::Backspace)
        typer_->backspace();
    else if (kind == KeyKind::Clear)
        typer_->clear();
    else
        typer_->typeText(text);
}

void GlyphpadWindow::showRelayRefusal(const QString& reason) {
    if (!webButton_)
        return;
    if (reason.isEmpty()) {
        if (webButton_->toolTip() != kWebTip) {
            webButton_->setToolTip(kWebTip);
            webButton_->setPalette(QPalette()); // the window's again
        }
        return;
    }
    // Told on the key itself (the window never takes the focus, so no message box); the reason
    // names paths only, never what was typed.
    const QString note = QStringLiteral("Nothing was sent to Vellumark QX: %1").arg(reason);
    qWarning("%s", qPrintable(note));
    webButton_->setToolTip(note);
    QPalette warn = palette();
    warn.setColor(QPalette::ButtonText, Qt::red);
    webButton_->setPalette(warn);
    QToolTip::showText(webButton_->mapToGlobal(webButton_->rect().bottomLeft()), note, webButton_,
                       QRect(), kRefusalTipMs);
}

void GlyphpadWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The program renames the window "(closing)" and then resizes it: time to go.
    if (event->oldSize() != event->size())
        closeIfAsked();
}

void GlyphpadWindow::closeIfAsked() {
    if (!isVisible())
        return;
    // Read from the X server: the program renamed the window, Qt does not know.
    if (typer_->windowTitle(winId()).compare(kKeyboardClosingTitle, Qt::CaseInsensitive) == 0)
        close();
}

} // namespace vqx::glyphpad
