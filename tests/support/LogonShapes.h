#pragma once

// Logon pages shaped like today's sites, for the sign-in tables of both browsers. Each page
// reports what its own boxes hold in its title ("u=…;p=…"), as the site's scripts would see
// it; the program never submits. A set records the boxes login/u and pw/p.

#include <QByteArray>
#include <QString>

#include <vector>

namespace vqx::test {

struct LogonShape {
    const char* what;
    const char* path;       // the set's address on the server
    QByteArray page;        // served at `servedAt`
    const char* servedAt;   // where the page itself lies (after a redirect)
    bool filled;            // both values arrive
    bool capturable = true; // a capture of the filled page signs in again
    bool twoStep = false;   // the user fills the username, then the password on a new screen
};

// What the user does on a two-step page: types the username (the page then draws its second
// screen). A script for the page.
inline const QString kTypeFirstStep =
    QStringLiteral("(() => { const u = document.getElementById('u'); u.value = 'alice';"
                   " u.dispatchEvent(new Event('input', {bubbles: true})); return true; })()");
// Then types the password once the second screen shows; false while it does not.
inline const QString kTypeSecondStep = QStringLiteral(
    "(() => { const p = document.getElementById('p'); if (!p) return false; p.value = 's3cret';"
    " p.dispatchEvent(new Event('input', {bubbles: true})); return true; })()");

// Reports the values typed into the boxes #u and #p (wherever they are, shadow roots included)
// in the title, and a password's arrival to the server ("/got-password/HOST:PORT"); the username
// is remembered across a page's own redraws.
inline const QByteArray kReport = R"(<script>
let seenUser = '', seenPass = '';
document.addEventListener('input', e => {
  const box = e.composedPath()[0]; // the box itself, also inside a shadow root
  if (box.id === 'u') seenUser = box.value;
  if (box.id === 'p') seenPass = box.value;
  document.title = 'u=' + seenUser + ';p=' + seenPass;
  if (window !== top) top.document.title = document.title; // a frame of the same site
  if (seenPass) navigator.sendBeacon('/got-password/' + location.host, '');
}, true);
</script>)";

inline QByteArray shaped(const QByteArray& body) {
    return "<!doctype html><title>u=;p=</title><body>" + body + kReport + "</body>";
}

// `otherSite` is the server under another origin ("http://localhost:PORT").
inline std::vector<LogonShape> logonShapes(const QString& otherSite) {
    const QByteArray form = "<form><input type=text name=login id=u>"
                            "<input type=password name=pw id=p></form>";
    return {
        {"a plain form", "/plain", shaped("<form><input name=q id=q></form>" + form), "/plain",
         true},
        {"a redirect within the site", "/start", shaped(form), "/en/login?returnUrl=%2Fhome", true},
        {"an email box", "/email",
         shaped("<form><input type=email name=login id=u><input type=password name=pw id=p>"
                "</form>"),
         "/email", true},
        {"boxes outside any form", "/loose",
         shaped("<div><input name=login id=u autocomplete=username>"
                "<input type=password name=pw id=p></div>"),
         "/loose", true},
        {"a form drawn after the load", "/late",
         shaped("<div id=slot></div><script>setTimeout(() => document.getElementById('slot')"
                ".innerHTML = '<input type=text name=login id=u><input type=password name=pw "
                "id=p>', 600);</script>"),
         "/late", true},
        {"boxes in an open shadow root", "/shadow",
         shaped("<div id=host></div><script>const root = document.getElementById('host')"
                ".attachShadow({mode: 'open'}); root.innerHTML = '<input type=text name=login "
                "id=u><input type=password name=pw id=p>';</script>"),
         "/shadow", true},
        {"hidden decoys before the boxes", "/decoys",
         shaped("<form style='display:none'><input type=text name=login id=u>"
                "<input type=password name=pw id=p></form>"
                "<form><input type=text name=login id=u style='visibility:hidden'></form>" +
                form),
         "/decoys", true},
        {"a two-step logon of the same site", "/twostep",
         shaped("<div id=step><input type=email name=login id=u></div><script>"
                "document.getElementById('u').addEventListener('input', () => setTimeout(() =>"
                " { document.getElementById('step').innerHTML = '<input type=password name=pw "
                "id=p>'; }, 300));</script>"),
         "/twostep", true, true, true},
        {"a two-step logon over two pages of the same site", "/nextpage",
         shaped("<div><input type=email name=login id=u></div><script>"
                "sessionStorage.removeItem('u1'); document.getElementById('u').addEventListener("
                "'input', e => { sessionStorage.setItem('u1', e.target.value); setTimeout(() =>"
                " location.href = '/nextpage/password', 300); });</script>"),
         "/nextpage", true, true, true},
        {"boxes in a frame of the same site", "/framedsame",
         shaped("<iframe src='/inner'></iframe>"), "/framedsame", true},
        {"a redirect to another site", "/away", shaped(form), "(other)/elsewhere", false},
        {"a frame of another site", "/framed",
         shaped("<iframe src='" + otherSite.toUtf8() + "/plain'></iframe>"), "/framed", false},
        {"a second step on another site", "/handoff",
         shaped("<div><input type=email name=login id=u></div><script>"
                "document.getElementById('u').addEventListener('input', () => setTimeout(() =>"
                " location.href = '" +
                otherSite.toUtf8() + "/stepb', 300));</script>"),
         "/handoff", false},
    };
}

// Serves the shapes: each page where it lies, a redirect from the set's address where it lies
// elsewhere, and the second step of the hand-off on the other site.
template <typename Server> void serveShapes(Server& server, const std::vector<LogonShape>& shapes) {
    for (const LogonShape& s : shapes) {
        const QString path = QString::fromLatin1(s.path);
        QString at = QString::fromLatin1(s.servedAt);
        const bool elsewhere = at.startsWith(QLatin1String("(other)"));
        if (elsewhere)
            at = at.mid(7);
        server.page(at, s.page);
        if (at != path)
            server.redirect(path, elsewhere ? QStringLiteral("http://localhost:") +
                                                  server.serverPortText() + at
                                            : server.url(at));
    }
    server.page(QStringLiteral("/stepb"), shaped("<input type=password name=pw id=p>"));
    // The second page of the two-page logon knows the username the first one was given.
    server.page(QStringLiteral("/nextpage/password"),
                shaped("<input type=password name=pw id=p>") +
                    "<script>seenUser = sessionStorage.getItem('u1') || '';"
                    " document.title = 'u=' + seenUser + ';p=';</script>");
    server.page(QStringLiteral("/inner"),
                shaped("<form><input type=text name=login id=u><input type=password name=pw "
                       "id=p></form>"));
}

} // namespace vqx::test
