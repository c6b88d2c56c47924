#pragma once

#include <QDateTime>
#include <QString>

#include <vector>

namespace vqx {

// One tool tip of the main window: the control's object name (with "[i]" for one of a pair,
// "StatusBar1.2" for a status panel) and its text.
struct ControlTip {
    QString control;
    QString text;
};

// The main window's tool tips. With `tipsOff` 1 every text is empty. Otherwise the fixed texts,
// except that "Delete Password" names the last password deletion when `passDeleted` lies less
// than 20 years before `now`; `regional` formats that date and time.
std::vector<ControlTip> mainWindowTips(qint16 tipsOff, const QDateTime& passDeleted,
                                       const QDateTime& now, QString (*regional)(const QDateTime&));

} // namespace vqx
