/*
 * Turns the tool's argument list into CliOptions and holds the small output helpers every command
 * shares. parseCommandLine makes one pass over the arguments, recording flags, valued options, the
 * command and its operands. It then checks that combination against a per-command table and a
 * chain of cross-option rules, and resolves the store paths last. It answers either with an exit
 * status to stop at once (help, version or a usage error) or with nothing, meaning `opts` is
 * complete and the command may run. Messages go to standard error through printError, and data
 * goes to standard output through writeOut.
 */
#include "cli/Commands.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace vqx::cli {

// Printed as is for -h and --help. The option and operand rules it states are the ones
// parseCommandLine checks below, so a change to either side needs the same change on the other.
QString usageText() {
    return QStringLiteral(
        "Usage: vellumark-cli [--data-dir DIR] [--password-stdin] COMMAND ...\n"
        "\n"
        "Commands:\n"
        "  ls [FOLDER]                  the folder tree and each folder's sets (title,\n"
        "                               username, URL, logon method); never passwords\n"
        "  export --format FMT [--output FILE]\n"
        "                               every folder's sets, passwords in clear; FMT is json,\n"
        "                               chrome, firefox, bitwarden or keepassxc; standard\n"
        "                               output when no FILE (a new FILE is readable by its\n"
        "                               owner only; refused inside the data directory and\n"
        "                               when FILE is a symbolic link)\n"
        "  import [--folder FOLDER] [--skip-invalid] FILE\n"
        "                               appends the sets of an export (format recognised by\n"
        "                               its header line, or json: ours or a Bitwarden JSON\n"
        "                               export) to FOLDER (default: the root), created if\n"
        "                               missing; folders named in the file (json folder,\n"
        "                               bitwarden folder, keepassxc Group) are placed below\n"
        "                               FOLDER. Sets from CSV files and Bitwarden JSON are\n"
        "                               Direct-Enter sets; json keeps method and field names.\n"
        "                               A set's address must be empty or a web address: http,\n"
        "                               https or a local file (no scheme means https).\n"
        "                               The whole file is checked before anything is written,\n"
        "                               and all folders change together (an interrupted import\n"
        "                               is finished or undone by the next run). Refused while\n"
        "                               Vellumark QX or another import has the store open.\n"
        "                               --skip-invalid: rows that cannot be stored are left\n"
        "                               out and each is named on standard error with its line\n"
        "                               (or item number) and reason; without it, one such row\n"
        "                               refuses the whole file.\n"
        "  check                        reads every file of the store and reports damaged\n"
        "                               records, wrong sizes and whether the password opens it\n"
        "  merge FILE                   merges a sync tool's conflict copy of a folder's links\n"
        "                               file (check lists them) into that folder: sets of\n"
        "                               both are kept once, a set changed in both is kept\n"
        "                               twice (the copy's titled \"(changed elsewhere)\"); then\n"
        "                               removes the copy. Refused while Vellumark QX has the\n"
        "                               store open\n"
        "  init [--compatible]          creates a new, empty store with a window password\n"
        "                               typed twice (with --password-stdin: two lines that\n"
        "                               must match); refused where a store exists. The store\n"
        "                               is in the strong form (below) unless --compatible is\n"
        "                               given; making it takes about a second (the key\n"
        "                               derivation is tuned to this machine)\n"
        "  passwd                       changes the window password: the current one, then\n"
        "                               the new one twice (with --password-stdin: three\n"
        "                               lines). A strong store gets a new store key: the key\n"
        "                               file and every links file (with its conflict copies\n"
        "                               and moved sets waiting) are sealed anew under it, so\n"
        "                               an old copy of the key file opens none of them. A\n"
        "                               compatible store re-encrypts the password file and\n"
        "                               every links file. Either way all files change\n"
        "                               together (an interrupted change is finished or\n"
        "                               undone by the next run); a damaged links file\n"
        "                               refuses the change, naming it. Removes the undo\n"
        "                               copies, which hold the old password. Refused while\n"
        "                               Vellumark QX or another vellumark-cli run has the\n"
        "                               store open\n"
        "  convert --to strong|compatible [--replace]\n"
        "                               rewrites every links file of the store in the other\n"
        "                               form, all together (an interrupted conversion is\n"
        "                               finished or undone by the next run). To the\n"
        "                               compatible form, sets holding characters Windows-1252\n"
        "                               cannot store are named and nothing changes, unless\n"
        "                               --replace is given (each such character becomes \"?\").\n"
        "                               Refused while Vellumark QX has the store open\n"
        "\n"
        "Options:\n"
        "  --data-dir DIR     the application-data directory (default: $VELLUMARK_DATA_DIR,\n"
        "                     else $XDG_DATA_HOME/VellumarkQX); the store is DIR/Vellumark QX\n"
        "  --password-stdin   read the window password as one line from standard input;\n"
        "                     otherwise it is asked for at the terminal without echo.\n"
        "                     Passwords are never taken from the command line.\n"
        "  --version          the version of vellumark-cli\n"
        "  -h, --help         this text\n"
        "\n"
        "FOLDER names folders below the data root joined by \"/\" (\"Work/Banks\").\n"
        "\n"
        "Exit status:\n"
        "  0  success\n"
        "  1  usage error, bad input (unknown format, malformed file), file or I/O error\n"
        "  2  wrong window password\n"
        "  3  check found problems (ls and export return it too after listing or exporting\n"
        "     what could be read, when they met damaged records; these are named on\n"
        "     standard error; also when they skipped a folder or file they could not\n"
        "     read, such as a symbolic link)\n"
        "\n"
        "How safe the store is:\n"
        "  A store is in one of two forms. The compatible form is the file format of the\n"
        "  Windows program, so that its files stay interchangeable: 40-bit RC4 keyed from\n"
        "  the MD5 of the window password, with no per-field nonce and no integrity check.\n"
        "  That is obfuscation, not strong encryption: one known address in a links file\n"
        "  reveals the key stream for the whole store. The strong form (the default of\n"
        "  init; convert turns a store into it) seals every record with XChaCha20-Poly1305\n"
        "  under a random store key, itself sealed under an Argon2id derivation of the\n"
        "  window password in the key file VelKey.dab: any change is found and named, and\n"
        "  texts in any script are kept. The Windows program reads only the compatible\n"
        "  form. Either way, keep the data directory on an encrypted disk, readable only\n"
        "  by you.\n");
}

// Every message gets the tool's name as a prefix and a trailing newline, and is converted to the
// locale's encoding so the terminal shows the text as written. Standard error is used so that
// standard output carries only data.
void printError(const QString& text) {
    std::fprintf(stderr, "vellumark-cli: %s\n", text.toLocal8Bit().constData());
}

// Adds a second line with the cause of a failure kind. When failureCause returns an empty text for
// the kind nothing is printed, so callers may pass any kind.
void printCause(ErrorKind kind) {
    if (const QString cause = failureCause(kind); !cause.isEmpty())
        printError(QStringLiteral("cause: %1").arg(cause));
}

// True only when every byte reached stdout and the flush succeeded. A short write or a failed
// flush (for example, a full disk behind a redirect) counts as failure, so callers can report that
// the data did not arrive instead of exiting with success.
bool writeOut(const QByteArray& bytes) {
    return std::fwrite(bytes.constData(), 1, bytes.size(), stdout) ==
               static_cast<size_t>(bytes.size()) &&
           std::fflush(stdout) == 0;
}

// Fills `opts` from `args`, the arguments without the program name. Options may come before or
// after the command. The first argument that is not an option becomes the command, and each later
// one is appended to the operands in order. Returns kExitOk after --version or --help,
// kExitBadInput after a usage error, and nothing when the command may run.
std::optional<int> parseCommandLine(const QStringList& args, CliOptions& opts) {
    // Gives every usage error the same pointer to --help and the same exit status.
    auto usageError = [](const QString& text) {
        printError(text + QStringLiteral(" (see --help)"));
        return std::optional<int>(kExitBadInput);
    };
    // Kept apart from `opts` because it becomes paths only after the loop. An empty optional means
    // the default data directory is used.
    std::optional<QString> dataDir;
    for (qsizetype k = 0; k < args.size(); ++k) {
        const QString& a = args[k];
        // Options taking a value accept "--opt VALUE" and "--opt=VALUE".
        auto value = [&](const char* name, std::optional<QString>& into) -> int {
            const QString opt = QLatin1String(name);
            if (a == opt) {
                if (k + 1 >= args.size())
                    return -1;
                into = args[++k];
                return 1;
            }
            // Matching "--opt=" instead of a bare prefix keeps "--format" from claiming
            // "--formatx". An empty value after '=' is stored as an empty string.
            if (a.startsWith(opt + QLatin1Char('='))) {
                into = a.mid(opt.size() + 1);
                return 1;
            }
            return 0;
        };
        // --version and --help act as soon as they are met, so arguments after them are never
        // examined, even unknown options.
        if (a == QLatin1String("--version")) {
            std::fputs("vellumark-cli " VQX_VERSION "\n", stdout);
            return kExitOk;
        }
        if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            std::fputs(usageText().toLocal8Bit().constData(), stdout);
            return kExitOk;
        }
        if (a == QLatin1String("--password-stdin")) {
            opts.passwordStdin = true;
            continue;
        }
        if (a == QLatin1String("--skip-invalid")) {
            opts.skipInvalid = true;
            continue;
        }
        if (a == QLatin1String("--compatible")) {
            opts.compatible = true;
            continue;
        }
        if (a == QLatin1String("--replace")) {
            opts.replace = true;
            continue;
        }
        // Refused with its own message instead of "unknown option", so the user learns how the
        // password is supposed to be given.
        if (a == QLatin1String("--password") || a.startsWith(QLatin1String("--password=")))
            return usageError(QStringLiteral("the password is never taken from the command line; "
                                             "type it when asked or use --password-stdin"));
        bool matched = false;
        // Each valued option is tried in turn, and the first one that claims the argument ends the
        // search. A pointer per slot lets one lambda fill both the fields of `opts` and the local
        // dataDir.
        for (auto [name, slot] : {std::pair{"--data-dir", &dataDir},
                                  {"--format", &opts.format},
                                  {"--output", &opts.output},
                                  {"--folder", &opts.folder},
                                  {"--to", &opts.to}}) {
            const int r = value(name, *slot);
            if (r < 0)
                return usageError(QStringLiteral("%1 needs a value").arg(QLatin1String(name)));
            if (r > 0) {
                matched = true;
                break;
            }
        }
        if (matched)
            continue;
        // A lone "-" is not treated as an option. It becomes the command or an operand.
        if (a.startsWith(QLatin1Char('-')) && a.size() > 1)
            return usageError(QStringLiteral("unknown option %1").arg(a));
        if (opts.command.isEmpty())
            opts.command = a;
        else
            opts.args << a;
    }
    if (opts.command.isEmpty())
        return usageError(QStringLiteral("no command given"));

    // What each command accepts: whether --format, --output and --folder apply, and the allowed
    // range of operand counts. Options missing from the table (--to, --replace, --compatible,
    // --skip-invalid) are checked one by one after it.
    struct Allowed {
        const char* command;
        bool format, output, folder;
        int minArgs, maxArgs;
    };
    static const Allowed table[] = {
        {"ls", false, false, false, 0, 1},    {"export", true, true, false, 0, 0},
        {"import", false, false, true, 1, 1}, {"check", false, false, false, 0, 0},
        {"init", false, false, false, 0, 0},  {"passwd", false, false, false, 0, 0},
        {"merge", false, false, false, 1, 1}, {"convert", false, false, false, 0, 0},
    };
    const Allowed* allowed = nullptr;
    for (const Allowed& t : table)
        if (opts.command == QLatin1String(t.command))
            allowed = &t;
    if (!allowed)
        return usageError(QStringLiteral("unknown command %1").arg(opts.command));
    // An optional tests true whenever the option was given, even with an empty value, so "ls
    // --output=" is refused just like "ls --output x".
    if ((opts.format && !allowed->format) || (opts.output && !allowed->output) ||
        (opts.folder && !allowed->folder))
        return usageError(QStringLiteral("an option does not apply to %1").arg(opts.command));
    if (opts.args.size() < allowed->minArgs || opts.args.size() > allowed->maxArgs)
        return usageError(QStringLiteral("wrong number of operands for %1").arg(opts.command));
    // This check and the ones after it run only once the command is known and its operands
    // counted, so each may rely on that.
    if (opts.skipInvalid && opts.command != QLatin1String("import"))
        return usageError(QStringLiteral("--skip-invalid applies to import only"));
    if (allowed->format && !opts.format)
        return usageError(QStringLiteral("export needs --format"));
    if (opts.compatible && opts.command != QLatin1String("init"))
        return usageError(QStringLiteral("--compatible applies to init only"));
    const bool convert = opts.command == QLatin1String("convert");
    if ((opts.to || opts.replace) && !convert)
        return usageError(QStringLiteral("--to and --replace apply to convert only"));
    // Must stay before the --replace rule below, which dereferences opts.to. By then --replace
    // implies convert (the check above), and convert implies that `to` is set to one of the two
    // forms.
    if (convert && (!opts.to || (*opts.to != QLatin1String("strong") &&
                                 *opts.to != QLatin1String("compatible"))))
        return usageError(QStringLiteral("convert needs --to strong or --to compatible"));
    if (opts.replace && *opts.to != QLatin1String("compatible"))
        return usageError(QStringLiteral("--replace applies to convert --to compatible only"));

    // An explicit empty --data-dir is refused instead of falling back to the default, so an unset
    // variable in a script does not quietly select the default store.
    if (dataDir && dataDir->isEmpty())
        return usageError(QStringLiteral("--data-dir needs a directory"));
    // A relative DIR is made absolute against the current directory and normalised. For example,
    // "./data/../x" run from /home/u becomes /home/u/x, so later paths do not depend on the
    // working directory.
    const QString appData = dataDir ? QDir::cleanPath(QFileInfo(*dataDir).absoluteFilePath())
                                    : AppPaths::defaultAppDataDir();
    // Resolved last, only after every argument check has passed.
    opts.paths = AppPaths::forAppData(QString(), appData);
    return std::nullopt;
}

} // namespace vqx::cli
