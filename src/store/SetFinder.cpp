#include "store/SetFinder.h"

#include "crypto/Ansi.h"
#include "fs/FolderTree.h"
#include "store/FolderList.h"

namespace vqx {

SetFinder::~SetFinder() {
    clear();
}

void SetFinder::clear() {
    for (FoundSet& s : sets_)
        wipe(s.username);
    sets_.clear();
    problems_.clear();
}

SetFinder SetFinder::load(const QString& dataRoot, ModCrypt& crypt, const QString& password) {
    SetFinder finder;
    QString treeError;
    const QStringList folders = ListFolderTree({dataRoot}, treeError);
    if (!treeError.isEmpty())
        finder.problems_ << treeError;
    for (const QString& folder : folders) {
        // Usernames in clear (the list may mask them; finding by them is the point).
        LoadResult loaded = loadFolderList(folder, crypt, password, false);
        if (loaded.readError)
            finder.problems_ << loaded.error;
        int row = 0;
        for (ListRow& r : loaded.rows) {
            // The username moves into the finder (which wipes it); no copy stays in the rows.
            finder.sets_.push_back(
                {folder, row++, std::move(r.text), std::move(r.tag), std::move(r.sub[3])});
            r.sub[1].clear(); // shared with the username moved above
        }
    }
    return finder;
}

QString withoutAccents(const QString& text) {
    // Letters and their marks apart; the marks go ("Ä" -> "A").
    const QString apart = text.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(apart.size());
    for (const QChar c : apart)
        if (c.category() != QChar::Mark_NonSpacing)
            out += c;
    return out;
}

std::vector<int> SetFinder::filter(const QString& text) const {
    std::vector<int> hits;
    const QString needle = withoutAccents(text.trimmed());
    const auto holds = [&](const QString& field) {
        return withoutAccents(field).contains(needle, Qt::CaseInsensitive);
    };
    for (int i = 0; i < int(sets_.size()); ++i) {
        const FoundSet& s = sets_[size_t(i)];
        if (needle.isEmpty() || holds(s.title) || holds(s.username) || holds(s.url))
            hits.push_back(i);
    }
    return hits;
}

} // namespace vqx
