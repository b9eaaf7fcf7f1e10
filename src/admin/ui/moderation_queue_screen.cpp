#include "admin/ui/moderation_queue_screen.h"

#include "admin/admin_texts.h"
#include "admin/admin_api_service.h"
#include "admin/ui/admin_input_dialog.h"
#include "admin/ui/admin_views.h"
#include "admin/ui/mod_kind_filter.h"
#include "foundation/task_helper.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_disclosure_banner.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/velto_pull_refresh.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace velto {

using namespace std::chrono_literals;

ModerationQueueScreen::ModerationQueueScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent)
    : QWidget(parent), m_nav(nav), m_api(adminApiServiceProvider(c)), m_filter(new ModKindFilter(m_kind, this)),
      m_stack(new QStackedWidget(this)), m_skeleton(new AdminSkeletonList(5, m_stack)),
      m_error(new AdminErrorView([this] { detach(load()); }, admin_text::kModLoadFailed, m_stack)),
      m_empty(new QScrollArea(m_stack)), m_emptyText(nullptr), m_list(new QListView(m_stack)),
      m_model(new ModQueueModel(m_list)), m_delegate(new ModQueueCardDelegate(m_list)), m_spin(new QTimer(this))
{
    const QString title = admin_text::kModTitle;
    setAccessibleName(title);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new VeltoAppBar(title, this);
    bar->addBackButton([this] { goBack(); });
    outer->addWidget(bar);
    outer->addWidget(m_filter);
    auto *bannerBox = new QWidget(this);
    auto *bannerRow = new QVBoxLayout(bannerBox);
    bannerRow->setContentsMargins(16, 0, 16, 8);
    bannerRow->addWidget(new VeltoDisclosureBanner(admin_text::kModBanner, bannerBox));
    outer->addWidget(bannerBox);
    outer->addWidget(m_stack, 1);
    connect(m_filter, &ModKindFilter::chosen, this, &ModerationQueueScreen::select);

    // The order of View.
    m_stack->addWidget(m_skeleton);
    m_blocked = new AdminBlockedView(modQueuePermission(m_kind), m_stack);
    m_stack->addWidget(m_blocked);
    m_stack->addWidget(m_error);

    // Scrollable, so that the empty view can be pulled to refresh too.
    auto *emptyBody = new QWidget(m_empty);
    auto *emptyColumn = new QVBoxLayout(emptyBody);
    emptyColumn->setContentsMargins(24, 48, 24, 24);
    emptyColumn->setSpacing(12);
    auto *icon = new QLabel(emptyBody);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(veltoGlyph(VeltoGlyph::Archive, 44, veltoColors().textTertiary, devicePixelRatioF()));
    emptyColumn->addWidget(icon);
    m_emptyText =
        themedLabel(QString(), emptyBody, VeltoTextStyles::bodyMd(), &VeltoColors::textSecondary, Qt::AlignCenter);
    emptyColumn->addWidget(m_emptyText);
    emptyColumn->addStretch();
    m_empty->setWidget(emptyBody);
    m_empty->setWidgetResizable(true);
    m_empty->setFrameShape(QFrame::NoFrame);
    m_empty->setFocusPolicy(Qt::StrongFocus);
    m_stack->addWidget(m_empty);

    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setContentsMargins(0, 8, 0, 24);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setMouseTracking(true);
    m_list->setAccessibleName(title);
    m_list->setStyleSheet(QStringLiteral("QListView{background:transparent;}"));
    m_list->installEventFilter(this);
    connect(m_delegate, &ModQueueCardDelegate::triggered, this,
            [this](const QModelIndex &index, int button) { trigger(index.row(), button); });
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        // A newly current card starts on its first button.
        m_delegate->choose(0);
    });
    m_stack->addWidget(m_list);
    const auto refresh = [self = QPointer(this)]() -> QCoro::Task<> {
        if (self)
            co_await self->load();
    };
    m_pull = new VeltoPullToRefresh(m_list, refresh, true);
    m_emptyPull = new VeltoPullToRefresh(m_empty, refresh, true);

    // The busy cards' rings turn while any decision runs.
    m_spin->setInterval(40);
    connect(m_spin, &QTimer::timeout, this, [this] {
        static int degrees = 0;
        degrees = (degrees + 12) % 360;
        m_delegate->setSpin(degrees);
        m_list->viewport()->update();
    });
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] {
        if (m_model->anyBusy())
            m_spin->start();
        else
            m_spin->stop();
    });

    detach(load());
}

void ModerationQueueScreen::goBack()
{
    if (m_nav && m_nav->canPop())
        m_nav->pop();
}

void ModerationQueueScreen::showView(View view)
{
    m_view = view;
    m_stack->setCurrentIndex(int(view));
}

void ModerationQueueScreen::select(ModQueueKind kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    m_filter->setSelected(kind);
    // Another kind's rows never stand under this chip, not even while it loads.
    m_model->setRows({});
    showView(View::Loading);
    detach(load());
}

QCoro::Task<> ModerationQueueScreen::load() { return runLoad(QPointer(this), m_api, m_kind, ++m_generation); }

QCoro::Task<> ModerationQueueScreen::runLoad(QPointer<ModerationQueueScreen> self, std::shared_ptr<AdminApiService> api,
                                             ModQueueKind kind, quint64 generation)
{
    // The rows shown stay while a pull or the reload after a decision runs; a retry
    // after a failure shows the placeholder.
    if (self->m_view == View::Failed || self->m_view == View::Blocked)
        self->showView(View::Loading);
    std::optional<QList<ModQueueRow>> rows;
    std::exception_ptr failure;
    try {
        rows = co_await api->moderationQueue(kind);
    } catch (...) {
        failure = std::current_exception();
    }
    // A later load (another kind, a pull) wins; a closed screen changes nothing.
    if (!self || generation != self->m_generation)
        co_return;
    if (rows) {
        self->m_model->setRows(*rows);
        self->m_emptyText->setText(modQueueKindLabel(kind) + admin_text::kModEmptySuffix);
        self->m_emptyText->setAccessibleName(self->m_emptyText->text());
        self->showView(rows->isEmpty() ? View::Empty : View::List);
    } else if (isAdminForbidden(failure)) {
        auto *blocked = new AdminBlockedView(modQueuePermission(kind), self->m_stack);
        self->m_stack->insertWidget(int(View::Blocked), blocked);
        self->m_stack->removeWidget(self->m_blocked);
        self->m_blocked->deleteLater();
        self->m_blocked = blocked;
        self->m_model->setRows({});
        self->showView(View::Blocked);
    } else {
        self->m_model->setRows({});
        self->showView(View::Failed);
    }
    emit self->loaded();
}

void ModerationQueueScreen::trigger(int rowIndex, int button)
{
    if (rowIndex < 0 || rowIndex >= m_model->rowCount())
        return;
    const ModQueueRow row = m_model->rows().at(rowIndex);
    const QList<ModButton> buttons = modButtons(row.kind);
    if (button < 0 || button >= buttons.size() || m_model->isBusy(row.id))
        return;
    const QString id = row.id;
    QPointer<ModerationQueueScreen> self(this);
    switch (buttons.at(button).decision) {
    case ModDecision::approvePack:
        run(row, [id](const AdminApiService &api) {
            return api.decideStickerPack(id, QStringLiteral("approved"), std::nullopt);
        });
        break;
    case ModDecision::rejectPack: {
        AdminInputDialog *d = AdminInputDialog::openText(this, {.title = admin_text::kModRejectTitle,
                                                                .hint = admin_text::kModRejectHint,
                                                                .minLength = 5,
                                                                .note = admin_text::kModRejectNote});
        connect(d, &AdminInputDialog::submitted, this, [self, row, id](const QString &reason) {
            if (self)
                self->run(row, [id, reason](const AdminApiService &api) {
                    return api.decideStickerPack(id, QStringLiteral("rejected"), reason);
                });
        });
        break;
    }
    case ModDecision::dismiss:
    case ModDecision::uphold:
    case ModDecision::review: {
        const ModDecision decision = buttons.at(button).decision;
        const QString status = decision == ModDecision::dismiss  ? QStringLiteral("dismissed")
                               : decision == ModDecision::uphold ? QStringLiteral("upheld")
                                                                 : QStringLiteral("reviewed");
        const ModQueueKind kind = row.kind;
        run(row, [id, status, kind](const AdminApiService &api) -> QCoro::Task<> {
            if (kind == ModQueueKind::stickerReport)
                return api.resolveStickerReport(id, status);
            if (kind == ModQueueKind::messageReport)
                return api.resolveMessageReport(id, status);
            return api.resolveMatchReport(id, status, std::nullopt);
        });
        break;
    }
    case ModDecision::action:
        if (row.kind == ModQueueKind::messageReport) {
            run(row,
                [id](const AdminApiService &api) { return api.resolveMessageReport(id, QStringLiteral("actioned")); });
        } else {
            AdminInputDialog *d = AdminInputDialog::openSuspendHours(this);
            connect(d, &AdminInputDialog::submitted, this, [self, row, id](const QString &text) {
                const int hours = parseSuspendHours(text);
                if (self)
                    self->run(row, [id, hours](const AdminApiService &api) {
                        return api.resolveMatchReport(id, QStringLiteral("actioned"), hours);
                    });
            });
        }
        break;
    case ModDecision::recordRoomAction: {
        AdminInputDialog *d = AdminInputDialog::openText(
            this, {.title = admin_text::kModRoomActionTitle, .hint = admin_text::kModRoomActionHint, .minLength = 1});
        connect(d, &AdminInputDialog::submitted, this, [self, row, id](const QString &action) {
            if (self)
                self->run(row, [id, action](const AdminApiService &api) { return api.resolveRoomReport(id, action); });
        });
        break;
    }
    }
}

void ModerationQueueScreen::run(const ModQueueRow &row, Call call)
{
    if (m_model->isBusy(row.id))
        return;
    m_model->setBusy(row.id, true);
    detach(runDecision(QPointer(this), m_api, row.kind, row.id, std::move(call)));
}

QCoro::Task<> ModerationQueueScreen::runDecision(QPointer<ModerationQueueScreen> self,
                                                 std::shared_ptr<AdminApiService> api, ModQueueKind kind, QString id,
                                                 Call call)
{
    std::exception_ptr failure;
    try {
        co_await call(*api);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // "Still shown": the same kind is on screen and the row is in it.
    const bool shown = self->m_kind == kind && self->m_model->rowOf(id) >= 0;
    if (!failure) {
        if (shown) {
            VeltoToast::show(self, admin_text::kModDone, 4s);
            emit self->decided(true);
            co_await self->load();
            if (self)
                self->m_model->setBusy(id, false);
        }
        co_return;
    }
    self->m_model->setBusy(id, false);
    if (shown)
        VeltoToast::show(self, isAdminForbidden(failure) ? admin_text::kModForbidden : admin_text::kModFailed, 4s);
    emit self->decided(false);
}

void ModerationQueueScreen::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        goBack();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool ModerationQueueScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Left and Right choose among the current card's buttons; Return or Space presses it.
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QModelIndex current = m_list->currentIndex();
        if (current.isValid() && (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right)) {
            const int count = int(modButtons(m_kind).size());
            m_delegate->choose(std::clamp(m_delegate->chosen() + (key->key() == Qt::Key_Left ? -1 : 1), 0, count - 1));
            m_list->viewport()->update();
            return true;
        }
        if (current.isValid() &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space)) {
            trigger(current.row(), m_delegate->chosen());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace velto
