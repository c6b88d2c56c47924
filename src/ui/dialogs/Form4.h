#pragma once

#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace vqx {

struct AppState;
class SecretStore;
struct OwnSettings;

// The options window: "Option Settings", or "About: Vellumark QX" when opened from "&About".
// It edits pending copies of the settings and puts them into the program's settings only on
// "Exit && Save" (or Yes to the question when closed from the title bar); the settings file is
// written when the main window closes.
class Form4 : public QWidget {
    Q_OBJECT
public:
    Form4(AppState& state, bool aboutMode, QWidget* parent = nullptr);

    // Where the directory and program choosers come from (a file dialog unless replaced):
    // the chosen path, or "" when nothing was chosen.
    using Chooser = std::function<QString(const QString& start)>;
    void setDirectoryChooser(Chooser c) { chooseDirectory_ = std::move(c); }
    void setProgramChooser(Chooser c) { chooseProgram_ = std::move(c); }
    // Where the remembered window password is kept; none means no keyring is available.
    void setSecretStore(SecretStore* secrets) { secrets_ = secrets; }
    // The settings of the program's own file (the idle lock); without them the idle option
    // is not offered.
    void setOwnSettings(OwnSettings* own);
    // The name of the browser the stored default means ("Chromium"), shown where the Windows
    // texts name theirs.
    void setBrowserName(const QString& name);

    // Handlers (public so tests drive them as the user would).
    void Command2_Click(); // Cancel
    void Command3_Click(); // Exit && Save
    void Command4_Click(); // Back-Up Dir
    void Command5_Click(); // Custom Browser
    void Check1_Click();
    void Check5_Click();
    void Check9_Click();
    void Command6_Click(); // "Convert To Strong Format..." or "Convert To Compatible Format..."
    // The store's form changed (a conversion): the format line and the button follow it.
    void showStoreForm();
    // The conversion runs in the main window; meanwhile the button is not pressed again.
    void setConversionRunning(bool running);
    // The save routine: pending values into the program's settings, in the designed order.
    void save();
    bool aboutMode() const { return aboutMode_; }

Q_SIGNALS:
    void tipsChanged();          // the main window sets its tool tips again
    void hideUsernamesChanged(); // the list shows or hides usernames again
    // Confirmed by the user: the store is to be converted to the other form.
    void convertRequested(bool toStrong);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void F4ToolT();
    // The note on the store's form gets the height its wrapped text needs at its width.
    void fitNote();
    void refuseRemembering();
    bool changed() const;

    AppState& state_;
    const bool aboutMode_;
    bool closing_ = false; // Cancel and Exit && Save close without the question
    Chooser chooseDirectory_;
    Chooser chooseProgram_;
    SecretStore* secrets_ = nullptr;
    OwnSettings* own_ = nullptr;
    int idleMinutes_ = 0;

    // Pending copies.
    qint16 tipsOff_ = 0, hideUsernames_ = 0, noPasswordPrompt_ = 0, trayIconNext_ = 0;
    QString backupDir_, browserPath_;
    QString browserName_ = QStringLiteral("Default Browser");

    QCheckBox *Check1, *Check2, *Check3, *Check4, *Check5, *Check6, *Check9;
    QLineEdit *Text1, *Text2;
    QPushButton *Command2, *Command3, *Command4, *Command5, *Command6;
    QLabel* formNote_;
    QSpinBox* idleLock_;
    QLabel* idleLabel_;
    QLabel* aboutPanel_;
    QLabel* focusMark_;
};

} // namespace vqx
