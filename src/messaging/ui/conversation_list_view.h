#pragma once
// The view of the chat list's rows: uniform 76-px rows through the painted
// delegate, with the pointer and keyboard paths of a row.
//
//   click                         openRequested
//   click on the hovered "더 보기" moreRequested
//   right-button release          contextMenuRequested at the pointer
//   horizontal drag               swipes: crossing 40 % of the width towards the end
//                                 asks once for the pin toggle (the row snaps back);
//                                 releasing past 40 % towards the start asks to archive
//   drag down at the top, or      pull to refresh: the indicator shows while pulled and
//   wheel up at the top           completes at once when refreshRequested is emitted
//   Enter / Return                openRequested for the current row
//   Tab from the list             focuses the current row's "더 보기" button; Space
//                                 on it is moreRequested for that row
//   Menu, Shift+F10               contextMenuRequested at the current row
//   F5                            refreshRequested
#include <QListView>
#include <QPointer>

class QTimer;
class QToolButton;

namespace velto {

class ConversationListModel;

// The pull-to-refresh indicator: a ring drawn with a 2.5-px stroke.
class RefreshIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kStroke = 2.5;
    explicit RefreshIndicator(QWidget *parent);
    void setProgress(qreal progress);
    qreal progress() const { return m_progress; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    qreal m_progress = 0;
};

class ConversationListView : public QListView {
    Q_OBJECT
public:
    static constexpr qreal kSwipeThreshold = 0.4;
    static constexpr int kPullThresholdPx = 64;
    static constexpr int kWheelPullThreshold = 240; // two notches of a wheel

    explicit ConversationListView(QWidget *parent = nullptr);
    void setListModel(ConversationListModel *model);
    ConversationListModel *listModel() const { return m_model; }
    RefreshIndicator *refreshIndicator() const { return m_indicator; }
    // The keyboard's way to the current row's "더 보기": the Tab stop after the list.
    // It takes no pointer input (the painted button of the hovered row does).
    QToolButton *moreButton() const { return m_more; }
    QString currentId() const;

signals:
    void openRequested(const QString &conversationId);
    void moreRequested(const QString &conversationId);
    void contextMenuRequested(const QString &conversationId, const QPoint &globalPos);
    void pinSwipeRequested(const QString &conversationId);
    void archiveSwipeRequested(const QString &conversationId);
    void refreshRequested();

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool viewportEvent(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    enum class Drag { None, Swipe, SwipeDone, Pull, Scroll };
    void updateHover(const QPoint &pos);
    void showPull(qreal progress);
    void completePull();
    bool atTop() const;
    void placeMoreButton();

    QPointer<ConversationListModel> m_model;
    RefreshIndicator *m_indicator;
    QToolButton *m_more;
    QTimer *m_wheelReset;
    Drag m_drag = Drag::None;
    QPoint m_pressPos;
    QString m_pressId;
    qreal m_swipeOffset = 0;
    int m_wheelPull = 0;
};

} // namespace velto
