// The entry point of the internal browser's module (vellumark-qx-browser.so), which the program
// loads the first time a page is wanted.

#include "browser/EmbeddedBrowser.h"
#include "browser/InternalBrowser.h"

#include <QGuiApplication>
#include <QOpenGLContext>

QT_BEGIN_NAMESPACE
// Qt's own setter of the application-wide shared context (exported by Qt GUI for the web engine).
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace {

// The web engine draws through a context shared application-wide, which it makes itself only
// when it is loaded before the application object exists. Loaded later, as here, the same is
// done once before its first page.
void shareContextForTheEngine() {
    if (QOpenGLContext::globalShareContext() || !qobject_cast<QGuiApplication*>(qApp))
        return;
    auto* context = new QOpenGLContext(qApp); // lives as long as the application
    context->setFormat(QSurfaceFormat::defaultFormat());
    context->create();
    qt_gl_set_global_share_context(context);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

} // namespace

extern "C" __attribute__((visibility("default"))) vqx::EmbeddedBrowser*
vqx_make_embedded_browser(int abi, vqx::BrowserOptions* options, QWidget* container) {
    if (abi != vqx::kEmbeddedBrowserAbi || !options)
        return nullptr;
    shareContextForTheEngine();
    // The caller owns the browser (through its virtual destructor).
    return std::make_unique<vqx::InternalBrowser>(std::move(*options), container).release();
}
