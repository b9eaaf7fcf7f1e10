#pragma once
// A short message at the bottom of the window (a snack bar) that goes away by
// itself. One window shows one toast at a time: a new one replaces the one shown.
// It takes no focus and never blocks input; assistive technology announces it.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>

class QLabel;
class QTimer;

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
    // The toast the window of `anchor` shows now, or null.
    static VeltoToast *current(QWidget *anchor);

    QString text() const;
    bool isNotice() const { return m_notice; }
    std::chrono::milliseconds duration() const { return m_duration; }
    // Takes the toast away now.
    void dismiss();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *) override;

private:
    VeltoToast(QWidget *window, const QString &text, std::chrono::milliseconds duration, bool notice);
    static VeltoToast *open(QWidget *anchor, const QString &text, std::chrono::milliseconds duration, bool notice);
    void place();

    QLabel *m_label;
    QTimer *m_timer;
    std::chrono::milliseconds m_duration;
    bool m_notice;
};

} // namespace velto
