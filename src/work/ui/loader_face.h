#pragma once
// One block of a recognition screen follows one loader: its placeholder on a first
// load, its failure text, or its value. While a reload runs, what the block shows
// stays until the new result arrives.
#include "foundation/async_value.h"

#include <QStackedWidget>
#include <functional>

namespace velto {

class LoaderFace : public QStackedWidget {
    Q_OBJECT
public:
    LoaderFace(QWidget *loading, QWidget *failure, QWidget *value, QWidget *parent = nullptr)
        : QStackedWidget(parent), m_loading(loading), m_failure(failure), m_value(value)
    {
        for (QWidget *w : {loading, failure, value})
            if (w)
                addWidget(w);
        setCurrentWidget(m_loading);
        connect(this, &QStackedWidget::currentChanged, this, [this] { updateGeometry(); });
    }

    // "loading", "error" or "value".
    QString face() const
    {
        if (currentWidget() == m_value)
            return QStringLiteral("value");
        if (currentWidget() == m_failure)
            return QStringLiteral("error");
        return QStringLiteral("loading");
    }

    template <class T>
    void follow(const AsyncValue<T> &v, const std::function<void(const T &)> &fill)
    {
        if (v.hasValue() && v.value) {
            fill(*v.value);
            setCurrentWidget(m_value);
        } else if (v.hasError()) {
            setCurrentWidget(m_failure);
        }
    }

    // Only the shown page counts for the height, so a short failure text does not
    // leave the room of a tall value.
    QSize sizeHint() const override { return currentWidget() ? currentWidget()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return currentWidget() ? currentWidget()->minimumSizeHint() : QSize(); }

private:
    QWidget *m_loading;
    QWidget *m_failure;
    QWidget *m_value;
};

} // namespace velto
