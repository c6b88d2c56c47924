#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

#include <cctype>

// A small HTTP server on 127.0.0.1 for the browser tests: fixed pages by path, redirects,
// requests held unanswered, counted hits.
// It lives in the test's own thread; the event loop the browser waits in serves it too.
class PageServer : public QObject {
public:
    PageServer() {
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                s->setParent(this);
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { serve(s); });
            }
        });
        listening_ = server_.listen(QHostAddress::LocalHost, 0);
    }
    ~PageServer() override { server_.close(); }

    bool listening() const { return listening_; }
    QString origin() const {
        return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort());
    }
    QString serverPortText() const { return QString::number(server_.serverPort()); }
    QString url(const QString& path) const { return origin() + path; }

    void page(const QString& path, const QByteArray& html) { routes_[path] = {200, html, {}}; }
    void redirect(const QString& path, const QString& to) { routes_[path] = {302, {}, to}; }
    // A request for `path` is never answered (a page that embeds it never finishes loading).
    void hold(const QString& path) { routes_[path] = {0, {}, {}}; }
    int hits(const QString& path) const { return hits_.value(path); }

private:
    struct Route {
        int status = 200;
        QByteArray body;
        QString location;
    };

    void serve(QTcpSocket* s) {
        QByteArray& buf = pending_[s];
        buf += s->readAll();
        if (!buf.isEmpty() && !std::isupper(static_cast<unsigned char>(buf.front()))) {
            // Not HTTP (a TLS handshake, say): refused at once, as a plain server does.
            pending_.remove(s);
            s->abort();
            return;
        }
        if (!buf.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> first = buf.left(buf.indexOf("\r\n")).split(' ');
        pending_.remove(s);
        const QString path = first.size() > 1 ? QString::fromUtf8(first[1]) : QString();
        ++hits_[path];
        QByteArray reply;
        const auto it = routes_.constFind(path);
        if (it != routes_.constEnd() && it->status == 0)
            return; // held open until the server goes
        if (it == routes_.constEnd()) {
            reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n";
        } else if (it->status == 302) {
            reply = "HTTP/1.1 302 Found\r\nLocation: " + it->location.toUtf8() +
                    "\r\nContent-Length: 0\r\n";
        } else {
            reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                    "Cache-Control: no-store\r\nContent-Length: " +
                    QByteArray::number(it->body.size()) + "\r\n";
        }
        reply += "Connection: close\r\n\r\n";
        if (it != routes_.constEnd())
            reply += it->body;
        s->write(reply);
        s->disconnectFromHost();
    }

    QTcpServer server_;
    bool listening_ = false;
    QHash<QString, Route> routes_;
    QHash<QString, int> hits_;
    QHash<QTcpSocket*, QByteArray> pending_;
};
