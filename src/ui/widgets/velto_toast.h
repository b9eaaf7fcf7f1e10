#pragma once
// A short message at the bottom of the window (a snack bar) that goes away by
// itself. One window shows one toast at a time: a new one replaces the one shown.
// It takes no focus and never blocks input; assistive technology announces it.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>

class QLabel;
class QPushButton;
class QTimer;
class QToolButton;

namespace velto {

class VeltoToast : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDefaultDuration{4000};

    // Shows `text` over the window of `anchor` for `duration`; answers the toast,
    // which deletes itself when it goes. Null when `anchor` is null.
    static VeltoToast *show(QWidget *anchor, const QString &text,
                            std::chrono::milliseconds duration = kDefaultDuration);
    // The same on the pale notice background, for a confirmation.
    static VeltoToast *showNotice(QWidget *anchor, const QString &text, std::chrono::milliseconds duration);
    // A snack bar with one action that stays until the action is used or it is closed
    // (its close button, or Escape while it has focus); both buttons take Tab focus.
    // `onAction` runs after the snack bar went.
    static VeltoToast *showAction(QWidget *anchor, const QString &text, const QString &actionText,
                                  std::function<void()> onAction);
    // The toast the window of `anchor` shows now, or null.
    static VeltoToast *current(QWidget *anchor);

    QString text() const;
    bool isNotice() const { return m_notice; }
    std::chrono::milliseconds duration() const { return m_duration; } // 0: stays until closed
    QPushButton *actionButton() const { return m_action; }            // null without an action
    QToolButton *closeButton() const { return m_close; }
    // Takes the toast away now.
    void dismiss();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *e) override;
    void paintEvent(QPaintEvent *) override;

private:
    VeltoToast(QWidget *window, const QString &text, std::chrono::milliseconds duration, bool notice);
    static VeltoToast *open(QWidget *anchor, const QString &text, std::chrono::milliseconds duration, bool notice);
    void place();
    void addAction(const QString &actionText, std::function<void()> onAction);

    QLabel *m_label;
    QPushButton *m_action = nullptr;
    QToolButton *m_close = nullptr;
    QTimer *m_timer;
    std::chrono::milliseconds m_duration;
    bool m_notice;
};

} // namespace velto
