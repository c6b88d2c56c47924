#pragma once

class QWidget;

namespace vqx {

// Gives a button, check box or label that the twips arithmetic has placed the largest font, up
// to its parent's, at which its whole caption fits inside it (a large interface font would
// otherwise clip "Change Password" or "Local Browser"). The widget keeps its place and size.
void fitCaption(QWidget* w);

} // namespace vqx
