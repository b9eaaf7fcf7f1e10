#pragma once
// Paints one conversation row of the chat list (76 px): avatar, the title line with
// the secure dot, pin and label, the preview, and on the right the time with the
// muted mark or, while hovered, the "더 보기" button, and the unread badge. A row
// being swiped shows its action chips behind the moved content.
#include <QFont>
#include <QStyledItemDelegate>

namespace velto {

class ConversationRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 76;
    static constexpr int kAvatarSize = 48;
    static constexpr int kMoreButtonSize = 32;

    explicit ConversationRowDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Shows "E2E" after the secure dot.
    void setColorblind(bool on) { m_colorblind = on; }
    bool colorblind() const { return m_colorblind; }
    // Where the hovered row's "더 보기" button sits.
    static QRect moreButtonRect(const QRect &row);
    // The text of an unread count pill.
    static QString badgeText(qint64 count);

private:
    void updateFonts();

    bool m_colorblind = false;
    QFont m_title;
    QFont m_titleBold;
    QFont m_preview;
    QFont m_small;
    QFont m_badge;
};

} // namespace velto
