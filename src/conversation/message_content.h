#pragma once
// The record that a message of one kind carries (a photo's media reference, a
// sticker, a payment request, ...), held without the conversation knowing its type.
// Each kind reads and writes its own record; the conversation keeps, copies and
// compares it by value and hands it back to the kind that made it.
#include <QString>
#include <memory>

namespace velto {

struct MessageKind;
using MessageKindPtr = std::shared_ptr<const MessageKind>;

// One kind's record behind a common face: compared by value with records of its type.
class ContentRecord {
public:
    virtual ~ContentRecord() = default;
    virtual bool equals(const ContentRecord &other) const = 0;
};

template <class R>
class RecordOf final : public ContentRecord {
public:
    explicit RecordOf(R value) : value(std::move(value)) {}
    bool equals(const ContentRecord &other) const override
    {
        const auto *same = dynamic_cast<const RecordOf<R> *>(&other);
        return same && same->value == value;
    }
    const R value;
};

class MessageContent {
public:
    // None: a text message (or a message whose content is not known).
    MessageContent() = default;
    MessageContent(MessageKindPtr kind, std::shared_ptr<const ContentRecord> record)
        : m_kind(std::move(kind)), m_record(std::move(record))
    {}
    template <class R>
    static MessageContent of(MessageKindPtr kind, R record)
    {
        return MessageContent(std::move(kind), std::make_shared<RecordOf<R>>(std::move(record)));
    }

    bool isEmpty() const { return !m_kind; }
    const MessageKind *kind() const { return m_kind.get(); }
    const MessageKindPtr &kindPtr() const { return m_kind; }
    const ContentRecord *record() const { return m_record.get(); }
    // The record when it is an `R`, else null.
    template <class R>
    const R *as() const
    {
        const auto *typed = dynamic_cast<const RecordOf<R> *>(m_record.get());
        return typed ? &typed->value : nullptr;
    }

    // Kinds are singletons: the same kind is the same object.
    bool operator==(const MessageContent &other) const
    {
        if (m_kind != other.m_kind)
            return false;
        if (m_record == other.m_record)
            return true;
        return m_record && other.m_record && m_record->equals(*other.m_record);
    }

private:
    MessageKindPtr m_kind;
    std::shared_ptr<const ContentRecord> m_record;
};

} // namespace velto
