#pragma once
// Link previews: the client fetches a page that a message links to and reads its
// title, description and image (link_page_reader.h). One service serves the whole
// app, so its memory of previews and of failed addresses lasts the run: an address
// (exactly as requested) is fetched once, successful or not, and never retried;
// overlapping fetches of one address both go out.
//
// The fetch goes through the checks of web_target.h (http and https only, public
// targets only, again at every redirect, at most 1 MiB read), with its own user
// agent, 5 s to connect and 5 s to receive. A status above 399, a content type that
// is set and does not contain "html", a page without a title, or any failure gives
// none; nothing is shown to the user.
#include "messaging/link_page_reader.h"
#include "messaging/web_target.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QCoroTask>
#include <optional>

class QNetworkAccessManager;

namespace velto {

struct LinkPreviewOptions {
    WebFetchOptions fetch = defaultFetch();

    static WebFetchOptions defaultFetch()
    {
        WebFetchOptions o;
        o.headers = {{"User-Agent", "Mozilla/5.0 (compatible; VeltoLinkPreview/1.0)"},
                     {"Accept", "text/html,application/xhtml+xml"}};
        return o;
    }
};

class LinkPreviewService {
public:
    explicit LinkPreviewService(LinkPreviewOptions options = {}, QNetworkAccessManager *nam = nullptr)
        : m_options(std::move(options)), m_nam(nam)
    {}

    // A preview with a title, or none. Never throws.
    QCoro::Task<std::optional<LinkPreview>> fetch(QString address);

    bool isCached(const QString &address) const { return m_previews.contains(address); }
    bool hasFailed(const QString &address) const { return m_failed.contains(address); }
    const LinkPreviewOptions &options() const { return m_options; }

private:
    LinkPreviewOptions m_options;
    QNetworkAccessManager *m_nam;
    QHash<QString, LinkPreview> m_previews;
    QSet<QString> m_failed;
};

// Reads the page off the UI thread.
QCoro::Task<std::optional<LinkPreview>> readLinkPreviewPageInBackground(QByteArray body, QByteArray contentType,
                                                                        QUrl pageUrl, bool truncated);

} // namespace velto
