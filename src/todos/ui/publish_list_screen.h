#pragma once
// The member's publish intents, newest plans first as the service orders them, and
// the way to a new one: the platforms are picked on a sheet, the intent is made and
// its preview opens. The list loads again whenever the user comes back from a preview.
#include "foundation/app_container.h"
#include "todos/publish_intent.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <QCoroTask>
#include <memory>

class QCheckBox;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;

namespace velto {

class NavigatorModel;
class PublishService;
class VeltoEmptyState;
class VeltoPullToRefresh;

class PublishIntentsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IntentIdRole = Qt::UserRole + 1, StateLabelRole };
    using QAbstractListModel::QAbstractListModel;
    void setIntents(QList<PublishIntentDto> intents);
    const QList<PublishIntentDto> &intents() const { return m_intents; }
    int rowCount(const QModelIndex &parent = {}) const override;
    // Display: the platforms' labels; the accessible text adds the state label.
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<PublishIntentDto> m_intents;
};

// The sheet's content: three tick rows and "만들기", which finishes the sheet with the
// ticked platforms in the order they were ticked.
class PublishPlatformSheet : public QWidget {
    Q_OBJECT
public:
    explicit PublishPlatformSheet(QWidget *parent = nullptr);
    // In the offered order: YouTube, TikTok, Instagram.
    QCheckBox *row(int index) const { return m_rows.at(index); }
    QPushButton *createButton() const { return m_create; }
    const QStringList &chosen() const { return m_chosen; }

    // Opens the sheet over `anchor`'s window: the chosen platforms, or none when the
    // sheet was closed any other way.
    static QCoro::Task<QStringList> pick(QWidget *anchor);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QList<QCheckBox *> m_rows;
    QPushButton *m_create;
    QStringList m_chosen;
};

class PublishListScreen : public QWidget {
    Q_OBJECT
public:
    PublishListScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent = nullptr);
    ~PublishListScreen() override;

    // "loading", "empty" or "list".
    QString face() const;
    PublishIntentsModel *model() const { return m_model; }
    QListView *list() const { return m_list; }
    VeltoEmptyState *emptyView() const { return m_empty; }
    QPushButton *newButton() const { return m_new; }
    VeltoPullToRefresh *pullRefresh() const { return m_pull; }
    // Opens the preview of the row, as a click or Enter on it does.
    void openRow(int row);
    // What "새 발행" runs.
    void newIntent();

protected:
    // Escape goes back.
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    QCoro::Task<> refresh();
    QCoro::Task<> createIntent();
    QCoro::Task<> openIntent(QString id);
    void present();
    void placeNewButton();

    AppContainer &m_c;
    QPointer<NavigatorModel> m_nav;
    std::shared_ptr<PublishService> m_service;
    bool m_loading = true;
    bool m_previewOpen = false;
    QString m_error;
    QStackedWidget *m_faces;
    QWidget *m_skeleton;
    VeltoEmptyState *m_empty;
    QListView *m_list;
    PublishIntentsModel *m_model;
    VeltoPullToRefresh *m_pull;
    QPushButton *m_new;
};

} // namespace velto
