/*
 * Builds a `ComposerContext` whose callbacks hold only a guarded pointer to the controller. Once
 * the controller is destroyed, sends answer false and attachments and errors do nothing.
 */
#include "conversation/ui/composer_context.h"

#include "conversation/conversation_controller.h"

#include <QPointer>
#include <QWidget>

namespace velto {

namespace {

QCoro::Task<bool> sendThrough(QPointer<ConversationController> controller, MessageContent content)
{
    if (!controller)
        co_return false;
    co_return co_await controller->send(std::move(content));
}

QCoro::Task<> attachThrough(QPointer<ConversationController> controller, bool viewOnce)
{
    if (controller)
        co_await controller->attachImage(viewOnce);
}

} // namespace

ComposerContext composerContextFor(ConversationController &controller, QWidget *anchor, std::function<void()> refocus)
{
    // The callbacks may run after this call returns and after the controller is deleted, so they
    // capture a `QPointer` rather than a reference.
    QPointer<ConversationController> alive(&controller);
    ComposerContext context{controller.container(), QPointer<QWidget>(anchor), controller.spaceKey(), {}, {}, {}, {}};
    context.send = [alive](MessageContent content) { return sendThrough(alive, std::move(content)); };
    context.attachImage = [alive](bool viewOnce) { return attachThrough(alive, viewOnce); };
    context.showError = [alive](const QString &text) {
        if (alive)
            alive->showError(text);
    };
    // A null `refocus` becomes a no-op, so callers can invoke it without checking.
    context.refocus = refocus ? std::move(refocus) : [] {};
    return context;
}

} // namespace velto
