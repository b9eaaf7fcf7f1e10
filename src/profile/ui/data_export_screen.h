#pragma once
// "/data-export": fetches the account data the service keeps, shows a summary and
// the whole JSON, and copies it. Reading, printing and cutting the text into lines
// happen on worker threads, and only the lines in view are drawn, so a large export
// never stalls the window.
#include "foundation/app_container.h"
#include "profile/account_data_api.h"
#include "profile/ui/text_lines_view.h"

#include <QPointer>
#include <QWidget>
#include <QCoroTask>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace velto {

class NavigatorModel;
class VeltoEmptyStateCard;

class DataExportScreen : public QWidget {
    Q_OBJECT
public:
    static inline const QString kExportTag = QStringLiteral("account.data_export");

    DataExportScreen(AppContainer &container, NavigatorModel &navigator, QWidget *parent = nullptr);

    QPushButton *exportButton() const { return m_button; }
    VeltoEmptyStateCard *errorCard() const { return m_errorCard; }
    bool hasResult() const { return bool(m_result); }
    // The summary's values, top to bottom ("2대").
    QStringList summaryValues() const;
    TextLinesView *jsonView() const { return m_json; }
    QPushButton *copyButton() const { return m_copy; }
    bool isExporting() const { return m_exporting; }

    void exportData();
    void copy();

signals:
    // After a result has been painted into the screen.
    void resultShown();

private:
    static QCoro::Task<> runExport(QPointer<DataExportScreen> self, QString token);
    std::optional<QString> token() const;
    void render();

    AppContainer &m_c;
    NavigatorModel &m_nav;
    bool m_exporting = false;
    std::optional<QString> m_error;
    std::shared_ptr<const DataExport> m_result;
    // The result's text cut into lines on a worker, until the view takes it.
    std::optional<TextLines> m_lines;
    QVBoxLayout *m_column;
    QWidget *m_actions;
    QPushButton *m_button;
    VeltoEmptyStateCard *m_errorCard = nullptr;
    QWidget *m_resultView = nullptr;
    QList<QLabel *> m_summary;
    TextLinesView *m_json = nullptr;
    QPushButton *m_copy = nullptr;
};

} // namespace velto
