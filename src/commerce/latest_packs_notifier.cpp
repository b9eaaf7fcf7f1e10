#include "commerce/latest_packs_notifier.h"
#include "foundation/errors.h"
#include "foundation/signal_wait.h"
#include "foundation/task_helper.h"

#include <QDebug>
#include <QPointer>

namespace velto {

LatestPacksNotifier::LatestPacksNotifier(Fetch fetch, Filter filter, QObject *parent)
    : ChangeNotifier(parent), m_fetch(std::move(fetch)), m_filter(std::move(filter))
{}

const AsyncValue<ContentPacksPage> &LatestPacksNotifier::value()
{
    if (!m_started)
        build(true);
    return m_value;
}

void LatestPacksNotifier::reload() { build(true); }

void LatestPacksNotifier::invalidate() { build(!m_started || m_value.isLoading()); }

void LatestPacksNotifier::build(bool showLoading)
{
    m_started = true;
    m_loaded.clear();
    m_total = 0;
    m_loadingMore = false;
    m_building = true;
    if (showLoading && !m_value.isLoading()) {
        m_value = AsyncValue<ContentPacksPage>::loading();
        emit changed();
    }
    const quint64 generation = ++m_generation;
    detach([](LatestPacksNotifier *self, quint64 g) -> QCoro::Task<> { co_await self->runBuild(g); }(this, generation));
}

QCoro::Task<> LatestPacksNotifier::runBuild(quint64 generation)
{
    QPointer<LatestPacksNotifier> self(this);
    const Fetch fetch = m_fetch;
    const std::optional<QString> filter = m_filter();
    AsyncValue<ContentPacksPage> outcome;
    try {
        ContentPacksPage page = co_await fetch(filter, 0);
        page.loadingMore = false;
        outcome = AsyncValue<ContentPacksPage>::data(std::move(page));
    } catch (...) {
        outcome = AsyncValue<ContentPacksPage>::failure(std::current_exception());
    }
    if (!self || generation != self->m_generation)
        co_return;
    self->m_building = false;
    if (outcome.hasValue()) {
        self->m_loaded = outcome.value->items;
        self->m_total = outcome.value->total;
    }
    self->m_value = std::move(outcome);
    emit self->changed();
}

void LatestPacksNotifier::publish()
{
    m_value = AsyncValue<ContentPacksPage>::data(ContentPacksPage{m_loaded, m_total, m_loadingMore});
    emit changed();
}

QCoro::Task<> LatestPacksNotifier::loadMore()
{
    if (m_loadingMore || m_building || !m_value.hasValue() || m_loaded.size() >= m_total)
        co_return;
    QPointer<LatestPacksNotifier> self(this);
    const quint64 generation = m_generation;
    m_loadingMore = true;
    publish();
    const Fetch fetch = m_fetch;
    const std::optional<QString> filter = m_filter();
    const qint64 offset = m_loaded.size();
    std::optional<ContentPacksPage> page;
    try {
        page = co_await fetch(filter, offset);
    } catch (...) {
        qDebug().noquote() << "[LatestPacksNotifier] loadMore error:" << errorText(std::current_exception());
    }
    if (!self || generation != self->m_generation)
        co_return;
    if (page) {
        self->m_loaded.append(page->items);
        self->m_total = page->total;
    }
    self->m_loadingMore = false;
    self->publish();
}

QCoro::Task<> LatestPacksNotifier::settled()
{
    QPointer<LatestPacksNotifier> self(this);
    value();
    while (self && (self->m_building || self->m_loadingMore))
        co_await nextEmission(static_cast<ChangeNotifier *>(self.data()), &ChangeNotifier::changed);
}

} // namespace velto
