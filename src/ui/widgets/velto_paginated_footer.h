#pragma once
// The footer of a paged list: nothing once everything is loaded; otherwise a
// progress ring while loading, or a "더 보기 (N개 남음)" button that asks for more.
#include <QWidget>
#include <functional>

class QPushButton;

namespace velto {

class ProgressRing;

class VeltoPaginatedFooter : public QWidget {
    Q_OBJECT
public:
    VeltoPaginatedFooter(int total, int loaded, bool loading, std::function<void()> onLoadMore,
                         QWidget *parent = nullptr);

    // The label of the button for `remaining` items not yet loaded.
    static QString moreLabel(qint64 remaining);
    bool isEmpty() const { return m_button == nullptr && m_ring == nullptr; }
    QPushButton *button() const { return m_button; }
    ProgressRing *progressRing() const { return m_ring; }

    QSize sizeHint() const override;

private:
    QPushButton *m_button = nullptr;
    ProgressRing *m_ring = nullptr;
};

} // namespace velto
