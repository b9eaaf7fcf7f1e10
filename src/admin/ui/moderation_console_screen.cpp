#include "admin/ui/moderation_console_screen.h"

#include "admin/admin_api_service.h"
#include "admin/staff_elevation.h"
#include "admin/admin_texts.h"
#include "admin/ui/admin_input_dialog.h"
#include "commerce/store_image_loader.h"
#include "commerce/stickers_api_service.h"
#include "foundation/errors.h"
#include "foundation/errors.h"
#include "foundation/task_helper.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/skeleton.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/velto_pull_refresh.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace velto {

using namespace std::chrono_literals;

namespace {

PictureRequest reviewPictureRequest() { return {QSize(80, 80), PictureRequest::Fit::Inside, 0}; }

} // namespace

ModerationConsoleScreen::ModerationConsoleScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent)
    : QWidget(parent), m_c(c), m_nav(nav), m_elevation(staffElevationProvider(c)), m_stack(new QStackedWidget(this)),
      m_failedText(nullptr), m_retry(nullptr), m_list(new QListView(m_stack)), m_model(new ReviewQueueModel(m_list)),
      m_delegate(nullptr), m_pull(nullptr), m_spin(new QTimer(this)), m_pictures(storeImageLoaderProvider(c))
{
    const QString title = admin_text::kReviewTitle;
    setAccessibleName(title);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new VeltoAppBar(title, this);
    bar->addBackButton([this] { goBack(); });
    outer->addWidget(bar);

    // The notice strip.
    auto *notice = new QWidget(this);
    notice->setObjectName(QStringLiteral("reviewNotice"));
    notice->setAttribute(Qt::WA_StyledBackground);
    auto *noticeRow = new QHBoxLayout(notice);
    noticeRow->setContentsMargins(16, 10, 16, 10);
    noticeRow->setSpacing(8);
    auto *eye = new QLabel(notice);
    noticeRow->addWidget(eye);
    const QString noticeText = admin_text::kReviewNotice;
    auto *noticeLabel =
        themedLabel(noticeText, notice, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary, Qt::AlignLeft);
    noticeLabel->setAccessibleName(noticeText);
    noticeRow->addWidget(noticeLabel, 1);
    onThemeChanged(notice, [notice, eye] {
        const VeltoColors &colors = veltoColors();
        notice->setStyleSheet(QStringLiteral("#reviewNotice{background:%1;}").arg(colors.surfaceMuted.name()));
        eye->setPixmap(veltoGlyph(VeltoGlyph::Info, 18, colors.textSecondary, eye->devicePixelRatioF()));
    });
    outer->addWidget(notice);
    outer->addWidget(m_stack, 1);

    // The order of View.
    m_stack->addWidget(new SkeletonList(4, false, QMargins(16, 16, 16, 16), m_stack));
    auto *failed = new QWidget(m_stack);
    auto *failedColumn = new QVBoxLayout(failed);
    failedColumn->addStretch();
    m_failedText = themedLabel(admin_text::kReviewLoadFailed, failed, VeltoTextStyles::bodyMd(),
                               &VeltoColors::textSecondary, Qt::AlignCenter);
    failedColumn->addWidget(m_failedText);
    m_retry = new QPushButton(QStringLiteral("다시 시도"), failed);
    setButtonVariant(m_retry, "text");
    m_retry->setAccessibleName(m_retry->text());
    connect(m_retry, &QPushButton::clicked, this, [this] { detach(reload()); });
    failedColumn->addWidget(m_retry, 0, Qt::AlignCenter);
    failedColumn->addStretch();
    m_stack->addWidget(failed);

    auto *empty = new QWidget(m_stack);
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setSpacing(8);
    emptyColumn->addStretch();
    auto *check = new QLabel(empty);
    check->setAlignment(Qt::AlignCenter);
    check->setPixmap(veltoGlyph(VeltoGlyph::Check, 44, veltoColors().success, devicePixelRatioF()));
    emptyColumn->addWidget(check);
    emptyColumn->addWidget(themedLabel(admin_text::kReviewEmptyTitle, empty, VeltoTextStyles::titleSm(),
                                       &VeltoColors::textPrimary, Qt::AlignCenter));
    emptyColumn->addWidget(themedLabel(admin_text::kReviewEmptyBody, empty, VeltoTextStyles::bodySm(),
                                       &VeltoColors::textSecondary, Qt::AlignCenter));
    emptyColumn->addStretch();
    m_stack->addWidget(empty);

    m_delegate =
        new ReviewCardDelegate([this](const QString &url, bool *failed) { return picture(url, failed); }, m_list);
    connect(m_pictures.get(), &StoreImageLoader::settled, this, [this] { m_list->viewport()->update(); });
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setAccessibleName(title);
    m_list->installEventFilter(this);
    connect(m_delegate, &ReviewCardDelegate::triggered, this,
            [this](const QModelIndex &index, int button) { trigger(index.row(), button); });
    m_stack->addWidget(m_list);
    m_pull = new VeltoPullToRefresh(
        m_list,
        [self = QPointer(this)]() -> QCoro::Task<> {
            if (self)
                co_await self->reload();
        },
        true);

    m_spin->setInterval(40);
    connect(m_spin, &QTimer::timeout, this, [this] {
        m_spinDegrees = (m_spinDegrees + 12) % 360;
        m_delegate->setSpin(m_spinDegrees);
        m_list->viewport()->update();
    });

    AsyncProvider<QList<ReviewQueueItem>> &queue = reviewQueueProvider(c);
    connect(&queue, &ChangeNotifier::changed, this, &ModerationConsoleScreen::render);
    // A queue kept from an earlier opening is read afresh.
    if (queue.value().hasValue() || queue.value().hasError())
        queue.reload();
    render();
}

ModerationConsoleScreen::~ModerationConsoleScreen()
{
    // The queue and the previews are held only while the console is open.
    disposeReviewQueueProvider(m_c);
    for (const QString &packId : std::as_const(m_watched))
        disposePackDetailProvider(m_c, packId);
}

void ModerationConsoleScreen::goBack()
{
    if (m_nav && m_nav->canPop())
        m_nav->pop();
}

void ModerationConsoleScreen::showView(View view)
{
    m_view = view;
    m_stack->setCurrentIndex(int(view));
}

void ModerationConsoleScreen::render()
{
    const AsyncValue<QList<ReviewQueueItem>> &value = reviewQueueProvider(m_c).value();
    if (value.isLoading()) {
        if (m_view != View::List)
            showView(View::Loading);
        return;
    }
    if (value.hasError()) {
        m_model->setItems({});
        showView(View::Failed);
        return;
    }
    // A decided pack's card stays busy until this reload; one still on its way
    // stays busy.
    for (const ReviewQueueItem &item : m_model->items())
        if (!m_inFlight.contains(item.packId))
            m_model->setBusy(item.packId, false);
    m_model->setItems(*value.value);
    requestPreviews();
    showView(value.value->isEmpty() ? View::Empty : View::List);
}

void ModerationConsoleScreen::requestPreviews()
{
    for (const ReviewQueueItem &item : m_model->items()) {
        AsyncProvider<PackDetail> &detail = packDetailProvider(m_c, item.packId);
        const auto apply = [self = QPointer(this), packId = item.packId, provider = &detail] {
            if (!self)
                return;
            const AsyncValue<PackDetail> &v = provider->value();
            ReviewPreview preview;
            if (v.hasError()) {
                preview.state = ReviewPreview::State::Failed;
            } else if (v.hasValue()) {
                preview.state = ReviewPreview::State::Ready;
                for (const StickerItem &s : v.value->stickers)
                    preview.stickers.append({s.glyph.value_or(QString()), s.imageUrl.value_or(QString())});
            }
            self->m_model->setPreview(packId, std::move(preview));
        };
        if (!m_watched.contains(item.packId)) {
            m_watched.insert(item.packId);
            connect(&detail, &ChangeNotifier::changed, this, apply);
        }
        apply();
    }
}

ModerationConsoleScreen::PictureState ModerationConsoleScreen::pictureState(const QString &url) const
{
    switch (m_pictures->show(url, reviewPictureRequest()).state) {
    case StoreImageLoader::State::Loading:
        return PictureState::Loading;
    case StoreImageLoader::State::Ready:
        return PictureState::Ready;
    case StoreImageLoader::State::Failed:
        return PictureState::Failed;
    }
    return PictureState::Loading;
}

QImage ModerationConsoleScreen::picture(const QString &url, bool *failed)
{
    const StoreImageLoader::Shown shown = m_pictures->show(url, reviewPictureRequest());
    *failed = shown.state == StoreImageLoader::State::Failed;
    return shown.image;
}

QCoro::Task<> ModerationConsoleScreen::reload()
{
    AsyncProvider<QList<ReviewQueueItem>> &queue = reviewQueueProvider(m_c);
    queue.invalidate();
    return queue.settled();
}

void ModerationConsoleScreen::trigger(int row, int button)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const QString packId = m_model->items().at(row).packId;
    if (m_model->isBusy(packId))
        return;
    if (button == ReviewCardDelegate::Approve) {
        decide(packId, review_decision::approved(), std::nullopt);
        return;
    }
    AdminInputDialog *d = AdminInputDialog::openText(this, {.title = admin_text::kModRejectTitle,
                                                            .hint = admin_text::kModRejectHint,
                                                            .minLength = 5,
                                                            .note = admin_text::kReviewRejectNote,
                                                            .actionText = admin_text::kReviewRejectAction,
                                                            .tone = AdminInputDialog::Tone::Danger,
                                                            .shortError = admin_text::kReviewRejectTooShort});
    connect(d, &AdminInputDialog::submitted, this, [self = QPointer(this), packId](const QString &reason) {
        if (self)
            self->decide(packId, review_decision::rejected(), reason);
    });
}

void ModerationConsoleScreen::decide(const QString &packId, const QString &decision, std::optional<QString> note)
{
    const std::shared_ptr<ModerationApiService> api = moderationApiServiceProvider(m_c);
    // An elevation goes only with a decision made as the account it was issued
    // to.
    HttpHeaders elevation;
    if (const auto header = m_elevation->headerFor(api->accountId()))
        elevation.append(*header);
    m_model->setBusy(packId, true);
    m_inFlight.insert(packId);
    m_spin->start();
    detach(runDecide(QPointer(this), api, elevation, packId, decision, std::move(note)));
}

QCoro::Task<> ModerationConsoleScreen::runDecide(QPointer<ModerationConsoleScreen> self,
                                                 std::shared_ptr<ModerationApiService> api, HttpHeaders elevation,
                                                 QString packId, QString decision, std::optional<QString> note)
{
    bool ok = true;
    try {
        co_await api->decideReview(packId, decision, note, elevation);
    } catch (const std::exception &e) {
        qDebug().noquote() << "[ModerationConsoleScreen] decision failed:" << e.what();
        ok = false;
    }
    if (!self)
        co_return;
    const bool shown = self->m_model->rowOf(packId) >= 0;
    self->m_inFlight.remove(packId);
    if (ok) {
        // The card stays busy until the reload takes the pack away.
        reviewQueueProvider(self->m_c).invalidate();
        if (shown)
            VeltoToast::show(self, decision == review_decision::approved() ? admin_text::kReviewApproved
                                                                           : admin_text::kReviewRejected);
    } else {
        self->m_model->setBusy(packId, false);
        if (shown)
            VeltoToast::show(self, admin_text::kModFailed, 4s);
    }
    if (!self->m_model->anyBusy())
        self->m_spin->stop();
    emit self->decided(ok);
}

void ModerationConsoleScreen::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        goBack();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool ModerationConsoleScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Left and Right choose between the current card's buttons; Return or Space
    // presses it.
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QModelIndex current = m_list->currentIndex();
        if (current.isValid() && (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right)) {
            m_delegate->choose(key->key() == Qt::Key_Left ? ReviewCardDelegate::Reject : ReviewCardDelegate::Approve);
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
