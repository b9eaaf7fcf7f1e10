#pragma once
// "이모티콘 심사": the sticker packs creators submitted, each with a preview of
// its stickers, approved or rejected with a reason that goes to the creator. A
// pack is listed in the store only once approved.
#include "admin/moderation_api_service.h"
#include "admin/ui/review_card_list.h"
#include "foundation/app_container.h"

#include <QCoroTask>
#include <QImage>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QUrl>
#include <QSet>
#include <QWidget>
#include <functional>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace velto {

class StaffElevation;
class NavigatorModel;
class StoreImageLoader;
class VeltoPullToRefresh;

class ModerationConsoleScreen : public QWidget {
    Q_OBJECT
public:
    enum class View { Loading, Failed, Empty, List };

    ModerationConsoleScreen(AppContainer &c, NavigatorModel *nav, QWidget *parent = nullptr);
    ~ModerationConsoleScreen() override;

    View view() const { return m_view; }
    ReviewQueueModel *model() const { return m_model; }
    QListView *list() const { return m_list; }
    ReviewCardDelegate *delegate() const { return m_delegate; }
    QPushButton *retryButton() const { return m_retry; }
    QLabel *failedText() const { return m_failedText; }

    enum class PictureState { Unasked, Loading, Ready, Failed };
    PictureState pictureState(const QString &url) const;

    // "승인" runs the approval; "반려" asks for the reason first.
    void trigger(int row, int button);
    // Reads the queue again; completes when it is in.
    QCoro::Task<> reload();

signals:
    // A decision came back; `ok` false when it failed.
    void decided(bool ok);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    static QCoro::Task<> runDecide(QPointer<ModerationConsoleScreen> self, std::shared_ptr<ModerationApiService> api,
                                   HttpHeaders elevation, QString packId, QString decision,
                                   std::optional<QString> note);
    void decide(const QString &packId, const QString &decision, std::optional<QString> note);
    void render();
    void requestPreviews();
    void showView(View view);
    void goBack();
    // The sticker picture at `url` once it is in; the first ask starts its load.
    QImage picture(const QString &url, bool *failed);

    AppContainer &m_c;
    QPointer<NavigatorModel> m_nav;
    std::shared_ptr<StaffElevation> m_elevation;
    View m_view = View::Loading;
    // Packs whose decision is on its way: their cards stay busy through a reload.
    QSet<QString> m_inFlight;
    // Packs whose preview this screen watches (and lets go of when it closes).
    QSet<QString> m_watched;
    QStackedWidget *m_stack;
    QLabel *m_failedText;
    QPushButton *m_retry;
    QListView *m_list;
    ReviewQueueModel *m_model;
    ReviewCardDelegate *m_delegate;
    VeltoPullToRefresh *m_pull;
    QTimer *m_spin;
    int m_spinDegrees = 0;
    // The store's picture loader: public web addresses only, under a size cap and
    // the sticker decode limits.
    std::shared_ptr<StoreImageLoader> m_pictures;
};

} // namespace velto
