/*
 * Builds the fixed texts that NavController shows in the message window during navigate-and-enter.
 * Each function returns a new QString, most by handing a list of lines to msgLines, while the two
 * cancel notices are single literals. The functions share no state and may be called in any order.
 * Only browserTimedOut takes an input.
 */
#include "logon/LogonMessages.h"

#include "base/Messages.h"

namespace vqx::logonmsg {

namespace {
// Every text here is plain ASCII. fromLatin1 turns each byte into one character, so a byte above
// 127 would show as its Latin-1 character, not as UTF-8.
QString L(const char* text) {
    return QString::fromLatin1(text);
}
} // namespace

QString busy() {
    return msgLines(
        {QString(), L("You Already Have An Auto or Direct Enter"),
         L("Process Running In The Wait State."), L("You Can Wait For It To Complete, Or   "),
         L("Cancel It On The Menu, Before"), L("Beginning Another Navigate & Enter Process")});
}

// This one is not built by msgLines: it begins with three CRLF pairs, and directEnterCancelled
// does the same.
QString autoEnterCancelled() {
    return L("\r\n\r\n\r\nAuto-Enter Cancelled");
}

QString directEnterCancelled() {
    return L("\r\n\r\n\r\nDirect-Enter Cancelled");
}

QString browserTimedOut(const QString& wentTo) {
    const QString text =
        msgLines({QString(), L("Timed - Out"), QString(), L("Vellumark Will  Wait 55 Sec. For The"),
                  L("Browser To Load And Navigate To"), L("The Web Page URL Address.")});
    // An empty wentTo gives the base text alone. NavController passes one when the last page it
    // saw had the opened address's own origin.
    if (wentTo.isEmpty())
        return text;
    // Otherwise the site comes after two empty entries. For example, a wentTo of "X" adds a last
    // line reading "The Page Went To X".
    return text + msgLines({QString(), QString(), L("The Page Went To ") + wentTo});
}

QString downloadTimedOut() {
    return msgLines({QString(), QString(), L("Timed - Out"), QString(),
                     L("Vellumark Will  Wait 55 Sec. For The"),
                     L("The Web Page Download To Complete.")});
}

QString autoEnterNotFound() {
    return msgLines(
        {QString(), L("== Unknown Error =="), L("Unable To Auto-Enter Username - Password."),
         L("Web Page May Have Timed Out Downloading,"), L("Or Logon Web Page May Have Changed."),
         L("If Problem Persists, Delete List Item,"),
         L("And The Re-Enter It As A New List Item Set."),
         L("Or Use Direct Entry Or Manual Entry On This Page.")});
}

QString directEnterTimedOut() {
    return msgLines({L("Timed - Out"), QString(), L("Vellumark Waits 55 Sec. For You To"),
                     L("Select The Username Text Box and Then"),
                     L("The Password Text Box On The Web Page, So It "),
                     L("Can Direct-Enter Your  Username  and Password.")});
}

QString directEnterFailed() {
    return msgLines({QString(), L("== Unknown Error =="),
                     L("Unable To Direct-Enter Username - Password."),
                     L("Web Page May Have Timed Out Downloading,"),
                     L("If Logon Web Page Is Visible And Problem"),
                     L("Persists, Use  Manual Entry On This Page.")});
}

QString addressNotWeb() {
    return msgLines({QString(), QString(), L("The Address Of This Set Is Not A Web Address."),
                     L("Only Addresses Beginning With http:// Or https://,"),
                     L("Or A Local File, Are Opened.")});
}

QString browserNotDriven() {
    return msgLines({QString(), QString(), L("The Page Was Opened In Your Desktop Browser, But"),
                     L("Vellumark Can Only Enter Logons Into, And Add"),
                     L("New Logon Pages From, Its Own Browser (-Local-)"),
                     L("Or Firefox, Or A Chromium Family Browser"),
                     L("(Chromium, Google Chrome, Brave, Vivaldi, Edge).")});
}

} // namespace vqx::logonmsg
