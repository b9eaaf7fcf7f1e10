#include "todos/sealed_text_opener.h"

#include "todos/work_todo.h"

#include <exception>

namespace velto {

SealedTextOpener::SealedTextOpener(std::shared_ptr<TodoCryptoService> crypto, QString scope)
    : m_crypto(std::move(crypto)), m_scope(std::move(scope))
{}

QCoro::Task<QString> SealedTextOpener::open(QString sealed, QString kind, QString itemId, Binding binding) const
{
    // Taken before the first wait: the opener may be gone when the library answers.
    const auto crypto = m_crypto;
    const QString scope = m_scope;
    std::optional<QString> plain;
    try {
        plain = co_await crypto->decrypt(sealed, kind, scope, itemId);
        if (!plain && binding == Binding::AlsoUnbound && !itemId.isEmpty())
            plain = co_await crypto->decrypt(sealed, kind, scope, QString());
    } catch (const std::exception &) {
        // Even a damaged scope key on this device must not fail the call.
    }
    co_return plain ? *plain : kTodoUnopened;
}

QCoro::Task<QList<QString>> SealedTextOpener::openMany(QList<SealedText> texts, QString kind, Binding binding) const
{
    const auto crypto = m_crypto;
    const QString scope = m_scope;
    QList<std::optional<QString>> plain(texts.size());
    try {
        plain = co_await crypto->decryptMany(texts, kind, scope);
        if (binding == Binding::AlsoUnbound) {
            QList<SealedText> unbound;
            QList<qsizetype> places;
            for (qsizetype i = 0; i < plain.size(); ++i)
                if (!plain[i] && !texts[i].itemId.isEmpty()) {
                    unbound.append({texts[i].sealed, QString()});
                    places.append(i);
                }
            if (!unbound.isEmpty()) {
                const QList<std::optional<QString>> again =
                    co_await crypto->decryptMany(std::move(unbound), kind, scope);
                for (qsizetype i = 0; i < places.size(); ++i)
                    plain[places[i]] = again.value(i);
            }
        }
    } catch (const std::exception &) {
        // Even a damaged scope key on this device must not fail the call.
    }
    QList<QString> out;
    out.reserve(plain.size());
    for (const std::optional<QString> &text : plain)
        out.append(text ? *text : kTodoUnopened);
    co_return out;
}

} // namespace velto
