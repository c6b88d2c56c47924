#pragma once

#include <QPixmap>
#include <QWidget>

namespace vqx {

// The main window's pictures, drawn at run time (nothing is loaded from files).

// Image5: the banner across the top; drawn at whatever width the window gives it.
class BannerPicture : public QWidget {
    Q_OBJECT
public:
    explicit BannerPicture(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

QPixmap coverTogglePicture(QSize size); // Image3
QPixmap coverPicture(QSize size);       // Image4
QPixmap defaultHintPicture(QSize size); // Image1: the default password is in force
QPixmap plainLogoPicture(QSize size);   // Image2: the other picture of the password panel

} // namespace vqx
