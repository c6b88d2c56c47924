#pragma once

#include "store/SetFinder.h"

#include <QFrame>

class QLabel;
class QLineEdit;
class QListWidget;

namespace vqx {

// The find bar over the list (Ctrl+F): a box and the sets of all folders whose title, username
// or address holds what is typed. Enter on a result (or in the box, for the current result)
// chooses it; Escape closes the bar and goes no further.
class FindBar : public QFrame {
    Q_OBJECT
public:
    explicit FindBar(QWidget* parent = nullptr);
    ~FindBar() override;

    // Shows the bar over these sets (taken over; wiped when the bar closes), focus in the box.
    void open(SetFinder sets, bool hideUsernames);
    // Hides the bar and wipes what it held.
    void closeBar();

    QLineEdit* box() const { return box_; }
    QListWidget* results() const { return results_; }
    // "No set matches" while a typed text finds nothing.
    QLabel* noMatch() const { return noMatch_; }
    // The set (index into the finder's sets) shown in result row `row`, or nothing.
    const FoundSet* resultAt(int row) const;

Q_SIGNALS:
    void chosen(const QString& folder, int row);
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refilter();
    void chooseCurrent();
    void clearResults();

    QLineEdit* box_;
    QListWidget* results_;
    QLabel* noMatch_;
    SetFinder finder_;
    std::vector<int> shown_; // result row -> index into finder_.sets()
    bool hideUsernames_ = false;
};

} // namespace vqx
