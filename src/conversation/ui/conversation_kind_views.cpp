/*
 * Builds, on first use, one shared view for the media kind, made of two parts. The first is a
 * factory that gives each screen new voice, view-once and bubble painters owned by that screen's
 * context owner. The second is two composer actions. Both actions run the same coroutine, which
 * awaits the context's `attachImage` with a view-once flag, so they differ only in id, order,
 * glyph, label and that flag.
 */
#include "conversation/ui/conversation_kind_views.h"

#include "conversation/ui/conversation_texts.h"
#include "conversation/ui/media_bubble.h"
#include "conversation/ui/view_once_painter.h"
#include "conversation/ui/voice_row_painter.h"
#include "messaging/messaging_providers.h"
#include "platform/media/media_providers.h"

namespace velto {

namespace {

// The context is a by-value parameter, so the coroutine frame holds its own copy across the
// `co_await`, whatever happens to the caller's object.
QCoro::Task<> attachPicked(ComposerContext context, bool viewOnce) { co_await context.attachImage(viewOnce); }

// Picks one image and sends it, as an ordinary photo or a view-once one.
ComposerAction pickPhotoAction(QString id, int order, VeltoGlyph glyph, QString label, bool viewOnce)
{
    ComposerAction action;
    action.id = std::move(id);
    action.order = order;
    action.glyph = glyph;
    action.label = std::move(label);
    // Only the flag is captured; the context is supplied each time the action runs, so one action
    // value serves every screen that registers it.
    action.run = [viewOnce](ComposerContext context) { return attachPicked(std::move(context), viewOnce); };
    return action;
}

} // namespace

std::shared_ptr<const MessageKindView> mediaKindView()
{
    // A function-local static: the lambda runs once, on the first call (the language serialises
    // that first initialisation), and every later call returns the same shared pointer.
    static const std::shared_ptr<const MessageKindView> view = [] {
        auto v = std::make_shared<MessageKindView>();
        // Order counts: the delegate lets the first painter that handles a message draw it, so the
        // voice and view-once painters are asked before the general media bubble.
        v->painters = [](const RowPainterContext &context) {
            return QList<RowContentPainter *>{
                new VoiceRowPainter(mediaContentServiceProvider(context.container),
                                    *mediaSettingsProvider(context.container), context.owner),
                new ViewOncePainter(context.owner), new MediaBubble(context.media, context.owner)};
        };
        // Orders 0 and 10 decide where these two entries stand when the screen stable-sorts its
        // actions by `order`; equal orders keep registration order.
        v->actions = {pickPhotoAction(QStringLiteral("attachPhoto"), 0, VeltoGlyph::Image,
                                      conversation_text::attachPhoto(), false),
                      pickPhotoAction(QStringLiteral("attachViewOnce"), 10, VeltoGlyph::Timer,
                                      conversation_text::attachViewOnce(), true)};
        return v;
    }();
    return view;
}

} // namespace velto
