// The browser's pipe: any bytes split into messages, every message parses (or is invalid), and
// the pending calls settle at most once whatever the browser answers.
#include "FuzzTarget.h"

#include "logon/DevToolsProtocol.h"

#include <QByteArray>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vqx::devtools;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    FrameSplitter splitter;
    // Two pieces, so a message cut across reads is exercised too.
    const qsizetype half = bytes.size() / 2;
    splitter.append(bytes.left(half));
    PendingCalls pending;
    const qint64 first = pending.open(QString());
    const qint64 second = pending.open(QStringLiteral("S1"));
    bool appendedRest = false;
    for (;;) {
        std::optional<QByteArray> frame = splitter.next();
        if (!frame) {
            if (appendedRest)
                break;
            splitter.append(bytes.mid(half));
            appendedRest = true;
            continue;
        }
        if (frame->contains('\0'))
            std::abort(); // a message never carries its terminator
        const Message m = parseMessage(*frame);
        if (m.kind == Message::Kind::Reply) {
            (void)parseTargets(m.result);
            (void)evaluatedValue(m.result);
        }
        if (m.kind == Message::Kind::Event) {
            if (const auto session = detachedSession(m))
                pending.sessionGone(*session);
            (void)destroyedTarget(m);
        }
        pending.feed(m);
    }
    for (const qint64 id : {first, second}) {
        const Outcome* o = pending.find(id);
        if (!o)
            std::abort(); // a call is forgotten only when taken
    }
    pending.allGone();
    if (pending.waiting() != 0)
        std::abort();
    return 0;
}
