#include "cli/Commands.h"

#include "ops/Convert.h"

#include "backup/FileSets.h"
#include "backup/Reencrypt.h"
#include "base/Module1.h"
#include "cli/PasswordInput.h"
#include "cli/StoreLock.h"
#include "crypto/Ansi.h"
#include "crypto/ModCrypt.h"
#include "fs/FileIo.h"
#include "ops/Import.h"
#include "ops/OpenStore.h"
#include "store/FolderList.h"
#include "store/FolderStaging.h"
#include "store/MovedSets.h"
#include "store/Store.h"
#include "store/StoreFolders.h"
#include "transfer/TransferSet.h"

#include <QFileInfo>
#include <QLockFile>

namespace vqx::cli {

// The tool is a front end over the store's operations and the peers' file formats.
using namespace ops;
using namespace transfer;

namespace {

// Wipes the passwords it holds whatever way the command ends.
struct Secrets {
    QString oldPassword, first, second, newPassword;
    ~Secrets() {
        wipe(oldPassword);
        wipe(newPassword);
        wipe(first);
        wipe(second);
    }
};

// After either form's change: the undo set holds the old password (an undo would bring it
// back), and what was typed is told when its blanks were dropped.
void afterPasswordChange(const CliOptions& opts, bool trimmed) {
    if (const Status discarded = discardUndoSet(opts.paths.appDataDir); !discarded)
        printError(QStringLiteral("warning: the undo copies hold the old password and could not "
                                  "be removed: %1")
                       .arg(discarded.error()));
    if (trimmed)
        printError(QStringLiteral("note: the blanks at the start and end of what was typed are "
                                  "not part of the password"));
}

int changeStrongPassword(const CliOptions& opts, const Store& store, const QString& newPassword,
                         bool trimmed) {
    if (const Status changed = sealStoreKeyAnew(store, newPassword); !changed) {
        printError(changed.error() + QStringLiteral("; the password was not changed"));
        printCause(changed.kind());
        return kExitBadInput;
    }
    afterPasswordChange(opts, trimmed);
    printError(QStringLiteral("the new password is in effect (the store key was sealed anew; "
                              "no links file changed)"));
    return kExitOk;
}

} // namespace

int runPasswd(const CliOptions& opts) {
    // The running program encrypts with the password it was unlocked with: the store may only
    // change its password while the program is closed, and no other run may write meanwhile.
    std::unique_ptr<QLockFile> inUse;
    if (const auto stop = settleStore(opts.paths, &inUse)) {
        printError(QStringLiteral("the password was not changed"));
        return *stop;
    }
    const bool strong = isStrongStore(opts.paths);
    // Sets or a folder moved in the program that could not be put back stay encrypted under
    // the current password: changing it now would leave them unreadable. (A strong store's
    // files are sealed under its store key, which a password change keeps.)
    if (!strong && (hasMovedSets(opts.paths) || hasMovedFolder(opts.paths))) {
        printError(QStringLiteral("sets or a folder moved in Vellumark QX and never pasted could "
                                  "not be put back (see above); start the program to paste "
                                  "them, then change the password"));
        printError(QStringLiteral("the password was not changed"));
        return kExitBadInput;
    }
    Secrets s;
    Store store(opts.paths);
    ModCrypt& crypt = store.crypt();
    {
        auto typed = readPassword(opts.passwordStdin, "Current Vellumark QX password: ");
        if (!typed) {
            printError(typed.error());
            return kExitBadInput;
        }
        // A copy of its own: TrimBlanks may hand back the typed text, which is wiped next.
        s.oldPassword = secretCopy(TrimBlanks(*typed));
        wipe(typed.value());
    }
    const UnlockResult r = openStore(store, s.oldPassword);
    if (r.status != Unlock::Accepted) {
        printError(r.message);
        printError(QStringLiteral("the password was not changed"));
        return r.status == Unlock::Wrong ? kExitWrongPassword : kExitBadInput;
    }
    for (auto [into, prompt] : {std::pair{&s.first, "New Vellumark QX password: "},
                                std::pair{&s.second, "The same password again: "}}) {
        auto typed = readPassword(opts.passwordStdin, prompt);
        if (!typed) {
            printError(opts.passwordStdin ? QStringLiteral("passwd reads three lines of standard "
                                                           "input: the current password, then "
                                                           "the new one twice")
                                          : typed.error());
            return kExitBadInput;
        }
        *into = std::move(typed.value());
    }
    const bool same = s.first == s.second;
    s.newPassword = TrimBlanks(s.first);
    const QString& newPassword = s.newPassword;
    const bool trimmed = newPassword.size() != s.first.size();
    auto refuse = [](const QString& why) {
        printError(why + QStringLiteral("; the password was not changed"));
        return kExitBadInput;
    };
    if (!same)
        return refuse(QStringLiteral("the two new passwords differ"));
    if (const QString refusal = windowPasswordRefusal(newPassword); !refusal.isEmpty())
        return refuse(refusal);

    if (crypt.strong())
        return changeStrongPassword(opts, store, newPassword, trimmed);

    StoreReencryption change(opts.paths.appDataDir, switchJournalPath(opts.paths.appDataDir));
    Status done = change.start(crypt, s.oldPassword, newPassword);
    while (done && !change.finished())
        done = change.step();
    if (done)
        done = change.commit();
    for (const QString& note : change.notes())
        printError(QStringLiteral("note: %1").arg(shown(note)));
    if (!done) {
        // A commit that failed after the journal was marked is finished by the next run.
        const bool pending = QFileInfo::exists(switchJournalPath(opts.paths.appDataDir));
        printError(done.error());
        printCause(done.kind());
        printError(pending ? QStringLiteral("the change is decided but not finished; the next "
                                            "vellumark-cli run or start of Vellumark QX "
                                            "finishes it")
                           : QStringLiteral("the password was not changed"));
        return kExitBadInput;
    }
    afterPasswordChange(opts, trimmed);
    printError(QStringLiteral("the new password is in effect: %1 set(s) in %2 links file(s) "
                              "re-encrypted")
                   .arg(change.setCount())
                   .arg(change.total() - 1));
    return kExitOk;
}

} // namespace vqx::cli
