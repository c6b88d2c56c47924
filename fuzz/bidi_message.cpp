// The driven Firefox's WebSocket messages: any text parses (or is invalid), a reply's result is
// read without fault, and a message's id and kind agree with what the caller relies on; the
// port announcement gives a port only on the loopback address.
#include "FuzzTarget.h"

#include "logon/BidiProtocol.h"

#include <QByteArray>
#include <QJsonDocument>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vqx::bidi;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const Message m = parseMessage(bytes);
    if (m.kind == Message::Kind::Reply)
        (void)stringResult(m.result);
    if (m.kind == Message::Kind::Event && m.method.isEmpty())
        std::abort(); // an event always names its method
    (void)destroyedContext(m);
    // Arguments built from whatever the message held always serialise.
    const QByteArray command = buildCommand(1, QStringLiteral("script.callFunction"),
                                            {{QStringLiteral("a"), localValue(m.params)}});
    if (!QJsonDocument::fromJson(command).isObject())
        std::abort();
    const quint16 port = listeningPort(bytes);
    if (port != 0 && !bytes.contains("ws://127.0.0.1:"))
        std::abort();
    return 0;
}
