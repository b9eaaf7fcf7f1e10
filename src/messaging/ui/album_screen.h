#pragma once
// The albums of one conversation and the photos of one album. An album is a list
// of references to media already sent in the conversation; it holds no keys, so a
// photo shows only when the conversation screen handed over its media reference.
// Cells ask the media content service for their photo (fetched, opened and decoded
// off the UI thread, scaled to the cell) when they first come into view; a result
// for a cell that scrolled away or a screen that closed is dropped.
#include "foundation/app_container.h"
#include "messaging/albums_api_service.h"
#include "messaging/media_ref.h"
#include "messaging/picture_decode.h"

#include <QAbstractListModel>
#include <QImage>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWidget>
#include <QCoroTask>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace velto {

class MediaContentService;
class NavigatorModel;
class VeltoAppBar;
class VeltoBusyButton;
class VeltoPullToRefresh;

// Media id → reference of every loaded message that carries media, in the order
// of the conversation's messages.
using AlbumMediaMap = QList<QPair<QString, MediaRef>>;

// "제목 없음" for an absent or empty title.
QString albumDisplayTitle(const std::optional<QString> &title);
// "yyyy.MM.dd" of the date as the text states it (no move to local time); the text
// unchanged when it does not parse.
QString albumShortDate(const QString &iso);
// The photos that may be added: images not yet in the album, never view-once.
AlbumMediaMap albumCandidates(const AlbumMediaMap &media, const std::optional<AlbumDetailOut> &detail);

// A cell's picture: the cell covered, centred, corners rounded by 4.
PictureRequest albumCellRequest(int cell);
// One cell's photo through the media content service (fetched, opened and decoded
// off the UI thread under the picture limits, cached by media id and cell size). A
// null image when it cannot be fetched, opened or decoded.
QCoro::Task<QImage> loadCellImage(std::shared_ptr<MediaContentService> content, MediaRef ref, int cell);

// The cells of a photo grid: each with its reference (none: locked) and the state
// of its picture. Pictures load when `ensureLoaded` names their rows.
class AlbumCellModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Picture { Idle, Loading, Ready, Broken, Locked };
    enum Role { PictureRole = Qt::UserRole + 1, ImageRole, HasRefRole };
    struct Cell {
        QString itemId;
        QString mediaId;
        std::optional<MediaRef> ref;
        Picture picture = Picture::Idle;
        QImage image;
    };
    using Loader = std::function<QCoro::Task<QImage>(MediaRef, int cell)>;

    AlbumCellModel(Loader loader, QString accessibleText, QObject *parent = nullptr);

    void setCells(QList<Cell> cells);
    const Cell &cell(int row) const { return m_cells.at(row); }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    void setCellSize(int px);
    int cellSize() const { return m_cellSize; }
    // Starts the rows not yet loaded among `visible`; rows loading outside it are
    // abandoned (their results are dropped when they arrive).
    void ensureLoaded(const QList<int> &visible);
    int loadsStarted() const { return m_started; }
    static constexpr int kMaxInFlight = 4;

signals:
    void pictureSettled(int row);

private:
    static QCoro::Task<> load(QPointer<AlbumCellModel> self, Loader loader, MediaRef ref, int cell, int row,
                              quint64 token);
    void pump();
    Loader m_loader;
    QString m_accessibleText;
    QList<Cell> m_cells;
    QList<quint64> m_tokens; // per row: the load whose result is wanted (0: none)
    quint64 m_nextToken = 1;
    int m_cellSize = 100;
    int m_started = 0;
    // Rows waiting to load, in the order they came into view; a few load at a time
    // and each starts in an event-loop turn of its own, so neither the UI thread
    // nor memory takes a whole screen of photos at once.
    QList<int> m_queue;
    int m_inFlight = 0;
    bool m_pumpPosted = false;
};

// Paints a cell: the picture, a shimmer while loading, the broken-image icon, or the
// lock with "키 없음".
class AlbumCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit AlbumCellDelegate(bool pickTiles, QObject *parent = nullptr)
        : QStyledItemDelegate(parent), m_pick(pickTiles)
    {}
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    bool m_pick;
};

// A 3-column grid of square cells, 4 apart, inset 8, that loads what it shows.
// A press held for the platform's press-and-hold time on a cell is a long press;
// the Menu and Delete keys do the same for the current cell.
class AlbumGridView : public QListView {
    Q_OBJECT
public:
    static constexpr int kColumns = 3;
    static constexpr int kGap = 4;
    static constexpr int kInset = 8;

    AlbumGridView(AlbumCellModel *model, bool pickTiles, QWidget *parent = nullptr);
    AlbumCellModel *cells() const { return m_cells; }
    QList<int> visibleRows() const;

signals:
    void longPressed(int row);
    void tapped(int row);

protected:
    void resizeEvent(QResizeEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void relayout();
    void scheduleLoads();
    AlbumCellModel *m_cells;
    QTimer m_loadTimer;
    QTimer m_holdTimer;
    int m_pressRow = -1;
    QPoint m_pressPos;
    bool m_held = false;
};

// The album list of a conversation.
class AlbumListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setAlbums(QList<AlbumOut> albums);
    const AlbumOut &album(int row) const { return m_albums.at(row); }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<AlbumOut> m_albums;
};

class AlbumScreen : public QWidget {
    Q_OBJECT
public:
    AlbumScreen(AppContainer &container, NavigatorModel &navigator, QString conversationId, AlbumMediaMap media,
                QWidget *parent = nullptr);
    ~AlbumScreen() override;

    // Pushes the albums screen as a page of its own; answers the page's key.
    static quint64 push(AppContainer &container, NavigatorModel &navigator, QString conversationId,
                        AlbumMediaMap media);

    QString bodyState() const; // "loading", "error", "empty" or "list"
    QListView *list() const { return m_list; }
    AlbumListModel *model() const { return m_model; }
    QPushButton *retryButton() const { return m_retry; }
    QPushButton *newAlbumButton() const { return m_newAlbum; }
    VeltoPullToRefresh *pullToRefresh() const { return m_pull; }

    void showCreateSheet();
    // Pushes the detail of the album in `row`; answers the page's key (0 for none).
    quint64 openDetail(int row);

private:
    void render();

    AppContainer &m_c;
    QPointer<NavigatorModel> m_nav;
    QString m_conversationId;
    AlbumMediaMap m_media;
    QStackedWidget *m_body;
    QWidget *m_loading;
    QWidget *m_error;
    QPushButton *m_retry;
    QWidget *m_empty;
    QListView *m_list;
    AlbumListModel *m_model;
    VeltoPullToRefresh *m_pull;
    QPushButton *m_newAlbum;
};

class AlbumDetailScreen : public QWidget {
    Q_OBJECT
public:
    AlbumDetailScreen(AppContainer &container, NavigatorModel &navigator, AlbumOut album, AlbumMediaMap media,
                      QWidget *parent = nullptr);
    ~AlbumDetailScreen() override;

    QString bodyState() const; // "loading", "error", "empty" or "grid"
    VeltoAppBar *appBar() const { return m_bar; }
    AlbumGridView *grid() const { return m_grid; }
    QPushButton *retryButton() const { return m_retry; }
    QPushButton *firstPhotoButton() const { return m_firstPhoto; }
    QWidget *addButton() const { return m_add; }

    void openAddSheet();
    QCoro::Task<> confirmRemove(int row);

signals:
    void removeFinished();

private:
    void render();
    std::optional<AlbumDetailOut> loadedDetail();
    void openPicker(AlbumMediaMap candidates, qint64 sortOrder);

    AppContainer &m_c;
    QPointer<NavigatorModel> m_nav;
    AlbumOut m_album;
    AlbumMediaMap m_media;
    VeltoAppBar *m_bar;
    QWidget *m_add;
    QStackedWidget *m_body;
    QWidget *m_loading;
    QWidget *m_error;
    QPushButton *m_retry;
    QWidget *m_empty;
    QPushButton *m_firstPhoto;
    AlbumGridView *m_grid;
};

// The sheet that names a new album.
class CreateAlbumSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxTitle = 60;
    CreateAlbumSheet(AppContainer &container, QWidget *screen, QString conversationId, std::function<void()> onCreated,
                     QWidget *parent = nullptr);
    QLineEdit *titleInput() const { return m_title; }
    VeltoBusyButton *createButton() const { return m_create; }
    QCoro::Task<> create();

private:
    AppContainer &m_c;
    QPointer<QWidget> m_screen;
    QString m_conversationId;
    std::function<void()> m_onCreated;
    QLineEdit *m_title;
    QLabel *m_counter;
    VeltoBusyButton *m_create;
    bool m_busy = false;
};

// The picker of photos from the conversation: a tap adds one to the album.
class ConversationPickerSheet : public QWidget {
    Q_OBJECT
public:
    ConversationPickerSheet(AppContainer &container, QString albumId, AlbumMediaMap candidates, qint64 sortOrder,
                            std::function<void()> onAdded, QWidget *parent = nullptr);
    AlbumGridView *grid() const { return m_grid; }
    bool isBusy() const { return m_busy; }
    QCoro::Task<> add(int row);

signals:
    void added();

private:
    AppContainer &m_c;
    QString m_albumId;
    AlbumMediaMap m_candidates;
    qint64 m_sortOrder;
    std::function<void()> m_onAdded;
    AlbumGridView *m_grid;
    bool m_busy = false;
};

} // namespace velto
