#include "todos/ui/todo_comment_thread.h"

#include "foundation/clock.h"
#include "foundation/foundation_providers.h"
#include "todos/todo_texts.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/widgets/velto_avatar.h"
#include "ui/widgets/velto_busy_button.h"
#include "ui/widgets/velto_toast.h"
#include "work/ui/work_palette.h"
#include "work/ui/wp_label.h"
#include "work/ui/wp_skeleton_list.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velto {

namespace tx = todo_text;

namespace {

// Row padding, avatar size and close-mark size, in pixels.
constexpr int kCommentPad = 8;
constexpr int kCommentAvatar = 28;
constexpr int kCommentClose = 20;

QFont commentHeadFont() { return VeltoTextStyles::labelSm().font(); }
QFont commentBodyFont() { return VeltoTextStyles::bodySm().font(); }

} // namespace

// Buckets the whole seconds from creation to now: under 60 reads "just now"; under an hour gives
// minutes, so 150 s gives "2"; under a day gives hours, so 7300 s gives "2"; anything older gives
// month/day such as "3/7", with no year or zero padding. A creation time in the future gives
// negative seconds and also reads as just now.
QString commentRelativeTime(const QDateTime &createdAt, const QDateTime &now)
{
    const qint64 seconds = createdAt.secsTo(now);
    if (seconds < 60)
        return tx::kCommentJustNow;
    if (seconds < 3600)
        return QString::number(seconds / 60) + tx::kCommentMinutesAgo;
    if (seconds < 24 * 3600)
        return QString::number(seconds / 3600) + tx::kCommentHoursAgo;
    const QDate day = createdAt.date();
    return QStringLiteral("%1/%2").arg(day.month()).arg(day.day());
}

TodoCommentModel::TodoCommentModel(QString myAccountId, std::function<QDateTime()> now, QObject *parent)
    : QAbstractListModel(parent), m_me(std::move(myAccountId)), m_now(std::move(now))
{}

void TodoCommentModel::setComments(const QList<TodoComment> &comments)
{
    // An identical list skips the reset, so the view keeps its state when a reload brings nothing
    // new.
    if (comments == m_comments)
        return;
    beginResetModel();
    m_comments = comments;
    endResetModel();
}

bool TodoCommentModel::isMine(const TodoComment &comment) const
{
    // Deleted comments, and any comment when the own id is empty, never count as mine, so they get
    // neither a close mark nor Delete.
    return !m_me.isEmpty() && !comment.isDeleted() && comment.authorAccountId == m_me;
}

// Marks only the time-dependent roles of every row as changed; the view then asks data() again,
// which reads m_now afresh.
void TodoCommentModel::touchTimes()
{
    if (!m_comments.isEmpty())
        emit dataChanged(index(0), index(int(m_comments.size()) - 1), {TimeRole, Qt::AccessibleTextRole});
}

int TodoCommentModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_comments.size());
}

QVariant TodoCommentModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_comments.size())
        return {};
    const TodoComment &c = m_comments[index.row()];
    switch (role) {
    case CommentRole:
        return QVariant::fromValue(c);
    case TimeRole:
        // Computed at each call from m_now, never cached, which is why touchTimes is enough to
        // refresh it.
        return commentRelativeTime(c.createdAt, m_now());
    case MineRole:
        return isMine(c);
    case Qt::DisplayRole:
        return c.isDeleted() ? tx::kCommentDeleted : c.body;
    case Qt::AccessibleTextRole:
        if (c.isDeleted())
            return tx::kCommentDeleted;
        // Read aloud as author id, relative time, then body.
        return c.authorAccountId + QLatin1Char(' ') + commentRelativeTime(c.createdAt, m_now()) + QStringLiteral(": ") +
               c.body;
    case Qt::AccessibleDescriptionRole:
        // The painted close mark has no widget of its own: Delete on the row stands in for it.
        return isMine(c) ? tx::kCommentDelete + QStringLiteral(" (Delete)") : QVariant();
    default:
        return {};
    }
}

// Shared by painting, sizeHint and the click test, so all three agree. The row loses 4 px at top
// and bottom. A deleted comment is one body-font line plus 8 px. Otherwise the avatar takes 28 px
// at the top left, the text starts 36 px in, and an own comment reserves 28 px on the right for a
// 20 px close mark set 2 px below the top. For example, a 16 px head and two 18 px body lines give
// max(28, 16+2+36) + 8 = 62.
CommentRowGeometry commentRowGeometry(const QRect &row, const TodoComment &comment, bool mine)
{
    CommentRowGeometry g;
    const QRectF r = QRectF(row).adjusted(0, kCommentPad / 2.0, 0, -kCommentPad / 2.0);
    if (comment.isDeleted()) {
        g.body = r.adjusted(0, 0, 0, 0);
        g.body.setHeight(QFontMetricsF(commentBodyFont()).height());
        g.height = g.body.height() + kCommentPad;
        return g;
    }
    g.avatar = QRectF(r.left(), r.top(), kCommentAvatar, kCommentAvatar);
    const double textLeft = g.avatar.right() + kCommentPad;
    const double textRight = r.right() - (mine ? kCommentClose + kCommentPad : 0);
    if (mine)
        g.close = QRectF(r.right() - kCommentClose, r.top() + 2, kCommentClose, kCommentClose);
    const double headHeight = QFontMetricsF(commentHeadFont()).height();
    g.head = QRectF(textLeft, r.top(), std::max(0.0, textRight - textLeft), headHeight);
    const QRectF bodyBox =
        QFontMetricsF(commentBodyFont())
            .boundingRect(QRectF(0, 0, std::max(1.0, g.head.width()), 1e6), Qt::TextWordWrap, comment.body);
    g.body = QRectF(textLeft, g.head.bottom() + 2, g.head.width(), bodyBox.height());
    g.height = std::max(g.avatar.height(), g.body.bottom() - r.top()) + kCommentPad;
    return g;
}

void TodoCommentDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto c = index.data(TodoCommentModel::CommentRole).value<TodoComment>();
    const bool mine = index.data(TodoCommentModel::MineRole).toBool();
    const CommentRowGeometry g = commentRowGeometry(option.rect, c, mine);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // Selection is off, so this ring is the only sign of the current row that Delete acts on.
    if (option.state & QStyle::State_HasFocus) {
        p->setPen(QPen(wp::faded(wp::teal(), 0.6), 1));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
    if (c.isDeleted()) {
        p->setFont(commentBodyFont());
        p->setPen(wp::muted());
        p->drawText(g.body, Qt::AlignLeft | Qt::AlignVCenter, tx::kCommentDeleted);
        p->restore();
        return;
    }
    VeltoAvatar::paint(*p, g.avatar, c.authorAccountId, c.authorAccountId);
    p->setFont(commentHeadFont());
    p->setPen(wp::secondaryText());
    const QString head = c.authorAccountId + QStringLiteral("  ") + index.data(TodoCommentModel::TimeRole).toString();
    // The middle is elided so both the start of the author id and the time stay readable.
    p->drawText(g.head, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetricsF(commentHeadFont()).elidedText(head, Qt::ElideMiddle, g.head.width()));
    p->setFont(commentBodyFont());
    p->setPen(wp::primaryText());
    p->drawText(g.body, Qt::TextWordWrap, c.body);
    if (mine) {
        p->setPen(QPen(wp::secondaryText(), 1.5));
        // Inset 6 px on each side, the 20 px box leaves an 8 px cross.
        const QRectF x = g.close.adjusted(6, 6, -6, -6);
        p->drawLine(x.topLeft(), x.bottomRight());
        p->drawLine(x.topRight(), x.bottomLeft());
    }
    p->restore();
}

QSize TodoCommentDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto c = index.data(TodoCommentModel::CommentRole).value<TodoComment>();
    const bool mine = index.data(TodoCommentModel::MineRole).toBool();
    // Falls back to 320 px while the view has not given the row a width yet.
    const int width = option.rect.width() > 0 ? option.rect.width() : 320;
    return {width, int(std::ceil(commentRowGeometry(QRect(0, 0, width, 0), c, mine).height))};
}

void TodoCommentField::commitPreedit()
{
    if (m_preedit.isEmpty())
        return;
    // Commit the unfinished syllable ourselves, then tell the input method to drop it,
    // so it is neither lost nor typed a second time.
    QInputMethodEvent commit;
    commit.setCommitString(m_preedit);
    m_preedit.clear();
    QLineEdit::inputMethodEvent(&commit);
    if (QInputMethod *im = QGuiApplication::inputMethod())
        im->reset();
}

void TodoCommentField::inputMethodEvent(QInputMethodEvent *event)
{
    // Every input method event records the current unfinished text; one that carries no preedit
    // clears it.
    m_preedit = event->preeditString();
    QLineEdit::inputMethodEvent(event);
}

void TodoCommentField::keyPressEvent(QKeyEvent *event)
{
    // Enter is consumed here and never reaches QLineEdit; the composing text is committed first,
    // so the send reads the field with its last syllable.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        commitPreedit();
        emit sendRequested();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

TodoCommentThread::TodoCommentThread(AppContainer &c, QString todoId, QString myAccountId, QWidget *parent)
    : QWidget(parent), m_c(c), m_todoId(std::move(todoId)), m_me(std::move(myAccountId)),
      m_loader(todoCommentsProvider(c, m_todoId)), m_clock(clockProvider(c))
{
    setAccessibleName(tx::kCommentsLabel);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(wpLabel(tx::kCommentsLabel, this, VeltoTextStyles::labelMd(), wp::secondaryText()));

    m_faces = new QStackedWidget(this);
    // Face order matters: 0 is the skeleton, 1 the failure line, 2 the list; face() and present()
    // use these indices.
    m_faces->addWidget(new WpSkeletonList(2, 72, m_faces));
    m_failure = wpLabel(tx::kCommentsLoadFailed, m_faces, VeltoTextStyles::bodySm(), wp::secondaryText());
    m_faces->addWidget(m_failure);
    m_list = new QListView(m_faces);
    m_list->setAccessibleName(tx::kCommentsLabel);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Nothing is selected, but the current index still moves, and Delete uses it.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setStyleSheet(QStringLiteral("QListView{background:transparent;}"));
    const std::shared_ptr<Clock> clock = m_clock;
    m_model = new TodoCommentModel(
        m_me, [clock] { return clock->nowUtc().toLocalTime(); }, this);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new TodoCommentDelegate(m_list));
    // The viewport gets mouse clicks and the list gets key presses; both go through eventFilter.
    m_list->viewport()->installEventFilter(this);
    m_list->installEventFilter(this);
    m_faces->addWidget(m_list);
    column->addWidget(m_faces);

    auto *input = new QWidget(this);
    auto *row = new QHBoxLayout(input);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_field = new TodoCommentField(input);
    m_field->setPlaceholderText(tx::kCommentHint);
    m_field->setAccessibleName(tx::kCommentHint);
    m_field->setAttribute(Qt::WA_InputMethodEnabled);
    m_field->setStyleSheet(QStringLiteral("QLineEdit{background:%1;color:%2;border:none;border-radius:8px;"
                                          "padding:6px 10px;}")
                               .arg(wp::surface().name(), wp::primaryText().name()));
    connect(m_field, &TodoCommentField::sendRequested, this, &TodoCommentThread::send);
    row->addWidget(m_field, 1);
    m_send = new VeltoBusyButton(QStringLiteral("➤"), "filled", input);
    m_send->setAccessibleName(tx::kCommentSend);
    m_send->setToolTip(tx::kCommentSend);
    m_send->setFixedSize(36, 36);
    connect(m_send, &QPushButton::clicked, this, &TodoCommentThread::send);
    row->addWidget(m_send);
    column->addWidget(input);

    // The relative times move on by themselves, once a minute.
    QPointer<TodoCommentModel> model(m_model);
    m_tick = std::make_unique<ClockTimer>(m_clock->periodic(60'000, this, [model] {
        if (model)
            model->touchTimes();
    }));

    connect(m_loader.get(), &ChangeNotifier::changed, this, &TodoCommentThread::present);
    m_loader->value();
    // Shows the right face at once instead of waiting for the first change signal.
    present();
}

TodoCommentThread::~TodoCommentThread()
{
    // The timer stops first so no tick reaches the model during teardown; the loader is then given
    // back with the to-do id it was taken for.
    m_tick.reset();
    auto loader = std::move(m_loader);
    releaseTodoCommentsProvider(m_c, m_todoId, std::move(loader));
}

QString TodoCommentThread::face() const
{
    switch (m_faces->currentIndex()) {
    case 0:
        return QStringLiteral("loading");
    case 1:
        return QStringLiteral("error");
    default:
        return QStringLiteral("list");
    }
}

void TodoCommentThread::present()
{
    const AsyncValue<QList<TodoComment>> &v = m_loader->value();
    if (v.hasValue()) {
        m_model->setComments(*v.value);
        m_faces->setCurrentIndex(2);
        // The list grows with its rows; the page around it scrolls.
        int height = 0;
        for (int i = 0; i < m_model->rowCount(); ++i)
            height += m_list->sizeHintForRow(i);
        // The summed row heights are clamped to 8..480 px; three 62 px rows give 186, and past 480
        // the list scrolls on its own.
        m_list->setFixedHeight(std::min(std::max(height, 8), 480));
    } else if (v.hasError()) {
        m_faces->setCurrentIndex(1);
    } else {
        m_faces->setCurrentIndex(0);
    }
    // Only the face on show takes room: an empty thread does not keep the placeholder's height.
    m_faces->setFixedHeight(m_faces->currentWidget()->sizeHint().height());
}

void TodoCommentThread::send()
{
    const QString text = m_field->text().trimmed();
    // Blank text, or a send already on its way, is ignored; the trimmed text is what gets sent.
    if (text.isEmpty() || m_sending)
        return;
    sendText(text);
}

QCoro::Task<> TodoCommentThread::sendText(QString text)
{
    QPointer<TodoCommentThread> self(this);
    // Watched separately because the thread may be destroyed while the call is pending.
    QPointer<AppContainer> container(&m_c);
    const QString todoId = m_todoId;
    m_sending = true;
    m_send->setBusy(true);
    const std::shared_ptr<WorkTodoCollabService> api = workTodoCollabServiceProvider(m_c);
    bool sent = false;
    try {
        co_await api->addComment(todoId, text);
        sent = true;
    } catch (const std::exception &) {
        if (self)
            VeltoToast::show(self, tx::kCommentSendFailed, VeltoToast::kDefaultDuration);
    }
    if (sent) {
        // Even when the thread went meanwhile, its to-do's comments changed.
        if (container)
            invalidateTodoComments(*container, todoId);
        if (self)
            self->m_field->clear();
    }
    if (!self)
        co_return;
    m_sending = false;
    m_send->setBusy(false);
}

void TodoCommentThread::deleteAt(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // Copied because deleteComment runs on after awaits, and the model may be reset meanwhile.
    const TodoComment comment = m_model->comments()[row];
    // Checked again at the tap: the row may have changed under the pointer.
    if (!m_model->isMine(comment))
        return;
    deleteComment(comment.id);
}

QCoro::Task<> TodoCommentThread::deleteComment(QString commentId)
{
    QPointer<TodoCommentThread> self(this);
    QPointer<AppContainer> container(&m_c);
    const QString todoId = m_todoId;
    const std::shared_ptr<WorkTodoCollabService> api = workTodoCollabServiceProvider(m_c);
    try {
        // On success the model is not edited here; only invalidateTodoComments follows.
        co_await api->deleteComment(todoId, commentId);
        if (container)
            invalidateTodoComments(*container, todoId);
    } catch (const std::exception &) {
        if (self)
            VeltoToast::show(self, tx::kCommentDeleteFailed, VeltoToast::kDefaultDuration);
    }
}

bool TodoCommentThread::eventFilter(QObject *watched, QEvent *event)
{
    // Geometry is rebuilt from the row's visual rect, just as for painting, so the hit area
    // matches the drawn mark.
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto *me = static_cast<QMouseEvent *>(event);
        const QModelIndex index = m_list->indexAt(me->position().toPoint());
        if (index.isValid()) {
            const TodoComment &c = m_model->comments()[index.row()];
            const CommentRowGeometry g = commentRowGeometry(m_list->visualRect(index), c, m_model->isMine(c));
            // close stays empty for other people's and deleted comments, so clicks on them pass
            // through.
            if (!g.close.isEmpty() && g.close.contains(me->position())) {
                deleteAt(index.row());
                return true;
            }
        }
    }
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto *ke = static_cast<QKeyEvent *>(event);
        // Delete acts on the current row; deleteAt checks ownership again.
        if (ke->key() == Qt::Key_Delete && m_list->currentIndex().isValid()) {
            deleteAt(m_list->currentIndex().row());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace velto
