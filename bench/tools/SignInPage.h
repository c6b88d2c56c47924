#pragma once

// The logon page both programs of the first sign-in benchmark load: it tells its server when
// it has loaded (/loaded) and when both boxes hold a value (/filled).

#include <QByteArray>

inline const QByteArray kSignInPage = R"(<!doctype html><title>Sign in</title><body>
<form><input type=text name=login id=u><input type=password name=pw id=p></form>
<script>
addEventListener('load', () => fetch('/loaded'));
document.addEventListener('input', () => {
  if (document.getElementById('u').value && document.getElementById('p').value) fetch('/filled');
}, true);
</script></body>)";
