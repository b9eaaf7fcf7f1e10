#pragma once
// The chat list's folders: the bar that filters the list, its chips, the folder
// menu, the create, rename and delete dialogs, the empty state of a selected
// folder and the picker that files one conversation into folders.
#include "messaging/chat_folders.h"
#include "ui/widgets/velto_glyphs.h"

#include <QAbstractButton>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace velto {

class VeltoAlertDialog;
class VeltoBottomSheet;

inline constexpr int kFolderNameMax = 20;
inline constexpr int kSheetTopRadius = 14;

// One choice of the chat list's bottom sheets: a full-width text button with a glyph.
QPushButton *sheetTile(QWidget *parent, VeltoGlyph icon, const QString &text);

// A pill with a label, selected or not; the change of look takes 150 ms. A long
// press (the primary button held for the platform's press-and-hold time) and, from
// the keyboard, Menu or Shift+F10 ask for the folder menu when `holdable`.
class FolderChip : public QAbstractButton {
    Q_OBJECT
public:
    FolderChip(const QString &text, bool holdable, QWidget *parent = nullptr);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

signals:
    void longPressed();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    bool m_holdable;
    bool m_selected = false;
    bool m_held = false;
    qreal m_mix = 0; // 0 not selected .. 1 selected
    QVariantAnimation *m_fade;
    QTimer *m_hold;
};

// The folder bar: nothing without folders; else "전체", one chip per folder and an
// add button, in a 40-px row that scrolls sideways.
class FolderTabBar : public QWidget {
    Q_OBJECT
public:
    FolderTabBar(ChatFoldersNotifier &folders, QWidget *parent = nullptr);
    QList<FolderChip *> chips() const { return m_chips; } // "전체" first
    QPushButton *addButton() const { return m_add; }

private:
    void rebuild();

    ChatFoldersNotifier &m_folders;
    QScrollArea *m_scroll;
    QWidget *m_row;
    QHBoxLayout *m_rowLayout;
    QList<FolderChip *> m_chips;
    QPushButton *m_add = nullptr;
    QList<ChatFolder> m_shown;
    std::optional<QString> m_shownSelection;
};

VeltoAlertDialog *showCreateFolderDialog(QWidget *anchor, ChatFoldersNotifier &folders);
VeltoAlertDialog *showRenameFolderDialog(QWidget *anchor, ChatFoldersNotifier &folders, const ChatFolder &folder);
VeltoAlertDialog *showDeleteFolderDialog(QWidget *anchor, ChatFoldersNotifier &folders, const ChatFolder &folder);
// A bottom sheet with "폴더 이름 변경" and "폴더 삭제"; each closes it, then opens its dialog.
VeltoBottomSheet *showFolderMenu(QWidget *anchor, ChatFoldersNotifier &folders, const ChatFolder &folder);

// The empty view of a selected folder that holds no visible conversation.
class FolderEmptyState : public QWidget {
    Q_OBJECT
public:
    explicit FolderEmptyState(QWidget *parent = nullptr);
    void setFolderName(const QString &name);
    QLabel *titleLabel() const { return m_title; }
    QLabel *messageLabel() const { return m_message; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QLabel *m_title;
    QLabel *m_message;
};

// The folder picker of one conversation: a box per folder, ticked when the folder
// holds it; it rebuilds from the folders and stays open while boxes change.
class FolderPickerSheet : public QWidget {
    Q_OBJECT
public:
    FolderPickerSheet(ChatFoldersNotifier &folders, QString conversationId, QWidget *parent = nullptr);
    QList<QCheckBox *> boxes() const { return m_boxes; }
    QPushButton *newFolderButton() const { return m_newFolder; }
    QLabel *emptyLabel() const { return m_empty; }

private:
    void rebuild();

    ChatFoldersNotifier &m_folders;
    QString m_conversationId;
    QPushButton *m_newFolder;
    QLabel *m_empty;
    QVBoxLayout *m_list;
    QList<QCheckBox *> m_boxes;
};

VeltoBottomSheet *showFolderPicker(QWidget *anchor, ChatFoldersNotifier &folders, const QString &conversationId);

} // namespace velto
