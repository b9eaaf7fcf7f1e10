#pragma once
// Local names the user gives conversations, shown in place of the generated label.
// Each lives in the local database under "conv_alias_" + conversation id, trimmed
// and never empty; they never reach the service.
#include "foundation/async_value.h"
#include "foundation/failure_reporter.h"
#include "foundation/key_value_store.h"

#include <QHash>
#include <QString>
#include <QCoroTask>
#include <memory>
#include <optional>

namespace velto {

// The state is the map from conversation id to alias. It starts empty and loads
// every stored alias once; an alias set or removed before that load completes is
// laid over what loads, so it is neither lost nor undone.
class AliasNotifier : public StateHolder<QHash<QString, QString>> {
public:
    static inline const QString kPrefix = QStringLiteral("conv_alias_");

    explicit AliasNotifier(std::shared_ptr<KeyValueStore> store, ReportFailure report = {});

    // Trims the text; stores it and adds it when something is left, else removes
    // the alias. A failed write reaches the caller and leaves the state as it was.
    QCoro::Task<> setAlias(QString conversationId, QString text);

    bool isLoaded() const { return m_loaded; }

private:
    QCoro::Task<> load();

    std::shared_ptr<KeyValueStore> m_store;
    ReportFailure m_report;
    bool m_loaded = false;
    QHash<QString, std::optional<QString>> m_beforeLoad; // none: removed
};

} // namespace velto
