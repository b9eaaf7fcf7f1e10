#pragma once
// A kind of message that no area of the application knows: a shared to-do list,
// defined and registered by the tests alone, as another area would register its
// own. {"v": 1, "type": "todo_share", "title", "items": [texts]}.
#include "conversation/message_kinds.h"
#include "conversation/ui/message_kind_view.h"
#include "conversation/ui/row_content_painter.h"

#include <QPainter>
#include <QStringList>

namespace velto::test {

struct TodoShare {
    QString title;
    QStringList items;

    bool operator==(const TodoShare &) const = default;
    // The title is required. Items may be absent, which leaves an empty list, but any entry that
    // is not text is handed to r.fail under the items key.
    static TodoShare fromJson(const Json &json)
    {
        const JsonReader r(json, "TodoShare");
        TodoShare out;
        out.title = r.reqString("title");
        if (const Json *items = r.optArray("items"))
            for (const Json &item : *items) {
                if (!item.is_string())
                    r.fail("items", "texts");
                out.items << qs(item.get<std::string>());
            }
        return out;
    }
    Json toJson() const
    {
        Json j = Json::object();
        j["v"] = 1;
        j["type"] = "todo_share";
        j["title"] = ss(title);
        Json list = Json::array();
        for (const QString &item : items)
            list.push_back(ss(item));
        j["items"] = std::move(list);
        return j;
    }
};

inline const MessageKindPtr &todoShareKind()
{
    static const MessageKindPtr kind = [] {
        MessageKind k;
        k.id = QStringLiteral("todo_share");
        k.key = KindKey::Type;
        k.tag = QStringLiteral("todo_share");
        k.preview = [](const ChatMessage &m) {
            return QStringLiteral("할 일 공유: ") + m.content.as<TodoShare>()->title;
        };
        k.spoken = [](const ChatMessage &m) {
            const TodoShare &s = *m.content.as<TodoShare>();
            return QStringLiteral("할 일 %1, %2개").arg(s.title).arg(s.items.size());
        };
        return MessageKind::define<TodoShare>(std::move(k), &TodoShare::fromJson, &TodoShare::toJson);
    }();
    return kind;
}

inline MessageContent todoShareContent(TodoShare share)
{
    return MessageContent::of(todoShareKind(), std::move(share));
}

// A card with the title and one line per item; a click is recorded.
class TodoSharePainter final : public RowContentPainter {
public:
    static constexpr int kLine = 20;
    using RowContentPainter::RowContentPainter;
    Frame frame() const override { return Frame::Card; }
    bool handles(const ChatMessage &m) const override { return !m.isDeleted && m.content.as<TodoShare>(); }
    QSize measure(const ChatMessage &m, int maxWidth) const override
    {
        // Height is one kLine for the title plus one per item. The one-item groceries list
        // measures 40 high, and its width is 220 unless maxWidth is narrower.
        return {std::min(maxWidth, 220), kLine * int(1 + m.content.as<TodoShare>()->items.size())};
    }
    void paint(QPainter &p, const QRect &rect, const ChatMessage &m, bool) const override
    {
        const TodoShare &share = *m.content.as<TodoShare>();
        // Only the title band is drawn; the item lines are counted in measure but not painted.
        // painted is mutable because paint is const.
        p.fillRect(QRect(rect.topLeft(), QSize(rect.width(), kLine)), QColor(0, 128, 255));
        p.drawText(QRect(rect.topLeft(), QSize(rect.width(), kLine)), Qt::AlignLeft, share.title);
        ++painted;
    }
    bool press(const ChatMessage &m, const QRect &rect, const QPoint &pos) override
    {
        // Only presses inside the row's rect count. The message's seq is recorded, and returning
        // true claims the press.
        if (!rect.contains(pos))
            return false;
        pressed << m.seq;
        return true;
    }
    mutable int painted = 0;
    QList<qint64> pressed;
};

inline QCoro::Task<> shareGroceries(ComposerContext context)
{
    const TodoShare groceries{QString::fromUtf8("주말 장보기"), {QString::fromUtf8("우유")}};
    co_await context.send(todoShareContent(groceries));
}

// What the screen draws and offers: the card, and an attach sheet entry that shares
// a fixed list.
inline std::shared_ptr<const MessageKindView> todoShareView()
{
    // painters makes a new painter, with the context's owner, each time it is called. actions
    // offers a single entry with order 30 that runs shareGroceries.
    static const std::shared_ptr<const MessageKindView> view = [] {
        auto v = std::make_shared<MessageKindView>();
        v->painters = [](const RowPainterContext &context) {
            return QList<RowContentPainter *>{new TodoSharePainter(context.owner)};
        };
        ComposerAction share;
        share.id = QStringLiteral("todoShare");
        share.order = 30;
        share.glyph = VeltoGlyph::Check;
        share.label = QStringLiteral("할 일 공유");
        share.run = shareGroceries;
        v->actions = {share};
        return v;
    }();
    return view;
}

} // namespace velto::test
