#pragma once

#include "app/OwnSettings.h"
#include "base/Messages.h"
#include "store/ListRows.h"
#include "store/SetEntry.h"

#include <QWidget>

#include <array>
#include <functional>
#include <initializer_list>

class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolButton;

namespace vqx {

struct AppState;
class LogonListView;
class NavController;

// The Enter/Edit window "Vellumark QX - Enter-Edit Items": a set typed by hand is added to the
// list's folder or put in place of the list's current set. Modeless. It always writes the
// folder the main list shows: the main window retargets it whenever another folder is chosen,
// and add and replace refuse when list and target differ. The file is written first (SetEntry
// in the core); the list changes only when the write succeeded.
class FrmEnterEdit : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxTitle = 180;
    static constexpr int kMaxUsername = 96;
    static constexpr int kMaxPassword = 96;
    static constexpr int kMaxUrl = 1800;

    FrmEnterEdit(AppState& state, LogonListView* list, NavController* nav,
                 QWidget* mainWindow = nullptr);
    ~FrmEnterEdit() override;

    // The folder whose links file add and replace write.
    QString targetFolder() const { return targetFolder_; }
    void setTargetFolder(const QString& folderDir) { targetFolder_ = folderDir; }
    // The main window chose another folder (its list is loaded): write there from now on and
    // show its current set.
    void retarget(const QString& folderDir);
    // Shows the main list's current page title in the current-item box (empty for none).
    void showCurrentItem();

    // Fills the boxes, field names and method from a row (the list menu's load and "Load
    // Boxes"); the password is given in clear and wiped here.
    void loadRow(const ListRow& row, QString& clearPassword);
    const std::array<QString, 4>& fieldNames() const { return fieldNames_; }
    qint16 selectedMethod() const;

    // The first activation applies fonts, tips and check boxes; every one applies "On  Top".
    void Form_Activate();
    // Handlers (public so tests drive them as the user would).
    void Command1_Click(); // "==  Add  New  Set  =="
    void Command2_Click(); // "== Replace  Selected  Set =="
    void Command3_Click(); // "Load  Boxes"
    void Command4_Click(); // "Clear  Boxes"
    void Label3_Click();   // "Password": show or hide the password
    void Check1_Click();   // "Glyphpad"
    void Check2_Click();   // "On  Top"
    // The button beside the password box: a generated password into the box, masked. Its
    // menu chooses the length and the character classes, kept in `generator` (the main
    // window's own settings, written with them) when one is given.
    void generatePassword_Click();
    void setGeneratorSettings(OwnSettings* generator);
    // The tool-tip routine (again after the options window changed TipsOff).
    void setTips();
    void applyFonts();
    bool passwordShown() const;

    // Shows and closes the keyboard companion; the program's own unless a test replaces them.
    void setKeyboardHooks(std::function<void()> show, std::function<void()> close) {
        showKeyboard_ = std::move(show);
        closeKeyboard_ = std::move(close);
    }

Q_SIGNALS:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    bool runAdd();
    bool runReplace();
    // The page search of Auto-Enter: true when the fields were found (their names are kept),
    // false after its message (or silently when the main window is closing).
    bool searchPage(const QString& url, const QString& username, const QString& password);
    void beginCommand();
    void endOfCommand();
    void hidePassword();
    bool busyRefused();
    LinksRecord recordFromBoxes(qint16 method, QString& password) const;
    // The list still shows the target folder (and, for replace, the same row at `pos`).
    bool listShowsTarget() const;
    void say(MsgStyle style, const QString& text, qint16 flagPos = 0);
    // True, after its message, when the URL box holds an address that is not a web address
    // (http, https or a local file); an empty box is allowed. The boxes keep what was typed.
    bool addressRefused();
    void trimBoxes();
    // A question's lines followed by the four boxes (the password masked unless shown).
    QString confirmText(std::initializer_list<QString> head) const;
    // The list after a successful write; the password box is emptied.
    void showWritten(SetWritten written);
    // Adds (`replace` < 0) or replaces a set of the target folder through the list's store:
    // a file changed elsewhere since the list read it is merged first.
    Result<SetWritten> writeSet(int replace, const LinksRecord& record);

    AppState& state_;
    LogonListView* list_;
    NavController* nav_;
    QString targetFolder_;
    QString mergeNote_;                 // a merge the last write made, for panel 2
    std::array<QString, 4> fieldNames_; // user box, user id, pass box, pass id
    bool activated_ = false;
    bool keyboardStarted_ = false;
    bool running_ = false; // add or replace of this window runs (it may wait on a page)
    std::function<void()> showKeyboard_;
    std::function<void()> closeKeyboard_;

    QGroupBox* Frame1 = nullptr;
    std::array<QLabel*, 4> Label{}; // "Page Title", "Username", "Password", "URL Address"
    QLineEdit* Text1 = nullptr;     // page title
    QLineEdit* Text2 = nullptr;     // username
    QLineEdit* Text3 = nullptr;     // password
    QLineEdit* Text4 = nullptr;     // URL
    QLineEdit* Text5 = nullptr;     // current item
    QGroupBox* Frame2 = nullptr;    // " Logon  Method"
    std::array<QRadioButton*, 3> Option1{};
    QCheckBox* Check3 = nullptr; // "Replace  Logon  Method"
    QCheckBox* Check1 = nullptr; // "Glyphpad"
    QCheckBox* Check2 = nullptr; // "On  Top"
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command3 = nullptr;
    QPushButton* Command4 = nullptr;
    QLabel* Picture1 = nullptr; // focus marker of the check boxes
    QToolButton* generate_ = nullptr;
    QSpinBox* genLength_ = nullptr;
    std::array<QCheckBox*, 4> genClasses_{}; // lower, upper, digits, symbols
    OwnSettings ownGenerator_;               // used when none is given
    OwnSettings* generator_ = &ownGenerator_;
    void buildGenerator(QGridLayout* grid);
    void showGeneratorChoice();
};

} // namespace vqx
