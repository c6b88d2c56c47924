#include "store/KeyCheck.h"

#include "base/Module1.h"
#include "store/LinksRecord.h"

namespace vqx {

namespace {

bool isPrintableChar(QChar c) {
    const char16_t u = c.unicode();
    return u >= 0x20 && u != 0x7f && !(u >= 0x80 && u <= 0x9f);
}

// What an address is written with: visible ASCII, and the Latin-1 letters of an international
// host name. Narrower than printable text, which is what makes noise fail quickly.
bool isAddressChar(QChar c) {
    const char16_t u = c.unicode();
    return (u > 0x20 && u < 0x7f) || (u >= 0xc0 && u <= 0xff && u != 0xd7 && u != 0xf7);
}

// A sampled set reads plainly under `password`: its address reads as one, its title and
// username are printable.
bool readsPlainly(const QByteArray& record, ModCrypt& crypt, const QString& password) {
    const LinksRecord r = decodeLinksRecord(record.constData(), crypt, password);
    return readsAsAddress(r.url) && isPrintableText(r.title) && isPrintableText(r.username);
}

} // namespace

bool isPrintableText(const QString& text) {
    for (const QChar c : text)
        if (!isPrintableChar(c))
            return false;
    return true;
}

bool readsAsAddress(const QString& url) {
    const QString u = TrimBlanks(url);
    if (u.isEmpty())
        return false;
    for (const QChar c : u)
        if (!isAddressChar(c))
            return false;
    if (u.contains(QLatin1String("://")))
        return true;
    qsizetype end = u.size();
    for (const QChar stop : {u'/', u':', u'?', u'#'}) {
        const qsizetype at = u.indexOf(stop);
        if (at >= 0 && at < end)
            end = at;
    }
    const QString host = u.left(end);
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    for (qsizetype i = 1; i + 1 < host.size(); ++i)
        if (host.at(i) == QLatin1Char('.') && host.at(i - 1) != QLatin1Char('.') &&
            host.at(i + 1) != QLatin1Char('.'))
            return true;
    return false;
}

bool decryptsStoredSets(const std::vector<QByteArray>& samples, ModCrypt& crypt,
                        const QString& candidate) {
    if (samples.empty())
        return false;
    size_t plain = 0;
    for (const QByteArray& record : samples) {
        if (record.size() < LinksRecord::kSize)
            continue;
        if (readsPlainly(record, crypt, candidate))
            ++plain;
    }
    return 2 * plain >= samples.size();
}

bool hasAddress(const char* record) {
    return ReadPrefixedSpan(record + links_layout::kUrlAt, links_layout::kUrlWidth).length > 0;
}

bool writtenUnderAnotherKey(const std::vector<QByteArray>& theirs,
                            const std::vector<QByteArray>& ours, ModCrypt& crypt,
                            const QString& password) {
    if (theirs.empty() || decryptsStoredSets(theirs, crypt, password))
        return false;
    if (ours.empty() || decryptsStoredSets(ours, crypt, password))
        return true;
    // The user's own addresses do not read as addresses: only noise in the texts tells.
    for (const QByteArray& record : theirs) {
        const LinksRecord r = decodeLinksRecord(record.constData(), crypt, password);
        if (!isPrintableText(r.title) || !isPrintableText(r.url) || !isPrintableText(r.username))
            return true;
    }
    return false;
}

} // namespace vqx
