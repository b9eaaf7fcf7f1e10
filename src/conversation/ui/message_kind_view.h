#pragma once
// What the conversation screen draws and offers for one kind of message: the row
// painters that draw its content, and the composer actions that make one (an entry
// of the attach sheet, or a button of the compose bar). The area that owns a kind
// registers its view beside it (MessageKinds::add); the screen makes the painters
// once per screen and lists the actions of every kind.
#include "conversation/message_kinds.h"
#include "ui/widgets/velto_glyphs.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <QCoroTask>
#include <functional>
#include <optional>

namespace velto {

class AppContainer;
class RowContentPainter;
class RowMediaCache;

// What a kind's painters are made with.
struct RowPainterContext {
    AppContainer &container;
    QObject *owner;       // the painters' parent: they live as long as the screen
    RowMediaCache *media; // the screen's fetched media, shared by its painters
};

// What a composer action works with: the conversation's operations, which do
// nothing once it closed. The screen may go while an action waits; an action checks
// `anchor` after each wait.
struct ComposerContext {
    AppContainer &container;
    QPointer<QWidget> anchor; // the screen: where sheets open
    QString spaceKey;         // the conversation's space, "life" or "work"
    // Sends a record of a registered kind; answers whether the server took it.
    std::function<QCoro::Task<bool>(MessageContent)> send;
    // Lets the user pick one image and sends it as a photo, or as a view-once photo.
    std::function<QCoro::Task<>(bool viewOnce)> attachImage;
    // Shows a failure in the conversation's error strip.
    std::function<void(const QString &)> showError;
    // Gives the focus back to the composer once a sheet closed.
    std::function<void()> refocus;
};

struct ComposerAction {
    enum class Place { AttachSheet, ComposeBar };
    QString id; // the object name of its control
    Place place = Place::AttachSheet;
    int order = 0; // lower first
    VeltoGlyph glyph = VeltoGlyph::Plus;
    QString label; // the entry's label, or the button's tooltip and accessible name
    std::function<QCoro::Task<>(ComposerContext)> run;
    // Why the action cannot run at the moment, asked each time the attach sheet opens:
    // the sheet then shows the entry disabled with this reason under it. None when it can.
    std::function<QCoro::Task<std::optional<QString>>(ComposerContext)> unavailable;
    // Where the user gets what an unavailable action lacks (a wallet for a payment
    // request): the sheet shows a button with `label` under the reason, which closes
    // the sheet and opens `location`. Empty: the reason stands alone.
    struct Remedy {
        QString label;
        QString location;
    };
    std::optional<Remedy> remedy;
};

class MessageKindView {
public:
    // The painters of the kind's content, parented to `owner`; the first that
    // handles a message draws it.
    std::function<QList<RowContentPainter *>(const RowPainterContext &)> painters;
    QList<ComposerAction> actions;
};

} // namespace velto
