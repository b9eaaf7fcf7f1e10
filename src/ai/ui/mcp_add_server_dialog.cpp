/*
 * Builds and runs a window-modal dialog that collects one MCP server entry: a kind toggle (remote
 * or loopback), a name field and an address field whose label, placeholder and keyboard hints
 * follow the kind. The add button runs check(), which tests the trimmed fields in a fixed order
 * and either puts the first problem on the error line or emits added with a new config and
 * accepts. ask() creates the dialog, stores whatever added delivers in a shared slot and resumes
 * once finished fires, so a cancel or close yields no entry. current() finds a visible dialog
 * among the direct children of the anchor's window.
 */
#include "ai/ui/mcp_add_server_dialog.h"

#include "ai/ai_texts.h"
#include "ai/ui/ai_glyphs.h"
#include "foundation/signal_wait.h"
#include "ui/theme/velto_text_styles.h"
#include "ui/widgets/widget_support.h"
#include "work/ui/work_palette.h"
#include "work/ui/wp_label.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace velto {

namespace {

// One of the two kind toggles: checkable so the exclusive group below can hold it, with a distinct
// checked background and a 2px focus border so both the choice and keyboard focus stay visible.
QToolButton *mcpKindButton(const QString &text, AiGlyph glyph, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setText(text);
    b->setAccessibleName(text);
    b->setIcon(aiGlyphIcon(glyph, 18, wp::lightText()));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setCheckable(true);
    b->setFocusPolicy(Qt::StrongFocus);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setMinimumHeight(40);
    b->setStyleSheet(QStringLiteral("QToolButton{background:transparent;color:%1;border:1px solid %2;padding:4px 10px;}"
                                    "QToolButton:checked{background:%3;color:%4;}"
                                    "QToolButton:focus{border:2px solid %4;}")
                         .arg(wp::lightText().name(), wp::muted().name(),
                              wp::faded(wp::teal(), 0.35).name(QColor::HexArgb), wp::primaryText().name()));
    return b;
}

// The caller's label text doubles as the accessible name, so a screen reader announces the field
// the same way the label reads.
QLineEdit *mcpField(const QString &name, const QString &hint, QWidget *parent)
{
    auto *f = new QLineEdit(parent);
    f->setAccessibleName(name);
    f->setPlaceholderText(hint);
    // Names and addresses are typed as they are: no completion, no suggestions.
    f->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    f->setMinimumHeight(40);
    f->setStyleSheet(
        QStringLiteral("QLineEdit{background:%1;color:%2;border:1px solid %3;border-radius:8px;padding:0 10px;}"
                       "QLineEdit:focus{border-color:%4;}")
            .arg(wp::surface().name(), wp::primaryText().name(), wp::muted().name(), wp::teal().name()));
    return f;
}

} // namespace

// The parent is the anchor's top-level window, not the anchor, so the window-modal dialog covers
// the whole window and current() can find it among that window's direct children; a null anchor
// gives a parentless dialog.
McpAddServerDialog::McpAddServerDialog(QWidget *anchor, OwnHost ownHost, NowMicros now)
    : QDialog(anchor ? anchor->window() : nullptr), m_ownHost(std::move(ownHost)), m_now(std::move(now)),
      m_remote(mcpKindButton(ai_text::mcpKindRemote(), AiGlyph::Cloud, this)),
      m_loopback(mcpKindButton(ai_text::mcpKindLoopback(), AiGlyph::Laptop, this)),
      m_nameLabel(wpLabel(ai_text::mcpName(), this, VeltoTextStyles::labelMd(), wp::lightText())),
      m_name(mcpField(ai_text::mcpName(), ai_text::mcpNameHint(), this)),
      m_addressLabel(wpLabel(ai_text::mcpUrl(), this, VeltoTextStyles::labelMd(), wp::lightText())),
      m_address(mcpField(ai_text::mcpUrl(), ai_text::mcpUrlHint(), this)),
      m_error(wpLabel(QString(), this, VeltoTextStyles::bodySm(), wp::red())),
      m_cancel(new QPushButton(ai_text::mcpCancel(), this)), m_add(new QPushButton(ai_text::mcpAdd(), this))
{
    // Deletes itself after closing; ask() reads the result from a shared slot, not from the
    // dialog, so the deletion does not lose it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(ai_text::mcpAddTitle());
    setAccessibleName(ai_text::mcpAddTitle());
    setObjectName(QStringLiteral("mcpAddDialog"));
    setStyleSheet(QStringLiteral("#mcpAddDialog{background:%1;}").arg(wp::lowSurface().name()));
    setMinimumWidth(380);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(10);
    column->addWidget(wpLabel(ai_text::mcpAddTitle(), this, VeltoTextStyles::titleSm(), wp::primaryText()));
    auto *kinds = new QHBoxLayout;
    kinds->setSpacing(0);
    kinds->addWidget(m_remote);
    kinds->addWidget(m_loopback);
    column->addLayout(kinds);
    auto *group = new QButtonGroup(this);
    group->setExclusive(true);
    group->addButton(m_remote);
    group->addButton(m_loopback);
    // Remote starts checked to match the m_kind default, so the URL label and hint set in the
    // initialiser list already fit without a setKind call.
    m_remote->setChecked(true);
    connect(m_remote, &QToolButton::clicked, this, [this] { setKind(McpServerKind::remote); });
    connect(m_loopback, &QToolButton::clicked, this, [this] { setKind(McpServerKind::loopback); });

    m_nameLabel->setBuddy(m_name);
    m_addressLabel->setBuddy(m_address);
    column->addWidget(m_nameLabel);
    column->addWidget(m_name);
    column->addWidget(m_addressLabel);
    column->addWidget(m_address);
    // Adds URL characters to the base hints from mcpField, giving the same hints setKind(remote)
    // would set.
    m_address->setInputMethodHints(m_address->inputMethodHints() | Qt::ImhUrlCharactersOnly);
    m_error->setAccessibleName(QString());
    m_error->hide();
    column->addWidget(m_error);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    // Both buttons lose auto-default so Enter in a field triggers only m_add, made the default
    // below.
    for (QPushButton *b : {m_cancel, m_add}) {
        setButtonVariant(b, "text");
        b->setAutoDefault(false);
        b->setAccessibleName(b->text());
        buttons->addWidget(b);
    }
    m_add->setDefault(true);
    column->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Entries come only through check(); on failure the dialog stays open with the error shown.
    // added is emitted before accept, so ask()'s handler has stored the entry by the time finished
    // fires.
    connect(m_add, &QPushButton::clicked, this, [this] {
        if (const std::optional<McpServerConfig> entry = check()) {
            emit added(*entry);
            accept();
        }
    });
    // Losing the anchor rejects the dialog, which emits finished and lets a waiting ask() resume
    // with no entry.
    if (anchor)
        connect(anchor, &QObject::destroyed, this, &QDialog::reject);
    setTabOrder(m_remote, m_loopback);
    setTabOrder(m_loopback, m_name);
    setTabOrder(m_name, m_address);
    setTabOrder(m_address, m_cancel);
    setTabOrder(m_cancel, m_add);
    m_name->setFocus();
}

// Syncs the toggle, the address label, its accessible name, the placeholder and the input hints to
// the kind, and clears any error since it may concern the other kind; the typed address text is
// kept.
void McpAddServerDialog::setKind(McpServerKind kind)
{
    m_kind = kind;
    (kind == McpServerKind::remote ? m_remote : m_loopback)->setChecked(true);
    const bool remote = kind == McpServerKind::remote;
    m_addressLabel->setText(remote ? ai_text::mcpUrl() : ai_text::mcpPort());
    m_address->setAccessibleName(m_addressLabel->text());
    m_address->setPlaceholderText(remote ? ai_text::mcpUrlHint() : ai_text::mcpPortHint());
    // Hints are rebuilt from the base each time, so switching kinds drops the other kind's
    // character restriction instead of adding both.
    const Qt::InputMethodHints base = Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData;
    m_address->setInputMethodHints(base | (remote ? Qt::ImhUrlCharactersOnly : Qt::ImhDigitsOnly));
    setError(QString());
}

void McpAddServerDialog::setError(const QString &error)
{
    m_error->setText(error);
    m_error->setAccessibleName(error);
    m_error->setVisible(!error.isEmpty());
}

// Reports only the first failure, in this order: empty name, empty address, then the kind's own
// check. Whitespace-only fields count as empty after trimming.
std::optional<McpServerConfig> McpAddServerDialog::check()
{
    const QString name = m_name->text().trimmed();
    const QString address = m_address->text().trimmed();
    const bool remote = m_kind == McpServerKind::remote;
    if (name.isEmpty()) {
        setError(ai_text::mcpNameMissing());
        return std::nullopt;
    }
    if (address.isEmpty()) {
        setError(remote ? ai_text::mcpUrlMissing() : ai_text::mcpPortMissing());
        return std::nullopt;
    }
    McpServerConfig entry;
    entry.id = McpServerConfig::newId(m_now());
    entry.label = name;
    entry.kind = m_kind;
    if (remote) {
        const QUrl url(address, QUrl::StrictMode);
        if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0 ||
            url.host().isEmpty()) {
            setError(ai_text::mcpNotHttps());
            return std::nullopt;
        }
        if (m_ownHost(url.host())) {
            setError(ai_text::mcpOwnHost());
            return std::nullopt;
        }
        // The trimmed text is kept as typed, not the parsed URL.
        entry.url = address;
    } else {
        bool ok = false;
        // Accepts only whole numbers from 1 to 65535: "8080" passes, while "0", "65536" and "80a"
        // all fail.
        const int port = address.toInt(&ok);
        if (!ok || port < 1 || port > 65535) {
            setError(ai_text::mcpBadPort());
            return std::nullopt;
        }
        entry.port = port;
    }
    setError(QString());
    return entry;
}

// The slot is shared with the lambda, so it outlives the dialog, which deletes itself on close.
QCoro::Task<std::optional<McpServerConfig>> McpAddServerDialog::ask(QWidget *anchor, OwnHost ownHost, NowMicros now)
{
    auto chosen = std::make_shared<std::optional<McpServerConfig>>();
    auto *d = new McpAddServerDialog(anchor, std::move(ownHost), std::move(now));
    connect(d, &McpAddServerDialog::added, d, [chosen](const McpServerConfig &entry) { *chosen = entry; });
    d->open();
    // Resumes when the dialog finishes, or when it goes without finishing.
    co_await nextEmission(static_cast<QDialog *>(d), &QDialog::finished);
    // An unset slot here means the dialog was cancelled, closed or lost its anchor.
    std::optional<McpServerConfig> result = *chosen;
    co_return result;
}

McpAddServerDialog *McpAddServerDialog::current(QWidget *anchor)
{
    if (!anchor)
        return nullptr;
    // Only a visible direct child counts, so a closed dialog that is hidden but not yet deleted is
    // never returned.
    for (auto *d : anchor->window()->findChildren<McpAddServerDialog *>(QString(), Qt::FindDirectChildrenOnly))
        if (d->isVisible())
            return d;
    return nullptr;
}

} // namespace velto
