#pragma once
// A modal bottom sheet: a panel on the surface colour with a drag handle, risen
// from the bottom of the window over a dimmed page. While it is open nothing behind
// it takes input or focus. It closes with a result (`finish`) or is dismissed
// without one: a tap outside the panel, Escape, a drag of the panel downwards, or
// the widget that opened it going away. The caller awaits the outcome.
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <QCoroTask>

#include <coroutine>
#include <vector>

class QVBoxLayout;

namespace velto {

class VeltoBottomSheet : public QWidget {
    Q_OBJECT
public:
    // A drag of the panel by at least this much closes the sheet.
    static constexpr int kDismissDragPx = 80;

    // Opens `content` (the sheet takes it over) over the window of `anchor`;
    // `accessibleName` names the sheet for assistive technology.
    static VeltoBottomSheet *open(QWidget *anchor, QWidget *content, const QString &accessibleName = {});
    // Opens and waits: the value given to `finish`, or a null QVariant when dismissed.
    static QCoro::Task<QVariant> ask(QWidget *anchor, QWidget *content, const QString &accessibleName = {});
    // `ask` for a sheet whose top corners round by `topRadius`.
    static QCoro::Task<QVariant> ask(QWidget *anchor, QWidget *content, const QString &accessibleName, int topRadius);
    // Waits for a sheet already open: the value given to `finish`, or a null
    // QVariant when it was dismissed or went away without finishing.
    static QCoro::Task<QVariant> wait(VeltoBottomSheet *sheet);
    // The sheet open over the window of `anchor`, if any.
    static VeltoBottomSheet *current(QWidget *anchor);

    // A panel of a share of the window: it opens at `initial` of the window's height
    // and its handle drags it anywhere between `min` and `max` (Ctrl+Up and
    // Ctrl+Down go to either end); a drag down past `min` by kDismissDragPx closes
    // it. `min` is `initial` when not given: the panel only grows then. Without an
    // extent the panel takes its content's height.
    void setExtent(qreal initial, qreal max);
    void setExtent(qreal initial, qreal max, qreal min);
    qreal extent() const { return m_extent; }
    qreal minExtent() const { return m_minExtent; }
    qreal maxExtent() const { return m_maxExtent; }

    QWidget *content() const { return m_content; }
    QWidget *panel() const { return m_panel; }
    QWidget *handle() const { return m_handle; }
    bool isOpen() const { return m_open; }
    // The rounding of the panel's top corners (16 unless a caller sets another).
    int topRadius() const { return m_topRadius; }
    void setTopRadius(int radius);
    // A sheet held open for a choice: a tap outside the panel and a drag no longer
    // close it, and the handle goes. Escape still does, as a dismissal, which the
    // caller reads as its "no" (a tool call's denial).
    void setHeldOpen(bool held);
    bool isHeldOpen() const { return m_heldOpen; }
    // Fits the panel again after its content changed size.
    void refit() { place(); }

    // Closes with `result` (a null QVariant counts as dismissed). Later calls do nothing.
    void finish(const QVariant &result);
    void dismiss() { finish(QVariant()); }

signals:
    // Once, when the sheet closes; the sheet deletes itself afterwards.
    void finished(const QVariant &result);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    // Closes the sheet (hidden, the background released); false when it was closed already.
    bool closeSheet();
    // Tells what waits on the closed sheet its result, and lets the sheet go.
    void conclude(const QVariant &result);
    VeltoBottomSheet(QWidget *window, QWidget *content, const QString &accessibleName);
    void place();
    void blockBackground();
    void releaseBackground();

    QWidget *m_panel;
    QWidget *m_handle;
    QWidget *m_content;
    QVBoxLayout *m_panelLayout;
    bool m_open = true;
    std::vector<QPointer<QWidget>> m_disabled; // what the sheet disabled behind it
    QPointer<QWidget> m_focusBefore;
    int m_dragStartY = -1;
    int m_dragOffset = 0;
    qreal m_extent = 0; // share of the window's height; 0: the content's height
    qreal m_maxExtent = 0;
    qreal m_minExtent = 0;
    qreal m_dragExtent = 0; // the share while a drag is under way
    int m_topRadius = 16;
    bool m_heldOpen = false;
};

} // namespace velto
