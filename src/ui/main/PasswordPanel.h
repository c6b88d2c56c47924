#pragma once

#include <QFrame>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vqx {

// The password panel (Picture1) shown while the store is locked: the password box, "Enter",
// "Change Password", "Delete Password", the keyboard companion's check box and the two
// pictures (the default-password hint Image1, the plain Image2).
class PasswordPanel : public QFrame {
    Q_OBJECT
public:
    static constexpr double kWidthTwips = 4500;
    static constexpr double kHeightTwips = 2400;

    explicit PasswordPanel(QWidget* parent = nullptr);

    QLineEdit* Text4() const { return text4_; }
    QPushButton* Command3() const { return command3_; }
    QPushButton* Command4() const { return command4_; }
    QPushButton* Command5() const { return command5_; }
    QCheckBox* Check3() const { return check3_; }
    QLabel* Image1() const { return image1_; }
    QLabel* Image2() const { return image2_; }

    // Masked: mask character "o" in "Arial Black" bold 8. Plain: the interface font and bold
    // setting at its size, but 12 when that is above 12.25.
    bool masked() const;
    void setMasked(bool masked, const QString& fontName, float fontSize, bool bold);

    // Shows the default-password hint (and hides the plain picture), or the other way round.
    void showDefaultHint(bool hint);

Q_SIGNALS:
    void enterRightPressed(); // right mouse button pressed on "Enter"
    void hintDoubleClicked(); // double-click on Image1

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* text4_;
    QPushButton* command3_;
    QPushButton* command4_;
    QPushButton* command5_;
    QCheckBox* check3_;
    QLabel* image1_;
    QLabel* image2_;
};

} // namespace vqx
