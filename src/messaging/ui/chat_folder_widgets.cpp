/*
 * Builds the chat list's folder widgets on top of ChatFoldersNotifier, which each of them reads
 * through value() and folderIdsFor() and changes only through its folder calls passed to detach.
 * FolderTabBar and FolderPickerSheet subscribe to the notifier's changed signal and rebuild from
 * its current state, keeping existing widgets when only the selection or the ticks differ. A
 * chip's long press opens the folder menu, whose choice then opens the rename or delete dialog.
 * Every dialog and sheet is opened through VeltoAlertDialog or VeltoBottomSheet and handed back to
 * the caller.
 */
#include "messaging/ui/chat_folder_widgets.h"

#include "foundation/task_helper.h"
#include "ui/widgets/velto_glyphs.h"
#include "messaging/ui/chat_list_texts.h"
#include "ui/theme/motion_settings.h"
#include "ui/theme/velto_theme.h"
#include "ui/widgets/velto_alert_dialog.h"
#include "ui/widgets/velto_bottom_sheet.h"
#include "ui/widgets/widget_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleHints>
#include <QTimer>
#include <QVBoxLayout>

namespace velto {

QPushButton *sheetTile(QWidget *parent, VeltoGlyph icon, const QString &text)
{
    // The glyph is rendered at the parent's device pixel ratio so the 22-px icon stays sharp on
    // high-density screens; the 48-px minimum height keeps each tile a comfortable touch target.
    auto *b = new QPushButton(text, parent);
    setButtonVariant(b, "text");
    b->setIcon(veltoGlyphIcon(icon, 22, veltoColors().textPrimary, parent->devicePixelRatioF(), GlyphWeight::Bold));
    b->setIconSize(QSize(22, 22));
    b->setAccessibleName(text);
    b->setMinimumHeight(48);
    b->setStyleSheet(QStringLiteral("text-align: left; padding: 12px 16px;"));
    return b;
}

// ---- chips and bar

FolderChip::FolderChip(const QString &text, bool holdable, QWidget *parent)
    : QAbstractButton(parent), m_holdable(holdable), m_fade(new QVariantAnimation(this)), m_hold(new QTimer(this))
{
    setText(text);
    setAccessibleName(text);
    setCheckable(false);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // m_mix runs from 0 to 1 over these 150 ms and drives every colour in paintEvent.
    m_fade->setDuration(150);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_mix = v.toReal();
        update();
    });
    m_hold->setSingleShot(true);
    // The timer is single-shot and started only for holdable chips; when it fires, the chip
    // releases its pressed look at once and marks the press as held, so the coming release is not
    // taken for a click.
    connect(m_hold, &QTimer::timeout, this, [this] {
        m_held = true;
        setDown(false);
        emit longPressed();
    });
    // Repaints on a theme change because paintEvent reads the colours fresh each time.
    onThemeChanged(this, [this] { update(); });
}

void FolderChip::setSelected(bool selected)
{
    // Returning early on an unchanged value keeps a running fade from restarting.
    if (selected == m_selected)
        return;
    m_selected = selected;
    setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
    m_fade->stop();
    // A hidden chip or disabled motion jumps straight to the end value, so the chip shows its
    // final look when it next appears.
    if (MotionSettings::instance().disableAnimations() || !isVisible()) {
        m_mix = selected ? 1 : 0;
        update();
        return;
    }
    // Starting from the current m_mix rather than 0 or 1 lets a fade reversed halfway continue
    // from where it stands instead of jumping.
    m_fade->setStartValue(m_mix);
    m_fade->setEndValue(selected ? 1.0 : 0.0);
    m_fade->start();
}

QSize FolderChip::sizeHint() const
{
    // Measured at DemiBold, the selected weight, so the hint already fits the bolder text and the
    // chip does not change width when selection changes. The extra 24 and 10 are padding; the 2
    // covers the 1-px inset on each side used in paintEvent.
    QFont f = VeltoTextStyles::labelMd().font();
    f.setWeight(QFont::DemiBold);
    return QSize(QFontMetrics(f).horizontalAdvance(text()) + 24 + 2, QFontMetrics(f).height() + 10 + 2);
}

void FolderChip::paintEvent(QPaintEvent *)
{
    const VeltoColors &c = veltoColors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 1-px inset keeps the border, including the 2-px focus pen, inside the widget's rect.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor fill = c.accentSubtle;
    // Scaling the fill's alpha by m_mix fades the background in; at 0 the pill is only its border.
    fill.setAlphaF(fill.alphaF() * m_mix);
    p.setBrush(fill);
    p.setPen(QPen(lerpColor(c.border, c.accent, m_mix), hasFocus() ? 2 : 1));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    QFont f = VeltoTextStyles::labelMd().font();
    f.setWeight(m_selected ? QFont::DemiBold : QFont::Normal);
    p.setFont(f);
    p.setPen(lerpColor(c.textSecondary, c.accentText, m_mix));
    p.drawText(r, Qt::AlignCenter, text());
}

void FolderChip::mousePressEvent(QMouseEvent *e)
{
    m_held = false;
    // m_held is cleared on every press, so a long press never carries over to the next one.
    if (m_holdable && e->button() == Qt::LeftButton)
        m_hold->start(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    QAbstractButton::mousePressEvent(e);
}

void FolderChip::mouseReleaseEvent(QMouseEvent *e)
{
    m_hold->stop();
    // A held press already emitted longPressed; swallowing the release here keeps the base class
    // from emitting clicked as well.
    if (m_held) {
        // A long press is no tap.
        m_held = false;
        setDown(false);
        e->accept();
        return;
    }
    QAbstractButton::mouseReleaseEvent(e);
}

void FolderChip::keyPressEvent(QKeyEvent *e)
{
    // Menu and Shift+F10 give keyboard users the same folder menu as a long press, but only on
    // holdable chips.
    if (m_holdable && (e->key() == Qt::Key_Menu || (e->key() == Qt::Key_F10 && (e->modifiers() & Qt::ShiftModifier)))) {
        emit longPressed();
        return;
    }
    // Return and Enter are mapped to click() explicitly; other keys, including Space, go to the
    // base class.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

FolderTabBar::FolderTabBar(ChatFoldersNotifier &folders, QWidget *parent)
    : QWidget(parent), m_folders(folders), m_scroll(new QScrollArea(this)), m_row(new QWidget),
      m_rowLayout(new QHBoxLayout(m_row))
{
    setAccessibleName(chat_list_text::folderBar());
    setFixedHeight(40);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    m_scroll->setAccessibleName(chat_list_text::folderBar());
    m_row->setAccessibleName(chat_list_text::folderBar());
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Only sideways scrolling is allowed, because the bar has a fixed 40-px height.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidgetResizable(true);
    m_scroll->setWidget(m_row);
    m_rowLayout->setContentsMargins(16, 4, 16, 4);
    m_rowLayout->setSpacing(8);
    // Every notifier change goes through rebuild(), which decides whether the chips can stay.
    connect(&m_folders, &ChangeNotifier::changed, this, [this] { rebuild(); });
    rebuild();
}

void FolderTabBar::rebuild()
{
    const ChatFoldersState &state = m_folders.value();
    // The whole bar is hidden while there are no folders.
    setVisible(!state.folders.isEmpty());
    // The fast path requires the same folder list as the one shown and existing chips. m_chips[0]
    // is the "all" chip and chip i + 1 belongs to m_shown[i], so the indexes line up only because
    // the list is unchanged.
    if (state.folders == m_shown && !m_chips.isEmpty()) {
        // Only the selection changed: the chips stay and fade.
        m_chips[0]->setSelected(!state.selectedFolderId);
        for (int i = 0; i < m_shown.size(); ++i)
            m_chips[i + 1]->setSelected(state.selectedFolderId == m_shown[i].id);
        m_shownSelection = state.selectedFolderId;
        return;
    }
    m_shown = state.folders;
    m_shownSelection = state.selectedFolderId;
    // Later: a rebuild can start inside a chip's own handler.
    while (QLayoutItem *item = m_rowLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    m_chips.clear();
    m_add = nullptr;
    // With no folders the bar stays empty and m_add stays null.
    if (state.folders.isEmpty())
        return;
    auto *all = new FolderChip(chat_list_text::allFolders(), false, m_row);
    all->setSelected(!state.selectedFolderId);
    // The "all" chip selects no folder, and it is not holdable, so it has no menu.
    connect(all, &QAbstractButton::clicked, this, [this] { m_folders.selectFolder(std::nullopt); });
    m_chips << all;
    m_rowLayout->addWidget(all);
    for (const ChatFolder &folder : state.folders) {
        auto *chip = new FolderChip(folder.name, true, m_row);
        chip->setSelected(state.selectedFolderId == folder.id);
        // The id is copied by value so the lambdas do not refer to the loop's folder element after
        // the loop ends.
        const QString id = folder.id;
        connect(chip, &QAbstractButton::clicked, this, [this, id] { m_folders.selectFolder(id); });
        connect(chip, &FolderChip::longPressed, this, [this, id] {
            // The folder is looked up again by id at press time so the menu gets its current name;
            // if it is no longer in the list, nothing opens.
            for (const ChatFolder &f : m_folders.value().folders)
                if (f.id == id) {
                    showFolderMenu(this, m_folders, f);
                    return;
                }
        });
        m_chips << chip;
        m_rowLayout->addWidget(chip);
    }
    m_add = new QPushButton(m_row);
    m_add->setIcon(
        veltoGlyphIcon(VeltoGlyph::Plus, 16, veltoColors().textSecondary, devicePixelRatioF(), GlyphWeight::Bold));
    m_add->setIconSize(QSize(16, 16));
    m_add->setAccessibleName(chat_list_text::newFolder());
    m_add->setToolTip(chat_list_text::newFolder());
    m_add->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 14px; padding: 4px 12px; }")
                             .arg(veltoColors().border.name()));
    connect(m_add, &QPushButton::clicked, this, [this] { showCreateFolderDialog(this, m_folders); });
    m_rowLayout->addWidget(m_add);
    // The trailing stretch keeps the chips packed to the left when they are narrower than the bar.
    m_rowLayout->addStretch();
}

// ---- dialogs and menu

VeltoAlertDialog *showCreateFolderDialog(QWidget *anchor, ChatFoldersNotifier &folders)
{
    auto *d = VeltoAlertDialog::openTextField(anchor, chat_list_text::newFolder(), QString(),
                                              chat_list_text::folderName(), kFolderNameMax, chat_list_text::cancel(),
                                              chat_list_text::create(), VeltoAlertDialog::Tone::Accent);
    // The lambda captures a pointer to the notifier and uses the dialog as its context, so the
    // connection lives only as long as the dialog.
    ChatFoldersNotifier *notifier = &folders;
    QObject::connect(d, &VeltoAlertDialog::confirmed, d, [notifier](const QString &text) {
        // Surrounding whitespace is trimmed, and a name that is blank after trimming creates
        // nothing.
        const QString name = text.trimmed();
        if (!name.isEmpty())
            detach(notifier->createFolder(name), QStringLiteral("messaging.folders"));
    });
    return d;
}

VeltoAlertDialog *showRenameFolderDialog(QWidget *anchor, ChatFoldersNotifier &folders, const ChatFolder &folder)
{
    auto *d = VeltoAlertDialog::openTextField(anchor, chat_list_text::renameFolder(), folder.name,
                                              chat_list_text::folderName(), kFolderNameMax, chat_list_text::cancel(),
                                              chat_list_text::save(), VeltoAlertDialog::Tone::Accent);
    ChatFoldersNotifier *notifier = &folders;
    // The id is copied so the rename still targets this folder after the caller's ChatFolder is
    // gone.
    const QString id = folder.id;
    QObject::connect(d, &VeltoAlertDialog::confirmed, d, [notifier, id](const QString &text) {
        const QString name = text.trimmed();
        if (!name.isEmpty())
            detach(notifier->renameFolder(id, name), QStringLiteral("messaging.folders"));
    });
    return d;
}

VeltoAlertDialog *showDeleteFolderDialog(QWidget *anchor, ChatFoldersNotifier &folders, const ChatFolder &folder)
{
    auto *d = VeltoAlertDialog::openMessage(anchor, chat_list_text::deleteFolderTitle(folder.name),
                                            chat_list_text::deleteFolderMessage(), chat_list_text::cancel(),
                                            chat_list_text::remove(), VeltoAlertDialog::Tone::Danger);
    ChatFoldersNotifier *notifier = &folders;
    const QString id = folder.id;
    // Unlike create and rename, confirmation here carries no text: confirming deletes the folder
    // by its copied id.
    QObject::connect(d, &VeltoAlertDialog::confirmed, d,
                     [notifier, id] { detach(notifier->deleteFolder(id), QStringLiteral("messaging.folders")); });
    return d;
}

VeltoBottomSheet *showFolderMenu(QWidget *anchor, ChatFoldersNotifier &folders, const ChatFolder &folder)
{
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 16);
    layout->setSpacing(0);
    QPushButton *rename = sheetTile(content, VeltoGlyph::Pencil, chat_list_text::renameFolder());
    QPushButton *remove = sheetTile(content, VeltoGlyph::Trash, chat_list_text::deleteFolder());
    layout->addWidget(rename);
    layout->addWidget(remove);
    VeltoBottomSheet *sheet = VeltoBottomSheet::open(anchor, content, chat_list_text::folderMenu());
    sheet->setTopRadius(kSheetTopRadius);
    // The guard turns null if the anchor is deleted, so no dialog opens on a destroyed widget.
    QPointer<QWidget> guard(anchor);
    ChatFoldersNotifier *notifier = &folders;
    // A copy of the folder is kept so the dialogs still get its name and id after the sheet
    // closes.
    const ChatFolder f = folder;
    // Each tile finishes the sheet with a key string; the finished handler below turns that key
    // into the matching dialog, and any other result, such as a dismissal, opens nothing.
    QObject::connect(rename, &QPushButton::clicked, sheet, [sheet] { sheet->finish(QStringLiteral("rename")); });
    QObject::connect(remove, &QPushButton::clicked, sheet, [sheet] { sheet->finish(QStringLiteral("delete")); });
    QObject::connect(sheet, &VeltoBottomSheet::finished, anchor, [guard, notifier, f](const QVariant &r) {
        if (!guard)
            return;
        if (r.toString() == QLatin1String("rename"))
            showRenameFolderDialog(guard, *notifier, f);
        else if (r.toString() == QLatin1String("delete"))
            showDeleteFolderDialog(guard, *notifier, f);
    });
    return sheet;
}

// ---- empty state

FolderEmptyState::FolderEmptyState(QWidget *parent)
    : QWidget(parent), m_title(new QLabel(chat_list_text::folderEmptyTitle(), this)), m_message(new QLabel(this))
{
    auto *layout = new QVBoxLayout(this);
    // Top margin 32 + 44 + 16 = 92 px: the glyph is painted at y = 32 with a height of 44, so the
    // title starts 16 px below it.
    layout->setContentsMargins(24, 32 + 44 + 16, 24, 24); // room for the painted 44-px icon
    layout->setSpacing(8);
    layout->addWidget(m_title, 0, Qt::AlignHCenter);
    layout->addWidget(m_message, 0, Qt::AlignHCenter);
    layout->addStretch();
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignCenter);
    // Text styles are applied inside the theme callback so both labels follow theme changes.
    onThemeChanged(this, [this] {
        styleLabel(m_title, VeltoTextStyles::titleSm(), veltoColors().textPrimary);
        styleLabel(m_message, VeltoTextStyles::bodySm(), veltoColors().textSecondary);
    });
}

void FolderEmptyState::setFolderName(const QString &name)
{
    m_message->setText(chat_list_text::folderEmptyMessage(name));
    // The accessible name is updated with the text so screen readers read the folder-specific
    // message.
    m_message->setAccessibleName(m_message->text());
}

void FolderEmptyState::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The glyph is centred horizontally: on a 300-px wide view it starts at x = (300 - 44) / 2 =
    // 128.
    paintVeltoGlyph(p, QRectF((width() - 44) / 2.0, 32, 44, 44), VeltoGlyph::FolderOpen, veltoColors().textTertiary,
                    GlyphWeight::Bold);
}

// ---- picker

FolderPickerSheet::FolderPickerSheet(ChatFoldersNotifier &folders, QString conversationId, QWidget *parent)
    : QWidget(parent), m_folders(folders), m_conversationId(std::move(conversationId)),
      m_newFolder(new QPushButton(chat_list_text::newFolder(), this)),
      m_empty(new QLabel(chat_list_text::noFoldersYet(), this)), m_list(new QVBoxLayout)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 16);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 0, 16, 0);
    auto *title = new QLabel(chat_list_text::addToFolder(), this);
    title->setAccessibleName(title->text());
    header->addWidget(title, 1);
    header->addWidget(m_newFolder);
    setButtonVariant(m_newFolder, "text");
    m_newFolder->setAccessibleName(chat_list_text::newFolder());
    layout->addLayout(header);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setContentsMargins(16, 24, 16, 24);
    // m_empty sits above the box list, so the note for no folders shows where the boxes would be.
    layout->addWidget(m_empty);
    layout->addLayout(m_list);
    onThemeChanged(this, [this, title] {
        styleLabel(title, VeltoTextStyles::titleSm(), veltoColors().textPrimary);
        styleLabel(m_empty, VeltoTextStyles::bodySm(), veltoColors().textSecondary);
        m_newFolder->setStyleSheet(QStringLiteral("color: %1;").arg(veltoColors().accentText.name()));
    });
    // A folder created here reaches the notifier, whose changed signal then rebuilds the box list.
    connect(m_newFolder, &QPushButton::clicked, this, [this] { showCreateFolderDialog(this, m_folders); });
    connect(&m_folders, &ChangeNotifier::changed, this, [this] { rebuild(); });
    rebuild();
}

void FolderPickerSheet::rebuild()
{
    const ChatFoldersState &state = m_folders.value();
    // The conversation's current folder ids drive which boxes are ticked.
    const QStringList holding = m_folders.folderIdsFor(m_conversationId);
    m_empty->setVisible(state.folders.isEmpty());
    // Rebuilt only when the folders themselves changed, so focus stays on a box.
    bool same = m_boxes.size() == state.folders.size();
    for (int i = 0; same && i < m_boxes.size(); ++i)
        same = m_boxes[i]->property("folderId").toString() == state.folders[i].id &&
               m_boxes[i]->text() == state.folders[i].name;
    if (!same) {
        for (QCheckBox *box : std::as_const(m_boxes)) {
            m_list->removeWidget(box);
            box->hide();
            box->deleteLater();
        }
        m_boxes.clear();
        for (const ChatFolder &folder : state.folders) {
            auto *box = new QCheckBox(folder.name, this);
            box->setProperty("folderId", folder.id);
            box->setAccessibleName(folder.name);
            // A right-to-left direction puts the check indicator at the trailing end of the row.
            box->setLayoutDirection(Qt::RightToLeft); // the box at the trailing end
            box->setMinimumHeight(44);
            box->setContentsMargins(16, 0, 16, 0);
            const QString folderId = folder.id;
            // clicked fires only on a user action, so ticks set from the model below never add or
            // remove the conversation.
            connect(box, &QCheckBox::clicked, this, [this, folderId](bool on) {
                // Ticking adds the conversation to the folder and unticking removes it.
                detach(on ? m_folders.addConversationToFolder(m_conversationId, folderId)
                          : m_folders.removeConversationFromFolder(m_conversationId, folderId),
                       QStringLiteral("messaging.folders"));
            });
            m_list->addWidget(box);
            m_boxes << box;
        }
        // After a rebuild the sheet's height may have changed, so the nearest enclosing bottom
        // sheet is refitted; a picker not placed inside a sheet skips this.
        for (QWidget *w = parentWidget(); w; w = w->parentWidget())
            if (auto *sheet = qobject_cast<VeltoBottomSheet *>(w)) {
                sheet->refit();
                break;
            }
    }
    for (QCheckBox *box : std::as_const(m_boxes)) {
        // Signals are blocked while the model sets the ticks, so the boxes emit nothing during the
        // update.
        const QSignalBlocker block(box);
        box->setChecked(holding.contains(box->property("folderId").toString()));
    }
}

VeltoBottomSheet *showFolderPicker(QWidget *anchor, ChatFoldersNotifier &folders, const QString &conversationId)
{
    // The picker has no parent of its own and is passed straight to the sheet as its content.
    VeltoBottomSheet *sheet =
        VeltoBottomSheet::open(anchor, new FolderPickerSheet(folders, conversationId), chat_list_text::addToFolder());
    sheet->setTopRadius(kSheetTopRadius);
    return sheet;
}

} // namespace velto
