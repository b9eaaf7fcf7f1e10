#pragma once
// The sticker picker of the conversation's compose bar: the animated built-ins on
// top, the owned stickers below (fallback glyphs while none, or when the owned packs
// fail to load). It answers what was chosen, or nothing when dismissed.
#include "commerce/sticker_kind.h"
#include "commerce/stickers_api_service.h"
#include "foundation/async_value.h"

#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <QCoroTask>
#include <memory>
#include <optional>

class QToolButton;

namespace velto {

class MediaContentService;

class StickerPickerSheet : public QWidget {
    Q_OBJECT
public:
    // Pack stickers' pictures are fetched and decoded through `content` (none: not shown).
    explicit StickerPickerSheet(AsyncProvider<QList<OwnedPack>> &owned,
                                std::shared_ptr<MediaContentService> content = {}, QWidget *parent = nullptr);

    // The grid's stickers as shown now (empty while loading).
    const QList<StickerItem> &gridItems() const { return m_items; }
    bool isLoading() const { return m_loading; }
    QList<QToolButton *> animatedButtons() const { return m_animated; }
    QList<QToolButton *> gridButtons() const { return m_cells; }

signals:
    void picked(const StickerItem &item);
    void animatedPicked(const QString &name);

private:
    void rebuild();

    QPointer<AsyncProvider<QList<OwnedPack>>> m_owned;
    QList<StickerItem> m_items;
    QList<QToolButton *> m_animated;
    QList<QToolButton *> m_cells;
    std::shared_ptr<MediaContentService> m_content;
    QWidget *m_gridHost;
    QWidget *m_skeleton = nullptr;
    bool m_loading = false;
};

// What the picker answered: a sticker of the grid or an animated built-in's name.
struct StickerChoice {
    std::optional<StickerItem> item;
    QString asset;
};
QCoro::Task<std::optional<StickerChoice>> askSticker(QWidget *anchor, AsyncProvider<QList<OwnedPack>> &owned,
                                                     std::shared_ptr<MediaContentService> pictures);

// A built-in animated sticker's first frame at `size`; null for another name.
QPixmap stickerAssetPixmap(const QString &name, int size);

} // namespace velto
