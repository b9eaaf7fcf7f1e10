#include "messaging/link_preview_service.h"

#include "foundation/errors.h"

#include <QDebug>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoroFuture>
#include <memory>

namespace velto {

QCoro::Task<std::optional<LinkPreview>> readLinkPreviewPageInBackground(QByteArray body, QByteArray contentType,
                                                                        QUrl pageUrl, bool truncated)
{
    // The work and its future are named locals: a capturing lambda as a temporary
    // inside the awaited expression is destroyed twice by this compiler.
    auto work = [body, contentType, pageUrl, truncated]() {
        return readLinkPreviewPage(body, contentType, pageUrl, truncated);
    };
    QFuture<std::optional<LinkPreview>> future = QtConcurrent::run(std::move(work));
    std::optional<LinkPreview> preview = co_await future;
    co_return preview;
}

QCoro::Task<std::optional<LinkPreview>> LinkPreviewService::fetch(QString address)
{
    if (const auto it = m_previews.constFind(address); it != m_previews.constEnd())
        co_return std::optional<LinkPreview>(*it);
    if (m_failed.contains(address))
        co_return std::nullopt;

    std::optional<LinkPreview> preview;
    try {
        const QUrl url(address, QUrl::StrictMode);
        const WebFetchResult page = co_await fetchWebResource(url, m_options.fetch, m_nam);
        const QByteArray type = page.contentType.toLower();
        if (page.status <= 399 && (type.isEmpty() || type.contains("html")))
            preview = co_await readLinkPreviewPageInBackground(page.body, page.contentType, url, page.truncated);
    } catch (...) {
        // The address came in a message: it stays out of the log.
        qDebug().noquote() << "[LinkPreviewService] no preview:" << errorTypeName(std::current_exception());
    }
    if (preview && preview->hasContent()) {
        m_previews.insert(address, *preview);
        co_return preview;
    }
    m_failed.insert(address);
    co_return std::nullopt;
}

} // namespace velto
