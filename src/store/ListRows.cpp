#include "store/ListRows.h"

#include <algorithm>

namespace vqx {
namespace {

// Index of the first "P" of a well-formed key (at position 3 or later, counting from 1).
std::optional<qsizetype> firstP(const QString& key) {
    const qsizetype p = key.indexOf(QLatin1Char('P'));
    if (p < 2)
        return std::nullopt;
    return p;
}

// The key number's value; nothing when it is not plain decimal digits (such a row blocks no
// number, as a text comparison with a decimal number would never match it).
std::optional<qint64> numberValue(QStringView text) {
    if (text.isEmpty() || text.size() > 18)
        return std::nullopt;
    qint64 v = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        v = v * 10 + (c.unicode() - '0');
    }
    if (text.size() > 1 && text.front() == QLatin1Char('0'))
        return std::nullopt; // "01" is not the text of any number
    return v;
}

// The sorted, distinct key numbers of the rows; false when a key is malformed.
bool usedNumbers(const std::vector<ListRow>& rows, std::vector<qint64>& out) {
    out.clear();
    out.reserve(rows.size());
    for (const ListRow& row : rows) {
        const auto p = firstP(row.key);
        if (!p)
            return false;
        if (const auto v = numberValue(QStringView(row.key).mid(1, *p - 1)); v && *v > 0)
            out.push_back(*v);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return true;
}

} // namespace

std::optional<QString> ListRow::passwordCipher() const {
    const auto p = firstP(key);
    if (!p)
        return std::nullopt;
    return key.mid(*p + 1);
}

std::optional<QString> ListRow::keyNumber() const {
    const auto p = firstP(key);
    if (!p)
        return std::nullopt;
    return key.mid(1, *p - 1);
}

LinksRecord ListRow::toRecord() const {
    LinksRecord r;
    r.title = text;
    r.url = sub[3];
    r.username = tag;
    r.method = icon;
    r.passwordCipher = passwordCipher().value_or(QString());
    r.userBox = sub[4];
    r.userId = sub[5];
    r.passBox = sub[6];
    r.passId = sub[7];
    return r;
}

ListRow rowFromRecord(LinksRecord&& r, const QString& keyNumber, bool hideUsernames) {
    ListRow row;
    qint16 icon = kDirectEnter;
    if (r.method == kAutoEnter || r.method == kManualEnter)
        icon = r.method;
    if (icon == kAutoEnter && r.incompletelyCaptured())
        icon = kDirectEnter; // Auto-Enter needs both captured fields
    row.icon = icon;
    row.key.reserve(2 + keyNumber.size() + r.passwordCipher.size());
    row.key.append(QLatin1Char('K')).append(keyNumber).append(QLatin1Char('P'));
    row.key.append(r.passwordCipher);
    row.sub[1] = hideUsernames ? kMask : r.username;
    row.sub[2] = r.passwordCipher.isEmpty() ? QString() : kMask;
    row.sub[4] = trimmedFieldName(r.userBox);
    row.sub[5] = trimmedFieldName(r.userId);
    row.sub[6] = trimmedFieldName(r.passBox);
    row.sub[7] = trimmedFieldName(r.passId);
    row.text = std::move(r.title);
    row.sub[3] = std::move(r.url);
    row.tag = std::move(r.username);
    return row;
}

ListRow rowFromRecord(const LinksRecord& r, const QString& keyNumber, bool hideUsernames) {
    return rowFromRecord(LinksRecord(r), keyNumber, hideUsernames);
}

QString GetLowLV2KeyNum(const std::vector<ListRow>& rows) {
    std::vector<qint64> used;
    if (!usedNumbers(rows, used))
        return {};
    // The first gap in the sorted numbers 1, 2, 3, ...
    qint64 candidate = 1;
    for (const qint64 v : used) {
        if (v != candidate)
            break;
        ++candidate;
    }
    return QString::number(candidate);
}

KeyNumberPool::KeyNumberPool(const std::vector<ListRow>& rows) {
    malformed_ = !usedNumbers(rows, used_);
}

QString KeyNumberPool::take() {
    if (malformed_)
        return {};
    // Every number below next_ is in use; move up past the ones that are.
    auto it = std::lower_bound(used_.begin(), used_.end(), next_);
    while (it != used_.end() && *it == next_) {
        ++it;
        ++next_;
    }
    used_.insert(it, next_);
    return QString::number(next_++);
}

void KeyNumberPool::release(const QString& number) {
    const auto v = numberValue(number);
    if (!v)
        return;
    const auto it = std::lower_bound(used_.begin(), used_.end(), *v);
    if (it == used_.end() || *it != *v)
        return;
    used_.erase(it);
    next_ = std::min(next_, *v);
}

} // namespace vqx
