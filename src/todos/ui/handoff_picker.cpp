/*
 * Builds the hand-off picker: a list model that mixes section headers with contacts, a delegate
 * that paints both kinds of row, a sheet that holds the choice and the memo, a wrapper that
 * switches between loading, error and sheet pages as the contact list notifier changes, and the
 * coroutine that shows it all in a bottom sheet. Contacts flow from the notifier through
 * present(), which drops blocked entries and appends external recipients, into a new
 * HandoffPickerSheet whose model rebuilds its rows. A tap calls select(), which updates the
 * model's mark and refresh(). confirm() emits picked, after a clock delay for external contacts;
 * the wrapper forwards it and showHandoffPicker returns it as the bottom sheet's result.
 */
#include "todos/ui/handoff_picker.h"

#include "foundation/clock.h"
#include "foundation/errors.h"
#include "foundation/foundation_providers.h"
#include "messaging/contacts_api_service.h"
#include "messaging/list_notifiers.h"
#include "messaging/messaging_providers.h"
#include "messaging/ui/people_text.h"
#include "todos/todo_texts.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/widgets/velto_avatar.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/velto_busy_button.h"
#include "work/ui/work_palette.h"
#include "work/ui/wp_buttons.h"
#include "work/ui/wp_label.h"
#include "work/ui/wp_skeleton_list.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velto {

namespace tx = todo_text;

namespace {

// These heights feed both the delegate's sizeHint and the constructor's sum for the list's fixed
// height, so they must change together or the list will no longer match its rows.
constexpr int kPickerTileHeight = 56;
constexpr int kPickerHeaderHeight = 28;

// The to-do's title on one line, cut with an ellipsis at whatever width it gets.
class HandoffTitleLine : public QLabel {
public:
    HandoffTitleLine(const QString &title, QWidget *parent) : QLabel(title, parent)
    {
        setTextFormat(Qt::PlainText);
        styleLabel(this, VeltoTextStyles::bodySm(), wp::secondaryText());
        setAccessibleName(title);
        setMinimumWidth(40);
        // Ignored lets the layout shrink the label below its text width; paintEvent then cuts the
        // text to whatever width is left, never narrower than 40 px.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

protected:
    // Paints the text itself instead of using QLabel's painting, so the title is elided to the
    // current contents width on every paint, e.g. a long title in a 200 px rect ends with an
    // ellipsis instead of being clipped.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(wp::secondaryText());
        p.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter,
                   fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width()));
    }
};

QLabel *pickerTitleLine(const QString &title, QWidget *parent) { return new HandoffTitleLine(title, parent); }

// The picker stays on the work palette's dark surface whatever the application theme.
void pickerSurface(QWidget *w)
{
    // The object name scopes the style rule to this widget alone, not its children, and
    // WA_StyledBackground is what makes a plain QWidget paint a style sheet background.
    w->setObjectName(QStringLiteral("handoffPicker"));
    w->setAttribute(Qt::WA_StyledBackground);
    w->setStyleSheet(QStringLiteral("#handoffPicker{background:%1;}").arg(wp::lowSurface().name()));
}

} // namespace

HandoffContact HandoffContact::fromEntry(const ContactEntry &entry)
{
    HandoffContact c;
    c.accountId = entry.accountId;
    // With a non-empty user name, the name is shown and the first 8 characters of the account id
    // become the label; otherwise the short id is the name and the label stays empty.
    if (entry.username && !entry.username->isEmpty()) {
        c.displayName = *entry.username;
        c.label = entry.accountId.left(8);
    } else {
        c.displayName = peopleShortId(entry.accountId);
    }
    return c;
}

HandoffContact HandoffContact::external(const Json &json)
{
    // A non-object value throws FormatError here, before any key is read; account_id and
    // display_name are required, and label defaults to empty.
    if (!json.is_object())
        throw FormatError(QStringLiteral("external recipient: expected a JSON object"));
    const JsonReader r(json, "external recipient");
    HandoffContact c;
    c.accountId = r.reqString("account_id");
    c.displayName = r.reqString("display_name");
    c.label = r.stringOr("label", QString());
    c.isExternal = true;
    return c;
}

void HandoffContactModel::setContacts(const QList<HandoffContact> &contacts)
{
    // A header goes in once, just before the first contact of its kind, so the input must list
    // in-house contacts before external ones. For [team A, external X, team B] the rows would be
    // [team header, A, external header, X, B], putting B under the external header. The reset also
    // clears the selection.
    beginResetModel();
    m_contacts = contacts;
    m_rows.clear();
    m_selected = -1;
    bool team = false;
    bool outside = false;
    for (int i = 0; i < contacts.size(); ++i) {
        if (!contacts[i].isExternal && !team) {
            m_rows.append({tx::kPickerTeam, -1});
            team = true;
        }
        if (contacts[i].isExternal && !outside) {
            m_rows.append({tx::kPickerExternal, -1});
            outside = true;
        }
        m_rows.append({QString(), i});
    }
    endResetModel();
}

void HandoffContactModel::setSelected(const QString &accountId, bool isExternal)
{
    // The old row is looked up before m_selected changes, and both rows get dataChanged so the old
    // mark clears and the new one shows. An unknown id gives row -1 and clears the selection.
    const int row = rowOf(accountId, isExternal);
    const int before =
        m_selected >= 0 ? rowOf(m_contacts[m_selected].accountId, m_contacts[m_selected].isExternal) : -1;
    m_selected = row >= 0 ? m_rows[row].contact : -1;
    for (int r : {before, row})
        if (r >= 0)
            emit dataChanged(index(r), index(r), {SelectedRole, Qt::AccessibleTextRole});
}

int HandoffContactModel::contactIndex(int row) const
{
    // Out-of-range rows also give -1, so callers treat them like headers.
    return row >= 0 && row < m_rows.size() ? m_rows[row].contact : -1;
}

int HandoffContactModel::rowOf(const QString &accountId, bool isExternal) const
{
    // A linear scan that matches the id and the external flag together, so the same account id in
    // each group counts as two different rows.
    for (int r = 0; r < m_rows.size(); ++r) {
        const int i = m_rows[r].contact;
        if (i >= 0 && m_contacts[i].accountId == accountId && m_contacts[i].isExternal == isExternal)
            return r;
    }
    return -1;
}

// A flat list: a valid parent has no children.
int HandoffContactModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant HandoffContactModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows[index.row()];
    // Header rows answer only the header, display and accessible roles. HeaderRole is therefore
    // empty for contact rows, and the delegate relies on that to tell the two kinds apart.
    if (row.contact < 0) {
        if (role == HeaderRole || role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return row.header;
        return {};
    }
    const HandoffContact &c = m_contacts[row.contact];
    switch (role) {
    case ContactRole:
        return QVariant::fromValue(c);
    case SelectedRole:
        return row.contact == m_selected;
    case Qt::DisplayRole:
        return c.displayName;
    // Joins the parts with commas, e.g. name, label and the external chip text; an empty label is
    // left out.
    case Qt::AccessibleTextRole: {
        QString text = c.displayName;
        if (!c.label.isEmpty())
            text += QStringLiteral(", ") + c.label;
        if (c.isExternal)
            text += QStringLiteral(", ") + tx::kPickerExternalChip;
        return text;
    }
    default:
        return {};
    }
}

Qt::ItemFlags HandoffContactModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Headers are enabled but not selectable. A click on one still emits clicked, and select()
    // ignores the -1 it maps to.
    if (contactIndex(index.row()) < 0)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void HandoffContactDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QString header = index.data(HandoffContactModel::HeaderRole).toString();
    // Header branch: the external header also gets an amber pill placed 8 px after the measured
    // width of the header text.
    if (!header.isEmpty()) {
        p->setFont(VeltoTextStyles::labelSm().font());
        p->setPen(wp::secondaryText());
        const QRectF r = QRectF(option.rect).adjusted(4, 0, 0, 0);
        p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, header);
        if (header == tx::kPickerExternal) {
            const double w = QFontMetricsF(p->font()).horizontalAdvance(header);
            // A 36×18 rectangle centred on the text line; a corner radius of 9, half its height,
            // makes round ends.
            const QRectF chip(r.left() + w + 8, r.center().y() - 9, 36, 18);
            p->setPen(Qt::NoPen);
            p->setBrush(wp::faded(wp::amber(), 0.2));
            p->drawRoundedRect(chip, 9, 9);
            p->setPen(wp::amber());
            p->drawText(chip, Qt::AlignCenter, tx::kPickerExternalChip);
        }
        p->restore();
        return;
    }
    const auto c = index.data(HandoffContactModel::ContactRole).value<HandoffContact>();
    const bool selected = index.data(HandoffContactModel::SelectedRole).toBool();
    // The 2 px inset at top and bottom leaves a 4 px gap between 56 px tiles. Each stroke is then
    // inset by half its pen width (0.75 for 1.5) so the border stays inside the tile.
    const QRectF tile = QRectF(option.rect).adjusted(0, 2, 0, -2);
    if (selected) {
        p->setPen(QPen(wp::teal(), 1.5));
        p->setBrush(wp::faded(wp::teal(), 0.15));
        p->drawRoundedRect(tile.adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
    } else if (option.state & QStyle::State_HasFocus) {
        p->setPen(QPen(wp::muted(), 1));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
    const QRectF avatar(tile.left() + 10, tile.center().y() - 16, 32, 32);
    VeltoAvatar::paint(*p, avatar, c.accountId, c.displayName);
    const double left = avatar.right() + 10;
    // Keeps 36 px on the right for the check mark, which is drawn in a 28 px box starting at
    // `right`.
    const double right = tile.right() - 36;
    p->setFont(VeltoTextStyles::labelLg().font());
    p->setPen(wp::primaryText());
    const QFontMetricsF nameMetrics(p->font());
    // Without a label the name is centred vertically; with one, the name sits 8 px from the top
    // and the label goes just below it.
    if (c.label.isEmpty()) {
        p->drawText(QRectF(left, tile.top(), right - left, tile.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    nameMetrics.elidedText(c.displayName, Qt::ElideRight, right - left));
    } else {
        p->drawText(QRectF(left, tile.top() + 8, right - left, nameMetrics.height()), Qt::AlignLeft,
                    nameMetrics.elidedText(c.displayName, Qt::ElideRight, right - left));
        p->setFont(VeltoTextStyles::bodyXs().font());
        p->setPen(wp::secondaryText());
        p->drawText(QRectF(left, tile.top() + 10 + nameMetrics.height(), right - left, 16), Qt::AlignLeft, c.label);
    }
    if (selected) {
        p->setPen(wp::teal());
        p->setFont(VeltoTextStyles::labelLg().font());
        p->drawText(QRectF(right, tile.top(), 28, tile.height()), Qt::AlignCenter, QStringLiteral("✓"));
    }
    p->restore();
}

QSize HandoffContactDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The height depends only on whether the row is a header; the width follows the view.
    const bool header = !index.data(HandoffContactModel::HeaderRole).toString().isEmpty();
    return {option.rect.width(), header ? kPickerHeaderHeight : kPickerTileHeight};
}

HandoffPickerSheet::HandoffPickerSheet(QString title, QList<HandoffContact> contacts, std::shared_ptr<Clock> clock,
                                       QWidget *parent)
    : QWidget(parent), m_title(std::move(title)), m_contacts(std::move(contacts)), m_clock(std::move(clock))
{
    setAccessibleName(tx::kPickerHeading);
    pickerSurface(this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 16);
    column->setSpacing(10);
    column->addWidget(wpLabel(tx::kPickerHeading, this, VeltoTextStyles::titleSm(), wp::primaryText()));
    column->addWidget(pickerTitleLine(m_title, this));

    m_empty = wpLabel(tx::kPickerEmpty, this, VeltoTextStyles::bodySm(), wp::secondaryText(), Qt::AlignCenter);
    // The empty label and the list switch on the same test, so exactly one of them shows.
    m_empty->setVisible(m_contacts.isEmpty());
    column->addWidget(m_empty);

    m_model = new HandoffContactModel(this);
    m_model->setContacts(m_contacts);
    m_list = new QListView(this);
    m_list->setAccessibleName(tx::kPickerContacts);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new HandoffContactDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setStyleSheet(QStringLiteral("QListView{background:transparent;}"));
    // Sums the real row heights plus 4 and caps the result at 320 so long lists scroll. One header
    // and three contacts give 28 + 3×56 + 4 = 200.
    int height = 0;
    for (int r = 0; r < m_model->rowCount(); ++r)
        height += m_model->contactIndex(r) < 0 ? kPickerHeaderHeight : kPickerTileHeight;
    m_list->setFixedHeight(std::min(height + 4, 320));
    m_list->setVisible(!m_contacts.isEmpty());
    // A tap, or the arrows followed by Enter, chooses the contact under them.
    connect(m_list, &QListView::clicked, this,
            [this](const QModelIndex &i) { select(m_model->contactIndex(i.row())); });
    connect(m_list, &QListView::activated, this,
            [this](const QModelIndex &i) { select(m_model->contactIndex(i.row())); });
    column->addWidget(m_list);

    // Hidden until refresh() sees an external contact selected; it names the recipient and lists
    // what is shared.
    m_warning = new QFrame(this);
    m_warning->setObjectName(QStringLiteral("handoffWarning"));
    m_warning->setStyleSheet(QStringLiteral("#handoffWarning{background:%1;border:1px solid %2;border-radius:10px;}")
                                 .arg(wp::faded(wp::amber(), 0.12).name(QColor::HexArgb),
                                      wp::faded(wp::amber(), 0.5).name(QColor::HexArgb)));
    {
        auto *w = new QVBoxLayout(m_warning);
        w->setContentsMargins(12, 10, 12, 10);
        w->setSpacing(4);
        m_warningName = wpLabel(QString(), m_warning, VeltoTextStyles::labelMd(), wp::amber());
        w->addWidget(m_warningName);
        for (const QString &line : {tx::kPickerWarnTitle, tx::kPickerWarnList})
            w->addWidget(wpLabel(tx::kPickerWarnMark + line, m_warning, VeltoTextStyles::bodySm(), wp::amber()));
    }
    m_warning->setVisible(false);
    column->addWidget(m_warning);

    m_memo = new QPlainTextEdit(this);
    m_memo->setPlaceholderText(tx::kPickerMemoHint);
    m_memo->setAccessibleName(tx::kPickerMemoHint);
    // Tab moves focus on instead of typing a tab. The height fits two lines plus 16 px of padding.
    m_memo->setTabChangesFocus(true);
    m_memo->setAttribute(Qt::WA_InputMethodEnabled);
    m_memo->setFixedHeight(QFontMetrics(m_memo->font()).lineSpacing() * 2 + 16);
    m_memo->setStyleSheet(QStringLiteral("QPlainTextEdit{background:%1;color:%2;border:none;border-radius:8px;}")
                              .arg(wp::surface().name(), wp::primaryText().name()));
    column->addWidget(m_memo);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    m_cancel =
        veltoButton(VeltoButtonKind::Outlined, tx::kPickerCancel, this, {44, false, wpQuietTint(wp::primaryText())});
    m_confirm = new VeltoBusyButton(tx::kPickerConfirm, "filled", this);
    m_confirm->setAccessibleName(tx::kPickerConfirm);
    m_confirm->setMinimumHeight(44);
    actions->addWidget(m_cancel, 1);
    actions->addWidget(m_confirm, 1);
    column->addLayout(actions);
    // Cancel emits cancelled at once; confirm goes through confirm(), which applies the guards and
    // the external delay.
    connect(m_cancel, &QPushButton::clicked, this, &HandoffPickerSheet::cancelled);
    connect(m_confirm, &QPushButton::clicked, this, &HandoffPickerSheet::confirm);
    // The first refresh leaves confirm disabled, since nothing is selected yet.
    refresh();
}

void HandoffPickerSheet::select(int contactIndex)
{
    // Ignores header rows (-1), out-of-range indexes, and any choice made during an external
    // confirmation delay, so the chosen contact cannot change while that delay runs.
    if (contactIndex < 0 || contactIndex >= m_contacts.size() || m_confirming)
        return;
    m_selected = m_contacts[contactIndex];
    m_model->setSelected(m_selected->accountId, m_selected->isExternal);
    refresh();
}

void HandoffPickerSheet::refresh()
{
    // refresh() derives the warning and the button state only from m_selected and m_confirming, so
    // it must be called after each change to either.
    const bool external = m_selected && m_selected->isExternal;
    if (external)
        m_warningName->setText(m_selected->displayName + tx::kPickerWarnSuffix);
    m_warning->setVisible(external);
    m_confirm->setBusy(m_confirming);
    m_confirm->setEnabled(m_selected.has_value() && !m_confirming);
}

void HandoffPickerSheet::confirm()
{
    // Stops a second click from starting another confirmation while the external delay runs.
    if (!m_selected || m_confirming)
        return;
    confirmLater(*m_selected);
}

QCoro::Task<> HandoffPickerSheet::confirmLater(HandoffContact contact)
{
    // The QPointer is checked after the await because the sheet may be destroyed during the delay.
    // The clock is copied into a local so the coroutine keeps it alive. In-house contacts never
    // suspend and emit at once.
    QPointer<HandoffPickerSheet> self(this);
    if (contact.isExternal) {
        // A moment to read the warning before the to-do leaves the company.
        m_confirming = true;
        refresh();
        const std::shared_ptr<Clock> clock = m_clock;
        co_await clock->delay(kExternalConfirmMs);
        if (!self)
            co_return;
        m_confirming = false;
        refresh();
    }
    // The memo is read after the delay, so text typed during the wait is included; a memo that is
    // blank after trimming becomes nullopt.
    const QString memo = m_memo->toPlainText().trimmed();
    emit picked(HandoffPickerResult{contact.accountId, contact.isExternal,
                                    memo.isEmpty() ? std::nullopt : std::optional<QString>(memo)});
}

// Builds three pages in a fixed order, 0 loading, 1 error and 2 sheet, which face() and present()
// address by index.
HandoffPickerSheetConnected::HandoffPickerSheetConnected(AppContainer &c, QString title,
                                                         QList<HandoffContact> externals, QWidget *parent)
    : QWidget(parent), m_c(c), m_title(std::move(title)), m_externals(std::move(externals)),
      m_contacts(contactsListProvider(c)), m_clock(clockProvider(c))
{
    setAccessibleName(tx::kPickerHeading);
    pickerSurface(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_faces = new QStackedWidget(this);
    outer->addWidget(m_faces);

    auto *loading = new QWidget(m_faces);
    {
        auto *column = new QVBoxLayout(loading);
        column->setContentsMargins(20, 8, 20, 16);
        column->addWidget(pickerTitleLine(m_title, loading));
        column->addWidget(new WpSkeletonList(3, 72, loading));
    }
    m_faces->addWidget(loading);

    auto *failure = new QWidget(m_faces);
    {
        auto *column = new QVBoxLayout(failure);
        column->setContentsMargins(20, 8, 20, 16);
        column->setSpacing(12);
        column->addWidget(pickerTitleLine(m_title, failure));
        column->addWidget(wpLabel(tx::kPickerLoadFailed, failure, VeltoTextStyles::bodyMd(), wp::lightText()));
        m_retry =
            veltoButton(VeltoButtonKind::Outlined, tx::kRetry, failure, {44, false, wpQuietTint(wp::primaryText())});
        m_close = wpButton(VeltoButtonKind::Text, tx::kClose, wp::lightText(), failure);
        column->addWidget(m_retry);
        column->addWidget(m_close);
    }
    m_faces->addWidget(failure);
    m_sheetPage = new QWidget(m_faces);
    new QVBoxLayout(m_sheetPage);
    m_sheetPage->layout()->setContentsMargins(0, 0, 0, 0);
    m_faces->addWidget(m_sheetPage);

    // Retry only reloads the notifier; its changed signal runs present() again, which picks the
    // page.
    connect(m_retry, &QPushButton::clicked, this, [this] { m_contacts.reload(); });
    connect(m_close, &QPushButton::clicked, this, &HandoffPickerSheetConnected::cancelled);
    connect(&m_contacts, &ChangeNotifier::changed, this, &HandoffPickerSheetConnected::present);
    m_contacts.value();
    present();
}

QString HandoffPickerSheetConnected::face() const
{
    // Any index other than 0 or 1 reports "sheet".
    switch (m_faces->currentIndex()) {
    case 0:
        return QStringLiteral("loading");
    case 1:
        return QStringLiteral("error");
    default:
        return QStringLiteral("sheet");
    }
}

void HandoffPickerSheetConnected::present()
{
    const AsyncValue<QList<ContactEntry>> &v = m_contacts.value();
    // An error wins over everything else, replacing even a sheet already on show with the failure
    // page.
    if (v.hasError()) {
        m_faces->setCurrentIndex(1);
        return;
    }
    if (!v.hasValue()) {
        // A reload after the sheet is up keeps the sheet (and its choice) on show.
        if (!m_sheet)
            m_faces->setCurrentIndex(0);
        return;
    }
    // Blocked entries are skipped and externals come after the in-house contacts, which is the
    // order the model's headers need.
    QList<HandoffContact> contacts;
    for (const ContactEntry &e : *v.value)
        if (!e.blocked)
            contacts.append(HandoffContact::fromEntry(e));
    contacts.append(m_externals);
    // An unchanged list keeps the current sheet, so the choice and the memo survive a reload. A
    // changed list replaces it, and the old choice and memo are lost.
    if (m_sheet && m_sheet->model()->contacts() == contacts) {
        m_faces->setCurrentIndex(2);
        return;
    }
    delete m_sheet;
    m_sheet = new HandoffPickerSheet(m_title, contacts, m_clock, m_sheetPage);
    m_sheetPage->layout()->addWidget(m_sheet);
    connect(m_sheet, &HandoffPickerSheet::picked, this, &HandoffPickerSheetConnected::picked);
    connect(m_sheet, &HandoffPickerSheet::cancelled, this, &HandoffPickerSheetConnected::cancelled);
    m_faces->setCurrentIndex(2);
    // The content height has changed, so the open bottom sheet is fitted to it again.
    if (auto *sheet = VeltoBottomSheet::current(this))
        sheet->refit();
}

QCoro::Task<std::optional<HandoffPickerResult>> showHandoffPicker(AppContainer &c, QWidget *anchor, QString title)
{
    // No external recipients are passed, so only in-house contacts appear.
    auto *content = new HandoffPickerSheetConnected(c, title, {});
    VeltoBottomSheet *sheet = VeltoBottomSheet::open(anchor, content, tx::kPickerHeading);
    sheet->setTopRadius(20);
    // Both handlers check the guard, so a picked or cancelled signal arriving after the sheet is
    // gone does nothing.
    QPointer<VeltoBottomSheet> guard(sheet);
    QObject::connect(content, &HandoffPickerSheetConnected::picked, sheet, [guard](const HandoffPickerResult &r) {
        if (guard)
            guard->finish(QVariant::fromValue(r));
    });
    QObject::connect(content, &HandoffPickerSheetConnected::cancelled, sheet, [guard] {
        if (guard)
            guard->dismiss();
    });
    const QVariant result = co_await VeltoBottomSheet::wait(sheet);
    // Dismissing yields no usable value, so the caller gets nullopt; only finish() with a result
    // gets through.
    if (!result.isValid() || !result.canConvert<HandoffPickerResult>())
        co_return std::nullopt;
    co_return result.value<HandoffPickerResult>();
}

} // namespace velto
