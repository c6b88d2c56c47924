#pragma once

#include <QDialog>

class QCloseEvent;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace vqx {

// The window of an import or export from the main menu: what runs, a progress bar while it
// runs, then what was done and the report (rows refused, values dropped, folders left out).
// It cannot be closed while the work runs.
class TransferWindow : public QDialog {
    Q_OBJECT
public:
    TransferWindow(const QString& title, const QString& what, QWidget* parent);

    // (done, total); a total of 0 shows the bar busy without a measure.
    void setProgress(int done, int total);
    // The work has ended: the summary line and the report lines under it.
    void finish(const QString& summary, const QStringList& report);
    bool running() const { return running_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    bool running_ = true;
    QLabel* summary_;
    QProgressBar* progress_;
    QPlainTextEdit* report_;
    QPushButton* close_;
};

} // namespace vqx
