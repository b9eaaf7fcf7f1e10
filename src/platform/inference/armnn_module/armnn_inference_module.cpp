// The inference module: models in the TensorFlow Lite format run through Arm NN.
// The TFLite parser reads the file, shapes come from its binding infos, and the
// reference CPU backend runs it. The runtime has no thread-count option: it decides
// on its own threads. The one symbol the program looks up is the entry point below.
#include "platform/inference/inference_module.h"

#include "foundation/errors.h"

#include <QFile>
#include <QFileInfo>

#include <armnn/ArmNN.hpp>
#include <armnnTfLiteParser/ITfLiteParser.hpp>

namespace velto {

namespace {

TensorShape shapeOf(const armnn::TensorInfo &info)
{
    TensorShape shape;
    const armnn::TensorShape &s = info.GetShape();
    for (unsigned i = 0; i < s.GetNumDimensions(); ++i)
        shape.push_back(int(s[i]));
    return shape;
}

class ArmnnInterpreter final : public TensorInterpreter {
public:
    ArmnnInterpreter(armnn::IRuntimePtr runtime, armnn::NetworkId id, armnn::BindingPointInfo input,
                     std::vector<armnn::BindingPointInfo> outputs)
        : m_runtime(std::move(runtime)), m_id(id), m_input(std::move(input)), m_outputs(std::move(outputs))
    {}
    ~ArmnnInterpreter() override { m_runtime->UnloadNetwork(m_id); }

    std::vector<TensorShape> outputShapes() const override
    {
        std::vector<TensorShape> shapes;
        for (const auto &o : m_outputs)
            shapes.push_back(shapeOf(o.second));
        return shapes;
    }

    void run(const std::vector<float> &input, const std::vector<std::pair<int, std::vector<float> *>> &outputs) override
    {
        if (input.size() != m_input.second.GetNumElements())
            throw ArgumentError(QStringLiteral("input of the wrong size for the model"));
        const armnn::InputTensors in{{m_input.first, armnn::ConstTensor(m_input.second, input.data())}};
        armnn::OutputTensors out;
        for (const auto &[index, buffer] : outputs) {
            if (index < 0 || size_t(index) >= m_outputs.size() || !buffer)
                throw ArgumentError(QStringLiteral("no such model output"));
            const armnn::BindingPointInfo &o = m_outputs[size_t(index)];
            buffer->assign(o.second.GetNumElements(), 0.0F);
            out.emplace_back(o.first, armnn::Tensor(o.second, buffer->data()));
        }
        if (m_runtime->EnqueueWorkload(m_id, in, out) != armnn::Status::Success)
            throw StateError(QStringLiteral("the model did not run"));
    }

private:
    armnn::IRuntimePtr m_runtime;
    armnn::NetworkId m_id;
    armnn::BindingPointInfo m_input;
    std::vector<armnn::BindingPointInfo> m_outputs;
};

class ArmnnInterpreterLoader final : public TensorInterpreterLoader {
public:
    std::unique_ptr<TensorInterpreter> load(const QString &path) override;
};

std::unique_ptr<TensorInterpreter> ArmnnInterpreterLoader::load(const QString &path)
{
    if (!QFileInfo(path).isFile())
        throw StateError(QStringLiteral("no model file"));
    try {
        // A file the parser cannot read throws: that is a failed load like any other.
        const armnnTfLiteParser::ITfLiteParserPtr parser = armnnTfLiteParser::ITfLiteParser::Create();
        armnn::INetworkPtr network = parser->CreateNetworkFromBinaryFile(QFile::encodeName(path).constData());
        const std::vector<std::string> inputs = parser->GetSubgraphInputTensorNames(0);
        const std::vector<std::string> outputs = parser->GetSubgraphOutputTensorNames(0);
        if (inputs.size() != 1 || outputs.empty())
            throw StateError(QStringLiteral("the model does not take one input"));
        armnn::BindingPointInfo input = parser->GetNetworkInputBindingInfo(0, inputs.front());
        std::vector<armnn::BindingPointInfo> outputInfos;
        outputInfos.reserve(outputs.size());
        for (const std::string &name : outputs)
            outputInfos.push_back(parser->GetNetworkOutputBindingInfo(0, name));
        armnn::IRuntimePtr runtime = armnn::IRuntime::Create(armnn::IRuntime::CreationOptions());
        armnn::IOptimizedNetworkPtr optimised =
            armnn::Optimize(*network, {armnn::Compute::CpuRef}, runtime->GetDeviceSpec());
        if (!optimised)
            throw StateError(QStringLiteral("the model cannot run on this device"));
        armnn::NetworkId id = 0;
        if (runtime->LoadNetwork(id, std::move(optimised)) != armnn::Status::Success)
            throw StateError(QStringLiteral("the model did not load"));
        return std::make_unique<ArmnnInterpreter>(std::move(runtime), id, std::move(input), std::move(outputInfos));
    } catch (const armnn::Exception &e) {
        throw StateError(QStringLiteral("the model did not load: ") + QString::fromUtf8(e.what()));
    } catch (const std::exception &e) {
        if (dynamic_cast<const VeltoError *>(&e))
            throw;
        throw StateError(QStringLiteral("the model did not load: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace

} // namespace velto

// The name is the module's C entry point, looked up by this spelling.
// NOLINTNEXTLINE(readability-identifier-naming)
extern "C" __attribute__((visibility("default"))) velto::TensorInterpreterLoader *velto_inference_module_v1()
{
    // Never destroyed: the module stays open for the process.
    static auto *loader = new velto::ArmnnInterpreterLoader;
    return loader;
}
