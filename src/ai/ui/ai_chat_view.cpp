/*
 * Turns the chat's messages and the running turn into list rows and paints them as bubbles.
 * AiChatModel keeps the message rows, and on each rebuild adds a reasoning row while streaming,
 * one row per tool note, and the live answer row last. The reasoning and live texts stay in the
 * model's own append-only layouts, so streamed pieces extend them without new rows.
 * AiChatBubbleDelegate caches one text layout per row key and drops those of vanished rows on each
 * model reset. It lays long texts out in slices of a few milliseconds from a zero-delay timer, and
 * emits sizeHintChanged as rows grow.
 */
#include "ai/ui/ai_chat_view.h"

#include "ai/ai_texts.h"
#include "ui/theme/velto_text_styles.h"
#include "work/ui/work_palette.h"

#include <QElapsedTimer>
#include <QPainter>

namespace velto {

namespace {

QFont aiChatFont(AiChatModel::Kind kind)
{
    // Notes use the small body font and every other kind the chat font, italic for reasoning.
    QFont font =
        kind == AiChatModel::Kind::note ? VeltoTextStyles::bodySm().font() : VeltoTextStyles::chatMessage().font();
    if (kind == AiChatModel::Kind::thinking)
        font.setItalic(true);
    return font;
}

QString aiChatRoleName(AiChatModel::Kind kind)
{
    // Used for the accessible text; the live row reads as the assistant.
    switch (kind) {
    case AiChatModel::Kind::user:
        return ai_text::roleUser();
    case AiChatModel::Kind::assistant:
    case AiChatModel::Kind::live:
        return ai_text::roleAssistant();
    case AiChatModel::Kind::thinking:
        return ai_text::roleThinking();
    case AiChatModel::Kind::note:
        return ai_text::roleTool();
    }
    return {};
}

} // namespace

// ---- the model ----

AiChatModel::AiChatModel(QObject *parent)
    : QAbstractListModel(parent), m_thinkingLayout(std::make_unique<AppendOnlyTextLayout>(aiChatFont(Kind::thinking))),
      m_live(std::make_unique<AppendOnlyTextLayout>(aiChatFont(Kind::live)))
{}

void AiChatModel::setMessages(const QList<AiChatMessage> &messages)
{
    // Each row gets a new key from m_nextKey, so the delegate's layouts for the old keys are
    // dropped on the reset that rebuild causes.
    m_messageRows.clear();
    for (const AiChatMessage &m : messages)
        m_messageRows.append({m.role == AiRole::user ? Kind::user : Kind::assistant, m.body, m_nextKey++});
    rebuild();
}

void AiChatModel::addMessage(const AiChatMessage &message)
{
    m_messageRows.append({message.role == AiRole::user ? Kind::user : Kind::assistant, message.body, m_nextKey++});
    rebuild();
}

void AiChatModel::setTurn(bool streaming, const QString &thinking, const QStringList &notes)
{
    m_streaming = streaming;
    // The reasoning text is set again only when it differs.
    if (thinking != m_thinkingLayout->text())
        m_thinkingLayout->setTextLazily(thinking);
    m_notes = notes;
    rebuild();
}

void AiChatModel::setThinking(const QString &thinking)
{
    if (thinking == m_thinkingLayout->text())
        return;
    // Resets the model only when the reasoning row appears or goes; otherwise only that row is
    // reported changed.
    const bool wasShown = m_streaming && !m_thinkingLayout->text().isEmpty();
    m_thinkingLayout->setTextLazily(thinking);
    const bool shown = m_streaming && !thinking.isEmpty();
    if (wasShown != shown) {
        rebuild();
        return;
    }
    for (int r = 0; r < m_rows.size(); ++r)
        if (m_rows[r].kind == Kind::thinking)
            emit dataChanged(index(r), index(r));
}

void AiChatModel::appendThinking(QStringView piece)
{
    if (piece.isEmpty())
        return;
    // Appending never removes the row, so a reset is needed only when the first piece makes it
    // appear during streaming.
    const bool wasShown = m_streaming && !m_thinkingLayout->text().isEmpty();
    m_thinkingLayout->append(piece);
    if (!wasShown && m_streaming) {
        rebuild();
        return;
    }
    for (int r = 0; r < m_rows.size(); ++r)
        if (m_rows[r].kind == Kind::thinking)
            emit dataChanged(index(r), index(r));
}

void AiChatModel::appendLive(QStringView piece)
{
    const bool wasShown = showsLive();
    m_live->append(piece);
    // The first piece makes the live row appear through rebuild; later pieces only report the last
    // row changed.
    if (!wasShown) {
        rebuild();
        return;
    }
    const int row = liveRow();
    if (row >= 0)
        emit dataChanged(index(row), index(row));
}

void AiChatModel::clearLive()
{
    m_live->clear();
    rebuild();
}

int AiChatModel::liveRow() const
{
    // When present, the live row is always the last row, since rebuild appends it last.
    return !m_rows.isEmpty() && m_rows.last().kind == Kind::live ? int(m_rows.size()) - 1 : -1;
}

void AiChatModel::rebuild()
{
    // The model is reset each time. Note rows take fresh keys on every rebuild, so their layouts
    // are made again. Reasoning and live rows carry key 0, since their text layouts are held by
    // the model.
    beginResetModel();
    m_rows = m_messageRows;
    if (m_streaming && !m_thinkingLayout->text().isEmpty())
        m_rows.append({Kind::thinking, QString(), 0});
    for (const QString &note : std::as_const(m_notes))
        m_rows.append({Kind::note, note, m_nextKey++});
    if (showsLive())
        m_rows.append({Kind::live, QString(), 0});
    endResetModel();
}

int AiChatModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant AiChatModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(index.row());
    // The live row shows the ellipsis until its first piece arrives; reasoning and live rows read
    // their layouts' text, and other rows their own text.
    const QString text = row.kind == Kind::live ? (m_live->text().isEmpty() ? ai_text::ellipsis() : m_live->text())
                         : row.kind == Kind::thinking ? m_thinkingLayout->text()
                                                      : row.text;
    switch (role) {
    case KindRole:
        return int(row.kind);
    case KeyRole:
        return row.key;
    case Qt::DisplayRole:
    case TextRole:
        return text;
    case Qt::AccessibleTextRole:
        // The role name comes before the text, so screen readers hear who said it.
        return aiChatRoleName(row.kind) + QStringLiteral(": ") + text;
    default:
        return {};
    }
}

// ---- the delegate ----

AiChatBubbleDelegate::AiChatBubbleDelegate(AiChatModel *model, QObject *parent)
    : QStyledItemDelegate(parent), m_model(model), m_continue(new QTimer(this))
{
    m_continue->setSingleShot(true);
    connect(m_continue, &QTimer::timeout, this, &AiChatBubbleDelegate::continueLayouts);
    // Runs after every rebuild, which keeps the cache to the keys of rows still in the model.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        // Keep only the layouts of rows still shown.
        QHash<quint64, std::shared_ptr<AppendOnlyTextLayout>> kept;
        for (int r = 0; r < m_model->rowCount(); ++r) {
            const quint64 key = m_model->index(r).data(AiChatModel::KeyRole).toULongLong();
            if (auto it = m_layouts.constFind(key); it != m_layouts.constEnd())
                kept.insert(key, *it);
        }
        m_layouts = std::move(kept);
    });
}

AppendOnlyTextLayout &AiChatBubbleDelegate::layoutFor(const QModelIndex &index, int rowWidth) const
{
    const auto kind = AiChatModel::Kind(index.data(AiChatModel::KindRole).toInt());
    // A note may span the row less 32, other bubbles kMaxBubbleShare of it; the text width takes
    // off the padding on both sides and is never under 40.
    const qreal maxBubble = kind == AiChatModel::Kind::note ? rowWidth - 32 : rowWidth * kMaxBubbleShare;
    const qreal textWidth = std::max<qreal>(40, maxBubble - 2 * kPadding);
    if (kind == AiChatModel::Kind::thinking) {
        AppendOnlyTextLayout &thinking = m_model->thinkingLayout();
        thinking.setWidth(textWidth);
        if (!thinking.isComplete())
            m_continue->start(0);
        return thinking;
    }
    if (kind == AiChatModel::Kind::live) {
        AppendOnlyTextLayout &live = m_model->liveLayout();
        live.setWidth(textWidth);
        if (!live.isComplete())
            m_continue->start(0);
        if (live.text().isEmpty()) {
            // "…" while nothing came yet: a layout of its own, so the answer's stays empty.
            auto &placeholder = m_layouts[0];
            if (!placeholder) {
                placeholder = std::make_shared<AppendOnlyTextLayout>(aiChatFont(kind));
                placeholder->setText(ai_text::ellipsis());
            }
            placeholder->setWidth(textWidth);
            return *placeholder;
        }
        return live;
    }
    const quint64 key = index.data(AiChatModel::KeyRole).toULongLong();
    // Other rows get a cached layout per key, made on first use; a change of width lays the cached
    // one out again, and both cases count in m_layoutsMade.
    std::shared_ptr<AppendOnlyTextLayout> &layout = m_layouts[key];
    if (!layout) {
        layout = std::make_shared<AppendOnlyTextLayout>(aiChatFont(kind));
        layout->setWidth(textWidth);
        layout->setTextLazily(index.data(AiChatModel::TextRole).toString());
        ++m_layoutsMade;
    } else if (!qFuzzyCompare(layout->width(), textWidth)) {
        layout->setWidth(textWidth);
        ++m_layoutsMade;
    }
    if (!layout->isComplete())
        m_continue->start(0);
    return *layout;
}

bool AiChatBubbleDelegate::isLayingOut() const
{
    // True while any layout the delegate can reach still has text to lay out.
    if (!m_model->liveLayout().isComplete() || !m_model->thinkingLayout().isComplete())
        return true;
    return std::any_of(m_layouts.begin(), m_layouts.end(), [](const auto &l) { return l && !l->isComplete(); });
}

void AiChatBubbleDelegate::continueLayouts()
{
    // A few milliseconds a turn of the event loop: the window keeps its frames.
    constexpr qint64 kBudgetNs = 6'000'000;
    QElapsedTimer spent;
    spent.start();
    bool more = false;
    // Rows are walked in order, and each incomplete layout is laid out until the budget is spent;
    // the budget is checked between layoutMore calls.
    for (int r = 0; r < m_model->rowCount(); ++r) {
        const QModelIndex index = m_model->index(r);
        const auto kind = AiChatModel::Kind(index.data(AiChatModel::KindRole).toInt());
        AppendOnlyTextLayout *layout = nullptr;
        if (kind == AiChatModel::Kind::live)
            layout = &m_model->liveLayout();
        else if (kind == AiChatModel::Kind::thinking)
            layout = &m_model->thinkingLayout();
        else if (auto it = m_layouts.constFind(index.data(AiChatModel::KeyRole).toULongLong());
                 it != m_layouts.constEnd())
            layout = it->get();
        if (!layout || layout->isComplete())
            continue;
        bool grew = false;
        while (!layout->isComplete() && spent.nsecsElapsed() < kBudgetNs) {
            layout->layoutMore();
            grew = true;
        }
        // The view asks again for the height of a row that grew.
        if (grew)
            emit sizeHintChanged(index);
        if (!layout->isComplete()) {
            // The first layout still incomplete stops the walk and re-arms the timer, so later
            // rows wait for earlier ones.
            more = true;
            break;
        }
    }
    if (more)
        m_continue->start(0);
}

QRect AiChatBubbleDelegate::bubbleRect(const QModelIndex &index, const QRect &row) const
{
    const auto kind = AiChatModel::Kind(index.data(AiChatModel::KindRole).toInt());
    const AppendOnlyTextLayout &layout = layoutFor(index, row.width());
    // The width fits the laid-out text plus padding on both sides; the height is the layout's
    // height plus 4 for notes, or 2·kPadding−4 for other kinds.
    const int w = int(std::ceil(layout.naturalWidth())) + 2 * kPadding;
    const int h = int(std::ceil(layout.height())) + (kind == AiChatModel::Kind::note ? 4 : 2 * kPadding - 4);
    // Half the row gap sits above the bubble; sizeHint adds the full gap, which leaves the other
    // half below.
    const int top = row.top() + kRowGap / 2;
    switch (kind) {
    // User bubbles sit at the right with a 16 px margin, notes in the middle, and all other kinds
    // at the left.
    case AiChatModel::Kind::user:
        return {row.right() - 16 - w, top, w, h};
    case AiChatModel::Kind::note:
        return {row.left() + (row.width() - w) / 2, top, w, h};
    default:
        return {row.left() + 16, top, w, h};
    }
}

QSize AiChatBubbleDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The height does not depend on the row's vertical position, so a zero-height row of the same
    // width is enough to measure it.
    const QRect bubble = bubbleRect(index, QRect(0, 0, option.rect.width(), 0));
    return {option.rect.width(), bubble.height() + kRowGap};
}

void AiChatBubbleDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto kind = AiChatModel::Kind(index.data(AiChatModel::KindRole).toInt());
    const QRect bubble = bubbleRect(index, option.rect);
    // What can show: the row, within the device (a widget's painter has no clip of
    // its own for the region being repainted) and any clip the caller set.
    QRectF clip =
        QRectF(option.rect)
            .intersected(p->transform().inverted().mapRect(QRectF(0, 0, p->device()->width(), p->device()->height())));
    if (p->hasClipping())
        clip = clip.intersected(p->clipBoundingRect());
    // A bubble many screens tall is filled only where it shows: its rounded ends
    // lie beyond the clip whenever they are cut off here.
    QRectF shape(bubble);
    // The 32 px margin is wider than the 14 px corner radius, so the rounded corners of a cut end
    // fall outside what shows.
    shape.setTop(std::max(shape.top(), clip.top() - 32));
    shape.setBottom(std::min(shape.bottom(), clip.bottom() + 32));
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QColor text = wp::primaryText();
    switch (kind) {
    case AiChatModel::Kind::user:
        p->setPen(Qt::NoPen);
        p->setBrush(wp::teal());
        p->drawRoundedRect(shape, 14, 14);
        text = Qt::white;
        break;
    case AiChatModel::Kind::thinking:
        p->setPen(QPen(wp::muted(), 1));
        p->setBrush(wp::lowSurface());
        // A half-pixel inset keeps the 1 px outline inside the bubble.
        p->drawRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        text = wp::secondaryText();
        break;
    case AiChatModel::Kind::note:
        text = wp::secondaryText();
        break;
    default:
        p->setPen(Qt::NoPen);
        p->setBrush(wp::surface());
        p->drawRoundedRect(shape, 14, 14);
        break;
    }
    // The focus ring is drawn 2 px outside the bubble, over whatever fill its kind has.
    if (option.state.testFlag(QStyle::State_HasFocus)) {
        p->setPen(QPen(wp::primaryText(), 1.5));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(shape.adjusted(-2, -2, 2, 2), 15, 15);
    }
    p->setPen(text);
    // Note text starts 2 px below the bubble's top, other kinds kPadding−2.
    const int inset = kind == AiChatModel::Kind::note ? 2 : kPadding - 2;
    const QPointF origin(bubble.left() + kPadding, bubble.top() + inset);
    // The same clip rect is handed to the layout when it draws.
    layoutFor(index, option.rect.width()).draw(p, origin, clip);
    p->restore();
}

} // namespace velto
