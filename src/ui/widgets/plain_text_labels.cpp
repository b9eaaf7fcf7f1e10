/*
 * Each QLabel still at Qt::AutoText is made plain as it is polished, by one filter on the whole
 * application. A flag kept as an application property keeps a second call from adding another
 * filter.
 */
#include "ui/widgets/plain_text_labels.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>

namespace velto {

namespace {

class PlainTextLabelRule : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish)
            if (auto *label = qobject_cast<QLabel *>(watched); label && label->textFormat() == Qt::AutoText)
                label->setTextFormat(Qt::PlainText);
        // Never consumes the event, so polishing and every other event go on as usual.
        return false;
    }
};

} // namespace

void installPlainTextLabels(QCoreApplication *app)
{
    static constexpr char kInstalled[] = "veltoPlainTextLabels";
    if (!app || app->property(kInstalled).toBool())
        return;
    app->setProperty(kInstalled, true);
    app->installEventFilter(new PlainTextLabelRule(app));
}

} // namespace velto
