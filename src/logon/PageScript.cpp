/*
 * Supplies the one JavaScript function that a driven browser evaluates for every page call, and
 * the C++ helpers that build its argument object and read its reply. The caller hands the browser
 * functionText() together with an object from arguments(), which adds the operation name to
 * argument objects such as those setFormArgs() and setActiveArgs() build. The script dispatches on
 * "op", reads or writes the DOM, and always answers with a JSON text of the form {ok, r}.
 * resultOf() turns that text into the result value, or nothing on failure; toElement() turns one
 * element description into a FormElement. Writes carry the origin the page must have and what the
 * snapshot saw, and the script checks both inside the page at the moment of the write.
 */
#include "logon/PageScript.h"

#include <QJsonDocument>

namespace vqx::pagescript {

namespace {

// The one script every call runs; `a` is the JSON argument object. It reads the DOM through
// the prototypes' own getters, because a form control named "forms" or "elements" shadows
// those properties on the document or the form. It only ever returns a JSON text.
const char kPageScript[] = R"JS((function (a) {
'use strict';
const own = (proto, name, obj) => Object.getOwnPropertyDescriptor(proto, name).get.call(obj);
const text = v => (v === undefined || v === null) ? '' : String(v);
const formsOf = doc => Array.from(own(Document.prototype, 'forms', doc));
const forms = () => formsOf(document);
const elementsOf = f => Array.from(own(HTMLFormElement.prototype, 'elements', f));
// By tag, not instanceof: a box of a frame belongs to the frame's own realm.
const isBox = el => el.localName === 'input' || el.localName === 'textarea';
// The documents of the frames (any depth, document order) that are of the page's own origin;
// a frame of another origin is never read.
function sameSiteFrames(doc, out) {
  for (const f of Document.prototype.querySelectorAll.call(doc, 'iframe, frame')) {
    let inner = null;
    try { inner = f.contentDocument; } catch (e) {}
    if (!inner) continue;
    let origin = '';
    try { origin = inner.location.origin; } catch (e) {}
    if (origin !== location.origin || inner.location.protocol !== location.protocol) continue;
    out.push(inner);
    sameSiteFrames(inner, out);
  }
  return out;
}
// Boxes outside a document's forms (pages built by script have none) and inside open shadow
// roots, in document order: the group after its forms.
function looseBoxes(doc) {
  const listed = new Set(formsOf(doc));
  const out = [];
  const walk = root => {
    const all = root.nodeType === 11 ? DocumentFragment.prototype.querySelectorAll
                                     : Element.prototype.querySelectorAll;
    for (const el of all.call(root, '*')) {
      if (isBox(el) && !listed.has(el.form)) out.push(el);
      const shadow = el.shadowRoot;
      if (shadow) walk(shadow);
    }
  };
  if (doc.documentElement) walk(doc.documentElement);
  return out;
}
// The group (form index) and place of every box: the document's forms, then its loose boxes,
// then the same for each frame of the page's own origin.
function groups() {
  const all = [];
  for (const doc of [document].concat(sameSiteFrames(document, []))) {
    for (const f of formsOf(doc)) all.push(elementsOf(f));
    all.push(looseBoxes(doc));
  }
  return all;
}
// A box lies in the page itself or in one of its frames of the same origin (checked inside
// the frame, as it is now, before each write).
function ofThisSite(el) {
  const doc = el.ownerDocument;
  if (doc === document) return true;
  try { return doc.location.origin === location.origin; } catch (e) { return false; }
}
// A box the page hides (display none, visibility hidden, no size) is a decoy for a filler.
function shown(el) {
  try {
    const r = Element.prototype.getBoundingClientRect.call(el);
    if (!(r.width > 0 && r.height > 0)) return false;
    return el.ownerDocument.defaultView.getComputedStyle(el).visibility === 'visible';
  } catch (e) { return false; }
}
function describe(el, form, element) {
  const d = {form: form, element: element, type: '', name: '', id: '', value: '', visible: false};
  try { d.type = text(el.type); } catch (e) {}
  try { d.name = text(el.name); } catch (e) {}
  try { d.id = text(el.id); } catch (e) {}
  try { d.value = text(el.value); } catch (e) {}
  d.visible = shown(el);
  return d;
}
function focused() {
  let el = own(Document.prototype, 'activeElement', document);
  for (;;) {
    if (el && el.shadowRoot && el.shadowRoot.activeElement) {
      el = el.shadowRoot.activeElement;
      continue;
    }
    // Into a frame of the page's own origin that has the focus.
    if (el && (el.localName === 'iframe' || el.localName === 'frame')) {
      let inner = null;
      try { inner = el.contentDocument; } catch (e) {}
      if (inner && ofThisSite(inner.documentElement || el) && inner.activeElement &&
          inner.activeElement !== inner.body) {
        el = inner.activeElement;
        continue;
      }
    }
    break;
  }
  if (!el || el === document.body || el === document.documentElement)
    return null;
  return el;
}
function place(el) {
  const all = groups();
  for (let fi = 0; fi < all.length; fi++) {
    const ei = all[fi].indexOf(el);
    if (ei >= 0) return [fi, ei];
  }
  return [-1, -1];
}
// Counts changes of the page's DOM from the first call on, so a wait can end when the page
// draws its boxes late.
function changes() {
  const w = window;
  if (!w.__vellumarkChanges) {
    w.__vellumarkChanges = {n: 0};
    new MutationObserver(() => { w.__vellumarkChanges.n++; })
      .observe(document, {subtree: true, childList: true, attributes: true});
  }
  return w.__vellumarkChanges.n;
}
// A local file is a site of its own: it is bound to its exact path.
const pageOrigin = () => location.protocol === 'file:' ? 'file://' + location.pathname : location.origin;
function originMatches(required) {
  if (typeof required !== 'string' || required === '') return false;
  let want;
  try { want = new URL(required); } catch (e) { return false; }
  if (want.protocol === 'file:')
    return want.host === '' && location.protocol === 'file:' && location.host === '' &&
           location.pathname === want.pathname;
  return want.origin !== 'null' && location.origin === want.origin;
}
function typeInto(el, value) {
  if (!ofThisSite(el)) return false;
  let proto;
  if (el.localName === 'input') proto = HTMLInputElement.prototype;
  else if (el.localName === 'textarea') proto = HTMLTextAreaElement.prototype;
  else return false;
  Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, value);
  // As typing sends it: "input" crosses shadow roots, "change" does not.
  el.dispatchEvent(new Event('input', {bubbles: true, composed: true}));
  el.dispatchEvent(new Event('change', {bubbles: true}));
  return true;
}
function run() {
  switch (a.op) {
  case 'readyState': return own(Document.prototype, 'readyState', document);
  case 'url': return own(Document.prototype, 'URL', document);
  case 'focus': return document.hasFocus();
  case 'forms': {
    const out = [];
    groups().forEach((g, fi) => g.forEach((el, ei) => out.push(describe(el, fi, ei))));
    return out;
  }
  case 'changes': return changes();
  case 'active': {
    const el = focused();
    if (!el) return null;
    const [fi, ei] = place(el);
    const d = describe(el, fi, ei);
    // Read together with the value, so a write bound to it goes to the page the value came from.
    d.origin = pageOrigin();
    return d;
  }
  case 'setForm': {
    if (!originMatches(a.origin)) return false;
    const g = groups()[a.form];
    const el = g ? g[a.element] : undefined;
    if (!el) return false;
    const now = describe(el, a.form, a.element);
    // The page may have changed since the snapshot: write only into the same input.
    if (now.type.toLowerCase() !== a.type.toLowerCase() || now.name !== a.name || now.id !== a.id)
      return false;
    return typeInto(el, a.value);
  }
  case 'setActive': {
    if (!originMatches(a.origin)) return false;
    const el = focused();
    if (!el) return false;
    // The focus may have moved since it was read: the input must still be of the kind read.
    const type = describe(el, -1, -1).type.toLowerCase();
    if (typeof a.type !== 'string' || a.type === '' || type !== a.type.toLowerCase()) return false;
    return typeInto(el, a.value);
  }
  }
  throw new Error('unknown operation');
}
try { return JSON.stringify({ok: true, r: run()}); } catch (e) { return JSON.stringify({ok: false}); }
}))JS";

} // namespace

// The text is a function expression that takes the argument object, so the browser must call it
// with that object rather than run it as a plain script. It is a static array, so the pointer
// stays valid for the whole run.
const char* functionText() {
    return kPageScript;
}

// The args object is copied, so the caller's object is left as it was. QJsonObject::insert
// replaces an existing key, so an "op" already in args is overwritten. An operation name the
// script does not know makes it throw, and that comes back as {ok:false}, which resultOf() reads
// as nothing.
QJsonObject arguments(const char* op, const QJsonObject& args) {
    QJsonObject withOp = args;
    withOp.insert(QLatin1String("op"), QLatin1String(op));
    return withOp;
}

// The browser returns the script's JSON text, which is parsed again here. If the text does not
// parse or is not an object, object() is empty, "ok" reads as false, and the call yields nothing,
// the same as a script failure.
std::optional<QJsonValue> resultOf(const QString& answer) {
    const QJsonObject reply = QJsonDocument::fromJson(answer.toUtf8()).object();
    if (!reply.value(QLatin1String("ok")).toBool())
        return std::nullopt;
    // A call can succeed with a null result, for example "active" when no element has the focus.
    // That gives a present JSON null, not nothing; toElement() then turns it into nothing.
    return reply.value(QLatin1String("r"));
}

// Anything that is not an object, including the null from "active", gives nothing.
std::optional<FormElement> toElement(const QJsonValue& v) {
    if (!v.isObject())
        return std::nullopt;
    const QJsonObject o = v.toObject();
    FormElement e;
    // A missing key takes the same default as FormElement: -1 for form and element, and "" for the
    // strings. Entries from "forms" carry no origin, so origin stays empty for them. An element
    // the script could not place in any group comes back as -1/-1, which marks it as unknown.
    e.form = o.value(QLatin1String("form")).toInt(-1);
    e.element = o.value(QLatin1String("element")).toInt(-1);
    e.type = o.value(QLatin1String("type")).toString();
    e.name = o.value(QLatin1String("name")).toString();
    e.id = o.value(QLatin1String("id")).toString();
    e.value = o.value(QLatin1String("value")).toString();
    e.origin = o.value(QLatin1String("origin")).toString();
    // The script always sends visible; true only applies to a reply that lacks it, so such a box
    // is treated as shown.
    e.visible = o.value(QLatin1String("visible")).toBool(true);
    return e;
}

// The place (form, element) indexes the groups as the script rebuilds them at write time. The page
// may have changed since the snapshot, so the snapshot's type, name and id go along too. The
// script writes only when the element now at that place has the same lower-cased type and the
// exact same name and id; otherwise the call answers false. An empty or unparsable origin is also
// refused.
QJsonObject setFormArgs(const FormElement& which, const QString& value, const QString& origin) {
    return QJsonObject{{QLatin1String("origin"), origin},
                       {QLatin1String("form"), which.form},
                       {QLatin1String("element"), which.element},
                       {QLatin1String("type"), which.type},
                       {QLatin1String("name"), which.name},
                       {QLatin1String("id"), which.id},
                       {QLatin1String("value"), value}};
}

// The script compares expectedType with the focused box's lower-cased type, so "Password" still
// matches a password input. An empty expectedType is always refused.
QJsonObject setActiveArgs(const QString& value, const QString& expectedType,
                          const QString& origin) {
    return QJsonObject{{QLatin1String("origin"), origin},
                       {QLatin1String("type"), expectedType},
                       {QLatin1String("value"), value}};
}

} // namespace vqx::pagescript
