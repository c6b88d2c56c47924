#pragma once

#include <QMainWindow>

namespace vqx {

struct AppState;

// The main window.
class Form11 : public QMainWindow {
    Q_OBJECT
public:
    explicit Form11(AppState& state, QWidget* parent = nullptr);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Form_Unload();

    AppState& state_;
};

} // namespace vqx
