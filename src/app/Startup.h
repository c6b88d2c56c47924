#pragma once

#include "app/AppState.h"

#include <QDateTime>
#include <QLockFile>
#include <QStringList>

#include <memory>

namespace vqx {

// True when a debugger is tracing this process (TracerPid in /proc/self/status).
bool debuggerAttached();

// The interface font in force after start-up.
struct FontChoice {
    QString name;
    float size = 8;
    bool bold = false;
};
// The stored font when installed (a size below 2 becomes 8); else the first installed of
// Verdana 8, Arial 9, MS Sans Serif 8; else the desktop's default font, not bold.
FontChoice chooseFont(const QString& storedName, float storedSize, bool storedBold,
                      const QStringList& installed, const FontChoice& desktopDefault);

// The defaults a first run gives the settings: no back-up directory, usernames shown, the
// password asked for (the remembered one a placeholder), no password delete or last run shown
// (both dated 30 years before `now`), the main window never shown yet.
void applyFirstRunDefaults(Settings& s, const QDateTime& now);

// The start-up sequence, before any window exists. Failures show the boot message through
// the state's message service and end the program.
class Startup {
public:
    enum class Outcome { Ready, AlreadyRunning, DebuggerAttached, Failed };

    explicit Startup(AppState& state) : state_(state) {}

    // programDir: the directory of the executable. The application-data directory comes from
    // state.paths when already set, else from the environment.
    Outcome run(const QString& programDir);

    const QString& stepText() const { return stepText_; }
    // The boot message: "Open Error:", the advice (by default to re-install), then the step.
    static QString bootMessage(const QString& stepText, const QStringList& advice = {});
    // The advice when the settings file cannot be used: it lies in the data directory, so
    // re-installing cannot mend it; removing it lets the next start make a fresh one.
    static QStringList settingsFileAdvice(qint64 size, const QString& readError);
    static QString instanceMessage();
    // The store is held by a run of the command-line tool (process `pid`).
    static QString cliHoldsStoreMessage(qint64 pid);
    // What the boot message says when an interrupted change cannot be finished (`error` names
    // the file and the reason).
    static QStringList settleAdvice(const QString& error);

private:
    Outcome fail(const QString& detail, const QStringList& advice = {});
    bool step(const QString& text) {
        stepText_ = text;
        return true;
    }
    bool makeDir(const QString& dir);
    void readSettings();
    // One message with what start-up settled of an interrupted change, and what it could not.
    void tellSettled();
    void firstRun();
    Status offerOlderImport();

    AppState& state_;
    QString stepText_;
    QStringList recovered_; // what start-up settled of an interrupted change, not yet told
    QStringList unsettled_; // what it could not (not the store: the start goes on)
    std::unique_ptr<QLockFile> instanceLock_;
};

} // namespace vqx
