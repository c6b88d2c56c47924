/*
 * Shows an import or export while it runs. The bar starts busy, with no measure, until setProgress
 * gives a total. finish clears running_, replaces the bar with the summary, shows the report lines
 * if there are any and enables Close. Until then, closeEvent and reject refuse, so neither the
 * close box nor Escape ends the window.
 */
#include "ui/dialogs/TransferWindow.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace vqx {

TransferWindow::TransferWindow(const QString& title, const QString& what, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("transferWindow"));
    setWindowTitle(title);
    auto* box = new QVBoxLayout(this);
    summary_ = new QLabel(what, this);
    summary_->setObjectName(QStringLiteral("summary"));
    summary_->setWordWrap(true);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("progress"));
    // A range of 0 to 0 draws the busy indicator.
    progress_->setRange(0, 0);
    report_ = new QPlainTextEdit(this);
    report_->setObjectName(QStringLiteral("report"));
    report_->setReadOnly(true);
    report_->setLineWrapMode(QPlainTextEdit::NoWrap);
    report_->hide();
    close_ = new QPushButton(QStringLiteral("Close"), this);
    close_->setObjectName(QStringLiteral("close"));
    close_->setEnabled(false);
    // Close stays disabled until finish, so this accept is only reachable after the work ends.
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
    box->addWidget(summary_);
    box->addWidget(progress_);
    box->addWidget(report_, 1);
    box->addWidget(close_, 0, Qt::AlignRight);
    resize(560, 160);
}

void TransferWindow::setProgress(int done, int total) {
    // A negative total is treated as 0, which gives the busy bar again; setProgress(3, 10) shows
    // 30%.
    progress_->setRange(0, std::max(total, 0));
    progress_->setValue(total > 0 ? done : 0);
}

void TransferWindow::finish(const QString& summary, const QStringList& report) {
    running_ = false;
    summary_->setText(summary);
    progress_->hide();
    if (!report.isEmpty()) {
        report_->setPlainText(report.join(QLatin1Char('\n')));
        report_->show();
        // The window keeps its width and grows to at least 360 pixels tall to make room for the
        // report.
        resize(width(), std::max(height(), 360));
    }
    close_->setEnabled(true);
    // The focus moves to Close so that Enter closes the window.
    close_->setFocus();
}

void TransferWindow::closeEvent(QCloseEvent* event) {
    if (running_)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

void TransferWindow::reject() {
    if (!running_) // Escape while the work runs does nothing
        QDialog::reject();
}

} // namespace vqx
