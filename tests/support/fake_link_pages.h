#pragma once
// Web pages that messages link to, served on 127.0.0.1 for link previews. Raw HTTP
// over a TCP server, so that pages can be slow, huge or odd. Pages by path:
//   /og-property-first   og:title, og:description and og:image with "property" before "content"
//   /og-content-first    the same with "content" before "property" (and upper-case names)
//   /title-only          no Open Graph, a <title> with surrounding white space
//   /entities            "&amp;", "&amp;lt;", "&quot;", "&#39;" and "&hellip;" in values
//   /euc-kr              Korean text in EUC-KR, declared in the content type
//   /euc-kr-meta         the same declared in a meta tag only
//   /bad-charset         a charset nobody knows
//   /junk                random bytes as text/html
//   /description-only    og:description without any title
//   /empty-og-title      og:title present and empty, with a <title>
//   /relative-image      og:image "/img/a.png"; /protocol-relative-image "//cdn.example/b.png"
//   /json                application/json
//   /no-content-type     a page without a content type
//   /missing             404
//   /redirect            302 to /og-property-first; /redirect-relative with a relative Location
//   /redirect-to/<n>     302 to the address in `redirectTargets[n]`
//   /redirect-loop       302 to itself
//   /slow                answers after `slowMs`
//   /huge                a title, then 2 MiB of text
//   /deep                a title, then 20000 nested elements and a description inside them
// Every request is counted by path.
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class QTcpServer;

namespace velto::test {

class FakeLinkPages : public QObject {
    Q_OBJECT
public:
    FakeLinkPages();
    ~FakeLinkPages() override;

    bool start();
    quint16 port() const { return m_port; }
    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path); }

    int hits(const QString &path) const { return m_hits.value(path); }
    int totalHits() const;

    int slowMs = 3000;
    QStringList redirectTargets;

private:
    void serve(class QTcpSocket *socket, const QByteArray &request);

    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;
    QHash<QString, int> m_hits;
};

} // namespace velto::test
