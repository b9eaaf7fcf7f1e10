/*
 * Shows the care events as a paged list of month headers and event cards, with loading, failure
 * and empty pages. `CareEntryModel` holds one flat list of header and event entries, and
 * `CareEntryDelegate` paints each entry, telling the two kinds apart by whether `EventRole`
 * returns a value. `render` reads the events provider and the filter state, chooses the stacked
 * page, and passes the first `m_visible` entries to the model; the paginated footer raises that
 * count. A row's menu opens by a click near its right edge, by a context menu, or by Menu or
 * Shift+F10. Its actions run as detached coroutines that hold `QPointer`s and invalidate the care
 * loaders when they succeed.
 */
#include "care/ui/care_events_screen.h"

#include "care/care_texts.h"
#include "care/ui/care_widgets.h"
#include "care/ui/event_register_sheet.h"
#include "care/ui/remind_setting_sheet.h"
#include "care/ui/share_request_sheet.h"
#include "foundation/task_helper.h"
#include "router/navigator_model.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/row_menu_button.h"
#include "ui/widgets/skeleton.h"
#include "ui/widgets/velto_alert_dialog.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_empty_state_card.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/velto_paginated_footer.h"
#include "ui/widgets/velto_pull_refresh.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"

#include <QDate>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace velto {

namespace ct = care_text;

// A full reset is used because the whole list, headers included, is replaced at once.
void CareEntryModel::setEntries(QList<CareDisplayEntry> entries)
{
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

const CareEvent *CareEntryModel::eventAt(int row) const
{
    if (row < 0 || row >= m_entries.size())
        return nullptr;
    // Returns null both for header rows and for rows out of range, and callers use this one test
    // to tell events from headers.
    return std::get_if<CareEvent>(&m_entries.at(row));
}

int CareEntryModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_entries.size()); }

Qt::ItemFlags CareEntryModel::flags(const QModelIndex &index) const
{
    // Headers are read, not chosen.
    return eventAt(index.row()) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled;
}

QVariant CareEntryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const CareDisplayEntry &entry = m_entries.at(index.row());
    if (const auto *header = std::get_if<CareMonthHeader>(&entry)) {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            // The header text takes today's month as well as the header's own month, so the same
            // header can read differently depending on the current date.
            return careMonthHeaderText(header->month, QDate::currentDate().month());
        case HeaderMonthRole:
            return header->month;
        default:
            return {};
        }
    }
    const CareEvent &e = std::get<CareEvent>(entry);
    switch (role) {
    case Qt::DisplayRole:
        return e.label;
    case Qt::AccessibleTextRole:
        // Screen readers get the label, the date and the chip text joined by ", ".
        return e.label + QStringLiteral(", ") + careDateText(e.month, e.day) + QStringLiteral(", ") +
               careReminderChipText(e);
    case Qt::AccessibleDescriptionRole:
        return e.label + ct::kMoreMenuSuffix;
    // The delegate takes the whole event from this role, and an invalid value here means the row
    // is a header.
    case EventRole:
        return QVariant::fromValue(e);
    default:
        return {};
    }
}

// Shared events always use the accent colour, whatever their reminder setting. Own events use a
// gold surface for a weekly digest and the gold accent at alpha 102 of 255 (about 40%) for day-of
// reminders. Quiet cards and reminders that are off fall through to the raised surface.
QColor CareEntryDelegate::chipBackground(const CareEvent &event)
{
    const VeltoColors &c = veltoColors();
    if (event.source == CareEventSource::Shared)
        return c.accent;
    switch (event.reminderPref) {
    case ReminderPref::WeeklyDigest:
        return veltoEmotion().goldSurface;
    case ReminderPref::DayOf: {
        QColor star = veltoEmotion().goldAccent;
        star.setAlpha(102);
        return star;
    }
    case ReminderPref::QuietCard:
    case ReminderPref::Off:
        break;
    }
    return c.surfaceRaised;
}

void CareEntryDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const VeltoColors &colors = veltoColors();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QVariant value = index.data(CareEntryModel::EventRole);
    // Header rows have no event, so only their month text is drawn, in the tertiary colour.
    if (!value.isValid()) {
        p->setPen(colors.textTertiary);
        p->setFont(VeltoTextStyles::labelMd().font());
        p->drawText(QRectF(option.rect).adjusted(4, 8, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                    index.data(Qt::DisplayRole).toString());
        p->restore();
        return;
    }
    const CareEvent e = value.value<CareEvent>();
    // The bottom `kGap` pixels stay unpainted as spacing between cards, which matches the
    // `kRowHeight + kGap` height returned by `sizeHint`.
    const QRectF card = QRectF(option.rect).adjusted(0, 0, 0, -kGap);
    QPainterPath shape;
    // The half-pixel inset keeps the 1-pixel border inside the row's rectangle.
    shape.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p->fillPath(shape, option.state & QStyle::State_MouseOver ? colors.surfaceMuted : colors.surface);
    p->setPen(QPen(option.state & QStyle::State_HasFocus ? colors.borderAccent : colors.border, 1));
    p->drawPath(shape);

    const QRectF inner = card.adjusted(16, 12, -8, -12);
    // Kind icon, and the VIP star below it.
    paintCareKindIcon(*p, QRectF(inner.left(), inner.top(), 22, 22), e.kind, colors.textSecondary);
    if (e.isVip) {
        p->setPen(veltoEmotion().goldAccent);
        p->setFont(VeltoTextStyles::labelSm().font());
        p->drawText(QRectF(inner.left(), inner.top() + 26, 22, 16), Qt::AlignCenter, QStringLiteral("★"));
    }
    // The menu button's three dots.
    const QRectF menu(inner.right() - kMenuWidth + 8, card.center().y() - 12, 24, 24);
    paintVeltoGlyph(*p, menu, VeltoGlyph::MoreHorizontal, colors.textSecondary);
    // The reminder chip.
    const QString chip = careReminderChipText(e);
    p->setFont(VeltoTextStyles::labelSm().font());
    // The chip is as wide as its text plus 8 pixels on each side, so text 40 pixels wide gives a
    // 56-pixel chip, placed 8 pixels left of the dots.
    const qreal chipWidth = p->fontMetrics().horizontalAdvance(chip) + 16;
    const QRectF chipRect(menu.left() - 8 - chipWidth, card.center().y() - 11, chipWidth, 22);
    QPainterPath chipShape;
    chipShape.addRoundedRect(chipRect, 6, 6);
    p->fillPath(chipShape, chipBackground(e));
    // Only an own event with reminders off gets muted chip text; a shared event's chip is never
    // muted.
    const bool muted = e.source != CareEventSource::Shared && e.reminderPref == ReminderPref::Off;
    p->setPen(muted ? colors.textTertiary : colors.textPrimary);
    p->drawText(chipRect, Qt::AlignCenter, chip);
    // Label and date.
    const QRectF text(inner.left() + 34, inner.top(), chipRect.left() - 8 - inner.left() - 34, inner.height());
    p->setPen(colors.textPrimary);
    p->setFont(VeltoTextStyles::titleSm().font());
    p->drawText(QRectF(text.left(), text.top(), text.width(), text.height() / 2), Qt::AlignLeft | Qt::AlignVCenter,
                p->fontMetrics().elidedText(e.label, Qt::ElideRight, int(text.width())));
    p->setPen(colors.textSecondary);
    p->setFont(VeltoTextStyles::bodySm().font());
    p->drawText(QRectF(text.left(), text.center().y(), text.width(), text.height() / 2),
                Qt::AlignLeft | Qt::AlignVCenter, careDateText(e.month, e.day));
    p->restore();
}

QSize CareEntryDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Uses the same header test as `paint`, so headers get `kHeaderHeight` and events get their
    // card plus the gap.
    const bool header = !index.data(CareEntryModel::EventRole).isValid();
    return {option.rect.width(), header ? kHeaderHeight : kRowHeight + kGap};
}

CareEventsScreen::CareEventsScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent)
    : QWidget(parent), m_c(c), m_nav(nav), m_stack(new QStackedWidget(this)), m_listPage(new QWidget(this)),
      m_list(new QListView(m_listPage)), m_model(new CareEntryModel(this))
{
    setAccessibleName(ct::kEventsTitle);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new VeltoAppBar(ct::kEventsTitle, this);
    if (m_nav)
        bar->addBackButton([this] {
            if (m_nav)
                m_nav->pop();
        });
    m_add = bar->addAction(veltoGlyphIcon(VeltoGlyph::Plus, 22, veltoColors().textPrimary), ct::kAddEvent,
                           [this] { openRegister(std::nullopt); });
    outer->addWidget(bar);

    auto *chips = new QHBoxLayout;
    chips->setContentsMargins(16, 8, 16, 8);
    chips->setSpacing(8);
    const std::pair<QString, QString> filters[] = {{QStringLiteral("all"), ct::kFilterAll},
                                                   {QStringLiteral("life"), ct::kFilterLife},
                                                   {QStringLiteral("work"), ct::kFilterWork}};
    for (const auto &[value, text] : filters) {
        QAbstractButton *chip = careChip(text, this);
        // The chips share a parent and are auto-exclusive, so only one stays checked when clicked;
        // `render` also sets the checked state from the stored filter.
        chip->setAutoExclusive(true);
        connect(chip, &QAbstractButton::clicked, this, [this, v = value] { setFilter(v); });
        m_chips.append(chip);
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    outer->addLayout(chips);
    outer->addWidget(m_stack, 1);

    // The pages must be added in the order that `int(m_view)` indexes in `render`: loading
    // skeleton, failure, empty, list.
    m_stack->addWidget(new SkeletonList(4, true, QMargins(16, 16, 16, 16), m_stack));
    auto *failedPage = new QWidget(m_stack);
    auto *failedColumn = new QVBoxLayout(failedPage);
    failedColumn->setContentsMargins(16, 16, 16, 16);
    m_errorCard = new VeltoEmptyStateCard(
        veltoGlyphIcon(VeltoGlyph::WifiOff, 40, veltoColors().textTertiary), ct::kLoadFailed, QString(), ct::kRetry,
        [this] { invalidateCareEvents(m_c); }, VeltoEmptyVariant::Error, failedPage);
    failedColumn->addStretch(1);
    failedColumn->addWidget(m_errorCard);
    failedColumn->addStretch(1);
    m_stack->addWidget(failedPage);

    auto *emptyScroll = new QScrollArea(m_stack);
    emptyScroll->setWidgetResizable(true);
    emptyScroll->setFrameShape(QFrame::NoFrame);
    // Created without a parent; `setWidget` gives it to the scroll area.
    auto *emptyPage = new QWidget;
    auto *emptyColumn = new QVBoxLayout(emptyPage);
    emptyColumn->setContentsMargins(16, 24, 16, 24);
    emptyColumn->setSpacing(16);
    m_emptyCard = new VeltoEmptyStateCard(
        careStarOutlineIcon(veltoColors().textTertiary), ct::kEmptyTitle, ct::kEmptyMessage, ct::kEmptyAction,
        [this] { openRegister(std::nullopt); }, VeltoEmptyVariant::Empty, emptyPage);
    emptyColumn->addWidget(m_emptyCard);
    emptyColumn->addWidget(themedLabel(ct::kEmptyNote, emptyPage, VeltoTextStyles::bodyXs(), &VeltoColors::textTertiary,
                                       Qt::AlignHCenter));
    emptyColumn->addStretch(1);
    emptyScroll->setWidget(emptyPage);
    m_stack->addWidget(emptyScroll);

    auto *listColumn = new QVBoxLayout(m_listPage);
    listColumn->setContentsMargins(16, 0, 16, 0);
    listColumn->setSpacing(0);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new CareEntryDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setAccessibleName(ct::kEventsTitle);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // The viewport receives the mouse clicks and context menus, and the list itself receives the
    // key presses; `eventFilter` handles both.
    m_list->viewport()->installEventFilter(this);
    m_list->installEventFilter(this);
    listColumn->addWidget(m_list, 1);
    // The menu area's width, `kMenuWidth + 8`, is the same width that `eventFilter` uses for
    // clicks. A header row gets an empty name.
    m_menuButton = new RowMenuButton(
        m_list, CareEntryDelegate::kMenuWidth + 8,
        [this](const QModelIndex &index) {
            const CareEvent *event = m_model->eventAt(index.row());
            return event ? event->label + ct::kMoreMenuSuffix : QString();
        },
        [this](const QModelIndex &index) { openMenu(index.row()); });
    // Holds the paginated footer, which `renderEntries` replaces each time.
    m_footerSlot = new QVBoxLayout;
    listColumn->addLayout(m_footerSlot);
    m_stack->addWidget(m_listPage);
    new VeltoPullToRefresh(
        m_list,
        [self = QPointer(this)]() -> QCoro::Task<> {
            if (!self)
                co_return;
            AsyncProvider<QList<CareEvent>> &events = careEventsProvider(self->m_c);
            events.invalidate();
            co_await events.settled();
        },
        true);

    if (m_nav) {
        auto *escape =
            new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        connect(escape, &QShortcut::activated, this, [this] {
            if (m_nav)
                m_nav->pop();
        });
    }

    AsyncProvider<QList<CareEvent>> &events = careEventsProvider(m_c);
    m_watch = std::make_unique<ProviderWatch<AsyncProvider<QList<CareEvent>>>>(m_c, careEventsProviderKey);
    connect(&events, &ChangeNotifier::changed, this, &CareEventsScreen::render);
    connect(&careEventsFilterProvider(m_c), &ChangeNotifier::changed, this, &CareEventsScreen::render);
    onThemeChanged(this, [this] { m_list->viewport()->update(); });
    // The first render shows the current state without waiting for a change signal.
    render();
}

CareEventsScreen::~CareEventsScreen() = default;

void CareEventsScreen::setFilter(const QString &value)
{
    // Any chip press goes back to the first page.
    m_visible = kCarePageSize;
    StateHolder<QString> &filter = careEventsFilterProvider(m_c);
    if (filter.value() == value)
        careEventsProvider(m_c).reload(); // the same chip loads again too
    else
        filter.set(value);
}

void CareEventsScreen::render()
{
    const QString filter = careEventsFilterProvider(m_c).value();
    // Same values in the same order as the chips built in the constructor, so chip i matches
    // values[i].
    const QStringList values = {QStringLiteral("all"), QStringLiteral("life"), QStringLiteral("work")};
    for (int i = 0; i < m_chips.size(); ++i)
        m_chips.at(i)->setChecked(values.at(i) == filter);

    const AsyncValue<QList<CareEvent>> &state = careEventsProvider(m_c).value();
    // Loading is checked first and wins over an error or a stored value.
    if (state.isLoading()) {
        m_view = View::Loading;
    } else if (state.hasError()) {
        m_view = View::Failed;
        // Only the failure card's message changes; its retry action stays the same.
        m_errorCard->messageLabel()->setText(careFailureText(state.error, FailureOwnWords::Message, QString()));
    } else if (state.value->isEmpty()) {
        m_view = View::Empty;
    } else {
        m_view = View::List;
        // `m_visible` is kept across reloads, so a list that was expanded stays expanded until a
        // chip resets it.
        m_all = careDisplayEntries(*state.value);
        renderEntries();
    }
    m_stack->setCurrentIndex(int(m_view));
}

void CareEventsScreen::renderEntries()
{
    // `mid` stops at the end of the list, so 30 entries with `m_visible` at 40 gives all 30 rows,
    // and with 20 gives 20.
    m_model->setEntries(m_all.mid(0, m_visible));
    if (m_footer)
        m_footer->deleteLater();
    // The footer receives the total and the visible count. Its action adds one page and rebuilds
    // through `self`, so it does nothing once the screen is gone.
    m_footer = new VeltoPaginatedFooter(int(m_all.size()), m_visible, false, [self = QPointer(this)] {
        if (!self)
            return;
        self->m_visible += kCarePageSize;
        self->renderEntries();
    });
    m_footerSlot->addWidget(m_footer);
}

bool CareEventsScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto *me = static_cast<QMouseEvent *>(event);
        const QModelIndex index = m_list->indexAt(me->position().toPoint());
        if (me->button() == Qt::LeftButton && index.isValid() && m_model->eventAt(index.row())) {
            const QRect rect = m_list->visualRect(index);
            // A left-button release in the rightmost `kMenuWidth + 8` pixels of an event row opens
            // the menu, the same area the menu button covers.
            if (me->position().x() >= rect.right() - CareEntryDelegate::kMenuWidth - 8)
                openMenu(index.row());
        }
    }
    if (watched == m_list->viewport() && event->type() == QEvent::ContextMenu) {
        const QModelIndex index = m_list->indexAt(static_cast<QContextMenuEvent *>(event)->pos());
        // The event is consumed only when a menu actually opened; on a header row it goes on to
        // the base class.
        if (index.isValid() && openMenu(index.row()))
            return true;
    }
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        if (ke->key() == Qt::Key_Menu || (ke->key() == Qt::Key_F10 && (ke->modifiers() & Qt::ShiftModifier))) {
            // With no current index, the row is -1, `openMenu` returns null, and the key is passed
            // on.
            if (openMenu(m_list->currentIndex().row()))
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QMenu *CareEventsScreen::openMenu(int row)
{
    const CareEvent *found = m_model->eventAt(row);
    if (!found)
        return nullptr;
    // The event is copied because the model can be reset while the menu is open, which would leave
    // `found` pointing at nothing.
    const CareEvent event = *found;
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAccessibleName(event.label + ct::kMoreMenuSuffix);
    const auto add = [&](const QString &text, Action action) {
        QAction *a = menu->addAction(text);
        // Each action holds its own copy of the event, not a row number.
        connect(a, &QAction::triggered, this, [this, action, event] { onMenuAction(action, event); });
        return a;
    };
    add(ct::kEdit, Action::Edit);
    QAction *remind = add(ct::kRemindSetting, Action::Remind);
    if (event.labelUnopened) {
        // A reminder change stores the label again, and this one is a stand-in.
        remind->setEnabled(false);
        menu->addAction(ct::kUnopenedReason)->setEnabled(false);
    }
    add(ct::kShareEvent, Action::Share);
    menu->addSeparator();
    add(ct::kDelete, Action::Delete);
    const QRect rect = m_list->visualRect(m_model->index(row));
    // The menu opens at the bottom-left corner of the row's menu area.
    menu->popup(m_list->viewport()->mapToGlobal(QPoint(rect.right() - CareEntryDelegate::kMenuWidth, rect.bottom())));
    return menu;
}

void CareEventsScreen::openRegister(std::optional<CareEvent> event)
{
    detach(EventRegisterSheet::ask(this, m_c, std::move(event)));
}

void CareEventsScreen::onMenuAction(Action action, const CareEvent &event)
{
    switch (action) {
    case Action::Edit:
        openRegister(event);
        return;
    case Action::Remind:
        // Checks `labelUnopened` again, the same case in which the menu entry is disabled.
        if (!event.labelUnopened)
            detach(patchReminder(QPointer(this), QPointer(&m_c), event));
        return;
    case Action::Share:
        detach(ShareRequestSheet::ask(this, m_c, event));
        return;
    case Action::Delete:
        detach(confirmDelete(QPointer(this), QPointer(&m_c), event));
        return;
    }
}

// Takes `QPointer`s, so the screen or the container can disappear across each await; both are
// checked after every suspension.
QCoro::Task<> CareEventsScreen::patchReminder(QPointer<CareEventsScreen> self, QPointer<AppContainer> c,
                                              CareEvent event)
{
    const std::optional<ReminderPref> chosen = co_await RemindSettingSheet::ask(self.data(), event.reminderPref);
    // A cancelled sheet gives no choice and changes nothing.
    if (!self || !c || !chosen)
        co_return;
    try {
        // The request starts from the event as it is, and only its reminder preference changes.
        CareEventRequest request = CareEventRequest::fromEvent(event);
        request.reminderPref = *chosen;
        co_await careApiServiceProvider(*c)->updateEvent(event.id, std::move(request));
        // Even when the screen has gone: the lists elsewhere show the change.
        if (c)
            invalidateCareLoaders(*c);
    } catch (...) {
        // Failures are shown as a toast only while the screen exists; otherwise they end here
        // silently.
        if (self)
            VeltoToast::show(self.data(),
                             careFailureText(std::current_exception(), FailureOwnWords::Message, ct::kSaveFailed));
    }
}

QCoro::Task<> CareEventsScreen::confirmDelete(QPointer<CareEventsScreen> self, QPointer<AppContainer> c,
                                              CareEvent event)
{
    const bool yes =
        co_await VeltoAlertDialog::askMessage(self.data(), ct::kDeleteTitle, ct::deleteQuestion(event.label),
                                              ct::kCancel, ct::kDelete, VeltoAlertDialog::Tone::Danger);
    // Nothing is deleted unless the user confirmed and both the screen and the container still
    // exist.
    if (!yes || !self || !c)
        co_return;
    try {
        // On success every care loader is invalidated, not only this screen's list.
        co_await careApiServiceProvider(*c)->deleteEvent(event.id);
        if (c)
            invalidateCareLoaders(*c);
    } catch (...) {
        if (self)
            VeltoToast::show(self.data(),
                             careFailureText(std::current_exception(), FailureOwnWords::Message, ct::kDeleteFailed));
    }
}

} // namespace velto
