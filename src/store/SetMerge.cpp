#include "store/SetMerge.h"

#include <QCryptographicHash>
#include <QHash>

#include <algorithm>
#include <map>

namespace vqx {
namespace {

void addField(QCryptographicHash& h, const QString& text) {
    // Length first, so no two different field lists give the same byte stream.
    const QByteArray bytes = text.toUtf8();
    const qint64 n = bytes.size();
    h.addData(QByteArrayView(reinterpret_cast<const char*>(&n), sizeof n));
    h.addData(bytes);
}

using Counts = QHash<QByteArray, int>;

Counts countOf(const std::vector<SetKey>& keys) {
    Counts c;
    for (const SetKey& k : keys)
        ++c[k.content];
    return c;
}

std::vector<SetKey> keysOf(const std::vector<LinksRecord>& records) {
    std::vector<SetKey> keys;
    keys.reserve(records.size());
    for (const LinksRecord& r : records)
        keys.push_back(setKeyOf(r));
    return keys;
}

// The digests of `seq` that the other sequence also holds (as many times as both hold them),
// in order: what "the order of the common sets" means.
std::vector<QByteArray> commonOrder(const std::vector<SetKey>& seq, const Counts& other,
                                    const Counts& own) {
    Counts left;
    std::vector<QByteArray> out;
    for (const SetKey& k : seq) {
        int& n = left[k.content];
        if (n < std::min(other.value(k.content), own.value(k.content))) {
            ++n;
            out.push_back(k.content);
        }
    }
    return out;
}

} // namespace

SetKey setKeyOf(const LinksRecord& r) {
    QCryptographicHash logon(QCryptographicHash::Sha256);
    addField(logon, r.url);
    addField(logon, r.username);
    QCryptographicHash all(QCryptographicHash::Sha256);
    for (const QString* f : {&r.title, &r.url, &r.username, &r.passwordCipher, &r.userBox,
                             &r.userId, &r.passBox, &r.passId})
        addField(all, *f);
    addField(all, QString::number(r.method));
    return {all.result(), logon.result()};
}

QString SetMergeResult::summary() const {
    QStringList parts;
    if (addedElsewhere)
        parts << QStringLiteral("%1 set(s) added there").arg(addedElsewhere);
    if (removedElsewhere)
        parts << QStringLiteral("%1 removed there").arg(removedElsewhere);
    if (keptTwice)
        parts << QStringLiteral("%1 changed in both places, kept twice").arg(keptTwice);
    return parts.isEmpty() ? QStringLiteral("no set differed") : parts.join(QStringLiteral(", "));
}

SetMergeResult mergeSets(const std::vector<SetKey>& base, const std::vector<LinksRecord>& mine,
                         const std::vector<LinksRecord>& theirs) {
    const std::vector<SetKey> mk = keysOf(mine), tk = keysOf(theirs);
    const Counts b = countOf(base), m = countOf(mk), t = countOf(tk);

    // How many copies of each set the result holds.
    Counts budget;
    const auto settle = [&](const QByteArray& d) {
        if (budget.contains(d))
            return;
        const int bb = b.value(d), mm = m.value(d), tt = t.value(d);
        int r = mm + tt - bb; // one side's change applied to the other
        if (mm > bb && tt > bb)
            r = std::max(mm, tt); // added on both sides: the same set
        else if (mm < bb && tt < bb)
            r = std::min(mm, tt); // removed on both sides
        budget.insert(d, std::max(r, 0));
    };
    for (const SetKey& k : mk)
        settle(k.content);
    for (const SetKey& k : tk)
        settle(k.content);

    SetMergeResult res;
    for (auto it = m.cbegin(); it != m.cend(); ++it)
        if (t.value(it.key()) < b.value(it.key()))
            res.removedElsewhere += std::max(0, it.value() - budget.value(it.key()));

    // The side that reordered the sets both hold decides the order.
    const bool mineReordered = commonOrder(base, m, b) != commonOrder(mk, b, m);
    const bool mineFirst = mineReordered;
    const std::vector<LinksRecord>& P = mineFirst ? mine : theirs;
    const std::vector<SetKey>& pk = mineFirst ? mk : tk;
    const std::vector<LinksRecord>& S = mineFirst ? theirs : mine;
    const std::vector<SetKey>& sk = mineFirst ? tk : mk;
    const Counts& pc = mineFirst ? m : t;

    struct Entry {
        const LinksRecord* record;
        bool fromTheirs;
    };
    std::vector<Entry> out;
    std::vector<int> placedAt(S.size(), -1);   // where a set of S was put in `out`
    QHash<QByteArray, std::vector<int>> fromP; // positions in `out` of P's copies, by digest

    for (size_t i = 0; i < P.size(); ++i) {
        const QByteArray& d = pk[i].content;
        if (int& left = budget[d]; left > 0) {
            --left;
            fromP[d].push_back(int(out.size()));
            out.push_back({&P[i], !mineFirst});
            continue;
        }
        if (!b.contains(d))
            continue;
        // A set of the past the other side changed: its new form takes this place.
        for (size_t j = 0; j < S.size(); ++j) {
            const QByteArray& sd = sk[j].content;
            if (placedAt[j] < 0 && sk[j].logon == pk[i].logon && !pc.contains(sd) &&
                !b.contains(sd) && budget.value(sd) > 0) {
                --budget[sd];
                placedAt[j] = int(out.size());
                out.push_back({&S[j], mineFirst});
                break;
            }
        }
    }
    // The other side's sets follow the set they followed there.
    std::map<int, std::vector<Entry>> after; // by position in `out`; -1: before all
    QHash<QByteArray, int> seen;
    int anchor = -1;
    for (size_t j = 0; j < S.size(); ++j) {
        const QByteArray& d = sk[j].content;
        if (placedAt[j] >= 0) {
            anchor = placedAt[j];
            continue;
        }
        const int k = seen[d]++;
        const std::vector<int>& copies = fromP[d];
        if (k < int(copies.size())) {
            anchor = copies[size_t(k)];
            continue;
        }
        if (int& left = budget[d]; left > 0) {
            --left;
            after[anchor].push_back({&S[j], mineFirst});
        }
    }

    // Ours and the other side's new sets for the same logon: the other copy is renamed.
    QHash<QByteArray, int> mineNew; // logon -> count of sets changed or added here only
    for (size_t i = 0; i < mine.size(); ++i)
        if (m.value(mk[i].content) > b.value(mk[i].content) && !t.contains(mk[i].content))
            ++mineNew[mk[i].logon];

    const auto emit = [&](const Entry& e) {
        LinksRecord r = *e.record;
        if (e.fromTheirs) {
            const SetKey key = setKeyOf(r);
            if (m.contains(key.content))
                return res.records.push_back(std::move(r));
            if (!b.contains(key.content) && mineNew.value(key.logon) > 0) {
                r.title += kChangedElsewhere;
                // Merged once already (a conflict copy merged twice): that copy is there.
                if (m.contains(setKeyOf(r).content))
                    return;
                ++res.keptTwice;
            } else {
                ++res.addedElsewhere;
            }
        }
        res.records.push_back(std::move(r));
    };
    if (auto it = after.find(-1); it != after.end())
        for (const Entry& e : it->second)
            emit(e);
    for (size_t i = 0; i < out.size(); ++i) {
        emit(out[i]);
        if (auto it = after.find(int(i)); it != after.end())
            for (const Entry& e : it->second)
                emit(e);
    }
    return res;
}

} // namespace vqx
