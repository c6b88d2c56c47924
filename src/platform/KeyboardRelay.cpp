#include "platform/KeyboardRelay.h"

#include "crypto/Ansi.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vqx {

namespace {

const QString kRelayDirName = QStringLiteral("vellumark-qx");
const QString kRelaySocketName = QStringLiteral("glyphpad-relay");
// A keyboard sends a few characters at a time; anything longer is not a keyboard.
constexpr qint64 kMaxMessage = 4096;
constexpr int kSendTimeoutMs = 2000;

// The keyboard's side trusts a relay only in a directory of this user that no one else may
// open: without a runtime directory the path lies in the shared temporary directory, where
// another user could have made it first and listen there. Not through a link (lstat).
Status relayDirectoryProblem(const QString& dir) {
    struct stat st {};
    if (::lstat(QFile::encodeName(dir).constData(), &st) != 0)
        return Status::failure(QStringLiteral("Vellumark QX is not listening (%1: %2)")
                                   .arg(dir, QString::fromLocal8Bit(std::strerror(errno))));
    if (!S_ISDIR(st.st_mode))
        return Status::failure(
            QStringLiteral("the relay's %1 is not a directory (links are not followed)").arg(dir));
    if (st.st_uid != geteuid())
        return Status::failure(
            QStringLiteral("the relay's directory %1 belongs to another user").arg(dir));
    if ((st.st_mode & 077) != 0)
        return Status::failure(
            QStringLiteral("the relay's directory %1 is open to other users").arg(dir));
    return {};
}

} // namespace

long long localPeerUid(qintptr descriptor) {
    struct ucred cred {};
    socklen_t size = sizeof cred;
    if (descriptor < 0 || getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0 ||
        size != sizeof cred)
        return -1;
    return static_cast<long long>(cred.uid);
}

KeyboardRelay::KeyboardRelay(QObject* parent) : QObject(parent) {}

KeyboardRelay::~KeyboardRelay() {
    close();
}

QString KeyboardRelay::defaultSocketPath() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString base;
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        base = QDir(runtime).filePath(kRelayDirName);
    else
        base = QDir(QDir::tempPath())
                   .filePath(kRelayDirName + QLatin1Char('-') + QString::number(geteuid()));
    return QDir(base).filePath(kRelaySocketName);
}

Status KeyboardRelay::prepareDirectory(const QString& dir) {
    const QByteArray path = QFile::encodeName(dir);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return Status::failure(QStringLiteral("cannot create %1: %2")
                                   .arg(dir, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return Status::failure(QStringLiteral("cannot read %1").arg(dir));
    if (!S_ISDIR(st.st_mode))
        return Status::failure(QStringLiteral("%1 is not a directory").arg(dir));
    if (st.st_uid != geteuid())
        return Status::failure(QStringLiteral("%1 belongs to another user").arg(dir));
    if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0)
        return Status::failure(QStringLiteral("%1 is open to other users").arg(dir));
    return {};
}

Status KeyboardRelay::listen(const QString& socketPath) {
    close();
    if (const Status dir = prepareDirectory(QFileInfo(socketPath).absolutePath()); !dir)
        return dir;
    // A socket left by a run that was killed would refuse the name; the directory is ours.
    QLocalServer::removeServer(socketPath);
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(socketPath)) {
        const QString error = server->errorString();
        delete server;
        return Status::failure(error);
    }
    server_ = server;
    path_ = socketPath;
    connect(server_, &QLocalServer::newConnection, this, &KeyboardRelay::acceptConnection);
    return {};
}

void KeyboardRelay::close() {
    if (!server_)
        return;
    for (QString& text : pending_)
        wipe(text);
    pending_.clear();
    server_->close(); // removes the socket file
    delete server_;   // and with it the open connections
    server_ = nullptr;
}

bool KeyboardRelay::isListening() const {
    return server_ && server_->isListening();
}

void KeyboardRelay::acceptConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (localPeerUid(socket->socketDescriptor()) != static_cast<long long>(geteuid())) {
            qWarning("The keyboard relay refused a connection of another user.");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        readFrom(socket); // what arrived with the connection
    }
}

void KeyboardRelay::readFrom(QLocalSocket* socket) {
    bool overLong = false;
    while (socket->canReadLine()) {
        // At most the longest message and its line end.
        QByteArray line = socket->readLine(kMaxMessage + 2);
        const bool whole = line.endsWith('\n');
        if (!whole) {
            wipe(line);
            overLong = true;
            break;
        }
        line.chop(1);
        if (!line.isEmpty())
            pending_ << QString::fromUtf8(line);
        wipe(line);
    }
    if (overLong || socket->bytesAvailable() > kMaxMessage) {
        qWarning("The keyboard relay dropped an over-long message.");
        socket->abort();
    }
    // Passed on from the event loop, not from inside the socket's signal: typing a message
    // into the page runs the event loop, in which the connection may end and its socket go.
    if (!pending_.isEmpty() && !deliveryQueued_) {
        deliveryQueued_ = true;
        QMetaObject::invokeMethod(this, &KeyboardRelay::deliver, Qt::QueuedConnection);
    }
}

void KeyboardRelay::deliver() {
    deliveryQueued_ = false;
    QStringList messages;
    messages.swap(pending_);
    for (QString& text : messages) {
        Q_EMIT textReceived(text);
        // A receiver that keeps the text shares its buffer and wipes it itself.
        releaseSecret(text);
    }
}

Status sendToKeyboardRelay(const QString& text, const QString& socketPath) {
    if (Status dir = relayDirectoryProblem(QFileInfo(socketPath).absolutePath()); !dir)
        return dir;
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(kSendTimeoutMs))
        return Status::failure(socket.errorString());
    // The listener must be of this user too; otherwise nothing is written.
    if (localPeerUid(socket.socketDescriptor()) != static_cast<long long>(geteuid())) {
        socket.abort();
        return Status::failure(
            QStringLiteral("the program listening at %1 belongs to another user").arg(socketPath));
    }
    QByteArray message = text.toUtf8();
    message.replace('\n', ' ');
    message.append('\n');
    // Copied into the socket's buffer: a QByteArray written whole may be kept by reference
    // until sent, and the wipe would blank it.
    socket.write(message.constData(), message.size());
    wipe(message);
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(kSendTimeoutMs)) {
    }
    const bool sent = socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kSendTimeoutMs);
    return sent ? Status() : Status::failure(socket.errorString());
}

} // namespace vqx
