#include "browser/WebPageDocument.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <memory>

namespace vqx {

namespace {

// The one script every call runs; `a` is the JSON argument object. It reads the DOM through
// the prototypes' own getters, because a form control named "forms" or "elements" shadows
// those properties on the document or the form. It only ever returns a JSON text.
const char kPageScript[] = R"JS((function (a) {
'use strict';
const own = (proto, name, obj) => Object.getOwnPropertyDescriptor(proto, name).get.call(obj);
const text = v => (v === undefined || v === null) ? '' : String(v);
const forms = () => Array.from(own(Document.prototype, 'forms', document));
const elementsOf = f => Array.from(own(HTMLFormElement.prototype, 'elements', f));
function describe(el, form, element) {
  const d = {form: form, element: element, type: '', name: '', id: '', value: ''};
  try { d.type = text(el.type); } catch (e) {}
  try { d.name = text(el.name); } catch (e) {}
  try { d.id = text(el.id); } catch (e) {}
  try { d.value = text(el.value); } catch (e) {}
  return d;
}
function focused() {
  let el = own(Document.prototype, 'activeElement', document);
  while (el && el.shadowRoot && el.shadowRoot.activeElement)
    el = el.shadowRoot.activeElement;
  if (!el || el === document.body || el === document.documentElement)
    return null;
  return el;
}
function place(el) {
  const f = el.form || null;
  if (!f) return [-1, -1];
  const fi = forms().indexOf(f);
  return fi < 0 ? [-1, -1] : [fi, elementsOf(f).indexOf(el)];
}
function originMatches(required) {
  if (typeof required !== 'string' || required === '') return false;
  let want;
  try { want = new URL(required).origin; } catch (e) { return false; }
  return want !== 'null' && location.origin === want;
}
function typeInto(el, value) {
  let proto;
  if (el instanceof HTMLInputElement) proto = HTMLInputElement.prototype;
  else if (el instanceof HTMLTextAreaElement) proto = HTMLTextAreaElement.prototype;
  else return false;
  Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, value);
  el.dispatchEvent(new Event('input', {bubbles: true}));
  el.dispatchEvent(new Event('change', {bubbles: true}));
  return true;
}
function run() {
  switch (a.op) {
  case 'readyState': return own(Document.prototype, 'readyState', document);
  case 'url': return own(Document.prototype, 'URL', document);
  case 'forms': {
    const out = [];
    forms().forEach((f, fi) => elementsOf(f).forEach((el, ei) => out.push(describe(el, fi, ei))));
    return out;
  }
  case 'active': {
    const el = focused();
    if (!el) return null;
    const [fi, ei] = place(el);
    return describe(el, fi, ei);
  }
  case 'setForm': {
    if (!originMatches(a.origin)) return false;
    const f = forms()[a.form];
    const el = f ? elementsOf(f)[a.element] : undefined;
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

// Overwrites a buffer that held a value for the page before it is freed.
void wipe(QString& s) {
    s.fill(QChar(u'\0'));
    s.clear();
}
void wipe(QByteArray& b) {
    b.fill('\0');
    b.clear();
}

std::optional<FormElement> toElement(const QJsonValue& v) {
    if (!v.isObject())
        return std::nullopt;
    const QJsonObject o = v.toObject();
    FormElement e;
    e.form = o.value(QLatin1String("form")).toInt(-1);
    e.element = o.value(QLatin1String("element")).toInt(-1);
    e.type = o.value(QLatin1String("type")).toString();
    e.name = o.value(QLatin1String("name")).toString();
    e.id = o.value(QLatin1String("id")).toString();
    e.value = o.value(QLatin1String("value")).toString();
    return e;
}

std::optional<QString> toText(const std::optional<QJsonValue>& v) {
    if (!v || !v->isString())
        return std::nullopt;
    return v->toString();
}

} // namespace

WebPageDocument::WebPageDocument(QWebEnginePage* page, int timeoutMs)
    : page_(page), timeoutMs_(timeoutMs) {}

std::optional<QJsonValue> WebPageDocument::call(const char* op, const QJsonObject& args) {
    if (!page_)
        return std::nullopt;
    QJsonObject withOp = args;
    withOp.insert(QLatin1String("op"), QLatin1String(op));
    QByteArray json = QJsonDocument(withOp).toJson(QJsonDocument::Compact);
    QString script =
        QLatin1String(kPageScript) + QLatin1Char('(') + QString::fromUtf8(json) + QLatin1Char(')');
    wipe(json);

    // The answer may come after we gave up (or never, when the page goes): the callback then
    // writes into state that outlives this frame, and finds no loop to stop.
    struct Answer {
        bool arrived = false;
        QString text;
    };
    auto answer = std::make_shared<Answer>();
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    page_->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                         [answer, waiting](const QVariant& result) {
                             answer->arrived = true;
                             answer->text = result.toString();
                             if (waiting)
                                 waiting->quit();
                         });
    wipe(script);
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The page going away while we wait ends the wait at once.
    QObject::connect(page_.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
    if (!answer->arrived) {
        bound.start(timeoutMs_);
        loop.exec();
    }
    if (!answer->arrived)
        return std::nullopt;
    const QJsonObject reply = QJsonDocument::fromJson(answer->text.toUtf8()).object();
    if (!reply.value(QLatin1String("ok")).toBool())
        return std::nullopt;
    return reply.value(QLatin1String("r"));
}

std::optional<QString> WebPageDocument::readyState() {
    return toText(call("readyState", {}));
}

std::optional<QString> WebPageDocument::url() {
    return toText(call("url", {}));
}

std::optional<std::vector<FormElement>> WebPageDocument::formElements() {
    const std::optional<QJsonValue> r = call("forms", {});
    if (!r || !r->isArray())
        return std::nullopt;
    std::vector<FormElement> out;
    const QJsonArray list = r->toArray();
    out.reserve(size_t(list.size()));
    for (const QJsonValue& v : list)
        if (std::optional<FormElement> e = toElement(v))
            out.push_back(std::move(*e));
    return out;
}

std::optional<FormElement> WebPageDocument::activeElement() {
    const std::optional<QJsonValue> r = call("active", {});
    return r ? toElement(*r) : std::nullopt;
}

bool WebPageDocument::setFormElementValue(const FormElement& which, const QString& value,
                                          const QString& requiredOrigin) {
    if (which.form < 0 || which.element < 0)
        return false;
    QJsonObject args{{QLatin1String("origin"), requiredOrigin},
                     {QLatin1String("form"), which.form},
                     {QLatin1String("element"), which.element},
                     {QLatin1String("type"), which.type},
                     {QLatin1String("name"), which.name},
                     {QLatin1String("id"), which.id},
                     {QLatin1String("value"), value}};
    const std::optional<QJsonValue> r = call("setForm", args);
    return r && r->toBool();
}

bool WebPageDocument::setActiveElementValue(const QString& value, const QString& expectedType,
                                            const QString& requiredOrigin) {
    QJsonObject args{{QLatin1String("origin"), requiredOrigin},
                     {QLatin1String("type"), expectedType},
                     {QLatin1String("value"), value}};
    const std::optional<QJsonValue> r = call("setActive", args);
    return r && r->toBool();
}

} // namespace vqx
