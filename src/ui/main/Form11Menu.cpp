// The main window's menus, fonts, tool tips, bottom-row check boxes, status bar and clock.

#include "ui/main/Form11.h"

#include "app/AppState.h"
#include "app/MainWindowTips.h"
#include "base/OleDate.h"
#include "platform/Topmost.h"
#include "platform/Twips.h"
#include "ui/main/FitCaption.h"
#include "ui/main/PasswordPanel.h"
#include "ui/main/StatusBar.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace vqx {

// Joins the system locale's short date and its long time format. Every 't' character is removed
// from the time format so no time-zone name is printed, and trimming drops the space this can
// leave at the end. For example, a long format of "HH:mm:ss t" becomes "HH:mm:ss".
QString regionalDateTime(const QDateTime& t) {
    const QLocale locale = QLocale::system();
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QLatin1Char('t')); // no time zone name
    return locale.toString(t.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(t.time(), timeFormat.trimmed());
}

// Mapping (0, height) to global coordinates opens the menu just under the button's bottom-left
// corner.
void Form11::Command6_Click() {
    mainMenu_->popup(Command6->mapToGlobal(QPoint(0, Command6->height())));
}

void Form11::Command8_Click() {
    textSizeMenu_->popup(Command8->mapToGlobal(QPoint(0, Command8->height())));
}

void Form11::mnu2LvView_Click() {
    ListView1->toggleListMode();
}

// When the settings hold no font yet, the dialog starts at Arial, 8 points. Cancelling returns
// before any setting is touched.
void Form11::mnu2Font_Click() {
    Settings& s = state_.settings;
    QFont current(s.fontName.isEmpty() ? QStringLiteral("Arial") : s.fontName);
    current.setBold(s.fontBold != 0);
    current.setPointSizeF(s.fontSize > 0 ? s.fontSize : 8);
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, current, this);
    if (!ok)
        return;
    s.fontName = chosen.family();
    s.fontSize = float(chosen.pointSizeF());
    // Bold is stored as -1 and read back with != 0, so both -1 and 1 count as bold.
    s.fontBold = chosen.bold() ? -1 : 0;
    applyListFont();
}

// Unlike the font dialog, an empty font name falls back to the application font's family here. The
// list and the tree get the same font.
void Form11::applyListFont() {
    const Settings& s = state_.settings;
    QFont f(s.fontName.isEmpty() ? QApplication::font().family() : s.fontName);
    f.setBold(s.fontBold != 0);
    const double size = s.fontSize > 0 ? s.fontSize : 8;
    f.setPointSizeF(size);
    ListView1->setFont(f);
    TreeView1->setFont(f);
    // The address box keeps to 12 points at most.
    f.setPointSizeF(size > 12.25 ? 12 : size);
    Text2->setFont(f);
}

// Tips whose control name starts with "StatusBar1." or "Command10[" are set directly on the panel
// or the button. Every other tip goes to the child of the central widget with that object name. A
// name that matches no child is skipped without notice.
void Form11::setTips() {
    const Settings& s = state_.settings;
    const std::vector<ControlTip> tips = mainWindowTips(
        s.TipsOff, fromOleDate(s.PassDeleteTime), QDateTime::currentDateTime(), &regionalDateTime);
    for (const ControlTip& t : tips) {
        if (t.control == QLatin1String("StatusBar1.2"))
            StatusBar1->setPanelToolTip(2, t.text);
        else if (t.control == QLatin1String("StatusBar1.3"))
            StatusBar1->setPanelToolTip(3, t.text);
        else if (t.control == QLatin1String("Command10[0]"))
            Command10[0]->setToolTip(t.text);
        else if (t.control == QLatin1String("Command10[1]"))
            Command10[1]->setToolTip(t.text);
        else if (auto* w = centralWidget()->findChild<QWidget*>(t.control))
            w->setToolTip(t.text);
    }
}

// Offline 0 means online. The caption is set and refitted only when it differs from the current
// one.
void Form11::showConnectionState() {
    const QString caption =
        state_.offline == 0 ? QStringLiteral("Online") : QStringLiteral("Offline");
    if (Command1->text() != caption) {
        Command1->setText(caption);
        fitCaption(Command1);
    }
}

// The state changes only if the switch succeeds. A failed GoOffline leaves 0 and a failed GoOnline
// leaves -1, so the caption always shows the state that is actually in force.
void Form11::Command1_Click() {
    if (state_.offline == 0)
        state_.offline = GoOffline(state_) ? -1 : 0;
    else
        state_.offline = GoOnline(state_) ? 0 : -1;
    showConnectionState();
}

void Form11::StatusBar1_PanelClick(int panel) {
    if (panel == 2)
        StatusBar1->setPanelText(2, QString());
}

void Form11::ProgressBar1_Click() {
    ProgressBar1->reset();
    ProgressBar1->hide();
}

// These boxes store 1 or 0, not the -1 that fontBold uses. A box that matches none of the five
// changes nothing.
void Form11::bottomCheckClicked(QCheckBox* box, bool checked) {
    Settings& s = state_.settings;
    const qint16 value = checked ? 1 : 0;
    if (box == Check2) {
        s.OnTop = value;
        SetOnTop(this, s.OnTop);
    } else if (box == Check1) {
        s.SingleClick = value;
    } else if (box == Check4) {
        s.LocalBrowser = value;
        // The pick of a desktop browser window runs only while a capture waits without "Local".
        if (checked)
            Timer4->stop();
        else if (selectionWanted_)
            Timer4->start();
    } else if (box == Check6) {
        s.AllowBrowserMsgs = value;
    } else if (box == Check5) {
        s.AllowPopups = value;
    }
}

// Mapping to the central widget gives window coordinates even for a box nested inside another
// panel.
void Form11::Check_GotFocus(QCheckBox* box) {
    // The marker stands 60 twips left of the box, 15 below its top (the password panel's box
    // too, measured in the window).
    const QPoint at = box->mapTo(centralWidget(), QPoint(0, 0));
    Picture9->move(at.x() - twipsToPx(60, this), at.y() + twipsToPx(15, this));
    Picture9->show();
    Picture9->raise();
}

void Form11::Check_LostFocus() {
    Picture9->hide();
}

// Mouse events on the splitter strip go to its drag handlers. A left press on the cover toggle,
// the cover, the view label or the progress bar becomes that control's click. Check boxes get the
// focus marker and Enter handling. Everything else passes on.
bool Form11::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    const bool press = type == QEvent::MouseButtonPress;
    const bool mouseEvent =
        press || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease;
    // Only mouse events may be read as such.
    const auto* mouse = mouseEvent ? static_cast<QMouseEvent*>(event) : nullptr;
    // The press test comes first, so mouse is dereferenced only for real mouse events.
    const bool leftPress = press && mouse->button() == Qt::LeftButton;

    if (watched == Label5 && mouseEvent) {
        // The x is in the strip's own coordinates. The drag handlers use only its difference from
        // the press point, and the strip itself stays put during a drag (Picture5 moves instead).
        const int x = int(mouse->position().x());
        if (leftPress)
            Label5_MouseDown(x);
        else if (type == QEvent::MouseMove && (mouse->buttons() & Qt::LeftButton))
            Label5_MouseMove(x);
        else if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton)
            Label5_MouseUp(x);
        // Every mouse event on the strip is consumed, including right-button ones that trigger
        // nothing.
        return true;
    }
    if (leftPress) {
        if (watched == Image3) {
            Image3_Click();
            return true;
        }
        if (watched == Image4) {
            Image4_Click();
            return true;
        }
        if (watched == Label1) {
            Label1_Click();
            return true;
        }
        if (watched == ProgressBar1) {
            ProgressBar1_Click();
            return true;
        }
    }
    if (auto* box = qobject_cast<QCheckBox*>(watched)) {
        if (type == QEvent::FocusIn)
            Check_GotFocus(box);
        else if (type == QEvent::FocusOut)
            Check_LostFocus();
        else if (type == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // click() toggles the box and emits clicked, as a mouse click would, and the key
                // is consumed.
                box->click(); // Enter toggles the box
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace vqx
