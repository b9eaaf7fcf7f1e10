#pragma once
// The three-step wizard in which a creator makes a content pack: the details (which
// create the pack on the service as a draft), the assets added to that draft one at
// a time, and the price and rating it is published with. Pushed as a page of its
// own; it always makes a new pack. Everything it creates is the life login's,
// uploads included, whichever space is active.
#include "commerce/content_api_service.h"
#include "foundation/app_container.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <QCoroTask>
#include <memory>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace velto {

class MediaApiService;
class NavigatorModel;
class VeltoBusyButton;
struct PickedFile;

class PackStudioScreen : public QWidget {
    Q_OBJECT
public:
    // One entry of the assets added during this visit.
    struct AssetEntry {
        QString key;   // unique within the visit
        QString label; // the file's name, or the glyph
        std::optional<QString> glyph{};
        bool attached = false; // the service holds it as an asset of the draft

        static AssetEntry ofGlyph(QString key, const QString &glyph) { return {std::move(key), glyph, glyph, true}; }
        static AssetEntry ofFile(QString key, QString label) { return {std::move(key), std::move(label)}; }
        AssetEntry asUploaded() const { return {key, label, glyph, true}; }
        bool operator==(const AssetEntry &) const = default;
    };

    static constexpr int kEmoticonLimit = 24;
    static constexpr int kPageLimit = 10;
    static inline const QString kRatingAll = QStringLiteral("all");
    static inline const QString kRatingAdult = QStringLiteral("18세이상");

    // The media type a file is sent as, by its name's ending: png, webp, jpg/jpeg,
    // gif and mp4 (in any case); anything else, or no ending, as PNG.
    static QString guessMime(const QString &fileName);
    // How many entries the list of `contentType` may hold.
    static int limitFor(const QString &contentType);

    PackStudioScreen(AppContainer &c, NavigatorModel *nav, quint64 pageKey, QWidget *parent = nullptr);
    ~PackStudioScreen() override;

    int step() const { return m_step; }
    bool isBusy() const { return m_busy; }
    const std::optional<ContentPack> &draft() const { return m_draft; }
    const QList<AssetEntry> &assets() const { return m_assets; }
    const std::optional<QString> &uploadingKey() const { return m_uploadingKey; }
    const QString &rating() const { return m_rating; }
    bool calloutShown() const { return m_callout; }
    const std::optional<QString> &publishError() const { return m_publishError; }

    // What tests and the keyboard reach.
    QToolButton *closeButton() const { return m_close; }
    QToolButton *saveDraftButton() const { return m_saveDraft; }
    QLineEdit *nameField() const { return m_name; }
    QPlainTextEdit *descriptionField() const { return m_description; }
    QAbstractButton *typeChip(const QString &contentType) const;
    VeltoBusyButton *nextToAssetsButton() const { return m_createButton; }
    QLineEdit *glyphField() const { return m_glyph; }
    QPushButton *addGlyphButton() const { return m_addGlyph; }
    QPushButton *uploadImageButton() const { return m_uploadImage; }
    QPushButton *addFirstPageButton() const { return m_firstPage; }
    QPushButton *addPageCard() const { return m_addPageCard; }
    QPushButton *pickVideoButton() const { return m_pickVideo; }
    QPushButton *removeVideoButton() const { return m_removeVideo; }
    QLabel *uploadingRow() const { return m_uploadingRow; }
    QPushButton *nextToPublishButton() const { return m_nextToPublish; }
    // The remove badge of the entry with `key`; null when it has none.
    QAbstractButton *removeControl(const QString &key) const;
    // The widget that stands for the entry with `key` (its tile, page card or video box).
    QWidget *entryWidget(const QString &key) const;
    QLabel *summaryName() const { return m_summaryName; }
    QLabel *summaryLine() const { return m_summaryLine; }
    QLineEdit *priceField() const { return m_price; }
    QRadioButton *ratingAllButton() const { return m_ratingAll; }
    QRadioButton *ratingAdultButton() const { return m_ratingAdult; }
    QFrame *calloutBox() const { return m_calloutBox; }
    QLabel *calloutError() const { return m_calloutError; }
    QPushButton *switchToAllButton() const { return m_switchToAll; }
    QFrame *inlineErrorBox() const { return m_inlineError; }
    QLabel *inlineErrorLabel() const { return m_inlineErrorText; }
    VeltoBusyButton *publishButton() const { return m_publishButton; }

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void paintEvent(QPaintEvent *) override;

private:
    QWidget *buildMetaStep();
    QWidget *buildAssetsStep();
    QWidget *buildPublishStep();
    void render();
    void renderEntries();
    void closeStudio();
    void selectRating(const QString &rating);
    QString freshKey();
    bool hasEntry(const QString &key) const;
    void removeLocalAsset(const QString &key);
    void nextToPublish();

    static QCoro::Task<> createDraft(QPointer<PackStudioScreen> self);
    static QCoro::Task<> addGlyph(QPointer<PackStudioScreen> self);
    static QCoro::Task<> pickAndUploadImages(QPointer<PackStudioScreen> self, bool several);
    static QCoro::Task<> pickAndUploadVideo(QPointer<PackStudioScreen> self);
    static QCoro::Task<> publish(QPointer<PackStudioScreen> self);
    // Uploads one picked file and attaches it to the draft as the entry `key`; stops
    // before attaching once the entry was removed. A studio closed (or kept as a
    // draft) meanwhile still attaches it: the creator left it listed. Answers whether
    // the entry is now attached; rethrows what failed.
    static QCoro::Task<bool> uploadAndAttach(QPointer<PackStudioScreen> self, PickedFile file, QString mime,
                                             QString key, QString packId, std::shared_ptr<MediaApiService> media,
                                             std::shared_ptr<ContentApiService> content);

    AppContainer &m_c;
    QPointer<NavigatorModel> m_nav;
    quint64 m_pageKey;
    int m_step = 0;
    QString m_contentType = content_wire::emoticon;
    std::optional<ContentPack> m_draft;
    QList<AssetEntry> m_assets;
    QString m_rating = kRatingAll;
    bool m_callout = false;
    std::optional<QString> m_publishError;
    bool m_busy = false;
    std::optional<QString> m_uploadingKey;
    quint64 m_keySequence = 0;

    QToolButton *m_close = nullptr;
    QToolButton *m_saveDraft = nullptr;
    QWidget *m_indicator = nullptr;
    QStackedWidget *m_steps = nullptr;
    QLineEdit *m_name = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QButtonGroup *m_types = nullptr;
    VeltoBusyButton *m_createButton = nullptr;
    QWidget *m_emoticonEditor = nullptr;
    QWidget *m_webtoonEditor = nullptr;
    QWidget *m_videoEditor = nullptr;
    QLabel *m_videoCaption = nullptr;
    QWidget *m_tileArea = nullptr;
    QGridLayout *m_tiles = nullptr;
    QWidget *m_tileScroll = nullptr;
    QLineEdit *m_glyph = nullptr;
    QPushButton *m_addGlyph = nullptr;
    QPushButton *m_uploadImage = nullptr;
    QPushButton *m_firstPage = nullptr;
    QWidget *m_pageStrip = nullptr;
    QWidget *m_pageRow = nullptr;
    QPushButton *m_addPageCard = nullptr;
    QFrame *m_videoBox = nullptr;
    QLabel *m_videoLabel = nullptr;
    QPushButton *m_removeVideo = nullptr;
    QPushButton *m_pickVideo = nullptr;
    QLabel *m_uploadingRow = nullptr;
    QPushButton *m_nextToPublish = nullptr;
    QList<QWidget *> m_entryWidgets;
    QWidget *m_thumbnail = nullptr;
    QLabel *m_summaryName = nullptr;
    QLabel *m_summaryLine = nullptr;
    QLineEdit *m_price = nullptr;
    QRadioButton *m_ratingAll = nullptr;
    QRadioButton *m_ratingAdult = nullptr;
    QFrame *m_calloutBox = nullptr;
    QLabel *m_calloutError = nullptr;
    QPushButton *m_switchToAll = nullptr;
    QFrame *m_inlineError = nullptr;
    QLabel *m_inlineErrorText = nullptr;
    VeltoBusyButton *m_publishButton = nullptr;
};

// Pushes a new studio over the navigator's current page and completes when it has
// closed (it answers nothing: the caller reloads what it lists).
QCoro::Task<> openPackStudio(AppContainer &c, NavigatorModel &nav);

} // namespace velto
