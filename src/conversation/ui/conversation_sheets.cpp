#include "conversation/ui/conversation_sheets.h"

#include "conversation/ui/conversation_texts.h"
#include "conversation/ui/message_text.h"
#include "router/navigator_model.h"
#include "router/screen_registry.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/velto_app_bar.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/widget_support.h"

#include <QAccessible>
#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include <coroutine>

namespace velto {

namespace text = conversation_text;

namespace {

QWidget *sheetColumn(QVBoxLayout **layout, QMargins margins = QMargins(0, 0, 0, 16))
{
    auto *content = new QWidget;
    *layout = new QVBoxLayout(content);
    (*layout)->setContentsMargins(margins);
    (*layout)->setSpacing(0);
    return content;
}

QWidget *sheetTitle(QWidget *parent, const QString &title, std::optional<VeltoGlyph> glyph = std::nullopt,
                    int iconSize = 18)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 4, 16, 8);
    layout->setSpacing(8);
    const VeltoColors &c = veltoColors();
    if (glyph) {
        auto *icon = new QLabel(row);
        icon->setPixmap(veltoGlyph(*glyph, iconSize, c.textPrimary, row->devicePixelRatioF()));
        layout->addWidget(icon);
    }
    auto *label = new QLabel(title, row);
    label->setTextFormat(Qt::PlainText);
    styleLabel(label, VeltoTextStyles::titleSm(), c.textPrimary);
    layout->addWidget(label, 1);
    return row;
}

} // namespace

QWidget *sheetDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(veltoColors().border.name()));
    return line;
}

namespace {

// Opens `content` as a sheet whose buttons answer their "value" property.
QCoro::Task<QVariant> askRows(QWidget *anchor, QWidget *content, const QString &name, int topRadius)
{
    VeltoBottomSheet *sheet = VeltoBottomSheet::open(anchor, content, name);
    sheet->setTopRadius(topRadius);
    for (QPushButton *b : content->findChildren<QPushButton *>()) {
        const QVariant value = b->property("value");
        if (value.isValid())
            QObject::connect(b, &QPushButton::clicked, sheet, [sheet, value] { sheet->finish(value); });
    }
    co_return co_await VeltoBottomSheet::wait(sheet);
}

} // namespace

QPushButton *sheetRow(QWidget *parent, VeltoGlyph glyph, int iconSize, const QString &label,
                      std::optional<QColor> color)
{
    const VeltoColors &c = veltoColors();
    const QColor tint = color.value_or(c.textPrimary);
    auto *b = new QPushButton(label, parent);
    setButtonVariant(b, "text");
    b->setIcon(veltoGlyphIcon(glyph, iconSize, tint, parent ? parent->devicePixelRatioF() : 1.0));
    b->setIconSize(QSize(iconSize, iconSize));
    b->setAccessibleName(label);
    b->setMinimumHeight(48);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setAutoDefault(true);
    b->setStyleSheet(QStringLiteral("text-align: left; padding: 12px 16px; color: %1;").arg(tint.name()));
    return b;
}

// ---- small sheets

QCoro::Task<std::optional<QString>> askReportReason(QWidget *anchor)
{
    QVBoxLayout *layout = nullptr;
    QWidget *content = sheetColumn(&layout);
    layout->addWidget(sheetTitle(content, text::reportTitle()));
    layout->addWidget(sheetDivider(content));
    for (const ReportReason &r : reportReasons()) {
        QPushButton *b = sheetRow(content, VeltoGlyph::Flag, 20, r.label);
        b->setProperty("value", r.code);
        layout->addWidget(b);
    }
    const QVariant chosen = co_await askRows(anchor, content, text::reportTitle(), 12);
    if (!chosen.isValid())
        co_return std::nullopt;
    co_return chosen.toString();
}

QCoro::Task<std::optional<QString>> askForwardTarget(QWidget *anchor, QList<ForwardTarget> targets)
{
    QVBoxLayout *layout = nullptr;
    QWidget *content = sheetColumn(&layout);
    layout->addWidget(sheetTitle(content, text::forwardTitle()));
    auto *scroll = new QScrollArea(content);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *rows = new QWidget;
    auto *rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(0);
    for (const ForwardTarget &t : targets) {
        QPushButton *b = sheetRow(rows, VeltoGlyph::ChatBubble, 20, t.label);
        b->setProperty("value", t.conversationId);
        rowsLayout->addWidget(b);
    }
    rowsLayout->addStretch(1);
    scroll->setWidget(rows);
    // Up to eight rows without scrolling.
    scroll->setMinimumHeight(std::min<int>(targets.size(), 8) * 48);
    layout->addWidget(scroll);
    const QVariant chosen = co_await askRows(anchor, content, text::forwardTitle(), 16);
    if (!chosen.isValid())
        co_return std::nullopt;
    co_return chosen.toString();
}

QCoro::Task<std::optional<qint64>> askDisappearing(QWidget *anchor, std::optional<qint64> current)
{
    QVBoxLayout *layout = nullptr;
    QWidget *content = sheetColumn(&layout);
    layout->addWidget(sheetTitle(content, text::disappearing(), VeltoGlyph::Timer, 18));
    const qint64 now = current.value_or(0);
    for (const TimerChoice &choice : disappearingChoices()) {
        const bool on = choice.seconds == now;
        QPushButton *b = sheetRow(content, VeltoGlyph::Timer, 20, choice.label);
        b->setProperty("value", choice.seconds);
        if (on) {
            // The check mark at the row's end.
            auto *row = new QHBoxLayout(b);
            row->setContentsMargins(16, 0, 16, 0);
            row->addStretch(1);
            auto *check = new QLabel(b);
            check->setObjectName(QStringLiteral("check"));
            check->setPixmap(veltoGlyph(VeltoGlyph::Check, 20, veltoColors().accent, b->devicePixelRatioF()));
            row->addWidget(check);
            b->setAccessibleName(choice.label + QStringLiteral(", ") + text::checked());
        }
        layout->addWidget(b);
    }
    const QVariant chosen = co_await askRows(anchor, content, text::disappearing(), 14);
    if (!chosen.isValid())
        co_return std::nullopt;
    co_return chosen.toLongLong();
}

VeltoBottomSheet *openFullText(QWidget *anchor, const QString &text)
{
    QVBoxLayout *layout = nullptr;
    QWidget *content = sheetColumn(&layout);
    layout->addWidget(sheetTitle(content, text::fullTextTitle()));
    auto *reader = new QPlainTextEdit(content);
    reader->setObjectName(QStringLiteral("fullText"));
    reader->setReadOnly(true);
    reader->setFrameShape(QFrame::NoFrame);
    reader->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    reader->setAccessibleName(text::fullTextTitle());
    reader->setFont(VeltoTextStyles::chatMessage().font());
    reader->setPlainText(readerParagraphs(text).join(QLatin1Char('\n')));
    layout->addWidget(reader, 1);
    VeltoBottomSheet *sheet = VeltoBottomSheet::open(anchor, content, text::fullTextTitle());
    sheet->setExtent(0.8, 0.95);
    reader->setFocus(Qt::PopupFocusReason);
    return sheet;
}

QCoro::Task<std::optional<ComposerChoice>> askComposerAction(QWidget *anchor, QList<ComposerAction> actions,
                                                             QHash<int, QString> unavailable)
{
    QVBoxLayout *layout = nullptr;
    QWidget *content = sheetColumn(&layout);
    const VeltoColors &c = veltoColors();
    for (int i = 0; i < actions.size(); ++i) {
        const auto reason = unavailable.constFind(i);
        if (reason == unavailable.cend()) {
            QPushButton *b = sheetRow(content, actions[i].glyph, 20, actions[i].label);
            b->setObjectName(actions[i].id);
            b->setProperty("value", i);
            layout->addWidget(b);
            continue;
        }
        // Shown, so the user learns what it needs, but not offered: a disabled row
        // (no value to answer) with the reason under it, in the row's description too.
        QPushButton *b = sheetRow(content, actions[i].glyph, 20, actions[i].label, c.textTertiary);
        b->setObjectName(actions[i].id);
        b->setEnabled(false);
        b->setAccessibleDescription(*reason);
        layout->addWidget(b);
        auto *why = new QLabel(*reason, content);
        why->setObjectName(actions[i].id + QStringLiteral("Unavailable"));
        why->setTextFormat(Qt::PlainText);
        why->setWordWrap(true);
        why->setContentsMargins(52, 0, 16, 8);
        styleLabel(why, VeltoTextStyles::bodyXs(), c.textSecondary);
        layout->addWidget(why);
        if (const auto &remedy = actions[i].remedy) {
            // The way to what is missing; rows answer their index, a remedy its own mark.
            auto *fix = new QPushButton(remedy->label, content);
            fix->setObjectName(actions[i].id + QStringLiteral("Remedy"));
            fix->setAccessibleName(remedy->label);
            fix->setAccessibleDescription(*reason);
            fix->setFocusPolicy(Qt::StrongFocus);
            fix->setAutoDefault(true);
            setButtonVariant(fix, "text");
            fix->setProperty("value", QStringLiteral("remedy:%1").arg(i));
            auto *row = new QHBoxLayout;
            row->setContentsMargins(44, 0, 16, 8);
            row->addWidget(fix);
            row->addStretch(1);
            layout->addLayout(row);
        }
    }
    const QVariant chosen = co_await askRows(anchor, content, text::attach(), 16);
    if (!chosen.isValid())
        co_return std::nullopt;
    if (chosen.typeId() == QMetaType::QString) {
        const QString mark = chosen.toString();
        co_return ComposerChoice{mark.mid(mark.indexOf(QLatin1Char(':')) + 1).toInt(), true};
    }
    co_return ComposerChoice{chosen.toInt(), false};
}

// ---- MessageSearchSheet

MessageSearchSheet::MessageSearchSheet(Searcher searcher, QWidget *parent)
    : QWidget(parent), m_searcher(std::move(searcher)), m_field(new QLineEdit(this)), m_results(new QListWidget(this)),
      m_empty(new QLabel(text::noResults(), this))
{
    setObjectName(QStringLiteral("messageSearchSheet"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 16);
    layout->setSpacing(8);
    const VeltoColors &c = veltoColors();
    m_field->setPlaceholderText(text::searchHint());
    m_field->setAccessibleName(text::searchHint());
    m_field->addAction(veltoGlyphIcon(VeltoGlyph::Search, 18, c.textTertiary, devicePixelRatioF()),
                       QLineEdit::LeadingPosition);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 14px; padding: 8px 12px; }")
                               .arg(c.border.name()));
    m_field->installEventFilter(this);
    layout->addWidget(m_field);
    styleLabel(m_empty, VeltoTextStyles::bodySm(), c.textSecondary);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->hide();
    layout->addWidget(m_empty);
    m_results->setAccessibleName(text::searchResults());
    m_results->setFrameShape(QFrame::NoFrame);
    m_results->setWordWrap(true);
    m_results->setTextElideMode(Qt::ElideRight);
    m_results->setUniformItemSizes(false);
    m_results->setIconSize(QSize(18, 18));
    m_results->setMinimumHeight(320);
    m_results->hide();
    layout->addWidget(m_results, 1);
    auto choose = [this](QListWidgetItem *item) {
        if (item)
            emit chosen(item->data(Qt::UserRole).toLongLong());
    };
    connect(m_results, &QListWidget::itemClicked, this, choose);
    connect(m_results, &QListWidget::itemActivated, this, choose);
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &query) {
        const quint64 generation = ++m_generation;
        runSearch(query, generation);
    });
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        if (m_results->count() > 0) {
            m_results->setCurrentRow(0);
            m_results->setFocus();
        }
    });
}

MessageSearchSheet::Searcher MessageSearchSheet::over(QList<ChatMessage> corpus)
{
    return [corpus](QString query) -> QCoro::Task<QList<ChatMessage>> { co_return filterSearch(corpus, query); };
}

QCoro::Task<> MessageSearchSheet::runSearch(QString query, quint64 generation)
{
    QPointer<MessageSearchSheet> self(this);
    QList<ChatMessage> found;
    if (!query.trimmed().isEmpty()) {
        ++m_pending;
        try {
            found = co_await m_searcher(query);
        } catch (...) {
            found.clear();
        }
        if (!self)
            co_return;
        --m_pending;
    }
    if (generation != m_generation)
        co_return;
    m_results->clear();
    const VeltoColors &c = veltoColors();
    const QIcon mine = veltoGlyphIcon(VeltoGlyph::ArrowUpRight, 18, c.textSecondary, devicePixelRatioF());
    const QIcon theirs = veltoGlyphIcon(VeltoGlyph::ArrowDownLeft, 18, c.textSecondary, devicePixelRatioF());
    const QFontMetrics fm(m_results->font());
    const int width = std::max(120, m_results->viewport()->width() - 48);
    for (const ChatMessage &m : std::as_const(found)) {
        // The text on at most two lines, then its time.
        QString flat = m.text;
        flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
        int cut = flat.size();
        while (cut > 0 && fm.horizontalAdvance(flat.left(cut)) > width)
            --cut;
        QString shown = flat.left(cut);
        if (cut < flat.size())
            shown += QLatin1Char('\n') + fm.elidedText(flat.mid(cut), Qt::ElideRight, width);
        auto *item = new QListWidgetItem(m.isMine ? mine : theirs, shown + QLatin1Char('\n') + m.time, m_results);
        item->setData(Qt::UserRole, m.seq);
        item->setData(Qt::AccessibleTextRole, (m.isMine ? text::me() : text::peer()) + QStringLiteral(", ") + m.text +
                                                  QStringLiteral(", ") + m.time);
        item->setSizeHint(QSize(width, fm.height() * (cut < flat.size() ? 3 : 2) + 16));
    }
    const bool blank = query.trimmed().isEmpty();
    m_results->setVisible(!found.isEmpty());
    m_empty->setVisible(!blank && found.isEmpty());
    emit resultsShown();
}

QList<qint64> MessageSearchSheet::resultSeqs() const
{
    QList<qint64> out;
    for (int i = 0; i < m_results->count(); ++i)
        out.append(m_results->item(i)->data(Qt::UserRole).toLongLong());
    return out;
}

bool MessageSearchSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto *e = static_cast<QKeyEvent *>(event);
        if (e->key() == Qt::Key_Down && m_results->count() > 0) {
            m_results->setCurrentRow(0);
            m_results->setFocus();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<std::optional<qint64>> askMessageSearch(QWidget *anchor, MessageSearchSheet::Searcher searcher)
{
    auto *content = new MessageSearchSheet(std::move(searcher));
    VeltoBottomSheet *sheet = VeltoBottomSheet::open(anchor, content, text::searchMessages());
    sheet->setTopRadius(16);
    QObject::connect(content, &MessageSearchSheet::chosen, sheet, [sheet](qint64 seq) { sheet->finish(seq); });
    QObject::connect(content, &MessageSearchSheet::resultsShown, sheet, [sheet] { sheet->refit(); });
    content->field()->setFocus();
    const QVariant chosen = co_await VeltoBottomSheet::wait(sheet);
    if (!chosen.isValid())
        co_return std::nullopt;
    co_return chosen.toLongLong();
}

// ---- ViewOnceViewer

namespace {
const char *const kViewerName = "viewOnceViewer";
}

ViewOnceViewer::ViewOnceViewer(QWidget *window, QImage image)
    : QWidget(window), m_image(std::move(image)), m_close(new QToolButton(this))
{
    setObjectName(QLatin1String(kViewerName));
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(text::viewOncePhoto());
    setAccessibleDescription(text::viewOnceNote());
    m_close->setIcon(veltoGlyphIcon(VeltoGlyph::Close, 24, Qt::white, devicePixelRatioF()));
    m_close->setIconSize(QSize(24, 24));
    m_close->setAutoRaise(true);
    m_close->setToolTip(text::close());
    m_close->setAccessibleName(text::close());
    m_close->setFocusPolicy(Qt::StrongFocus);
    connect(m_close, &QToolButton::clicked, this, &ViewOnceViewer::finish);
    window->installEventFilter(this);
    setGeometry(window->rect());
}

ViewOnceViewer *ViewOnceViewer::current(QWidget *anchor)
{
    if (!anchor)
        return nullptr;
    for (auto *v : anchor->window()->findChildren<ViewOnceViewer *>(QString(), Qt::FindDirectChildrenOnly))
        if (!v->m_closed)
            return v;
    return nullptr;
}

ViewOnceViewer *ViewOnceViewer::open(QWidget *anchor, QImage image)
{
    auto *viewer = new ViewOnceViewer(anchor->window(), std::move(image));
    viewer->m_focusBefore = QApplication::focusWidget();
    // The widget that opened it going away closes it.
    QObject::connect(anchor, &QObject::destroyed, viewer, [viewer] { viewer->finish(); });
    viewer->show();
    viewer->raise();
    viewer->m_close->setFocus(Qt::PopupFocusReason);
    QAccessibleEvent opened(viewer, QAccessible::DialogStart);
    QAccessible::updateAccessibility(&opened);
    return viewer;
}

ViewOnceViewer::~ViewOnceViewer()
{
    // Gone with its window: whoever waits for it goes on.
    if (!m_closed) {
        m_closed = true;
        emit closed();
    }
}

void ViewOnceViewer::finish()
{
    if (m_closed)
        return;
    m_closed = true;
    hide();
    if (m_focusBefore)
        m_focusBefore->setFocus(Qt::PopupFocusReason);
    QAccessibleEvent closedEvent(this, QAccessible::DialogEnd);
    QAccessible::updateAccessibility(&closedEvent);
    emit closed();
    deleteLater();
}

bool ViewOnceViewer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void ViewOnceViewer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    m_close->move(width() - 8 - m_close->width(), 8);
    if (!m_image.isNull()) {
        const QSize fitted = m_image.size().scaled(size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, m_image);
    }
    QFont f = font();
    f.setPixelSize(13);
    p.setFont(f);
    p.setPen(QColor(255, 255, 255, 178));
    const QFontMetrics fm(f);
    p.drawText(QRect(0, height() - 16 - fm.height(), width(), fm.height()), Qt::AlignCenter, text::viewOnceNote());
}

void ViewOnceViewer::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        finish();
}

void ViewOnceViewer::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        finish();
        return;
    }
    QWidget::keyPressEvent(e);
}

// ---- trust panel

QCoro::Task<> openTrustPanel(AppContainer &c, NavigatorModel &nav, TrustPanelArgs args)
{
    const std::shared_ptr<ScreenRegistry> registry = screenRegistryProvider(c);
    if (!registry->has(ScreenId::TrustPanelScreen))
        co_return;
    AppContainer *container = &c;
    NavigatorModel *model = &nav;
    // A named function object: a temporary handed to a coroutine is not safe here.
    NavigatorModel::PageMaker make = [container, model, registry, args](quint64) -> QWidget * {
        const RouteMatch match = matchLocation(QStringLiteral("/profile/trust-panel"), QVariant::fromValue(args));
        return registry->create(*container, *model, match);
    };
    co_await nav.pushPageAndWait(std::move(make));
}

// ---- reactions

const QStringList &quickReactions()
{
    static const QStringList emoji{QStringLiteral("👍"), QStringLiteral("❤️"), QStringLiteral("😂"),
                                   QStringLiteral("😮"), QStringLiteral("😢"),      QStringLiteral("🙏")};
    return emoji;
}

ReactionRow::ReactionRow(const std::optional<QString> &mine, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("reactionRow"));
    setAccessibleName(text::reactions());
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(2);
    const VeltoColors &c = veltoColors();
    for (const QString &emoji : quickReactions()) {
        auto *b = new QToolButton(this);
        b->setText(emoji);
        QFont f = b->font();
        f.setPixelSize(20);
        b->setFont(f);
        b->setAutoRaise(true);
        b->setCheckable(true);
        b->setChecked(mine == emoji);
        b->setFixedSize(36, 36);
        b->setFocusPolicy(Qt::StrongFocus);
        b->setAccessibleName(text::reactWith(emoji));
        b->setToolTip(text::reactWith(emoji));
        b->setStyleSheet(QStringLiteral("QToolButton:checked { background: %1; border-radius: 18px; }")
                             .arg(c.accentSubtle.name(QColor::HexArgb)));
        b->installEventFilter(this);
        // Toggling is the one step every path takes: a click, Enter and the screen
        // reader's action on a checkable button (which toggles without a click).
        connect(b, &QToolButton::toggled, this, [this, emoji] { emit chosen(emoji); });
        row->addWidget(b);
        m_buttons.append(b);
    }
}

bool ReactionRow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto *e = static_cast<QKeyEvent *>(event);
    const int at = m_buttons.indexOf(qobject_cast<QToolButton *>(watched));
    if (at < 0)
        return false;
    switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int step = e->key() == Qt::Key_Left ? -1 : 1;
        m_buttons[(at + step + m_buttons.size()) % m_buttons.size()]->setFocus(Qt::TabFocusReason);
        return true;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        m_buttons[at]->click();
        return true;
    default:
        return false;
    }
}

} // namespace velto
