/*
 * Builds the main window's tool tip list from a fixed table of control names and texts, keeping
 * the table's order. With tips off, every text is blanked but each control stays in the list, so
 * each still gets an empty tip. Only Command5's text can change. When the deletion time is valid
 * and later than 20 years before now, the text names that time, formatted by the caller's
 * function.
 */
#include "app/MainWindowTips.h"

namespace vqx {

namespace {
// Plain char pointers keep the table constexpr; they are converted as Latin-1.
struct FixedTip {
    const char* control;
    const char* text;
};
constexpr FixedTip kTips[] = {
    {"Command1", "Current Internet Working Status - Online Or Offline (Click To Change)"},
    {"Command2", "Close Web Page And Return To List View"},
    {"Command3", "(Right-Click To Read/Hide)"},
    {"Command4", "Enter Your Current Window Password Then Click This Button. Follow Message "
                 "Instructions To Change Your Password."},
    {"Command5", "Deletes Your Current Window Password (If You Forgot Your Password Or Files Are "
                 "Contaminated)."},
    {"Command6", "Show Main Menu"},
    {"Command7", "Add A New Logon Web Page To Your Current Directory List"},
    {"Command8", "Web Page HTML Text Size"},
    {"Command9", "Navigate To Address Shown In Address Box"},
    {"Command10[0]", "Go Back"},
    {"Command10[1]", "Go Forward"},
    {"Command11", "Refresh Current Web Page"},
    {"Check1", "Only One Click Required To Navigate To Address, Otherwise Double-Click"},
    {"Check2", "Keep This Window On Top Of Other Windows"},
    {"Check3", "Show Glyphpad, Onscreen Keyboard, At Open"},
    {"Check4", "Enable Vellumark' Internal Web Browser For Logons (overrides default browser "
               "setting)"},
    {"Check5", "Allow Pop-Up Browser Windows"},
    {"Check6", "Allow Message Boxes In Browser Windows"},
    {"StatusBar1.2", "Click To Clear Text"},
    {"StatusBar1.3", "Time (Dbl-Clk On/Off) (Right-Clk Def/UTC/Local)"},
    {"Image3", "Click To Cover/UnCover List Window"},
    {"Image4", "Click To UnCover List Window"},
    {"Label1", "Show/Hide Vellumark Browser Or List-view (w/o Closing Web Page)"},
    {"ProgressBar1", "Click To Hide Stalled Progress Bar"},
    {"Text2", "Address Box"},
};
} // namespace

std::vector<ControlTip> mainWindowTips(qint16 tipsOff, const QDateTime& passDeleted,
                                       const QDateTime& now,
                                       QString (*regional)(const QDateTime&)) {
    const bool off = tipsOff == 1;
    // A null regional formatter turns the deletion text off, so the call below never goes through
    // null. Example: a deletion 5 years before now counts, one 25 years before does not, and an
    // invalid QDateTime never counts.
    const bool recentDeletion =
        !off && passDeleted.isValid() && passDeleted > now.addYears(-20) && regional;
    std::vector<ControlTip> tips;
    // There is exactly one entry per table row, so the result always has the table's size.
    tips.reserve(std::size(kTips));
    for (const FixedTip& t : kTips) {
        QString text = off ? QString() : QString::fromLatin1(t.text);
        const QString control = QString::fromLatin1(t.control);
        // The delete-password button's fixed text is replaced, not extended.
        if (recentDeletion && control == QLatin1String("Command5"))
            text = QStringLiteral("Password Was Deleted: ") + regional(passDeleted);
        tips.push_back({control, text});
    }
    return tips;
}

} // namespace vqx
