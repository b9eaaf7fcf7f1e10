#include "todos/ui/publish_preview_screen.h"

#include "foundation/task_helper.h"
#include "router/navigator_model.h"
#include "todos/publish_service.h"
#include "todos/todo_texts.h"
#include "todos/ui/publish_icons.h"
#include "todos/ui/publish_labels.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/velto_toast.h"
#include "work/ui/work_palette.h"
#include "work/ui/wp_buttons.h"
#include "work/ui/wp_scroll_page.h"
#include "work/ui/wp_skeleton_list.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velto {

namespace tx = todo_text;

namespace {

constexpr int kPublishCardWidth = 168;
constexpr int kPublishCardGap = 12;

// Cards of one width laid out in rows that wrap.
class PublishCardFlow : public QLayout {
public:
    explicit PublishCardFlow(QWidget *parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
    ~PublishCardFlow() override
    {
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }
    void addItem(QLayoutItem *item) override
    {
        m_items.append(item);
        invalidate();
    }
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override
    {
        return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override
    {
        int height = 0;
        for (QLayoutItem *item : m_items)
            height = std::max(height, item->sizeHint().height());
        return {kPublishCardWidth, height};
    }

private:
    int arrange(const QRect &rect, bool place) const
    {
        int x = rect.x();
        int y = rect.y();
        int rowHeight = 0;
        for (QLayoutItem *item : m_items) {
            const int h = item->sizeHint().height();
            if (x > rect.x() && x + kPublishCardWidth > rect.right() + 1) {
                x = rect.x();
                y += rowHeight + kPublishCardGap;
                rowHeight = 0;
            }
            if (place)
                item->setGeometry(QRect(x, y, kPublishCardWidth, h));
            x += kPublishCardWidth + kPublishCardGap;
            rowHeight = std::max(rowHeight, h);
        }
        return y + rowHeight - rect.y();
    }

    QList<QLayoutItem *> m_items;
};

QLabel *publishText(const QString &text, const QColor &colour, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color:%1;").arg(colour.name()));
    return label;
}

QString publishTerminalText(const QString &state)
{
    if (state == QLatin1String("posted"))
        return tx::kPublishPosted;
    if (state == QLatin1String("failed"))
        return tx::kPublishFailed;
    if (state == QLatin1String("cancelled"))
        return tx::kPublishCancelled;
    return state;
}

void clearPublishLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            delete w;
        delete item;
    }
}

} // namespace

PublishPreviewScreen::PublishPreviewScreen(AppContainer &c, NavigatorModel *nav, QString intentId, QWidget *parent)
    : QWidget(parent), m_c(c), m_nav(nav), m_service(publishServiceProvider(c)), m_intentId(std::move(intentId))
{
    setAccessibleName(tx::kPublishPreviewTitle);
    const WpStackPage page = buildWpStackPage(this, tx::kPublishPreviewTitle, m_nav, 3, 72);
    m_faces = page.faces;
    m_skeleton = page.skeleton;
    m_errorLabel = publishText(tx::kPublishError, wp::secondaryText(), VeltoTextStyles::bodySm().font(), m_faces);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_faces->addWidget(m_errorLabel);

    // The intent: a scrolling column above the custody footer.
    m_body = new QWidget(m_faces);
    auto *bodyColumn = new QVBoxLayout(m_body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    auto *scroll = new QScrollArea(m_body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *inner = new QWidget(scroll);
    inner->setAutoFillBackground(true);
    inner->setPalette(palette());
    auto *content = new QVBoxLayout(inner);
    content->setContentsMargins(20, 16, 20, 20);
    content->setSpacing(12);
    content->addWidget(
        publishText(tx::kPublishTargetsHeading, wp::primaryText(), VeltoTextStyles::titleSm().font(), inner));
    m_cards = new QWidget(inner);
    new PublishCardFlow(m_cards);
    content->addWidget(m_cards);
    content->addSpacing(8);
    content->addWidget(
        publishText(tx::kPublishCaptionLabel, wp::lightText(), VeltoTextStyles::labelSm().font(), inner));
    m_caption = new QPlainTextEdit(inner);
    m_caption->setAccessibleName(tx::kPublishCaptionLabel);
    m_caption->setPlaceholderText(tx::kPublishCaptionHint);
    m_caption->setTabChangesFocus(true);
    m_caption->setAttribute(Qt::WA_InputMethodEnabled);
    const QFontMetrics captionFm(m_caption->font());
    // At most four lines in view; longer captions scroll inside the field.
    m_caption->setFixedHeight(captionFm.lineSpacing() * 4 + 2 * int(m_caption->document()->documentMargin()) + 4);
    m_caption->setStyleSheet(QStringLiteral("QPlainTextEdit{background:%1;color:%2;border:1px solid %3;"
                                            "border-radius:8px;}")
                                 .arg(wp::lowSurface().name(), wp::primaryText().name(), wp::surface().name()));
    content->addWidget(m_caption);
    content->addSpacing(8);
    auto *actions = new QWidget(inner);
    m_actions = new QVBoxLayout(actions);
    m_actions->setContentsMargins(0, 0, 0, 0);
    m_actions->setSpacing(8);
    content->addWidget(actions);
    content->addStretch(1);
    scroll->setWidget(inner);
    bodyColumn->addWidget(scroll, 1);

    auto *footer = new QWidget(m_body);
    footer->setObjectName(QStringLiteral("publishCustody"));
    footer->setAttribute(Qt::WA_StyledBackground);
    footer->setStyleSheet(QStringLiteral("#publishCustody{background:%1;}").arg(wp::lowSurface().name()));
    auto *footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(20, 10, 20, 10);
    auto *shield = new QLabel(footer);
    shield->setPixmap(veltoGlyph(VeltoGlyph::Shield, 16, wp::gold(), shield->devicePixelRatioF()));
    footerRow->addWidget(shield, 0, Qt::AlignTop);
    auto *custody = publishText(tx::kPublishCustody, wp::secondaryText(), VeltoTextStyles::bodyXs().font(), footer);
    custody->setAccessibleName(tx::kPublishCustody);
    footerRow->addWidget(custody, 1);
    bodyColumn->addWidget(footer);
    m_faces->addWidget(m_body);

    present();
    detach(load());
}

PublishPreviewScreen::~PublishPreviewScreen() = default;

QString PublishPreviewScreen::face() const
{
    if (m_faces->currentWidget() == m_skeleton)
        return QStringLiteral("loading");
    return m_faces->currentWidget() == m_errorLabel ? QStringLiteral("error") : QStringLiteral("intent");
}

QString PublishPreviewScreen::actionText() const { return m_actionLabel ? m_actionLabel->text() : QString(); }

QStringList PublishPreviewScreen::laneTexts() const
{
    QStringList out;
    for (const QLabel *lane : m_lanes)
        out << lane->text();
    return out;
}

QCoro::Task<> PublishPreviewScreen::load()
{
    QPointer<PublishPreviewScreen> self(this);
    const std::shared_ptr<PublishService> service = m_service;
    const QString id = m_intentId;
    try {
        const QList<PublishIntentDto> intents = co_await service->listIntents();
        if (!self)
            co_return;
        for (const PublishIntentDto &intent : intents)
            if (intent.id == id) {
                self->m_intent = intent;
                break;
            }
        if (!self->m_intent)
            self->m_error = tx::kPublishNotFound;
    } catch (const std::exception &) {
        if (!self)
            co_return;
        self->m_error = tx::kPublishLoadFailed;
    }
    self->m_loading = false;
    self->buildIntent();
    self->present();
}

void PublishPreviewScreen::present()
{
    if (m_loading) {
        m_faces->setCurrentWidget(m_skeleton);
    } else if (!m_intent) {
        m_errorLabel->setText(m_error.isEmpty() ? tx::kPublishError : m_error);
        m_faces->setCurrentWidget(m_errorLabel);
    } else {
        m_faces->setCurrentWidget(m_body);
    }
}

QWidget *PublishPreviewScreen::targetCard(const PublishTargetDto &target, QWidget *parent)
{
    const QString label = publishPlatformLabel(target.platform);
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("publishTarget"));
    card->setAccessibleName(label);
    card->setStyleSheet(QStringLiteral("#publishTarget{background:%1;border-radius:12px;}").arg(wp::surface().name()));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(6);
    auto *head = new QHBoxLayout;
    auto *icon = new QLabel(card);
    icon->setPixmap(publishIcon(publishPlatformIcon(target.platform), 22, wp::lightText()).pixmap(22, 22));
    head->addWidget(icon);
    head->addWidget(publishText(label, wp::primaryText(), VeltoTextStyles::titleSm().font(), card), 1);
    column->addLayout(head);
    QLabel *lane =
        publishText(publishLaneLabel(target.lane), wp::secondaryText(), VeltoTextStyles::bodyXs().font(), card);
    m_lanes.append(lane);
    column->addWidget(lane);
    if (m_intent && m_intent->isReady()) {
        auto *upload = new WpGhostButton(tx::kPublishUpload, card);
        upload->setAccessibleName(label + QLatin1Char(' ') + tx::kPublishUpload);
        const QString platform = target.platform;
        connect(upload, &QPushButton::clicked, this, [this, platform] { handoff(platform); });
        m_uploads.append(upload);
        column->addWidget(upload);
    }
    return card;
}

void PublishPreviewScreen::buildIntent()
{
    m_uploads.clear();
    m_lanes.clear();
    clearPublishLayout(m_cards->layout());
    clearPublishLayout(m_actions);
    m_actionLabel = nullptr;
    m_primary = nullptr;
    m_secondary = nullptr;
    if (!m_intent)
        return;
    for (const PublishTargetDto &target : m_intent->targets) {
        QWidget *card = targetCard(target, m_cards);
        m_cards->layout()->addWidget(card);
        card->show();
    }
    m_cards->updateGeometry();

    QWidget *area = m_actions->parentWidget();
    const QString state = m_intent->state;
    const QString id = m_intent->id;
    if (m_routePending) {
        // Approved by this screen, the route still owed: the same button routes again.
        m_primary = new WpPrimaryButton(tx::kPublishApproveRoute, area);
        connect(m_primary, &QPushButton::clicked, this, [this] { detach(approveThenRoute()); });
    } else if (m_intent->isReady()) {
        m_actionLabel = publishText(tx::kPublishReadyText, wp::lightText(), VeltoTextStyles::bodySm().font(), area);
    } else if (state == QLatin1String("draft")) {
        m_primary = new WpPrimaryButton(tx::kPublishRequestReview, area);
        connect(m_primary, &QPushButton::clicked, this, [this, id] {
            const std::shared_ptr<PublishService> service = m_service;
            detach(run([service, id] { return service->submitForApproval(id); }));
        });
    } else if (state == QLatin1String("needs_approval")) {
        m_primary = new WpPrimaryButton(tx::kPublishApproveRoute, area);
        connect(m_primary, &QPushButton::clicked, this, [this] { detach(approveThenRoute()); });
        m_secondary = new WpGhostButton(tx::kPublishCancel, area);
        connect(m_secondary, &QPushButton::clicked, this, [this, id] {
            const std::shared_ptr<PublishService> service = m_service;
            detach(run([service, id] { return service->cancel(id); }));
        });
    } else {
        m_actionLabel =
            publishText(publishTerminalText(state), wp::lightText(), VeltoTextStyles::bodySm().font(), area);
    }
    if (m_actionLabel) {
        m_actionLabel->setAccessibleName(m_actionLabel->text());
        m_actions->addWidget(m_actionLabel);
    }
    if (m_primary) {
        m_primary->setAccessibleName(m_primary->text());
        m_actions->addWidget(m_primary);
    }
    if (m_secondary) {
        m_secondary->setAccessibleName(m_secondary->text());
        m_actions->addWidget(m_secondary);
    }
    setBusy(m_busy);
}

void PublishPreviewScreen::setBusy(bool busy)
{
    m_busy = busy;
    if (m_primary)
        m_primary->setBusy(busy);
    if (m_secondary)
        m_secondary->setEnabled(!busy);
}

QCoro::Task<> PublishPreviewScreen::run(std::function<QCoro::Task<PublishIntentDto>()> action)
{
    if (m_busy)
        co_return;
    QPointer<PublishPreviewScreen> self(this);
    setBusy(true);
    try {
        const PublishIntentDto changed = co_await action();
        if (!self)
            co_return;
        self->m_intent = changed;
        self->m_busy = false;
        self->buildIntent();
    } catch (const std::exception &) {
        if (!self)
            co_return;
        self->setBusy(false);
        VeltoToast::show(self, tx::kPublishActionFailed, std::chrono::milliseconds(4000));
    }
}

QCoro::Task<> PublishPreviewScreen::approveThenRoute()
{
    if (m_busy)
        co_return;
    QPointer<PublishPreviewScreen> self(this);
    const std::shared_ptr<PublishService> service = m_service;
    const QString id = m_intentId;
    setBusy(true);
    try {
        if (!m_routePending) {
            const PublishIntentDto approved = co_await service->approve(id);
            // From here on the approval stands: a failed route is retried alone, and
            // the screen shows what the approval made of the intent. The route the
            // user asked for still goes out when the screen has closed meanwhile.
            if (self) {
                self->m_routePending = true;
                self->m_intent = approved;
            }
        }
        const PublishIntentDto routed = co_await service->route(id);
        if (!self)
            co_return;
        self->m_routePending = false;
        self->m_intent = routed;
        self->m_busy = false;
        self->buildIntent();
    } catch (const std::exception &) {
        if (!self)
            co_return;
        self->m_busy = false;
        self->buildIntent();
        VeltoToast::show(self, tx::kPublishApproveFailed, std::chrono::milliseconds(4000));
    }
}

void PublishPreviewScreen::handoff(const QString &platform)
{
    QString message;
    try {
        message = m_service->handoff(m_caption->toPlainText(), platform)
                      ? tx::kPublishCopiedLead + publishPlatformLabel(platform) + tx::kPublishCopiedTail
                      : tx::kPublishCopiedNoPage;
    } catch (const std::exception &) {
        message = tx::kPublishHandoffFailed;
    }
    VeltoToast::show(this, message, std::chrono::milliseconds(4000));
}

void PublishPreviewScreen::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape && m_nav && m_nav->canPop()) {
        m_nav->pop();
        return;
    }
    QWidget::keyPressEvent(e);
}

} // namespace velto
