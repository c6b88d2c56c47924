#pragma once

#include "base/Messages.h"

namespace vqx {

// Shows messages in the program's message window, and in the system message box while one
// is already open.
class WidgetMessagePresenter : public MessagePresenter {
public:
    Reply showMessageWindow(qint16 style, const QString& text) override;
    qint16 showSystemBox(qint16 style, const QString& text) override;
};

} // namespace vqx
