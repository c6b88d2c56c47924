#pragma once

#include "fs/Paths.h"
#include "fs/Result.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vqx::cli {

// Exit statuses, as --help documents them.
constexpr int kExitOk = 0;
constexpr int kExitBadInput = 1; // usage, bad input, unreadable or unwritable files
constexpr int kExitWrongPassword = 2;
constexpr int kExitProblems = 3; // check found damage

struct CliOptions {
    QString command;
    QStringList args; // the command's operands
    AppPaths paths;
    bool passwordStdin = false;
    bool skipInvalid = false; // import: leave out rows that cannot be stored, naming each
    std::optional<QString> format;
    std::optional<QString> output;
    std::optional<QString> folder;
    bool compatible = false;   // init: the compatible form, not the strong one
    std::optional<QString> to; // convert: "strong" or "compatible"
    bool replace = false;      // convert --to compatible: replace what cannot be stored
};

// Parses the command line (without the program name). Returns an exit status when the run
// ends here (help shown, or a usage error reported), nothing when `opts` is ready to run.
std::optional<int> parseCommandLine(const QStringList& args, CliOptions& opts);
QString usageText();

int runLs(const CliOptions& opts);
int runExport(const CliOptions& opts);
int runImport(const CliOptions& opts);
int runCheck(const CliOptions& opts);
// Merges a sync tool's conflict copy of a folder's links file into that folder (every set of
// both kept once; a set changed in both kept twice) and removes the copy.
int runMerge(const CliOptions& opts);
int runInit(const CliOptions& opts);
int runPasswd(const CliOptions& opts);
// Converts the whole store to the strong or the compatible form, all or nothing.
int runConvert(const CliOptions& opts);

// Messages go to standard error, prefixed with the program's name.
void printError(const QString& text);
// After a failure's message: the line naming its cause, as the window names it (nothing for a
// plain I/O error, whose message says it all).
void printCause(ErrorKind kind);
// Data goes to standard output as UTF-8.
bool writeOut(const QByteArray& bytes);

} // namespace vqx::cli
