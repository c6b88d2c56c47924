#pragma once

#include "fs/Result.h"
#include "logon/DevToolsProtocol.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

class QSocketNotifier;

namespace vqx {

// A browser started by the program and driven over its DevTools pipe: the browser reads calls
// on its file descriptor 3 and writes answers and events on 4 (`--remote-debugging-pipe`). Both
// are the one end of a socket pair that only this process holds the other end of, so no port is
// opened that another user or a web page could reach. Calls wait with the event loop running
// and always end: answered, failed, their page gone, the browser ended, or timed out.
class DevToolsPipe : public QObject {
    Q_OBJECT
public:
    explicit DevToolsPipe(QObject* parent = nullptr);
    ~DevToolsPipe() override;
    DevToolsPipe(const DevToolsPipe&) = delete;
    DevToolsPipe& operator=(const DevToolsPipe&) = delete;

    // Starts the program with the arguments (the pipe switch is the caller's). False when it
    // does not start.
    bool start(const QString& program, const QStringList& arguments);
    bool running() const;
    qint64 processId() const;

    Result<QJsonObject> call(const QString& method, const QJsonObject& params = {},
                             const QString& sessionId = {}, int timeoutMs = 5000);
    // Sends without waiting for the answer.
    void post(const QString& method, const QJsonObject& params = {}, const QString& sessionId = {});

    // Asks the browser to close and ends it when it does not within `graceMs`.
    void stop(int graceMs = 3000);

Q_SIGNALS:
    void eventReceived(const vqx::devtools::Message& event);
    // The browser ended (the user closed it, it crashed, or stop()).
    void ended();

private:
    void readAvailable();
    void flushWrites();
    void send(QByteArray bytes);
    void closeChannel();

    std::unique_ptr<QProcess> process_;
    int fd_ = -1; // our end of the socket pair
    std::unique_ptr<QSocketNotifier> readNotifier_;
    std::unique_ptr<QSocketNotifier> writeNotifier_;
    QByteArray outgoing_;
    devtools::FrameSplitter splitter_;
    devtools::PendingCalls pending_;
};

} // namespace vqx
