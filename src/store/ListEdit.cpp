/*
 * Edits the list of rows in memory: it moves one row, copies selected rows into CopiedSet values,
 * removes rows, and inserts copied sets as new rows with fresh key numbers. Selections pass
 * through normalisedSelection, so duplicates and out-of-range positions are ignored. A CopiedSet
 * carries the password as a nine-character length prefix followed by its cipher text;
 * passwordCipher reads it back, and insertSets puts it into each new row's key.
 */
#include "store/ListEdit.h"

#include "base/Module1.h"

#include <algorithm>

namespace vqx {

std::optional<int> moveTarget(RowMove move, int pos, int count) {
    // Fewer than two rows, or a position outside the list, gives no move; so does a move that
    // would leave the row in place, such as Up from 0 or Bottom from count − 1.
    if (count < 2 || pos < 0 || pos >= count)
        return std::nullopt;
    switch (move) {
    case RowMove::Up:
        return pos < 1 ? std::nullopt : std::optional<int>(pos - 1);
    case RowMove::Down:
        return pos >= count - 1 ? std::nullopt : std::optional<int>(pos + 1);
    case RowMove::Top:
        return pos == 0 ? std::nullopt : std::optional<int>(0);
    case RowMove::Bottom:
        return pos >= count - 1 ? std::nullopt : std::optional<int>(count - 1);
    }
    return std::nullopt;
}

std::optional<int> moveRow(std::vector<ListRow>& rows, int pos, RowMove move, bool hideUsernames) {
    const std::optional<int> to = moveTarget(move, pos, int(rows.size()));
    if (!to)
        return std::nullopt;
    // Erasing before inserting works because the target is a position in the final list: moving
    // row 2 to Top removes it, then inserts it at 0.
    ListRow row = std::move(rows[size_t(pos)]);
    rows.erase(rows.begin() + pos);
    row.sub[1] = hideUsernames ? kMask : row.tag; // set afresh from the setting in force
    rows.insert(rows.begin() + *to, std::move(row));
    return to;
}

QString CopiedSet::passwordCipher() const {
    bool ok = false;
    // A non-number or a length below one gives no password; mid stops at the end of the text when
    // the prefix overstates the length.
    const qint64 length = passwordField.left(9).toLongLong(&ok);
    if (!ok || length < 1)
        return {};
    return passwordField.mid(9, length);
}

LinksRecord CopiedSet::toRecord() const {
    LinksRecord r;
    r.title = title;
    r.url = url;
    r.username = username;
    r.method = method;
    r.passwordCipher = passwordCipher();
    r.userBox = userBox;
    r.userId = userId;
    r.passBox = passBox;
    r.passId = passId;
    return r;
}

CopiedSet copiedSetOf(const ListRow& row) {
    CopiedSet s;
    s.title = row.text;
    s.url = row.sub[3];
    s.username = row.tag;
    s.method = row.icon;
    // A malformed key gives no password, as an empty one does.
    const QString cipher = row.passwordCipher().value_or(QString());
    // The cipher text gets a length prefix so that passwordCipher can cut it back out.
    s.passwordField = PadNine(cipher.size()) + cipher;
    s.userBox = row.sub[4];
    s.userId = row.sub[5];
    s.passBox = row.sub[6];
    s.passId = row.sub[7];
    return s;
}

CopiedSet copiedSetOf(const LinksRecord& record) {
    CopiedSet s;
    s.title = record.title;
    s.url = record.url;
    s.username = record.username;
    s.method = record.method;
    s.passwordField = PadNine(record.passwordCipher.size()) + record.passwordCipher;
    s.userBox = record.userBox;
    s.userId = record.userId;
    s.passBox = record.passBox;
    s.passId = record.passId;
    return s;
}

std::vector<int> normalisedSelection(std::vector<int> selected, size_t rowCount) {
    std::sort(selected.begin(), selected.end());
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    // Sorting first lets unique drop the duplicates, and the result ascends, which removeRows
    // relies on to erase from the back.
    std::erase_if(selected, [rowCount](int i) { return i < 0 || size_t(i) >= rowCount; });
    return selected;
}

std::vector<CopiedSet> copySets(const std::vector<ListRow>& rows,
                                const std::vector<int>& selected) {
    std::vector<CopiedSet> out;
    for (const int i : normalisedSelection(selected, rows.size()))
        out.push_back(copiedSetOf(rows[size_t(i)]));
    return out;
}

int removeRows(std::vector<ListRow>& rows, const std::vector<int>& selected) {
    const std::vector<int> sel = normalisedSelection(selected, rows.size());
    // From the last position to the first, so the earlier positions stay valid.
    for (auto it = sel.crbegin(); it != sel.crend(); ++it)
        rows.erase(rows.begin() + *it);
    return int(sel.size());
}

Status insertSets(std::vector<ListRow>& rows, int pos, const std::vector<CopiedSet>& sets,
                  bool hideUsernames) {
    std::vector<ListRow> added;
    KeyNumberPool keys(rows);
    for (const CopiedSet& s : sets) {
        const QString number = keys.take();
        // This failure leaves the list unchanged, because the new rows are inserted only after
        // every set has its key.
        if (number.isEmpty())
            return Status::failure(
                QStringLiteral("A row of the list has a malformed key; no key number is free"));
        ListRow row;
        row.key = QStringLiteral("K") + number + QStringLiteral("P") + s.passwordCipher();
        row.text = s.title.trimmed();
        row.icon = s.method;
        row.tag = s.username.trimmed();
        row.sub[1] = hideUsernames ? kMask : row.tag;
        row.sub[2] = kMask; // every pasted row, until the list is next loaded
        row.sub[3] = s.url.trimmed();
        row.sub[4] = s.userBox.trimmed();
        row.sub[5] = s.userId.trimmed();
        row.sub[6] = s.passBox.trimmed();
        row.sub[7] = s.passId.trimmed();
        added.push_back(std::move(row));
    }
    // A position past the end appends and a negative one inserts at the top; all sets go in as one
    // block, in their given order.
    pos = std::clamp(pos, 0, int(rows.size()));
    rows.insert(rows.begin() + pos, std::make_move_iterator(added.begin()),
                std::make_move_iterator(added.end()));
    return {};
}

} // namespace vqx
