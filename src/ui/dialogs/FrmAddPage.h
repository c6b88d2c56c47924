#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vqx {

struct AppState;

// The add-page window "Vellumark QX - New Page": instructions while a capture waits, the
// browser window selected for it, the username and password typed a second time so that they
// can be matched on the page, and the user's answer in AppState (AddPageResult, AddPageUser,
// AddPagePass). Modeless and on top; it deletes itself when it closes.
class FrmAddPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString kCaption = QStringLiteral("Vellumark QX - New Page");
    static inline const QString kLocalBrowserText = QStringLiteral("(Vellumark Local Browser)");

    explicit FrmAddPage(AppState& state, QWidget* parent = nullptr);
    ~FrmAddPage() override;

    // The instructions first shown, one line each; they name the desktop browser in use.
    static QString instructions(const QString& browserName);
    // The desktop browser's name ("Chromium") for the instructions; set before it is shown.
    void setBrowserName(const QString& name);

    // A problem text of the capture: into the instruction box, and the error label shown.
    void showProblem(const QString& text);
    // The title of the selected browser window (the main window's browser selection sets it).
    void setSelectedBrowser(const QString& title);

    void Command1_Click(); // "Okay"
    void Command2_Click(); // "Cancel"
    void Label_ShowPassword_Click();
    void Check1_Click(bool checked); // "Glyphpad"

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Activate();
    void setTips();
    void setInstructionText(const QString& text);
    void setPasswordMasked(bool masked);
    // Empties the password box: its text wiped, its undo history dropped.
    void clearPasswordBox();

    AppState& state_;
    bool activated_ = false;
    bool keyboardStarted_ = false;
    bool closed_ = false;
    QString browserName_ = QStringLiteral("Default Browser");

    QPlainTextEdit* Text1 = nullptr; // instructions
    QLineEdit* Text2 = nullptr;      // selected browser
    QLabel* Label4 = nullptr;        // "Error"
    QLineEdit* Text3 = nullptr;      // username
    QLineEdit* Text4 = nullptr;      // password
    QLabel* Label7 = nullptr;        // show / hide the password
    QCheckBox* Check1 = nullptr;     // "Glyphpad"
    QCheckBox* Check2 = nullptr;     // "Don't Show This Message"
    QPushButton* Command1 = nullptr; // "Okay"
    QPushButton* Command2 = nullptr; // "Cancel"
};

} // namespace vqx
