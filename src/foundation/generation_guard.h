#pragma once
// Whether a step that waited still belongs to the work that started it: its owner
// still exists and no later work replaced that work meanwhile (a new call or match,
// a new request for the same screen). The work takes a ticket before it waits and
// asks the ticket when it resumes; a result that comes back to a stale ticket
// changes nothing. For the UI thread only.
#include <QtGlobal>

#include <memory>

namespace velto {

class GenerationGuard {
public:
    class Ticket {
    public:
        Ticket() = default; // never current
        bool isCurrent() const
        {
            const std::shared_ptr<const quint64> counter = m_counter.lock();
            return counter && *counter == m_value;
        }
        explicit operator bool() const { return isCurrent(); }

    private:
        friend class GenerationGuard;
        Ticket(std::weak_ptr<const quint64> counter, quint64 value) : m_counter(std::move(counter)), m_value(value) {}
        std::weak_ptr<const quint64> m_counter;
        quint64 m_value = 0;
    };

    GenerationGuard() = default;
    GenerationGuard(const GenerationGuard &) = delete;
    GenerationGuard &operator=(const GenerationGuard &) = delete;

    // A ticket for the work going on now.
    Ticket ticket() const { return Ticket(m_counter, *m_counter); }
    // New work replaces the current one: every ticket taken so far goes stale.
    // Answers the new work's ticket.
    Ticket advance()
    {
        ++*m_counter;
        return ticket();
    }

private:
    std::shared_ptr<quint64> m_counter = std::make_shared<quint64>(0);
};

} // namespace velto
