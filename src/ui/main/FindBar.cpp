/*
 * A find overlay. open takes a SetFinder, and each change to the box runs refilter, which clears
 * the rows and rebuilds them from finder_.filter. shown_ maps each row to its index into
 * finder_.sets(). Enter or item activation calls chooseCurrent, which emits chosen after closing
 * the bar. closeBar and the destructor wipe the typed text and the result texts before dropping
 * them.
 */
#include "ui/main/FindBar.h"

#include "crypto/Ansi.h"
#include "store/ListRows.h"

#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace vqx {

FindBar::FindBar(QWidget* parent)
    : QFrame(parent), box_(new QLineEdit(this)), results_(new QListWidget(this)),
      noMatch_(new QLabel(QStringLiteral("No set matches"), this)) {
    setObjectName(QStringLiteral("FindBar"));
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setAutoFillBackground(true);
    box_->setObjectName(QStringLiteral("FindText"));
    box_->setPlaceholderText(QStringLiteral("Find: title, username or address"));
    box_->setClearButtonEnabled(true);
    results_->setObjectName(QStringLiteral("FindResults"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    layout->addWidget(box_);
    noMatch_->setObjectName(QStringLiteral("FindNoMatch"));
    noMatch_->hide();
    layout->addWidget(noMatch_);
    layout->addWidget(results_, 1);
    // Keys go to the focused child rather than the frame, so both children are filtered.
    box_->installEventFilter(this);
    results_->installEventFilter(this);
    connect(box_, &QLineEdit::textChanged, this, &FindBar::refilter);
    connect(results_, &QListWidget::itemActivated, this, [this] { chooseCurrent(); });
    // The bar stays hidden until open is called.
    hide();
}

FindBar::~FindBar() {
    clearResults();
}

void FindBar::open(SetFinder sets, bool hideUsernames) {
    finder_ = std::move(sets);
    hideUsernames_ = hideUsernames;
    box_->clear();
    refilter();
    show();
    raise();
    box_->setFocus();
}

void FindBar::closeBar() {
    const bool wasOpen = isVisible();
    hide();
    QString typed = box_->text();
    // The typed text is wiped before the box is cleared.
    wipe(typed);
    box_->clear();
    clearResults();
    finder_.clear();
    // An already hidden bar emits nothing.
    if (wasOpen)
        Q_EMIT closed();
}

void FindBar::clearResults() {
    // The result texts hold usernames.
    for (int i = 0; i < results_->count(); ++i) {
        QString text = results_->item(i)->text();
        // Each row's text is blanked, then the text taken from it is wiped.
        results_->item(i)->setText(QString());
        wipe(text);
    }
    results_->clear();
    shown_.clear();
}

const FoundSet* FindBar::resultAt(int row) const {
    // Out-of-range rows, such as -1 when no row is current, give nullptr.
    if (row < 0 || row >= int(shown_.size()))
        return nullptr;
    return &finder_.sets()[size_t(shown_[size_t(row)])];
}

void FindBar::refilter() {
    clearResults();
    shown_ = finder_.filter(box_->text());
    for (const int i : shown_) {
        const FoundSet& s = finder_.sets()[size_t(i)];
        // kMask replaces the username when usernames are hidden.
        const QString user = hideUsernames_ ? kMask : s.username;
        // Only the last folder name is shown; a folder ending in Work/Mail shows as "Mail".
        const QString folder = QDir(s.folder).dirName();
        results_->addItem(s.title + QStringLiteral("  -  ") + user + QStringLiteral("  -  ") +
                          s.url + QStringLiteral("  [") + folder + QLatin1Char(']'));
    }
    if (results_->count() > 0)
        results_->setCurrentRow(0);
    // The label shows only when a non-blank text matches nothing; spaces alone show no label.
    noMatch_->setVisible(shown_.empty() && !box_->text().trimmed().isEmpty());
}

void FindBar::chooseCurrent() {
    const FoundSet* set = resultAt(results_->currentRow());
    if (!set)
        return;
    // These values are copied before closeBar clears finder_, which would leave set pointing at a
    // set that is gone.
    const QString folder = set->folder;
    const int row = set->row;
    closeBar();
    Q_EMIT chosen(folder, row);
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && (watched == box_ || watched == results_)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            closeBar();
            return true; // the window's own Escape (which ends the program) is not reached
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            chooseCurrent();
            return true;
        }
        if (watched == box_ && (key == Qt::Key_Down || key == Qt::Key_Up)) {
            const int step = key == Qt::Key_Down ? 1 : -1;
            // Down on the last row stays there, and Up on the first stays at row 0.
            const int row = std::clamp(results_->currentRow() + step, 0, results_->count() - 1);
            if (results_->count() > 0)
                results_->setCurrentRow(row);
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void FindBar::keyPressEvent(QKeyEvent* event) {
    // Escape also closes the bar when the frame itself has the focus.
    if (event->key() == Qt::Key_Escape) {
        closeBar();
        return;
    }
    QFrame::keyPressEvent(event);
}

} // namespace vqx
