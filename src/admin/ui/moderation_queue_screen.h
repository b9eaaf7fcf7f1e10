#pragma once
// "모더레이션 큐": the open items of one kind at a time (sticker packs waiting for
// review, reports on stickers, messages, rooms and matches), each decided from its
// card. Report contents never show: only the reason, the target and whether
// evidence is attached.
#include "admin/mod_queue.h"
#include "admin/ui/mod_queue_list.h"
#include "foundation/app_container.h"

#include <QPointer>
#include <QWidget>
#include <QCoroTask>
#include <exception>
#include <memory>
#include <optional>

class QLabel;
class QListView;
class QScrollArea;
class QStackedWidget;
class QTimer;

namespace velto {

class AdminApiService;
class AdminBlockedView;
class AdminErrorView;
class ModKindFilter;
class NavigatorModel;
class VeltoPullToRefresh;

class ModerationQueueScreen : public QWidget {
    Q_OBJECT
public:
    enum class View { Loading, Blocked, Failed, Empty, List };

    ModerationQueueScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent = nullptr);

    View view() const { return m_view; }
    ModQueueKind selectedKind() const { return m_kind; }
    ModQueueModel *model() const { return m_model; }
    QListView *list() const { return m_list; }
    ModQueueCardDelegate *delegate() const { return m_delegate; }
    ModKindFilter *kindFilter() const { return m_filter; }
    AdminBlockedView *blockedView() const { return m_blocked; }
    AdminErrorView *errorView() const { return m_error; }
    QLabel *emptyText() const { return m_emptyText; }

    // Shows the kind's queue (nothing when it is shown already).
    void select(ModQueueKind kind);
    // Reads the selected kind's queue again; completes when it is in.
    QCoro::Task<> load();
    // What a press of the row's button `button` does: its dialog, if any, then the call.
    void trigger(int row, int button);

signals:
    // A load came in (rows, empty, blocked or failed).
    void loaded();
    // A decision came back; `ok` false when it failed.
    void decided(bool ok);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    using Call = std::function<QCoro::Task<>(const AdminApiService &)>;
    static QCoro::Task<> runLoad(QPointer<ModerationQueueScreen> self, std::shared_ptr<AdminApiService> api,
                                 ModQueueKind kind, quint64 generation);
    static QCoro::Task<> runDecision(QPointer<ModerationQueueScreen> self, std::shared_ptr<AdminApiService> api,
                                     ModQueueKind kind, QString id, Call call);
    void run(const ModQueueRow &row, Call call);
    void showView(View view);
    void goBack();

    QPointer<NavigatorModel> m_nav;
    std::shared_ptr<AdminApiService> m_api;
    ModQueueKind m_kind = ModQueueKind::stickerPack;
    View m_view = View::Loading;
    quint64 m_generation = 0;
    ModKindFilter *m_filter;
    QStackedWidget *m_stack;
    QWidget *m_skeleton;
    AdminBlockedView *m_blocked = nullptr;
    AdminErrorView *m_error;
    QScrollArea *m_empty;
    QLabel *m_emptyText;
    QListView *m_list;
    ModQueueModel *m_model;
    ModQueueCardDelegate *m_delegate;
    VeltoPullToRefresh *m_pull;
    VeltoPullToRefresh *m_emptyPull;
    QTimer *m_spin;
};

} // namespace velto
