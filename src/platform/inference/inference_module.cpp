#include "platform/inference/inference_module.h"

#include "foundation/errors.h"
#include "platform/on_demand_module.h"

#include <QFileInfo>

namespace velto {

namespace {

constexpr const char *kInferenceModuleFile = "libvelto_inference_armnn.so";

// Never closed: the runtime's thread pool and static registries outlive any one model.
OnDemandModule<TensorInterpreterLoader> &inferenceModule()
{
    static OnDemandModule<TensorInterpreterLoader> module("inference module", VELTO_INFERENCE_MODULE_ENTRY,
                                                          kInferenceModuleFile, "Inference");
    return module;
}

} // namespace

QString InferenceModule::defaultFile() { return QLatin1String(kInferenceModuleFile); }

TensorInterpreterLoader &InferenceModule::shared() { return inferenceModule().shared(); }

TensorInterpreterLoader *InferenceModule::loaded() { return inferenceModule().loaded(); }

void InferenceModule::setFile(const QString &file) { inferenceModule().setFile(file); }

std::unique_ptr<TensorInterpreter> InferenceModuleLoader::load(const QString &path)
{
    // Without a model there is nothing to run: the runtime stays out of the process.
    if (!QFileInfo(path).isFile())
        throw StateError(QStringLiteral("no model file"));
    return InferenceModule::shared().load(path);
}

} // namespace velto
