#pragma once

#include <QDialog>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

namespace vqx {

// The program's own modal message window: eight button layouts, the cautious button focused,
// topmost, and the "Don't Show This Message" box on the even layouts.
class FrmMsgWind : public QDialog {
    Q_OBJECT
public:
    FrmMsgWind(qint16 style, const QString& text, QWidget* parent = nullptr);

    qint16 MsgAnswer() const { return answer_; }
    bool dontShowTicked() const;

    QPushButton* Command1() const { return command1_; }
    QPushButton* Command2() const { return command2_; }
    QPushButton* Command3() const { return command3_; }
    QCheckBox* Check1() const { return check1_; }
    QPlainTextEdit* Text1() const { return text1_; }

    static QString windowTitleText();

public Q_SLOTS:
    void done(int r) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Command_Click(QPushButton* button);
    qint16 answerFor(QPushButton* button) const;
    void Form_Activate();

    qint16 style_;
    QString text_;
    qint16 answer_ = 0;
    bool activatedOnce_ = false;
    QPlainTextEdit* text1_;
    QPushButton* command1_;
    QPushButton* command2_;
    QPushButton* command3_;
    QCheckBox* check1_;
};

} // namespace vqx
