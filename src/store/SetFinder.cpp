#include "store/SetFinder.h"

#include "crypto/Ansi.h"
#include "store/FolderList.h"
#include "store/FolderTree.h"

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

std::vector<int> SetFinder::filter(const QString& text) const {
    std::vector<int> hits;
    const QString needle = text.trimmed();
    for (int i = 0; i < int(sets_.size()); ++i) {
        const FoundSet& s = sets_[size_t(i)];
        if (needle.isEmpty() || s.title.contains(needle, Qt::CaseInsensitive) ||
            s.username.contains(needle, Qt::CaseInsensitive) ||
            s.url.contains(needle, Qt::CaseInsensitive))
            hits.push_back(i);
    }
    return hits;
}

} // namespace vqx
