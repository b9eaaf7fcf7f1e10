#pragma once
// A work document from chosen to-dos: the format, the title and the to-dos are
// picked here, the text comes from the member's own AI key, and the result lives in
// the sheet until it closes (it can be copied, never saved).
#include "foundation/app_container.h"
#include "todos/work_mcp_service.h"
#include "todos/work_todo.h"

#include <QAbstractListModel>
#include <QDate>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <QCoroTask>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QTextEdit;

namespace velto {

class NavigatorModel;
class WpPrimaryButton;

// The to-dos of the sheet, one row each with its tick.
class DocTodoRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, DoneRole };

    explicit DocTodoRowsModel(QList<WorkTodo> todos, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const QList<WorkTodo> &todos() const { return m_todos; }
    const QSet<QString> &selection() const { return m_selection; }
    void toggle(int row);

signals:
    void selectionChanged();

private:
    QList<WorkTodo> m_todos;
    QSet<QString> m_selection;
};

class DocGenerationSheet : public QWidget {
    Q_OBJECT
public:
    // The format values the service takes, in the order offered.
    static const QStringList &formats();
    static QString formatLabel(const QString &format);
    // "2026년 3월 2주차 업무 보고": the week of the month counts from the 1st in sevens.
    static QString weekTitle(QDate date);
    // What the sheet says for a reason the service gave.
    static QString reasonText(const QString &reason);

    DocGenerationSheet(QList<WorkTodo> todos, std::shared_ptr<WorkMcpService> ai, QDate today,
                       QWidget *parent = nullptr);

    QString format() const { return m_format; }
    void setFormat(const QString &format);
    DocTodoRowsModel *model() const { return m_model; }
    QListView *listView() const { return m_list; }
    QPushButton *chip(int i) const { return m_chips.value(i); }
    QLineEdit *titleField() const { return m_title; }
    QLabel *countLabel() const { return m_count; }
    QLabel *errorLabel() const { return m_error; }
    WpPrimaryButton *generateButton() const { return m_generate; }
    QPushButton *regenerateButton() const { return m_regenerate; }
    QPushButton *copyButton() const { return m_copy; }
    QTextEdit *resultView() const { return m_resultView; }
    bool isGenerating() const { return m_generating; }
    std::optional<QString> result() const { return m_result; }

    void generate();
    void regenerate();
    void copy();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static QCoro::Task<> runGenerate(QPointer<DocGenerationSheet> self, std::shared_ptr<WorkMcpService> ai,
                                     QString format, QList<WorkTodo> todos, QString title);
    void render();
    void fitList();
    void fitResult();

    std::shared_ptr<WorkMcpService> m_ai;
    DocTodoRowsModel *m_model;
    QString m_format = QStringLiteral("report");
    QList<QPushButton *> m_chips;
    QLineEdit *m_title;
    QLabel *m_count;
    QListView *m_list;
    QLabel *m_error;
    WpPrimaryButton *m_generate;
    QWidget *m_resultBlock;
    QPushButton *m_regenerate;
    QTextEdit *m_resultView;
    QPushButton *m_copy;
    bool m_generating = false;
    std::optional<QString> m_result;
    QString m_errorText;
};

// The panel's entry: without a stored key, a snack bar that leads to the AI key
// settings and no sheet; with one, the sheet over `anchor`'s window until it closes.
QCoro::Task<> showDocGenerationSheet(QPointer<QWidget> anchor, AppContainer &c, QPointer<NavigatorModel> nav,
                                     QList<WorkTodo> todos);

} // namespace velto
