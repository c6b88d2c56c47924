#include "ui/main/BrowserModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <dlfcn.h>

#include <map>

namespace vqx {

namespace {

// While the module loads, the web engine remarks that it was not loaded before the application
// object and the module sets the shared-context attribute late; both are what loading it on
// use means, not faults, so they are kept out of the program's output.
QtMessageHandler previousHandler = nullptr;
void quietLoadHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtWarningMsg &&
        (text.startsWith(QLatin1String("Qt WebEngine seems to be initialized from a plugin")) ||
         text.contains(QLatin1String("AA_ShareOpenGLContexts must be set before"))))
        return;
    if (previousHandler) // Qt hands back its default handler when no other was set
        previousHandler(type, context, text);
}

struct QuietLoad {
    QuietLoad() { previousHandler = qInstallMessageHandler(quietLoadHandler); }
    ~QuietLoad() { qInstallMessageHandler(previousHandler); }
    QuietLoad(const QuietLoad&) = delete;
    QuietLoad& operator=(const QuietLoad&) = delete;
};

} // namespace

std::unique_ptr<EmbeddedBrowser> loadBrowserModule(const QString& dir, BrowserOptions options,
                                                   QWidget* container, QString& error) {
    // One handle per module file; never closed, as the web engine cannot be unloaded safely.
    static std::map<QString, void*> loaded;
    const QString path = QDir(dir).filePath(QString::fromLatin1(kBrowserModuleFile));
    const QuietLoad quiet;
    void*& handle = loaded[path];
    if (!handle) {
        // Only the program's own directory is searched: the module runs with the program's
        // rights, so it must come from where the program itself came from.
        handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            error = why ? QString::fromLocal8Bit(why) : path;
            loaded.erase(path);
            return nullptr;
        }
    }
    auto entry = reinterpret_cast<EmbeddedBrowserEntry>(dlsym(handle, kEmbeddedBrowserEntry));
    if (!entry) {
        error = QStringLiteral("%1 has no entry point").arg(path);
        return nullptr;
    }
    std::unique_ptr<EmbeddedBrowser> browser(entry(kEmbeddedBrowserAbi, &options, container));
    if (!browser)
        error = QStringLiteral("%1 belongs to another version of the program").arg(path);
    return browser;
}

namespace {
EmbeddedBrowserFactory& factorySlot() {
    static EmbeddedBrowserFactory factory = [](BrowserOptions options, QWidget* container,
                                               QString& error) {
        return loadBrowserModule(QCoreApplication::applicationDirPath(), std::move(options),
                                 container, error);
    };
    return factory;
}
} // namespace

const EmbeddedBrowserFactory& embeddedBrowserFactory() {
    return factorySlot();
}

void setEmbeddedBrowserFactory(EmbeddedBrowserFactory factory) {
    factorySlot() = std::move(factory);
}

} // namespace vqx
