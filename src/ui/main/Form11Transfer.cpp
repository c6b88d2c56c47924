// The main window's import and export: the command-line tool's formats and store routines,
// run on a worker thread while the window stays live, with a window for progress and report.

#include "ui/main/Form11.h"

#include "app/AppState.h"
#include "base/Messages.h"
#include "crypto/Ansi.h"
#include "fs/FileIo.h"
#include "ops/Import.h"
#include "ops/OpenStore.h"
#include "store/StoreFolders.h"
#include "transfer/ExportTarget.h"
#include "transfer/Formats.h"
#include "transfer/StoreExport.h"
#include "ui/dialogs/FrmEnterEdit.h"
#include "ui/dialogs/TransferWindow.h"
#include "ui/dialogs/WindowPlacement.h"

#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QThread>

namespace vqx {

namespace {

// A default-constructed QString, passed to msgLines wherever a line of a message box is to stay
// blank.
const QString e;

// Pairs an export format with its save-dialog filter text and the suffix that filter adds to a
// name typed without one.
struct ExportFilter {
    transfer::Format format;
    const char* filter;
    const char* suffix;
};
// The filter list built from this table keeps its order, so an index from filters.indexOf points
// back into it. An unmatched filter gives -1, which is clamped to 0 and so falls back to this
// first JSON entry, matching the dialog's starting suffix.
constexpr ExportFilter kExportFilters[] = {
    {transfer::Format::Json, "Vellumark QX JSON (*.json)", "json"},
    {transfer::Format::Chrome, "Chrome CSV (*.csv)", "csv"},
    {transfer::Format::Firefox, "Firefox CSV (*.csv)", "csv"},
    {transfer::Format::Bitwarden, "Bitwarden CSV (*.csv)", "csv"},
    {transfer::Format::KeePassXC, "KeePassXC CSV (*.csv)", "csv"},
};

// An empty list means the store's root. For example {"Mail", "Work"} gives "the folder
// /Mail/Work".
QString folderLabel(const QStringList& names) {
    return names.isEmpty() ? QStringLiteral("the top folder")
                           : QStringLiteral("the folder /%1").arg(names.join(QLatin1Char('/')));
}

// Progress from the worker, delivered on the window's thread.
std::function<void(int, int)> progressTo(TransferWindow* window) {
    // Called on the worker thread. The QPointer turns null once the delete-on-close window is
    // gone, so a window closed mid-job is never touched.
    return [w = QPointer<TransferWindow>(window)](int done, int total) {
        QMetaObject::invokeMethod(
            w.data(),
            [w, done, total] {
                // Checked again here because the window can be deleted between posting the call
                // and running it.
                if (w)
                    w->setProgress(done, total);
            },
            Qt::QueuedConnection);
    };
}

} // namespace

TransferWindow* Form11::transferWindow() const {
    return transfer_;
}

// Only one transfer window exists at a time. Any earlier one is closed first, and since it is
// delete-on-close, it also goes away.
TransferWindow* Form11::openTransferWindow(const QString& title, const QString& what) {
    if (transfer_)
        transfer_->close();
    transfer_ = new TransferWindow(title, what, this);
    transfer_->setAttribute(Qt::WA_DeleteOnClose);
    placeOnAnchorScreen(transfer_, this);
    transfer_->show();
    return transfer_;
}

// Blocks the caller until the work ends but keeps the event loop turning. The work may therefore
// capture the caller's locals by reference: they outlive the thread.
void Form11::runInWorker(const std::function<void()>& work) {
    // Nothing of the window may write the store meanwhile (as with the whole-set commands);
    // the event loop runs, so the window stays drawn and closing waits for the end.
    storeBusy_ = true;
    centralWidget()->setEnabled(false);
    QEventLoop loop;
    // The unique_ptr deletes the QThread on return. This happens only after wait(), so a running
    // thread is never destroyed.
    const std::unique_ptr<QThread> worker(QThread::create(work));
    // finished is emitted from the worker, so quit reaches the loop queued on this thread.
    connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    // finished can arrive before the thread has fully stopped, and wait() closes that gap.
    worker->wait();
    centralWidget()->setEnabled(true);
    storeBusy_ = false;
}

void Form11::mnu2Import_Click() {
    // Does nothing while locked or while another worker job holds storeBusy_.
    if (!state_.unlocked || storeBusy_)
        return;
    if (enterEdit_) {
        // Its list would be written back without the new sets.
        state_.messages.ShowMsgWind(MsgStyle::Okay,
                                    msgLines({e, e, QStringLiteral("Close The Enter Items Window"),
                                              QStringLiteral("Before Importing.")}),
                                    0);
        return;
    }
    // When set, importChooser_ supplies the path in place of the dialog. An empty path from either
    // one cancels.
    const QString file =
        importChooser_ ? importChooser_()
                       : QFileDialog::getOpenFileName(
                             this, QStringLiteral("Import"), QDir::homePath(),
                             QStringLiteral("Exported Passwords (*.csv *.json);;All Files (*)"));
    if (file.isEmpty())
        return;
    // With no folder selected, base stays empty and the sets go into the top folder.
    const QString folderDir = TreeView1->selectedFolder();
    const QStringList base =
        folderDir.isEmpty() ? QStringList() : folderNames(state_.paths, folderDir);
    const QString name = QFileInfo(file).fileName();
    TransferWindow* window =
        openTransferWindow(QStringLiteral("Import"),
                           QStringLiteral("Importing %1 into %2 ...").arg(name, folderLabel(base)));

    // The unlocked store itself, in its own form and with its own cipher: the worker is the only
    // user of the store while it runs (the window is busy and holds its lock and unlock back).
    Store& store = state_.store;
    // Read on this thread before the worker starts, then passed to parseImport.
    const bool strong = store.crypt().strong();
    QString readError;
    transfer::ImportParse parsed;
    ops::ImportOutcome done;
    // The progress callback is built here on the window's thread and copied into the worker. All
    // other locals are shared by reference and read only after runInWorker returns.
    runInWorker([&, progress = progressTo(window)] {
        auto bytes = readWholeFile(file);
        if (!bytes) {
            readError = bytes.error();
            return;
        }
        // Rows the store cannot hold are left out and named; the rest goes in.
        parsed = transfer::parseImport(*bytes, name, true, strong);
        // The raw file text is wiped right after parsing, whether or not parsing succeeded.
        wipe(bytes.value());
        if (!parsed.ok())
            return;
        done = ops::importSets(store, base, parsed.data, progress);
        transfer::wipeSets(parsed.data.sets);
    });

    QString summary;
    QStringList report;
    // Checked in the order the worker could stop: reading, then parsing, then the store write, and
    // otherwise success.
    if (!readError.isEmpty()) {
        summary =
            QStringLiteral("Nothing was imported: %1 cannot be read (%2).").arg(name, readError);
    } else if (!parsed.ok()) {
        summary = QStringLiteral("Nothing was imported.");
        report << parsed.error;
    } else if (!done.error.isEmpty()) {
        // An error with pending set means the import was recorded but not completed, and the next
        // start completes it.
        summary = done.pending ? QStringLiteral("The import is decided but not finished; the "
                                                "next start of Vellumark QX finishes it.")
                               : QStringLiteral("Nothing was imported.");
        report << done.error;
    } else {
        summary = QStringLiteral("Imported %1 set(s) from %2 (%3) into %4.")
                      .arg(done.sets)
                      .arg(name, transfer::formatName(*parsed.format), folderLabel(base));
        if (!parsed.skipped.isEmpty())
            summary += QStringLiteral(" %1 row(s) refused.").arg(parsed.skipped.size());
    }
    // Refused rows and dropped values are listed only after a successful import, where the summary
    // counts what went in.
    if (!parsed.skipped.isEmpty() && done.error.isEmpty() && parsed.ok()) {
        report << QStringLiteral("Refused rows (not imported):");
        for (const QString& s : parsed.skipped)
            report << QStringLiteral("  ") + transfer::shown(s);
    }
    if (!parsed.data.warnings.isEmpty() && done.error.isEmpty() && parsed.ok()) {
        report << QStringLiteral("Dropped values:");
        for (const QString& w : parsed.data.warnings)
            report << QStringLiteral("  ") + transfer::shown(w);
    }
    if (window)
        window->finish(summary, report);
    // The tree (new folders) and the list again, from the files.
    if (state_.unlocked && done.sets > 0)
        TreeView1->rebuild(folderDir);
    // A close asked for while the worker ran was held back until now.
    if (closeAfterStoreWork_)
        close();
}

void Form11::mnu2Export_Click() {
    if (!state_.unlocked || storeBusy_)
        return;
    // The export goes ahead only on an explicit Yes.
    if (state_.messages.ShowMsgWind(
            MsgStyle::YesNoCheck,
            msgLines({QStringLiteral("Warning:"),
                      QStringLiteral("The Export File Holds Every Password"),
                      QStringLiteral("In Clear Text. Anyone Who Can Read It"),
                      QStringLiteral("Can Read Your Passwords. Keep It Safe"),
                      QStringLiteral("And Delete It When Done."), e,
                      QStringLiteral("Do You Want To Export All Your Sets?")}),
            0) != kMsgYes)
        return;
    ExportChoice choice;
    // When set, exportChooser_ supplies both the path and the format name in place of the dialog.
    if (exportChooser_) {
        choice = exportChooser_();
    } else {
        QFileDialog dialog(this, QStringLiteral("Export"), QDir::homePath());
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        QStringList filters;
        for (const ExportFilter& f : kExportFilters)
            filters << QString::fromLatin1(f.filter);
        dialog.setNameFilters(filters);
        dialog.setDefaultSuffix(QStringLiteral("json"));
        // Keeps the default suffix in step with the filter as the user switches, so a bare name
        // typed under a CSV filter ends in .csv.
        connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& filter) {
            dialog.setDefaultSuffix(QString::fromLatin1(
                kExportFilters[std::max<qsizetype>(0, filters.indexOf(filter))].suffix));
        });
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        choice.path = dialog.selectedFiles().first();
        // Both branches end with a format name, which is turned back into a format below.
        const qsizetype k = std::max<qsizetype>(0, filters.indexOf(dialog.selectedNameFilter()));
        choice.format = transfer::formatName(kExportFilters[k].format);
    }
    if (choice.path.isEmpty())
        return;
    const auto format = transfer::formatFromName(choice.format);
    // An unknown format name ends the command without a message.
    if (!format)
        return;
    // A non-empty text is the reason this path may not be written. It is shown, and nothing is
    // written.
    if (const QString refusal = transfer::exportOutputRefusal(state_.paths, choice.path);
        !refusal.isEmpty()) {
        state_.messages.ShowMsgWind(
            MsgStyle::Okay, msgLines({e, QStringLiteral("The Export Was Refused:"), refusal}), 0);
        return;
    }
    TransferWindow* window = openTransferWindow(
        QStringLiteral("Export"),
        QStringLiteral("Exporting all sets to %1 ...").arg(QDir::toNativeSeparators(choice.path)));
    // The export only reads the store, so a const reference is enough.
    const Store& store = state_.store;
    transfer::ExportOutcome done;
    runInWorker([&, progress = progressTo(window)] {
        done = transfer::exportStoreToFile(store, *format, choice.path, progress);
    });
    QStringList report;
    for (const QString& p : done.skipped)
        report << QStringLiteral("Folder left out: %1").arg(transfer::shown(p));
    for (const QString& p : done.problems)
        report << QStringLiteral("Not exported: %1").arg(transfer::shown(p));
    // The folders left out and the sets not exported are listed whether or not the file was
    // written.
    const QString summary =
        done.written
            ? QStringLiteral("Exported %1 set(s) to %2 (%3). It holds the passwords in clear "
                             "text: delete it when done.")
                  .arg(done.sets)
                  .arg(choice.path, choice.format)
            : QStringLiteral("Nothing was exported: %1 cannot be written (%2).")
                  .arg(choice.path, done.error);
    if (window)
        window->finish(summary, report);
    if (closeAfterStoreWork_)
        close();
}

} // namespace vqx
