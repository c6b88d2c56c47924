#pragma once

#include "store/ListEdit.h"

#include <QString>

#include <vector>

namespace vqx {

// The main window's copy state: the set buffer, the directory buffer and the two paste
// entries (the list menu's paste before the current set, the folder menu's paste). At most one
// buffer holds something.
class CopyState {
public:
    const std::vector<CopiedSet>& sets() const { return sets_; }
    // The buffered sets were moved: they live in the moved-sets staging area until pasted.
    bool setsMoved() const { return setsMoved_; }
    const QString& stagedFolder() const { return folder_; }
    bool listPasteEnabled() const { return listPaste_; }
    bool folderPasteEnabled() const { return folderPaste_; }

    // The first step of every copy or move: both buffers empty, the entries as they were.
    void emptyBuffers() {
        sets_.clear();
        setsMoved_ = false;
        folder_.clear();
    }
    // A copy or move of sets succeeded: both entries paste them.
    void setsCopied(std::vector<CopiedSet> sets, bool moved) {
        emptyBuffers();
        sets_ = std::move(sets);
        setsMoved_ = moved;
        listPaste_ = folderPaste_ = true;
    }
    // A folder copy or move succeeded: only the folder menu pastes (not into a list).
    void folderStaged(const QString& path) {
        emptyBuffers();
        folder_ = path;
        listPaste_ = false;
        folderPaste_ = true;
    }
    // The buffered sets with their password fields under another window password.
    void replaceSets(std::vector<CopiedSet> sets) { sets_ = std::move(sets); }
    // After a paste and after any failed copy or paste.
    void clear() {
        emptyBuffers();
        listPaste_ = folderPaste_ = false;
    }

private:
    std::vector<CopiedSet> sets_;
    bool setsMoved_ = false;
    QString folder_;
    bool listPaste_ = false;
    bool folderPaste_ = false;
};

} // namespace vqx
