/*
 * Answers a message request in one of two ways. One is the program's own FrmMsgWind, placed on the
 * active window's screen, which returns the answer and the check box state. The other is a
 * QMessageBox whose buttons come from the same style groups, with its result mapped back to the
 * program's answer codes.
 */
#include "ui/dialogs/WidgetMessagePresenter.h"

#include "ui/dialogs/FrmMsgWind.h"
#include "ui/dialogs/WindowPlacement.h"

#include <QApplication>

#include <QMessageBox>

namespace vqx {

MessagePresenter::Reply WidgetMessagePresenter::showMessageWindow(qint16 style,
                                                                  const QString& text) {
    // A stack object that exec blocks on; it is not deleted when it closes, so its answer can be
    // read afterwards.
    FrmMsgWind window(style, text);
    placeOnAnchorScreen(&window, QApplication::activeWindow());
    window.exec();
    return {window.MsgAnswer(), window.dontShowTicked()};
}

qint16 WidgetMessagePresenter::showSystemBox(qint16 style, const QString& text) {
    QMessageBox::StandardButtons buttons;
    // This uses the same (style + 1) / 2 grouping as the message window; for example, style 6
    // gives Yes/No/Cancel. This box has no check box.
    switch ((style + 1) / 2) {
    case 1:
        buttons = QMessageBox::Ok;
        break;
    case 2:
        buttons = QMessageBox::Yes | QMessageBox::No;
        break;
    case 3:
        buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        break;
    default:
        buttons = QMessageBox::Ok | QMessageBox::Cancel;
        break;
    }
    QMessageBox box(QMessageBox::NoIcon, QString(),
                    QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), buttons);
    switch (box.exec()) {
    case QMessageBox::Ok:
        return kMsgOkay;
    case QMessageBox::Yes:
        return kMsgYes;
    case QMessageBox::No:
        return kMsgNo;
    // Cancel, Escape and the close box all end here, as kMsgCancel.
    default:
        return kMsgCancel;
    }
}

} // namespace vqx
