#pragma once
// The three views every staff tool shares: not allowed, failed (with a retry), and
// loading.
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace velto {

// Not allowed: a locked-person mark, "접근 권한이 없어요" and the permission the tool
// needs.
class AdminBlockedView : public QWidget {
    Q_OBJECT
public:
    explicit AdminBlockedView(const QString &permission, QWidget *parent = nullptr);
    QString permission() const { return m_permission; }
    QLabel *bodyLabel() const { return m_body; }

private:
    QString m_permission;
    QLabel *m_body;
};

// Failed: the message and a "다시 시도" text button that runs `retry`.
class AdminErrorView : public QWidget {
    Q_OBJECT
public:
    AdminErrorView(std::function<void()> retry, const QString &message, QWidget *parent = nullptr);
    QLabel *messageLabel() const { return m_message; }
    QPushButton *retryButton() const { return m_retry; }

private:
    QLabel *m_message;
    QPushButton *m_retry;
};

// Loading: a scrollable column of `count` two-line placeholder cards.
class AdminSkeletonList : public QWidget {
    Q_OBJECT
public:
    explicit AdminSkeletonList(int count, QWidget *parent = nullptr);
    int count() const { return m_count; }

private:
    int m_count;
};

} // namespace velto
