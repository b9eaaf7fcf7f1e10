#include "platform/inference/inference_module.h"

#include "foundation/library_load_error.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <atomic>
#include <dlfcn.h>

namespace velto {

namespace {

QMutex g_inferenceModuleMutex;
QString g_inferenceModuleFile;
std::atomic<TensorInterpreterLoader *> g_inferenceModule{nullptr};

QString inferenceModulePath()
{
    if (!g_inferenceModuleFile.isEmpty())
        return g_inferenceModuleFile;
    // Beside the program only: a module is code, and no other place (the working
    // folder, a variable of the environment) is one the installation vouches for.
    const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    return QDir(dir).absoluteFilePath(InferenceModule::defaultFile());
}

TensorInterpreterLoader *openInferenceModule(const QString &path)
{
    if (!QFileInfo(path).isFile())
        throw LibraryLoadError(QStringLiteral("The inference module %1 was not found").arg(path));
    // Never closed: the runtime's thread pool and static registries outlive any
    // one model.
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *e = dlerror();
        throw LibraryLoadError(QStringLiteral("The inference module %1 could not be loaded: %2")
                                   .arg(path, e ? QString::fromLocal8Bit(e) : QStringLiteral("dlopen failed")));
    }
    dlerror();
    using Entry = TensorInterpreterLoader *(*)();
    const auto entry = reinterpret_cast<Entry>(dlsym(handle, VELTO_INFERENCE_MODULE_ENTRY));
    TensorInterpreterLoader *loader = entry ? entry() : nullptr;
    if (!loader)
        throw LibraryLoadError(QStringLiteral("The inference module %1 does not export %2")
                                   .arg(path, QLatin1String(VELTO_INFERENCE_MODULE_ENTRY)));
    qDebug().noquote() << "[Inference] opened" << path;
    return loader;
}

} // namespace

QString InferenceModule::defaultFile() { return QStringLiteral("libvelto_inference_armnn.so"); }

TensorInterpreterLoader &InferenceModule::shared()
{
    if (TensorInterpreterLoader *m = g_inferenceModule.load())
        return *m;
    const QMutexLocker lock(&g_inferenceModuleMutex);
    if (TensorInterpreterLoader *m = g_inferenceModule.load())
        return *m;
    TensorInterpreterLoader *m = openInferenceModule(inferenceModulePath());
    g_inferenceModule = m;
    return *m;
}

TensorInterpreterLoader *InferenceModule::loaded() { return g_inferenceModule.load(); }

void InferenceModule::setFile(const QString &file)
{
    const QMutexLocker lock(&g_inferenceModuleMutex);
    g_inferenceModuleFile = file;
}

std::unique_ptr<TensorInterpreter> InferenceModuleLoader::load(const QString &path)
{
    // Without a model there is nothing to run: the runtime stays out of the process.
    if (!QFileInfo(path).isFile())
        throw StateError(QStringLiteral("no model file"));
    return InferenceModule::shared().load(path);
}

} // namespace velto
