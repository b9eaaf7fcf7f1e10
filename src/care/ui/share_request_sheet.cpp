#include "care/ui/share_request_sheet.h"

#include "care/care_api_service.h"
#include "care/care_format.h"
#include "care/care_share_courier.h"
#include "care/care_texts.h"
#include "care/ui/care_widgets.h"
#include "core/failure_text.h"
#include "foundation/task_helper.h"
#include "messaging/list_notifiers.h"
#include "messaging/messaging_providers.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/skeleton.h"
#include "ui/widgets/velto_avatar.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_glyphs.h"
#include "ui/widgets/velto_toast.h"
#include "ui/widgets/widget_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velto {

namespace ct = care_text;

QList<ContactEntry> filterShareContacts(const QList<ContactEntry> &contacts, const QString &search)
{
    const QString needle = search.toLower();
    QList<ContactEntry> out;
    for (const ContactEntry &contact : contacts)
        if (needle.isEmpty() || contact.username.value_or(contact.accountId).toLower().contains(needle))
            out.append(contact);
    return out;
}

void ShareContactModel::setContacts(QList<ContactEntry> contacts, const QString &chosen)
{
    beginResetModel();
    m_contacts = std::move(contacts);
    m_chosen = chosen;
    endResetModel();
}

int ShareContactModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_contacts.size());
}

QVariant ShareContactModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_contacts.size())
        return {};
    const ContactEntry &contact = m_contacts.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return personLabel(contact.username, contact.accountId);
    case AccountRole:
        return contact.accountId;
    case ChosenRole:
        return !m_chosen.isEmpty() && contact.accountId == m_chosen;
    default:
        return {};
    }
}

void ShareContactDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const VeltoColors &colors = veltoColors();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF row(option.rect);
    if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus))
        p->fillRect(row, colors.surfaceMuted);
    const QString name = index.data(Qt::DisplayRole).toString();
    const QRectF avatar(row.left() + 8, row.center().y() - 18, 36, 36);
    p->setPen(Qt::NoPen);
    p->setBrush(colors.accent);
    p->drawEllipse(avatar);
    if (!name.isEmpty()) {
        p->setPen(colors.onAccent);
        p->setFont(VeltoTextStyles::labelLg().font());
        p->drawText(avatar, Qt::AlignCenter, VeltoAvatar::initialFor(name));
    }
    const bool chosen = index.data(ShareContactModel::ChosenRole).toBool();
    const QRectF text(avatar.right() + 12, row.top(), row.width() - avatar.width() - 60, row.height());
    p->setPen(colors.textPrimary);
    p->setFont(VeltoTextStyles::bodyLg().font());
    p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                p->fontMetrics().elidedText(name, Qt::ElideRight, int(text.width())));
    if (chosen) {
        const QRectF check(row.right() - 32, row.center().y() - 10, 20, 20);
        p->setPen(Qt::NoPen);
        p->setBrush(colors.accent);
        p->drawEllipse(check);
        paintVeltoGlyph(*p, check.adjusted(3, 3, -3, -3), VeltoGlyph::Check, colors.onAccent);
    }
    p->restore();
}

QSize ShareContactDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return {option.rect.width(), kHeight};
}

ShareRequestSheet::ShareRequestSheet(AppContainer &c, CareEvent event, QWidget *parent)
    : QWidget(parent), m_c(c), m_event(std::move(event)), m_stack(new QStackedWidget(this)),
      m_list(new QListView(m_stack)), m_model(new ShareContactModel(this))
{
    setAccessibleName(ct::kShareEvent);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(10);
    column->addLayout(careSheetTitle(ct::kShareEvent, this, nullptr, &m_close));
    connect(m_close, &QPushButton::clicked, this, [this] { finishEnclosingSheet(this, QVariant()); });

    auto *body = new QVBoxLayout;
    body->setContentsMargins(20, 0, 20, 0);
    body->setSpacing(10);
    auto *note =
        themedLabel(ct::kShareNote, this, VeltoTextStyles::bodySm(), &VeltoColors::textSecondary, Qt::AlignHCenter);
    note->setWordWrap(true);
    note->setContentsMargins(12, 10, 12, 10);
    body->addWidget(note);
    body->addWidget(careEventPreview(m_event, this));
    body->addWidget(careHeading(ct::kShareWhom, this));
    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(ct::kNameSearch);
    m_search->setAccessibleName(ct::kNameSearch);
    m_search->setClearButtonEnabled(true);
    onThemeChanged(m_search, [s = m_search] {
        s->setFont(VeltoTextStyles::bodyMd().font());
        const QList<QAction *> actions = s->actions();
        for (QAction *a : actions)
            if (a->objectName() == QLatin1String("careSearchIcon"))
                s->removeAction(a);
        QAction *icon = s->addAction(veltoGlyphIcon(VeltoGlyph::Search, 16, veltoColors().textTertiary),
                                     QLineEdit::LeadingPosition);
        icon->setObjectName(QStringLiteral("careSearchIcon"));
    });
    connect(m_search, &QLineEdit::textChanged, this, &ShareRequestSheet::render);
    body->addWidget(m_search);
    body->addWidget(themedLabel(ct::kRecentChats, this, VeltoTextStyles::labelSm(), &VeltoColors::textTertiary));

    m_stack->addWidget(new SkeletonList(2, true, QMargins(0, 0, 0, 0), m_stack));
    m_stack->addWidget(
        themedLabel(ct::kContactsFailed, m_stack, VeltoTextStyles::bodySm(), &VeltoColors::textTertiary));
    m_stack->addWidget(themedLabel(ct::kNoMatch, m_stack, VeltoTextStyles::bodySm(), &VeltoColors::textTertiary));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new ShareContactDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setAccessibleName(ct::kShareWhom);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    const auto pick = [this](const QModelIndex &index) {
        if (index.isValid())
            choose(m_model->contacts().at(index.row()));
    };
    connect(m_list, &QListView::clicked, this, pick);
    connect(m_list, &QListView::activated, this, pick);
    m_stack->addWidget(m_list);
    m_stack->setMaximumHeight(220);
    body->addWidget(m_stack);
    auto *contactsNote = themedLabel(ct::kShareContactsNote, this, VeltoTextStyles::bodyXs(),
                                     &VeltoColors::textTertiary, Qt::AlignHCenter);
    contactsNote->setWordWrap(true);
    body->addWidget(contactsNote);
    m_send = new VeltoBusyButton(ct::kSendShare, "filled", this);
    m_send->setFixedHeight(52);
    m_send->setEnabled(false);
    connect(m_send, &QPushButton::clicked, this, &ShareRequestSheet::send);
    body->addWidget(m_send);
    column->addLayout(body);

    ContactsListNotifier &contacts = contactsListProvider(m_c);
    connect(&contacts, &ChangeNotifier::changed, this, &ShareRequestSheet::render);
    render();
    m_search->setFocus();
}

void ShareRequestSheet::render()
{
    const AsyncValue<QList<ContactEntry>> &state = contactsListProvider(m_c).value();
    if (state.isLoading()) {
        m_view = View::Loading;
    } else if (state.hasError()) {
        m_view = View::Failed;
    } else {
        QList<ContactEntry> shown = filterShareContacts(*state.value, m_search->text());
        m_view = shown.isEmpty() ? View::NoMatch : View::List;
        m_model->setContacts(std::move(shown), m_chosenId);
    }
    m_stack->setCurrentIndex(int(m_view));
}

void ShareRequestSheet::choose(const ContactEntry &contact)
{
    m_chosenId = contact.accountId;
    m_chosenName = personLabel(contact.username, contact.accountId);
    m_send->setEnabled(!m_sending);
    render();
}

std::optional<QString> ShareRequestSheet::undeliveredShareId() const
{
    if (m_made && m_made->accountId == m_chosenId)
        return m_made->shareId;
    return std::nullopt;
}

void ShareRequestSheet::send()
{
    if (m_chosenId.isEmpty() || m_sending)
        return;
    m_sending = true;
    m_send->setBusy(true);
    detach(runSend(QPointer(this), &m_c, m_event, m_chosenId, m_chosenName, undeliveredShareId()));
}

void ShareRequestSheet::sendingEnded()
{
    m_sending = false;
    m_send->setBusy(false);
    m_send->setEnabled(!m_chosenId.isEmpty());
}

QCoro::Task<> ShareRequestSheet::runSend(QPointer<ShareRequestSheet> self, AppContainer *c, CareEvent event,
                                         QString accountId, QString name, std::optional<QString> madeShareId)
{
    // Once the request is made its card goes, whether or not the sheet is still shown.
    const std::shared_ptr<CareApiService> api = careApiServiceProvider(*c);
    const auto courier = std::make_shared<CareShareCourier>(*c, accountId);
    std::optional<QString> shareId = madeShareId;
    bool made = madeShareId.has_value();
    try {
        co_await courier->prepare();
        if (!made) {
            shareId = co_await api->createShare(event.id, accountId);
            made = true;
        }
    } catch (...) {
        if (self) {
            // A request already made failed only its card again.
            VeltoToast::show(self.data(),
                             made ? ct::shareCardNotDelivered(name)
                                  : failureText(std::current_exception(),
                                                {.other = ct::kShareFailed, .conflict = ct::kAlreadyShared}));
            self->sendingEnded();
        }
        co_return;
    }
    bool delivered = false;
    if (shareId) {
        try {
            delivered = co_await courier->send(CareShareCard::of(event, *shareId));
        } catch (...) {
            delivered = false;
        }
    }
    if (!self)
        co_return;
    if (delivered) {
        self->m_made.reset();
        // The sheet goes; the window it stood over shows the note.
        const QPointer<QWidget> anchor = self->window();
        finishEnclosingSheet(self.data(), true);
        if (anchor)
            VeltoToast::show(anchor.data(), ct::shareSentToChat(name));
        co_return;
    }
    if (shareId) {
        self->m_made = MadeRequest{accountId, *shareId};
        VeltoToast::show(self.data(), ct::shareCardNotDelivered(name));
    } else {
        // Made, but the answer did not say which request: there is no card to send.
        VeltoToast::show(self.data(), ct::shareCardUnnamed(name));
    }
    self->sendingEnded();
}

QCoro::Task<> ShareRequestSheet::ask(QWidget *anchor, AppContainer &c, CareEvent event)
{
    auto *content = new ShareRequestSheet(c, std::move(event));
    VeltoBottomSheet *sheet = VeltoBottomSheet::open(anchor, content, content->accessibleName());
    co_await VeltoBottomSheet::wait(sheet);
}

} // namespace velto
