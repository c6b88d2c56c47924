// The desktop keyring store as a program of its own, for the tests against a real Secret
// Service. Usage: vqx-secret-store-tool APPDATA-DIR store|read|remove
// "store" takes the secret from standard input; "read" prints it. Exit 0 on success, 1 when
// the keyring failed (the reason on standard error), 2 on wrong use.

#include "platform/SecretStore.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fputs("usage: vqx-secret-store-tool APPDATA-DIR store|read|remove\n", stderr);
        return 2;
    }
    const auto secrets = vqx::makeKeyringSecretStore(QString::fromLocal8Bit(argv[1]));
    const QByteArray command(argv[2]);
    vqx::Status outcome;
    if (command == "store") {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly))
            return 2;
        outcome = secrets->store(QString::fromUtf8(in.readAll()));
    } else if (command == "read") {
        const vqx::Result<QString> kept = secrets->read();
        if (kept) {
            std::fputs(kept->toUtf8().constData(), stdout);
            return 0;
        }
        outcome = vqx::Status::failure(kept.error());
    } else if (command == "remove") {
        outcome = secrets->remove();
    } else {
        return 2;
    }
    if (!outcome) {
        std::fprintf(stderr, "%s\n", qPrintable(outcome.error()));
        return 1;
    }
    return 0;
}
