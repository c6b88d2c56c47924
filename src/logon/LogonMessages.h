#pragma once

#include <QString>

namespace vqx {

// The texts navigate-and-enter shows, all in the message window with the Okay button.
namespace logonmsg {

QString busy();
QString autoEnterCancelled();
QString directEnterCancelled();
// The browser never showed the set's address; `wentTo` names the site the page showed
// instead, when it went elsewhere.
QString browserTimedOut(const QString& wentTo = QString());
// The page never finished loading.
QString downloadTimedOut();
// Auto-Enter did not find (or could not fill) the recorded inputs.
QString autoEnterNotFound();
// Direct-Enter: the user did not click both inputs in time.
QString directEnterTimedOut();
// Direct-Enter could not go on (the page left the set's site).
QString directEnterFailed();
// The set's address is not one a browser is sent to (not http, https or a local file).
QString addressNotWeb();
// The address went to a browser the program cannot drive (told once a run).
QString browserNotDriven();

} // namespace logonmsg

} // namespace vqx
